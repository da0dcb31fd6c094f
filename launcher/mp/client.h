// The launcher's lobby client: hosts a LAN lobby (a `serve --lobby` child), joins one by address,
// opens or joins a room at the relay endpoint, keeps the lobby's state and a short log, starts the
// engine on "go" and gives the page its document. One lock guards every field; it is never held
// while sending, connecting, waiting or starting a process. Network work runs on the client's own
// thread.
#pragma once
#include <condition_variable>
#include <deque>
#include <memory>
#include <string>
#include <thread>

#include "lobby_port.h"
#include "mp/bridge.h"
#include "mp/lobby_client.h"
#include "mp/ws.h"

namespace mp {

// How an address is dialled by TCP: the host to resolve, the port, and the address as reported.
struct DialTarget {
  std::string host;
  int port = zorbel::kLobbyPort;
  std::string shown;
};
DialTarget dialTarget(const std::string& address);
// This system and processor as the lobby shows them, e.g. "Linux amd64".
std::string platformText();
std::string lobbyVersion();
// What kept a network game's engine from starting, as the code the lobby passes on ("save",
// "packs", "engine", "busy", "other"), from the start's error text.
std::string startFailureCode(const std::string& text);

class Client : public LobbyClient, public std::enable_shared_from_this<Client> {
 public:
  Client();
  ~Client() override;

  Status me(const Json& body) override;
  Status host(const std::string& name, int port, const std::string& listen, const std::string& logPath,
              const std::string& pace) override;
  Status hostInternet(const std::string& name, const std::string& server, bool listed) override;
  Status join(const std::string& address, const std::string& name) override;
  Status joinInternet(const std::string& room, const std::string& name, const std::string& server) override;
  Status setGame(const JsonObject& settings, const Docs& docs, PackMode mode, const std::vector<std::string>& titles,
                 const Json& offer) override;
  Status chooseSave(const Json& game, const Json& file) override;
  Status kick(const Json& id) override;
  Status endGame() override;
  Status start() override;
  void leave() override;
  void reset() override;
  Json snapshot() override;

  Status send(const Json& o);
  Result<std::string> connect(const std::string& address);
  Status hello(const std::string& name, const std::string& key, const Json& extra);
  void note(const std::string& line);
  // The hosted server's last words: the last non-blank line of build/mp/server.log.
  static std::string serverSaid();

 private:
  template <class T>
  T run(Aw<T> a);
  Aw<void> reader(std::shared_ptr<MsgConn> c);
  void handle(const std::shared_ptr<MsgConn>& c, const Json& m);
  // `from` is the lobby connection whose "go" started the engine: only that game hears of its end.
  void startFrom(const Json& go, const std::weak_ptr<MsgConn>& from);
  Result<std::string> gameAddress();
  std::string gameDir(const Json& go);
  void gameEnded(int pid, const std::string& reason, const std::shared_ptr<Bridge>& b,
                 const std::weak_ptr<MsgConn>& from);
  void noteLocked(const std::string& line);
  // Sends from the client's own thread without waiting (the reader's and the builders' messages).
  void sendSoon(const Json& o);
  void sendSoon(const std::shared_ptr<MsgConn>& c, const Json& o);
  bool isGuest();
  void modsBuild(const Json& m, const Docs* docs);
  // The hash that stands for a saved game's files here: its packs' (built when they are not) or the
  // original game's; putBack restores the packs before a failed build.
  Result<std::string> savedFilesHere(const Json& info, const std::string& original, Docs& docs,
                                     const std::function<void()>& putBack);
  void modsCheck();
  void saveCheck();
  void saveStore(const Json& m);
  void saveHave(const std::string& path, const std::string& hash, const Json& meta);
  bool waitUntil(double seconds, const std::function<bool()>& done);

  // The clients' network work runs on one thread of the process that is never stopped, so a
  // client may end on any thread, that one included.
  asio::io_context& io_;

  // Guarded by mu.
  std::shared_ptr<MsgConn> conn_;
  // The connection that already acted on its "go"; weak, as a later connection may be made at the
  // same address once this one is freed.
  std::weak_ptr<MsgConn> goneConn_;
  int serverPid_ = 0;
  std::shared_ptr<struct ServerWait> serverEnded_;
  std::string role_, address_, internet_, room_;
  Json err_, mods_, modData_, goInfo_;
  std::deque<std::string> log_;
  std::shared_ptr<Bridge> bridge_;
};

// The open rooms of a relay endpoint (8 s, at most 4 MiB read).
Result<JsonList> relayRooms(const std::string& relay);

}  // namespace mp
