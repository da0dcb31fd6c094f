// A game's lobby as the game server and the hub see it. This build has no lobby protocol yet: a
// lobby keeps its phase and connections, answers every lobby message with a clear refusal, and
// never gets players, so its room ends once its connections are gone.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/result.h"
#include "mp/mpbase.h"

namespace mp {

struct GameServer;

struct LobbyConn {
  std::shared_ptr<Sink> out;
  int pid = 0;
  bool gone = false;
  std::string addr;
  bool told = false;
};

struct Lobby {
  GameServer& srv;
  std::string key;
  bool isPublic = false;
  std::string phase = "lobby";
  std::string why;
  bool dirty = false;
  double pubAt = 0;
  std::vector<std::shared_ptr<LobbyConn>> conns;
  int players = 0;
  int host = 0;

  Lobby(GameServer& s, std::string k, bool pub) : srv(s), key(std::move(k)), isPublic(pub) {}

  // One lobby message (a JSON object's text).
  Status message(LobbyConn& c, const std::string& object);
  void lost(LobbyConn& c);
  void publish();
  void publishSoon();
  void playing();
  void ended(const std::string& reason);
  void closed(const std::string& reason);
  bool isHost(const LobbyConn& c) const { return c.pid != 0 && c.pid == host; }
  std::int64_t dataSize() const { return 0; }
  // The discovery answer as compact JSON with sorted keys.
  std::string found(int port, const std::string& hosts) const;
};

// The lobby protocol's error message: {"code":..,"msg":..,"t":"error"}.
std::string lobbyError(std::string_view code, std::string_view msg);
// A JSON string with "<", ">" and "&" escaped as the hub writes them.
std::string jsonStr(std::string_view s);

}  // namespace mp
