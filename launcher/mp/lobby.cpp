#include "mp/lobby.h"

#include <cstdio>

#include "core/json.h"
#include "mp/mpserver.h"

namespace mp {

std::string jsonStr(std::string_view s) {
  std::string o;
  goString(o, s, true);
  return o;
}

std::string lobbyError(std::string_view code, std::string_view msg) {
  return "{\"code\":" + jsonStr(code) + ",\"msg\":" + jsonStr(msg) + ",\"t\":\"error\"}";
}

Status Lobby::message(LobbyConn& c, const std::string&) {
  // Told once per connection; the connection stays so that its room can be seen and reached.
  if (!c.told) {
    c.told = true;
    c.out->write(lobbyError("lobby", "this server has no lobby yet: start the game from a hosted game instead"));
  }
  return {};
}

void Lobby::lost(LobbyConn& c) {
  if (c.gone) return;
  c.gone = true;
}

void Lobby::publish() {
  dirty = false;
  pubAt = srv.h.mono();
}

void Lobby::publishSoon() {
  if (srv.h.mono() - pubAt >= 0.1) publish();
  else dirty = true;
}

void Lobby::playing() {
  phase = "playing";
  publish();
}

void Lobby::ended(const std::string& reason) {
  phase = "ended";
  why = reason;
  publish();
}

void Lobby::closed(const std::string& reason) {
  phase = "closed";
  why = reason;
  publish();
}

std::string Lobby::found(int port, const std::string& hosts) const {
  // Keys sorted: hosts, max, name, phase, players, port, room, t, version.
  std::string o = "{";
  if (!isPublic) {
    o += "\"hosts\":[";
    std::size_t i = 0;
    bool firstH = true;
    while (true) {
      auto p = hosts.find(',', i);
      if (!firstH) o += ",";
      firstH = false;
      o += jsonStr(hosts.substr(i, p == std::string::npos ? std::string::npos : p - i));
      if (p == std::string::npos) break;
      i = p + 1;
    }
    o += "],";
  }
  o += "\"max\":3,\"name\":\"\",\"phase\":" + jsonStr(phase) + ",\"players\":" + std::to_string(players);
  if (!isPublic) o += ",\"port\":" + std::to_string(port);
  if (isPublic) o += ",\"room\":" + jsonStr(srv.room);
  o += ",\"t\":\"game\",\"version\":\"\"}";
  return o;
}

}  // namespace mp
