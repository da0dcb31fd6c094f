/*
 * Runs one network game from joining to its end, relaying the players' inputs so that all engines
 * see them at the same frames. incoming hands JSON to the lobby and engine lines to message, which
 * files inputs in pending by frame and notes how far each engine is. tick keeps the pace and the
 * time limits, and advance sends the next batch of frames. Frame hashes are compared as they
 * arrive. Whatever ends a game sets over and stopped; finish() then does the closing. GameServer
 * takes no lock itself and relies on its caller holding the hub's.
 */
#include "mp/mpserver.h"

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <exception>
#include <sstream>

#include "core/json.h"
#include "mp/lobby.h"
#include "core/text.h"

namespace mp {
namespace {

// snprintf returns the full length even when it had to cut, so a text of 512 bytes or more gets a
// second pass into a buffer of the right size. Arguments go through C varargs: a std::string
// cannot be passed, which is why callers append those with +.
std::string fmt(const char* f, auto... args) {
  char buf[512];
  int n = std::snprintf(buf, sizeof buf, f, args...);
  if (n < int(sizeof buf)) return std::string(buf, n > 0 ? n : 0);
  std::string s(n + 1, '\0');
  std::snprintf(s.data(), s.size(), f, args...);
  s.resize(n);
  return s;
}

std::vector<std::string> splitWs(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (i < s.size()) {
    while (i < s.size() && ws(s[i])) ++i;
    std::size_t j = i;
    while (j < s.size() && !ws(s[j])) ++j;
    if (j > i) out.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// Cuts at the first blank: (before, after); no blank gives (all, "").
std::pair<std::string_view, std::string_view> cut(std::string_view s) {
  auto p = s.find(' ');
  if (p == s.npos) return {s, {}};
  return {s.substr(0, p), s.substr(p + 1)};
}

std::string join(const std::vector<std::string>& v, std::string_view sep) {
  std::string o;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) o += sep;
    o += v[i];
  }
  return o;
}

std::string seatName(const MpClient* c) { return c && c->seat >= 0 ? std::to_string(c->seat) : "None"; }

std::string stackText() {
  void* frames[32];
  int n = backtrace(frames, 32);
  char** names = backtrace_symbols(frames, n);
  std::string o;
  for (int i = 0; names && i < n; ++i) o += std::string("  ") + names[i] + "\n";
  // backtrace_symbols returns a single allocated block, so one free releases all names; on failure
  // it returns null and the text stays empty.
  std::free(names);
  return o;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Hub core

void HubCore::note(std::string_view text) { log.line("[mpserver] " + std::string(text) + "\n"); }

// Adds up the data held by all lobbies and by those of this address. Without dataMax the limit is
// 64 MiB, so one address may hold 32 MiB. An unknown address is measured by the total only.
bool HubCore::overBudget(const std::string& addr) const {
  if (!a.isPublic) return false;
  std::int64_t held = 0, mine = 0;
  for (auto& [code, gs] : rooms)
    if (gs->lobby) {
      held += gs->lobby->dataSize();
      if (!addr.empty() && gs->addr == addr) mine += gs->lobby->dataSize();
    }
  // One address's lobbies may hold half the limit, so a single sender cannot take it all.
  std::int64_t limit = dataMax > 0 ? dataMax : std::int64_t(64) << 20;
  return held > limit || mine > limit / 2;
}

// Takes the hub's lock for the step; code that holds it already calls guardHeld.
bool HubCore::guard(const char* name, const std::function<void()>& step) {
  std::lock_guard lk(mu);
  return guardHeld(name, step);
}

// True means that the step threw. The exception stops here, but whatever the step had changed
// before stays changed, so the caller has to deal with a game that may be half updated.
bool HubCore::guardHeld(const char* name, const std::function<void()>& step) {
  std::string what;
  try {
    step();
    return false;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
    what = "unknown failure";
  }
  ++stats.panics;
  // The stack is taken after the exception was caught, so it shows the way to this call and not
  // the place that threw.
  log.line("[mpserver] PANIC in " + std::string(name) + ": " + what + "\n" + stackText() + "\n");
  return true;
}

// ---------------------------------------------------------------------------------------------
// Helpers of the protocol

int MpClient::rttFrames(bool worst) const {
  if (rtts.empty()) return -1;
  double v = worst ? *std::max_element(rtts.begin(), rtts.end()) : *std::min_element(rtts.begin(), rtts.end());
  // Seconds to frames at 70 a second, rounded up: 0.030 s is 2.1 frames, plus 0.999 is 3.099,
  // which gives 3.
  return int(v / (1.0 / 70.0) + 0.999);
}

// Words without "=" are skipped, a value may itself contain "=", and of a repeated name the last
// one counts.
std::map<std::string, std::string> paramsMap(std::string_view line) {
  std::map<std::string, std::string> m;
  for (auto& f : splitWs(line)) {
    auto eq = f.find('=');
    if (eq == std::string::npos) continue;
    m[f.substr(0, eq)] = f.substr(eq + 1);
  }
  return m;
}

// Hashes are later compared as text, so letter case and leading zeros matter.
bool hashText(std::string_view s) {
  if (s.empty() || s.size() > 16) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Unlike paramsMap, one bad field refuses the whole text. The narrow set of name characters also
// matters for desync(), which joins names with commas into one line: a blank or comma inside a
// name would garble it.
std::optional<std::map<std::string, std::string>> partsMap(std::string_view text) {
  if (text.size() > 2048) return std::nullopt;
  auto fields = splitWs(text);
  if (fields.empty() || fields.size() > 32) return std::nullopt;
  std::map<std::string, std::string> m;
  for (auto& f : fields) {
    auto eq = f.find('=');
    if (eq == std::string::npos) return std::nullopt;
    std::string name = f.substr(0, eq), h = f.substr(eq + 1);
    if (name.empty() || name.size() > 15) return std::nullopt;
    for (char c : name)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' || (c >= 'A' && c <= 'F'))) return std::nullopt;
    if (!hashText(h)) return std::nullopt;
    m[name] = h;
  }
  return m;
}

// Names in which the maps are not all equal, in sorted order. A name missing from one map reads as
// "", which no valid hash equals, so it counts as differing. Fewer than two maps give an empty
// list.
std::vector<std::string> differing(const std::vector<std::map<std::string, std::string>>& maps) {
  std::set<std::string> names;
  for (auto& m : maps)
    for (auto& [k, v] : m) names.insert(k);
  std::vector<std::string> out;
  auto get = [](const std::map<std::string, std::string>& m, const std::string& k) {
    auto it = m.find(k);
    return it == m.end() ? std::string() : it->second;
  };
  for (auto& n : names) {
    std::string first = maps.empty() ? "" : get(maps[0], n);
    for (std::size_t i = 1; i < maps.size(); ++i)
      if (get(maps[i], n) != first) {
        out.push_back(n);
        break;
      }
  }
  return out;
}

// Builds the command line that replays a log from the parameters an engine sent with HELLO. "LOG"
// stands where the reader puts the file name, and "?" where the number of humans is unknown.
std::string replayCommand(std::string_view line) {
  auto m = paramsMap(line);
  auto has = [&](const char* k) { return m.count(k) > 0; };
  auto val = [&](const char* k) { return has(k) ? m[k] : std::string(); };
  std::vector<std::string> w = {"build/bin/qlm-dec", "--script", "LOG", "--humans", has("humans") ? m["humans"] : "?"};
  if (has("args") && m["args"] != "-") w.insert(w.end(), {"--args", m["args"]});
  if (!has("fixes") || m["fixes"] == "classic") w.push_back("--classic");
  else w.push_back("--fixes=" + m["fixes"]);
  if (val("time") == "logical") w.push_back("--logical-time");
  if (has("speed4") && m["speed4"] != "0" && m["speed4"] != "-1") w.push_back("--fourth-speed=yes");
  if (val("aiimp") == "1") w.push_back("--ai-improve=normal");
  if (val("aiimp") == "2") w.push_back("--ai-improve=strong");
  // Adds a flag only for a value that differs from the default: money=-1 adds nothing, money=500
  // adds "--start-money 500".
  auto opt = [&](const char* key, const char* def, const char* flag) {
    if (has(key) && m[key] != def) w.insert(w.end(), {flag, m[key]});
  };
  opt("money", "-1", "--start-money");
  opt("credit", "-1", "--credit-line");
  opt("terror", "-1", "--terror-damage");
  opt("rudar", "0,0,0,0", "--rudar-prize");
  opt("offers", "10", "--ad-offers");
  opt("filmoffers", "10", "--film-offers");
  opt("lots", "10", "--auction-lots");
  if (val("sertop") == "1") w.push_back("--series-topicality");
  if (val("scripts") == "1") w.push_back("--original-screenplays");
  if (val("adfit") == "1") w.push_back("--ad-fit");
  opt("knock", "0", "--knock");
  return join(w, " ");
}

bool replayableInput(std::string_view k) {
  // "gone" is not typed by a player but made by seatGone; it has to be in the log so that a replay
  // takes the seat out at the same frame.
  static const char* ok[] = {"key", "kcode", "down", "up", "click", "rclick", "mouse", "move", "pointer", "goto", "gone"};
  for (auto* s : ok)
    if (k == s) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// The game server

GameServer::GameServer(HubCore& hub, std::string roomCode) : h(hub), a(hub.a), room(std::move(roomCode)) {
  seats = a.seats;
  born = opened = h.mono();
  if (a.lobby || !room.empty()) lobby = std::make_unique<Lobby>(*this, a.key, !room.empty());
  // Only a game without a room code writes the log: the file is truncated on opening, so several
  // rooms would overwrite each other's.
  if (!a.log.empty() && room.empty()) {
    int fd = ::open(a.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd >= 0) {
      log = ::fdopen(fd, "w");
      // Once fdopen succeeds the FILE owns the descriptor; only when it fails must the descriptor
      // be closed by hand. The game then runs without a log.
      if (!log) ::close(fd);
    }
  }
}

GameServer::~GameServer() {
  if (log) std::fclose(log);
}

std::shared_ptr<GameServer> GameServer::make(HubCore& hub, std::string roomCode) {
  return std::make_shared<GameServer>(hub, std::move(roomCode));
}

void GameServer::note(std::string_view text) {
  if (room.empty()) h.note(text);
  else h.note(room + " " + std::string(text));
}

std::vector<int> GameServer::seatOrder() const {
  std::vector<int> v;
  for (auto& [s, c] : clients) v.push_back(s);
  return v;
}

// Whether all players who have not said BYE speak protocol n or later. True as well when nobody is
// left.
bool GameServer::allProto(int n) const {
  for (auto& [s, c] : clients)
    if (!c->bye && c->proto < n) return false;
  return true;
}

void GameServer::sendAll(std::string_view msg) {
  for (auto& [s, c] : clients) c->send(msg);
}

std::vector<int> GameServer::liveSeats() const {
  std::vector<int> v;
  for (auto& [s, c] : clients)
    if (c->live()) v.push_back(s);
  return v;
}

std::vector<std::shared_ptr<MpClient>> GameServer::liveClients() const {
  std::vector<std::shared_ptr<MpClient>> v;
  for (auto& [s, c] : clients)
    if (c->live()) v.push_back(c);
  return v;
}

// --- the connection's steps ---

void GameServer::open(ConnState& c, std::shared_ptr<Sink> out) {
  c.client = std::make_shared<MpClient>();
  c.client->out = out;
  // finish() has closed its sinks by now and would not see a new one, so a late connection is
  // closed here.
  if (ended) {
    out->close();
    c.stop = true;
    return;
  }
  outs.push_back(std::move(out));
}

void GameServer::incoming(ConnState& c, const std::string& msg) {
  auto& cl = c.client;
  if (ended) {
    // An engine that comes (or speaks first) after the end still learns why, as the others did.
    auto p = msg.find_first_not_of(" \t\r\n");
    if (!c.lobby && p != std::string::npos && msg[p] != '{')
      cl->out->write("END " + (endWhy.empty() ? std::string("the game is over") : endWhy));
    cl->out->close();
    c.stop = true;
    return;
  }
  bool lobbyMsg = c.lobby != nullptr;
  // Until a connection has a seat, a message that begins with "{" makes it a lobby connection, and
  // from then on all its messages go to the lobby. With a seat, its lines are read as engine
  // commands whatever they begin with.
  if (!lobbyMsg && lobby && cl->seat < 0) {
    auto p = msg.find_first_not_of(" \t\r\n");
    lobbyMsg = p != std::string::npos && msg[p] == '{';
  }
  if (lobbyMsg) {
    if (!c.lobby) {
      c.lobby = std::make_shared<LobbyConn>();
      c.lobby->out = cl->out;
      c.lobby->addr = c.addr;
    }
    auto j = parseJSON(msg);
    if (!j || !j->isObject()) {
      note("seat None: not a message: " + (j ? std::string("not an object") : j.error().what()));
      c.stop = true;
    } else {
      auto r = lobby->message(c.lobby, *j);
      // Restarts the idle time that tick measures. opened stays as it is, so a busy lobby still
      // reaches its maximum life.
      born = h.mono();
      if (!r) {
        note("seat None: " + r.error().what());
        c.stop = true;
      }
    }
  } else {
    auto r = message(cl, msg);
    if (!r) {
      note("seat " + seatName(cl.get()) + ": " + r.error().what());
      c.stop = true;
    }
  }
  c.joined = (c.lobby && c.lobby->pid != 0) || cl->seat >= 0;
  // The host gets 16 << 20 = 16777216, other joined connections 64 << 10 = 65536. A connection
  // that has not joined keeps the limit it came with.
  if (c.lobby && lobby && lobby->isHost(*c.lobby)) c.limit = 16 << 20;
  else if (c.joined) c.limit = 64 << 10;
}

void GameServer::readFailed(ConnState& c, const std::string& err, bool noted) {
  if (noted) note("seat " + seatName(c.client.get()) + ": " + err);
}

// Only the end of an engine's connection goes to lost(), which may make the others wait for it.
// Lobby connections are the lobby's matter, and after the end nobody is waited for.
void GameServer::connEnd(ConnState& c) {
  auto& out = c.client->out;
  std::erase(outs, out);
  if (ended) {
    // The game is over: nobody is waited for any more.
    c.client->gone = true;
  } else if (c.lobby) {
    if (lobby) lobby->lost(*c.lobby);
    c.client->gone = true;
  } else {
    lost(*c.client);
  }
  out->close();
}

// --- messages ---

Status GameServer::message(const std::shared_ptr<MpClient>& cp, std::string_view line) {
  MpClient& c = *cp;
  // Inputs are relayed as lines of a batch, so a line break inside a message would become a line
  // of its own there. The length 3 is given because the literal would otherwise end at its zero
  // byte.
  if (line.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos)
    return fail("a message of more than one line");
  auto [cmd, rest] = cut(line);
  double now = h.mono();
  c.heard = now;
  // Any message brings back a seat that was only silent. A seat whose connection has ended is
  // marked gone and has to use RESUME.
  if (c.silent && !c.bye && !c.gone) {
    c.silent = false;
    c.lostAt = -1;
    note(fmt("seat %d is back", c.seat));
  }
  if (c.awayAt >= 0 && cmd != "AWAY") c.awayAt = -1;
  if (cmd == "HELLO") return hello(cp, rest);
  if (cmd == "RESUME" && c.seat < 0) {
    resume(cp, rest);
    return {};
  }
  if (c.seat < 0 || c.bye) return {};
  auto it = clients.find(c.seat);
  // After a resume clients holds the new connection's object; lines still arriving on the old one
  // are ignored here.
  if (it == clients.end() || it->second.get() != &c) return {};

  if (cmd == "GO") {
    c.ready = true;
    // An engine sends GO once; a repeated GO must not start the game a second time.
    if (started) return {};
    // The game starts with the GO that completes the set: all seats taken and all their engines
    // ready.
    if (int(clients.size()) != seats) return {};
    for (auto& [s, k] : clients)
      if (!k->ready) return {};
    start();
  } else if (cmd == "IN") {
    auto [ftext, remainder] = cut(rest);
    std::int64_t f;
    if (!parseInt(ftext, f)) return fail(intError(trimText(ftext)));
    auto [kind, args] = cut(remainder);
    if (remainder.size() > 256) return {};
    // held counts a seat's inputs in pending. Each place that adds to pending or takes from it
    // must change held too, or the seat would run into this limit wrongly.
    if (held[c.seat] >= 16384) return {};
    if (started && f > sent + 4 * std::int64_t(a.window)) return {};
    // A frame already sent cannot take inputs any more, so they move to the next one: with sent at
    // 100, frames 0 and 90 both become 101, while 105 stays. Frame 0 also marks the input as live,
    // which resume() looks for.
    std::int64_t at = f > sent ? f : sent + 1;
    pending[at].push_back(Input{c.seat, std::string(kind), std::string(args), f == 0});
    ++held[c.seat];
  } else if (cmd == "AT") {
    std::int64_t f;
    if (!parseInt(rest, f)) return fail(intError(trimText(rest)));
    // A reported frame counts up to sent plus the window at most, and c.at does not go back, so
    // advance can rely on it as progress.
    f = std::min(f, sent + a.window);
    c.at = std::max(c.at, f);
    if (a.fast()) advance(std::nullopt);
  } else if (cmd == "PONG") {
    double v;
    if (!parseReal(rest, v)) return {};
    // PING carried the hub's own time and PONG brings it back, so the difference is the round trip
    // whatever the player's clock says. The last eight are kept.
    c.rtts.push_back(std::max(0.0, now - v));
    if (c.rtts.size() > 8) c.rtts.erase(c.rtts.begin());
  } else if (cmd == "HASH") {
    auto f = splitWs(rest);
    if (f.size() != 2) return fail("HASH: " + quoteQ(rest));
    std::int64_t frame;
    if (!parseInt(f[0], frame)) return fail(intError(f[0]));
    // Hashes older than keptTo have nothing left to be compared with, and those beyond the window
    // are for frames no engine can have reached.
    if (frame < keptTo || frame > sent + a.window || !hashText(f[1])) return {};
    hash(c.seat, frame, f[1]);
  } else if (cmd == "PARTS") {
    auto [ftext, list] = cut(rest);
    std::int64_t frame;
    if (!parseInt(ftext, frame)) return {};
    if (frame % 70 != 0 || frame < keptTo || frame > sent + a.window) return {};
    if (!partsMap(list)) return {};
    // Parts must arrive before the seat's HASH for the same frame, because the comparison runs
    // when the hash comes in.
    parts[frame][c.seat] = std::string(list);
  } else if (cmd == "DROP") {
    std::int64_t s;
    if (!parseInt(rest, s)) return {};
    auto d = clients.find(int(s));
    // Only a seat that is being waited for can be dropped, and not by itself.
    if (s < 0 || s > 1000000 || d == clients.end() || s == c.seat || d->second->lostAt < 0) return {};
    note(fmt("seat %d does not wait for seat %d any longer", c.seat, int(s)));
    d->second->dropNow = true;
    // Called for its effect: it acts on dropNow at once instead of at the next tick.
    paused();
  } else if (cmd == "OUT") {
    note(fmt("seat %d is out of the game", c.seat));
  } else if (cmd == "AWAY") {
    c.awayAt = now;
    note(fmt("seat %d is away (its app in the background)", c.seat));
  } else if (cmd == "BYE") {
    // Set before the steps below, so that allProto in seatGone no longer counts this player.
    // checkHashes then looks again at frames that may have lacked only this seat's hash.
    c.bye = true;
    note(fmt("seat %d left the game", c.seat));
    depart(c.seat, "left");
    std::string left = fmt("LEFT %d bye", c.seat);
    for (auto& [s, k] : clients)
      if (k.get() != &c) k->send(left);
    seatGone(c);
    checkHashes();
    c.out->close();
  }
  return {};
}

// Reads "seat proto[:key] parameters". A REFUSE returns success, so the engine can read the
// reason; only a seat that is no number counts as a failure of the connection.
Status GameServer::hello(const std::shared_ptr<MpClient>& cp, std::string_view rest) {
  MpClient& c = *cp;
  if (c.seat >= 0) {
    c.send(fmt("REFUSE this connection has seat %d already", c.seat));
    return {};
  }
  std::string_view f[3];
  std::string_view r = rest;
  for (int i = 0; i < 3; ++i) {
    // The third field takes the whole rest, blanks included: "1 2:k a=1 b=2" gives "1", "2:k" and
    // "a=1 b=2".
    if (i == 2) {
      f[2] = r;
      break;
    }
    auto p = r.find(' ');
    if (p == r.npos) {
      f[i] = r;
      r = {};
      for (int k = i + 1; k < 3; ++k) f[k] = {};
      break;
    }
    f[i] = r.substr(0, p);
    r = r.substr(p + 1);
  }
  std::int64_t seat64;
  if (!parseInt(f[0], seat64)) return fail(intError(trimText(f[0])));
  std::string line(f[2]);
  std::string_view protoText = f[1], key;
  if (auto p = f[1].find(':'); p != f[1].npos) {
    protoText = f[1].substr(0, p);
    key = f[1].substr(p + 1);
  }
  std::int64_t proto;
  // An unreadable protocol counts as 1, and the upper bound keeps the later cast to int in range.
  if (!parseInt(protoText, proto) || proto < 1) proto = 1;
  if (proto > 1000000) proto = 1000000;

  if (lobby && seats == 0) {
    c.send("REFUSE the lobby has not started the game yet");
    return {};
  }
  if (started || seat64 < 0 || seat64 >= seats || clients.count(int(seat64))) {
    c.send("REFUSE seat " + std::to_string(seat64) + " is not free");
    return {};
  }
  int seat = int(seat64);
  auto kit = keys.find(seat);
  // Only a seat that was given a key asks for one; otherwise the first to come takes it.
  bool hasKey = kit != keys.end() && !kit->second.empty();
  if (hasKey && !secretEqual(key, kit->second)) {
    c.send(fmt("REFUSE seat %d is another player's", seat));
    note(fmt("seat %d refused: not its secret", seat));
    return {};
  }
  // The first engine to join sets params, and the others must send the very same text. The maps
  // only serve to explain a difference; if they are equal but the text is not, as with another
  // order, the whole line is shown.
  if (params && *params != line) {
    auto mine = paramsMap(line), first = paramsMap(*params);
    std::set<std::string> names;
    for (auto& [k, v] : mine) names.insert(k);
    for (auto& [k, v] : first) names.insert(k);
    std::vector<std::string> diffs;
    auto get = [](const std::map<std::string, std::string>& m, const std::string& k) {
      auto it = m.find(k);
      return it == m.end() ? std::string("-") : it->second;
    };
    for (auto& n : names)
      if (get(mine, n) != get(first, n)) diffs.push_back(n + " " + get(mine, n) + " (the others: " + get(first, n) + ")");
    std::string joined = join(diffs, ", ");
    std::string text = joined;
    if (joined.find("files") != std::string::npos) text += " -- other game files: another mod, or not the original files";
    if (joined.empty()) text = line;
    c.send("REFUSE another game: " + text);
    note(fmt("seat %d refused: ", seat) + joined);
    // An engine with the right key is the only one that can fill this seat, so the game cannot
    // start any more and ends for all. Without a key only this engine is turned away.
    if (hasKey) {
      std::string cause = get(mine, "build") == get(first, "build") ? "another game" : "another version";
      note(fmt("the game ends: seat %d's game and the first one's differ (", seat) + joined + ")");
      if (lobby) lobby->ended("a player's game is " + cause);
      std::string why = fmt("seat %d's game is ", seat) + cause;
      sendAll("END " + why);
      over = why;
      stopped = true;
    }
    return {};
  }
  params = line;
  c.seat = seat;
  c.proto = int(proto);
  // The secret that resume() later demands, sent to this engine alone in WELCOME.
  c.token = randomHex(12);
  clients[seat] = cp;
  c.send(fmt("WELCOME seat %d of %d token ", seat, seats) + c.token);
  note(fmt("seat %d joined (", seat) + line + ")");
  return {};
}

void GameServer::start() {
  double now = h.mono();
  started = true;
  startAt = now;
  ++h.stats.gamesStarted;
  // The time spent waiting for the others before the start must not count as silence.
  for (auto& [s, c] : clients) c->heard = now;
  if (log) logHead();
  sendAll("START");
  note("the game starts");
  // A player may leave or drop out between HELLO and the start. seatGone and the waiting need a
  // started game, so this is made up for here.
  for (int s : seatOrder()) {
    auto c = clients[s];
    if (c->bye) seatGone(*c);
    else if (c->gone && c->lostAt < 0) waitFor(*c);
  }
  if (lobby) lobby->playing();
  if (a.fast()) advance(std::nullopt);
}

// Puts a new connection into the seat of a lost one. The line is "seat token frame", where frame
// is the last one the engine has.
void GameServer::resume(const std::shared_ptr<MpClient>& cp, std::string_view rest) {
  MpClient& c = *cp;
  auto f = splitWs(rest);
  std::int64_t seat64 = 0, frame = 0;
  if (f.size() < 3 || !parseInt(f[0], seat64) || !parseInt(f[2], frame)) {
    c.send("REFUSE resume: " + std::string(rest));
    return;
  }
  auto it = seat64 >= 0 && seat64 <= 1000000 ? clients.find(int(seat64)) : clients.end();
  if (!started || it == clients.end() || it->second->token.empty() || !secretEqual(f[1], it->second->token)) {
    c.send("REFUSE seat " + std::to_string(seat64) + " is not yours");
    note("seat " + std::to_string(seat64) + ": a resume refused (not its secret)");
    return;
  }
  int seat = int(seat64);
  auto old = it->second;
  if (old->bye) {
    c.send("END you were away too long");
    return;
  }
  // recent still has the lines after keptTo only. An engine further back would miss inputs and
  // drift from the others, and one beyond sent names a frame it cannot have.
  if (frame < keptTo || frame > sent) {
    c.send("REFUSE too far behind");
    return;
  }
  c.seat = seat;
  c.token = old->token;
  c.ready = old->ready;
  c.at = std::max(old->at, frame);
  c.rtts = old->rtts;
  c.proto = old->proto;
  // Carried over so that a seat's "gone" input is not put in twice.
  c.goneSent = old->goneSent;
  c.heard = h.mono();
  c.lostAt = -1;
  c.awayAt = -1;
  // When the old connection ends, lost() finds another object in clients and does nothing, so the
  // seat is not waited for again.
  old->gone = true;
  old->out->close();
  clients[seat] = cp;
  // Its live inputs not yet relayed come again from the engine.
  for (auto pit = pending.begin(); pit != pending.end();) {
    auto& v = pit->second;
    auto n = std::erase_if(v, [&](const Input& in) { return in.seat == seat && in.live; });
    held[seat] -= std::int64_t(n);
    if (v.empty()) pit = pending.erase(pit);
    else ++pit;
  }
  note(fmt("seat %d is back on a new connection (had frame %" PRId64 ", sent %" PRId64 ")", seat, frame, sent));
  ++resumes;
  ++h.stats.resumes;
  c.send(fmt("RESUMED %" PRId64, sent));
  // One batch makes up for all that was missed: with frame 480 and sent 500 it says "B 500" and
  // lists the inputs of frames 481 to 500.
  std::string batch = fmt("B %" PRId64, sent);
  for (std::size_t i = recentAt; i < recent.size(); ++i)
    if (recent[i].f > frame) {
      batch += '\n';
      batch += recent[i].line;
    }
  c.send(batch);
  checkHashes();
}

// --- pacing ---

bool GameServer::tick(ClockState& st) {
  double now = h.mono();
  double elapsed = now - st.last;
  st.last = now;
  if (started) h.stats.tickGapMs = std::max(h.stats.tickGapMs, std::int64_t(1000 * elapsed));
  // A gap this long means that the server itself stood still, so the players' silence during it is
  // not held against them.
  if (elapsed > 2)
    for (auto& [s, c] : clients) c->heard = now;
  if (lobby && lobby->dirty && now - lobby->pubAt >= 0.1) lobby->publish();
  if (started && !a.fast() && now - st.lastPing > 0.5) {
    st.lastPing = now;
    sendAll(fmt("PING %.6f", now));
    st.lead = lead();
    // LEAD carries the lead and the player's best round trip in frames, and is sent only when the
    // text changes.
    for (auto& [s, c] : clients) {
      std::string l = fmt("LEAD %d", st.lead);
      if (int r = c->rttFrames(false); r != -1) l += fmt(" %d", r);
      if (l != c->leadSaid) {
        c->leadSaid = l;
        c->send(l);
      }
    }
  }
  if (!room.empty() && lobby && lobby->phase == "lobby") {
    // idle runs from the last lobby message, life from the creation of the room. If both have
    // passed, the text names the longer life.
    bool idle = now - born > h.lobbyIdleLimit();
    bool life = now - opened > h.lobbyMaxLife();
    if (idle || life) {
      double limit = life ? h.lobbyMaxLife() : h.lobbyIdleLimit();
      std::string text = fmt("the game did not start within %.0f minutes", limit / 60);
      note(text);
      lobby->closed(text);
      over = "its lobby's time";
      stopped = true;
      return true;
    }
  }
  if (goAt >= 0 && !started && now - goAt > a.startWait) {
    note(fmt("not every player's game came within %d s", a.startWait));
    if (lobby) lobby->ended("not every player's game started");
    sendAll("END not every player's game started");
    over = "not every player's game started";
    stopped = true;
    return true;
  }
  // paused() has to run on each tick because it also finds silent seats and drops overdue ones.
  // During a wait the target does not grow, and since st.last moves on, no rush of frames follows.
  if (!started || paused()) return false;
  if (!a.fast()) {
    auto live = liveClients();
    if (!live.empty()) {
      std::int64_t slowest = live[0]->at, fastest = live[0]->at;
      for (auto& c : live) {
        slowest = std::min(slowest, c->at);
        fastest = std::max(fastest, c->at);
      }
      double L = st.lead >= 1 ? st.lead : a.lead;
      // The target runs at most 5% faster than real time: 0.01 s adds 0.735 frames. It also stays
      // within the lead over the fastest engine and the window over the slowest.
      st.target = std::min({st.target + elapsed / (1.0 / 70.0) * 1.05, L + double(fastest), double(slowest + a.window)});
      advance(st.target);
    }
  } else {
    advance(std::nullopt);
  }
  return false;
}

int GameServer::lead() const {
  int largest = -1;
  for (auto& [s, c] : clients)
    if (c->live()) largest = std::max(largest, c->rttFrames(true));
  if (largest < 0) return a.lead;
  return std::max(a.margin, std::min(a.lead, largest + a.margin));
}

// Sends all inputs up to a new frame, which the engines may then run to. The slowest engine plus
// the window bounds it, and so does limit if given; fast games pass none.
void GameServer::advance(std::optional<double> limit) {
  if (!started || stopped || paused()) return;
  auto live = liveClients();
  if (live.empty()) return;
  std::int64_t slowest = live[0]->at;
  for (auto& c : live) slowest = std::min(slowest, c->at);
  std::int64_t upto = slowest + a.window;
  if (limit) upto = std::min(upto, std::int64_t(*limit));
  if (sent >= upto) return;
  // The batch goes out even without inputs, since its first line is what lets the engines go on.
  std::string batch = fmt("B %" PRId64, upto);
  for (auto it = pending.lower_bound(sent + 1); it != pending.end() && it->first <= upto;) {
    std::int64_t k = it->first;
    for (auto& in : it->second) {
      --held[in.seat];
      std::string line = fmt("%" PRId64 " %d ", k, in.seat) + in.cmd + " " + in.args;
      batch += '\n';
      batch += line;
      recent.push_back(SentLine{k, std::move(line)});
      if (log) logInput(k, in);
    }
    it = pending.erase(it);
  }
  sent = upto;
  sendAll(batch);
  if (log) std::fflush(log);
  // Keeps dropAft seconds at 70 frames each plus 4200 frames, another minute, so a seat can resume
  // within its wait. With dropAft 60 and sent 10000, keptTo becomes 1600.
  std::int64_t keep = sent - std::int64_t(a.dropAft) * 70 - 4200;
  if (keptTo >= keep) return;
  keptTo = keep;
  while (recentAt < recent.size() && recent[recentAt].f <= keptTo) ++recentAt;
  // recentAt steps over old lines cheaply; the vector is moved only when more than half of it is
  // old, so the cost stays small for each line.
  if (recentAt > recent.size() / 2) {
    recent.erase(recent.begin(), recent.begin() + std::ptrdiff_t(recentAt));
    recentAt = 0;
  }
  auto dropBelow = [&](auto& m) { m.erase(m.begin(), m.lower_bound(keptTo)); };
  dropBelow(agreed);
  dropBelow(hashes);
  dropBelow(parts);
  dropBelow(agParts);
}

// More than a question: it marks silent seats, gives up those whose wait is over and stops the
// game once all have left. True means that a seat is still waited for and no frames may go out.
bool GameServer::paused() {
  double now = h.mono();
  for (int s : seatOrder()) {
    auto c = clients[s];
    if (!a.fast() && started && a.silent > 0 && c->live() && c->lostAt < 0 && now - c->heard >= a.silent) {
      c->silent = true;
      note(fmt("seat %d silent for %d s", s, a.silent));
      waitFor(*c);
    }
    if (c->lostAt >= 0 && (c->dropNow || now - c->lostAt >= c->waitS)) {
      note(fmt("seat %d: no longer waited for", s));
      // A seat that only fell silent may still have an open connection. It is told why and closed
      // later, so the line has time to go out; the lambda keeps the sink alive until then.
      if (!c->gone) {
        if (!c->bye) c->out->write("END you were away too long");
        if (h.later) {
          auto out = c->out;
          h.later(600, [out] { out->close(); });
        }
      }
      depart(s, c->dropNow ? "lost, the others did not wait" : "lost, not waited for any longer");
      c->bye = true;
      c->lostAt = -1;
      sendAll(fmt("LEFT %d gone", s));
      seatGone(*c);
      checkHashes();
    }
  }
  bool waiting = false;
  bool allBye = !clients.empty();
  for (auto& [s, c] : clients) {
    if (c->lostAt >= 0) waiting = true;
    if (!c->bye) allBye = false;
  }
  if (started && allBye && !stopped) {
    note("every client is gone");
    over = "every client is gone";
    stopped = true;
  }
  return waiting;
}

void GameServer::waitFor(MpClient& c) {
  c.lostAt = h.mono();
  c.waitS = a.dropAft;
  std::string m = fmt("WAIT seat %d lost its connection (%d s)", c.seat, c.waitS);
  // A player with the app in the background gets at least 180 s, but only if all engines speak
  // protocol 2 or later.
  if (c.awayAt >= 0 && allProto(2)) {
    c.waitS = std::max(c.waitS, 180);
    m = fmt("WAIT seat %d is away (%d s)", c.seat, c.waitS);
  }
  note(m);
  sendAll(m);
}

// Puts "gone" into the next frame not yet sent, so all engines take the seat out at the same
// frame. It needs protocol 2 from all who remain and is done once for each seat.
void GameServer::seatGone(MpClient& c) {
  if (!started || c.goneSent || c.seat < 0 || !allProto(2)) return;
  c.goneSent = true;
  pending[sent + 1].push_back(Input{c.seat, "gone", "", false});
  ++held[c.seat];
  note(fmt("seat %d gone from frame %" PRId64, c.seat, sent + 1));
}

// Handles the end of an engine's connection: the game stops if nobody is left, otherwise the
// others wait for this seat.
void GameServer::lost(MpClient& c) {
  c.gone = true;
  if (!room.empty() && lobby && lobby->phase == "lobby" && lobby->playerCount() == 0) {
    over = "nobody joined";
    stopped = true;
  }
  if (c.seat < 0) return;
  auto it = clients.find(c.seat);
  if (it == clients.end() || it->second.get() != &c) return;
  // Before the start it is enough that all connections have ended. After it the players must also
  // have left for good, since a lost one may still resume.
  bool allGone = true;
  for (auto& [s, k] : clients)
    if (!k->gone || !(k->bye || !started)) allGone = false;
  if (allGone) {
    note("every client is gone");
    over = "every client is gone";
    stopped = true;
    return;
  }
  if (!c.bye && started && c.lostAt < 0) waitFor(c);
  checkHashes();
}

// --- hashes ---

void GameServer::hash(int seat, std::int64_t frame, const std::string& hex) {
  // The others have agreed on this frame already, so a late hash, for example after a resume, is
  // compared with the kept result.
  if (auto ag = agreed.find(frame); ag != agreed.end()) {
    std::vector<std::string> list;
    auto pf = parts.find(frame);
    bool mine = pf != parts.end() && pf->second.count(seat);
    auto ap = agParts.find(frame);
    if (mine && ap != agParts.end() && !ap->second.empty()) {
      auto a1 = partsMap(ap->second), a2 = partsMap(pf->second[seat]);
      if (a1 && a2) list = differing({*a1, *a2});
    }
    if (hex != ag->second || !list.empty())
      desync(frame, fmt("{%d: '", seat) + hex + "', 'the others': '" + ag->second + "'}", list);
    if (mine) {
      pf->second.erase(seat);
      if (pf->second.empty()) parts.erase(pf);
    }
    return;
  }
  hashes[frame][seat] = hex;
  checkFrame(frame, liveSeats());
}

// nullopt means that a seat's parts are missing or unreadable, so nothing can be said; an empty
// list means that all parts agree.
std::optional<std::vector<std::string>> GameServer::partsDiffer(std::int64_t frame, const std::vector<int>& seatsIn) {
  auto pf = parts.find(frame);
  if (pf == parts.end()) return std::nullopt;
  std::vector<std::map<std::string, std::string>> maps;
  for (int s : seatsIn) {
    auto it = pf->second.find(s);
    if (it == pf->second.end()) return std::nullopt;
    auto m = partsMap(it->second);
    if (!m) return std::nullopt;
    maps.push_back(*m);
  }
  return differing(maps);
}

// Waits until each live seat has sent its hash, then compares all that came in, also those of
// seats no longer live. True only for a desync.
bool GameServer::checkFrame(std::int64_t frame, const std::vector<int>& live) {
  auto hf = hashes.find(frame);
  if (hf == hashes.end()) return false;
  for (int s : live)
    if (!hf->second.count(s)) return false;
  auto& rep = hf->second;
  if (rep.empty()) return false;
  std::vector<int> seatsIn;
  for (auto& [s, x] : rep) seatsIn.push_back(s);
  const std::string& first = rep.begin()->second;
  bool differ = false;
  for (auto& [s, x] : rep)
    if (x != first) differ = true;
  auto list = partsDiffer(frame, seatsIn).value_or(std::vector<std::string>{});
  if (differ || !list.empty()) {
    std::vector<std::string> e;
    for (auto& [s, x] : rep) e.push_back(fmt("%d: '", s) + x + "'");
    desync(frame, "{" + join(e, ", ") + "}", list);
    return true;
  }
  // These are copies, and they must be made before the erase below, because first refers into the
  // entry that goes.
  agreed[frame] = first;
  std::string ap;
  if (auto pf = parts.find(frame); pf != parts.end())
    if (auto it = pf->second.find(seatsIn[0]); it != pf->second.end()) ap = it->second;
  agParts[frame] = ap;
  hashes.erase(hf);
  parts.erase(frame);
  return false;
}

void GameServer::checkHashes() {
  auto live = liveSeats();
  std::vector<std::int64_t> frames;
  // The frames are copied because checkFrame erases from hashes as it goes.
  for (auto& [f, m] : hashes) frames.push_back(f);
  for (auto f : frames)
    if (checkFrame(f, live)) break;
}

std::string GameServer::desyncNote(std::int64_t frame, const std::string& detail, const std::vector<std::string>& list) {
  std::string extra;
  if (!list.empty()) {
    std::vector<std::string> entries;
    auto pf = parts.find(frame);
    for (int s : seatOrder()) {
      if (pf == parts.end()) break;
      auto it = pf->second.find(s);
      if (it == pf->second.end()) continue;
      auto m = partsMap(it->second);
      if (!m) continue;
      std::vector<std::string> kv;
      // A part that a seat did not send shows as "name=" without a value.
      for (auto& n : list) kv.push_back(n + "=" + (m->count(n) ? (*m)[n] : ""));
      entries.push_back(fmt("seat %d: ", s) + join(kv, " "));
    }
    extra = "; the parts that differ: " + join(list, ", ") + " (" + join(entries, "; ") + ")";
  }
  return fmt("DESYNC at frame %" PRId64 ": ", frame) + detail + extra +
         " -- every player's game recorded it (build/logs/, tools/replay)";
}

void GameServer::desync(std::int64_t frame, const std::string& detail, const std::vector<std::string>& list) {
  // Once the game is stopping, a later frame that differs too changes nothing: one desync, one count.
  if (stopped) return;
  note(desyncNote(frame, detail, list));
  if (list.empty()) sendAll(fmt("DESYNC %" PRId64, frame));
  else sendAll(fmt("DESYNC %" PRId64 " parts ", frame) + join(list, ","));
  ++h.stats.desyncs;
  // finish() counts all reasons that begin with "desync" as one, so this text must keep that
  // beginning.
  over = fmt("desync at frame %" PRId64, frame);
  stopped = true;
}

// --- the end ---

std::vector<std::shared_ptr<Sink>> GameServer::finish() {
  ended = true;
  if (!room.empty()) {
    // The room code may belong to another game by now, so the entry goes only if it is this one.
    // That may release the map's last hold on this object: the caller must keep its own pointer
    // while finish runs.
    auto it = h.rooms.find(room);
    if (it != h.rooms.end() && it->second.get() == this) h.rooms.erase(it);
  }
  // endWhy is the server's reason and goes to the players; over is the game's own and goes into
  // the statistics. If only the first is known, it serves for both.
  std::string why = endWhy.empty() ? "the game is over" : endWhy;
  if (over.empty()) over = why;
  if (started) {
    ++h.stats.gamesEnded[over.rfind("desync", 0) == 0 ? "desync" : over];
    note(summary(over));
  }
  sendAll("END " + why);
  std::vector<std::shared_ptr<Sink>> qs;
  if (lobby) {
    if (lobby->phase == "starting" || lobby->phase == "playing") lobby->ended(why);
    else if (lobby->phase == "lobby" && !endWhy.empty()) lobby->closed(endWhy);
    for (auto& lc : lobby->conns) {
      lc->out->close();
      qs.push_back(lc->out);
    }
  }
  for (auto& [s, c] : clients) {
    c->out->close();
    qs.push_back(c->out);
  }
  for (auto& o : outs) {
    o->close();
    qs.push_back(o);
  }
  // The same sink can be in the lobby, in clients and in outs, so duplicates are removed before
  // the list is handed on.
  std::sort(qs.begin(), qs.end());
  qs.erase(std::unique(qs.begin(), qs.end()), qs.end());
  if (log) {
    std::fclose(log);
    log = nullptr;
  }
  // Only a closing hub collects the sinks; its shutdown waits for their last lines to go out.
  if (h.closing) h.ending.insert(h.ending.end(), qs.begin(), qs.end());
  return qs;
}

void GameServer::depart(int seat, std::string_view word) {
  if (!started) return;
  departs.push_back(fmt("seat %d ", seat) + std::string(word) + " at " + elapsedText(h.mono() - startAt));
}

std::string GameServer::summary(std::string_view why) const {
  if (!started) return "";
  std::vector<std::string> seatTexts;
  for (auto& [s, c] : clients) {
    // seatInfo may be shorter than the seat numbers, so it is used only where it has a text for
    // this seat.
    std::string info = s >= 0 && std::size_t(s) < seatInfo.size() && !seatInfo[s].empty() ? " " + seatInfo[s] : "";
    seatTexts.push_back(std::to_string(s) + info + fmt(" proto %d", c->proto));
  }
  std::sort(seatTexts.begin(), seatTexts.end());
  return "game over after " + elapsedText(h.clock.mono() - startAt) + fmt(", frame %" PRId64, sent) + ": seats [" +
         join(seatTexts, ", ") + fmt("], resumes %" PRId64, resumes) + ", left: " +
         (departs.empty() ? std::string("nobody") : join(departs, ", ")) + "; why: " + std::string(why);
}

void GameServer::logHead() {
  std::string p = params.value_or("");
  std::fprintf(log, "# network game (%s)\n# play it again: %s\n", p.c_str(), replayCommand(p).c_str());
  std::fflush(log);
}

void GameServer::logInput(std::int64_t frame, const Input& in) {
  // The log is replayed as a script: only the inputs a player can make go in, never the script's
  // own commands (files, memory), and no line the script reader would cut into two.
  if (!replayableInput(in.cmd) || in.seat < 0 || in.seat > 2) return;
  // Seat 0 is written without its number: "120 key 13" is seat 0, "120 seat 1 key 13" is seat 1.
  // Lines over 255 characters are left out whole, since a cut one would replay as another input.
  std::string line = in.seat == 0 ? fmt("%" PRId64 " ", frame) + in.cmd + " " + in.args
                                   : fmt("%" PRId64 " seat %d ", frame, in.seat) + in.cmd + " " + in.args;
  if (line.size() > 255) return;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), log);
}

}  // namespace mp
