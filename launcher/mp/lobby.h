// A game's lobby: up to three launchers meet, take stations, the host sets the game (settings,
// packs, a saved game to go on from), everybody says ready and the host starts. The lobby lives in
// its game server and runs under the hub lock; sending only queues bytes.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "mp/mpbase.h"

namespace mp {

struct GameServer;

struct LobbyConn {
  std::shared_ptr<Sink> out;
  int pid = 0;
  bool gone = false;
  std::string addr;
  std::string gotMod, gotSave;  // the hashes whose data this connection received

  // Compact JSON with sorted keys, as one message; nothing once gone.
  void send(const Json& o);
  void sendFramed(Framed& f);
};

struct LobbyPlayer {
  int id = 0;
  std::string name;
  Json station;  // an integer 1..3; null only when none was free
  bool ready = false, host = false;
  std::string version, files, platform;
  Json mods, save;  // a text or null
  bool seatKey = false;
};

struct Lobby {
  GameServer& srv;
  std::string key;
  bool isPublic = false;
  std::vector<std::shared_ptr<LobbyConn>> conns;
  std::map<int, LobbyPlayer> players;
  int nextID = 1;
  int host = 0;
  JsonObject settings;
  std::optional<JsonObject> mod, save;
  std::string phase = "lobby";
  std::string why;
  // The player whose engine could not start, and what kept it (a code the pages name): the state's
  // "nostart", null until one reports.
  Json nostart;
  std::unique_ptr<Framed> modMsg, saveMsg;
  bool dirty = false;
  double pubAt = 0;

  Lobby(GameServer& s, std::string k, bool pub);

  // One lobby message (an object); an error ends the connection.
  Status message(const std::shared_ptr<LobbyConn>& c, const Json& o);
  void lost(LobbyConn& c);
  void publish();
  void publishSoon();
  Json state() const;
  JsonList problems() const;
  std::vector<const LobbyPlayer*> sortedPlayers() const;
  void goStart();
  void kick(int id);
  // The discovery answer as compact JSON with sorted keys.
  std::string found(int port, const std::string& hosts) const;
  std::int64_t dataSize() const;
  void note(const std::string& text);
  void othersNotReady();
  void playing();
  void ended(const std::string& reason);
  void closed(const std::string& reason);
  // Whether that player's engine has come to the game server and said GO.
  bool engineReady(int playerID) const;
  bool isHost(const LobbyConn& c) const { return c.pid != 0 && c.pid == host; }
  int playerCount() const { return int(players.size()); }

 private:
  Status join(const std::shared_ptr<LobbyConn>& c, const Json& o);
  Status me(LobbyPlayer& p, const Json& o);
  Status setSettings(const Json& o);
  void setMod(LobbyConn& c, const Json& o);
  void setSave(LobbyConn& c, const Json& o);
  void getData(LobbyConn& c, bool isMod);
  bool overBudget() const;
};

// The game settings a new lobby starts with (the host replaces values, never adds keys).
JsonObject defaultSettings();

// The value rules the lobby's peers depend on: truthiness is Json::truth.
std::string pyStr(const Json& v);
bool pyEq(const Json& a, const Json& b);
Result<std::int64_t> pyInt(const Json& v);
std::string cleanName(const Json& v, const std::string& fallback);
std::string pyDumpsSpaced(const Json& v);
std::string pyDumpsASCII(const Json& v);
std::optional<Json> saveMetaOK(const Json& meta);

// The lobby protocol's error message: {"code":..,"msg":..,"t":"error"}.
std::string lobbyError(std::string_view code, std::string_view msg);
// A JSON string with "<", ">" and "&" escaped as the hub writes them.
std::string jsonStr(std::string_view s);

}  // namespace mp
