// Operation of the hub: client addresses and the limits on them, drain and shutdown, the status
// document and the watchdog over the hub lock.
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "core/json.h"
#include "mp/hub.h"
#include "mp/lobby.h"
#include "core/text.h"

namespace mp {

std::string lobbyVersionText();

// A v4-mapped IPv6 address comes back as the plain IPv4 one, so both spellings of a client compare
// equal. Text that is no address gives nullopt instead of an exception, because make_address gets
// an error_code.
std::optional<asio::ip::address> parseIP(std::string_view s) {
  boost::system::error_code ec;
  auto a = asio::ip::make_address(std::string(s), ec);
  if (ec) return std::nullopt;
  if (a.is_v6() && a.to_v6().is_v4_mapped())
    return asio::ip::address(asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6()));
  return a;
}

bool privateIP(const asio::ip::address& in) {
  asio::ip::address a = in;
  if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  if (a.is_unspecified() || a.is_loopback()) return true;
  if (a.is_v4()) {
    auto b = a.to_v4().to_bytes();
    if (b[0] == 10) return true;
    // The mask keeps the upper four bits, so second bytes 16 to 31 pass: 31 & 0xF0 is 16, but 32 &
    // 0xF0 is 32.
    if (b[0] == 172 && (b[1] & 0xF0) == 16) return true;
    if (b[0] == 192 && b[1] == 168) return true;
    if (b[0] == 169 && b[1] == 254) return true;  // link-local
    if (b[0] == 100 && b[1] >= 64 && b[1] <= 127) return true;
    return false;
  }
  auto b = a.to_v6().to_bytes();
  if ((b[0] & 0xFE) == 0xFC) return true;                   // fc00::/7
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return true;   // fe80::/10
  return false;
}

// The key the per-address limits count by. IPv4 counts whole; of IPv6 only the first eight bytes
// count, since one customer commonly holds a whole /64 and could otherwise come with a new address
// for each connection.
std::string addrKey(const asio::ip::address& in) {
  asio::ip::address a = in;
  if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  if (a.is_v4()) return a.to_string();
  auto b = a.to_v6().to_bytes();
  for (int i = 8; i < 16; ++i) b[i] = 0;
  return asio::ip::address_v6(b).to_string() + "/64";
}

// The round trip through text lets parseIP unwrap a v4-mapped address, so it equals a plain IPv4
// entry of trusted_.
bool MpHub::trusted(const asio::ip::address& in) const {
  auto a2 = parseIP(in.to_string());
  for (auto& t : trusted_)
    if (a2 && *a2 == t) return true;
  return false;
}

// Gives the addrKey of the real client, or "" when it cannot be told; addrIn, mayOpen and missed
// then apply no per-address limit.
std::string MpHub::clientAddr(const std::string& remote, const std::string& xff) const {
  auto ip = parseIP(remote);
  if (!ip) return "";
  // Only a proxy the operator named may speak for its clients; any other peer is the client.
  if (!trusted(*ip)) return addrKey(*ip);
  std::vector<std::string> entries = splitAt(xff, ',');
  // Read from the right, because each proxy appends the peer it saw: the further left an entry
  // stands, the less is known about who wrote it.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    std::string e(trimText(*it));
    if (e.empty() && xff.empty()) return "";
    std::optional<asio::ip::address> a;
    // The form with brackets, "[v6]:port": only the text between them is parsed. Without a closing
    // bracket a stays unset and the result is "".
    if (!e.empty() && e[0] == '[') {
      auto rb = e.find(']');
      if (rb != std::string::npos) a = parseIP(e.substr(1, rb - 1));
    } else {
      a = parseIP(e);
      if (!a) {
        auto c = e.rfind(':');
        // A port is cut off only behind a single colon, so an IPv6 address without brackets does
        // not lose its last group.
        if (c != std::string::npos && e.find(':') == c) a = parseIP(e.substr(0, c));
      }
    }
    if (!a) return "";
    // Private entries are hops inside the operator's network and are passed over; the first public
    // one from the right is the client. If all are private, the result is "".
    if (!privateIP(*a)) return addrKey(*a);
  }
  return "";
}

// Gives 1 for an ordinary place, 2 for one of the page reserve and 0 for a refusal; connOut must
// later be told which kind it gives back. An eviction leaves conns as it is: the place already
// counted passes to the newcomer, so it must not be given back for the evicted connection too.
int MpHub::connIn() {
  if (conns < maxConns) {
    ++conns;
    return 1;
  }
  if (evictWaiting()) return 1;
  if (pageConns < pageReserve) {
    ++pageConns;
    return 2;
  }
  stats.refuse("connections");
  return 0;
}

// Drops the first entry of waiting in the container's order. The close is posted to that
// connection's strand rather than done here, and the captured pointer keeps the connection alive
// until then. If it is gone already, the place still counts as won.
bool MpHub::evictWaiting() {
  if (waiting.empty()) return false;
  auto pl = waiting.begin()->second;
  waiting.erase(waiting.begin());
  pl->evicted = true;
  stats.refuse("connections");
  if (auto s = pl->sock.lock()) asio::post(s->strand, [s] { s->closeNow(); });
  return true;
}

void MpHub::connOut(bool pageOnly) {
  if (pageOnly)
    --pageConns;
  else
    --conns;
}

// Each true for a known address on a public hub needs one addrOut with the same address later, or
// the count stays too high.
bool MpHub::addrIn(const std::string& addr) {
  if (!a.isPublic || addr.empty()) return true;
  auto& st = addrs[addr];
  bool full = st.conns >= maxPerAddr;
  // Near the total cap an address that holds the most connections may not grow: the remaining
  // places go to addresses with fewer, so a few addresses cannot lock everyone out.
  if (!full && st.conns > 0 && conns >= maxConns * 3 / 4) {
    // With maxConns 100 this begins at 75 connections: if the largest holder has 5, an address
    // with 5 is refused, while one with 4 may still take a fifth. An address without a connection
    // skips this test.
    int most = 0;
    for (const auto& [k, other] : addrs) most = std::max(most, other.conns);
    full = st.conns >= most;
  }
  if (full) {
    stats.refuse("connections of one address");
    // tidy may erase the entry st refers to, so st must not be used after it.
    tidy(addr);
    return false;
  }
  ++st.conns;
  return true;
}

void MpHub::addrOut(const std::string& addr) {
  if (!a.isPublic || addr.empty()) return;
  auto it = addrs.find(addr);
  if (it == addrs.end()) return;
  --it->second.conns;
  tidy(addr);
}

// An empty pair means yes; otherwise it holds a short code and the text for the player. This only
// asks: nothing here adds to opened, so the opening itself has to be recorded elsewhere.
std::pair<std::string, std::string> MpHub::mayOpen(const std::string& addr) {
  if (draining) return {"restart", "the server restarts soon for an update: open the game again in a few minutes"};
  if (rooms.size() >= 64) return {"room", "the server is full"};
  if (addr.empty()) return {};
  int inLobby = 0, all = 0;
  for (auto& [code, gs] : rooms) {
    if (gs->addr != addr) continue;
    ++all;
    if (gs->lobby && gs->lobby->phase == "lobby") ++inLobby;
  }
  if (inLobby >= 2) return {"limit", "you have " + std::to_string(inLobby) + " games open in their lobby already"};
  if (all >= 6) return {"limit", "you have " + std::to_string(all) + " games on this server already"};
  auto& st = addrs[addr];
  double now = mono();
  // Times older than 600 s no longer count, so after ten openings within ten minutes the eleventh
  // has to wait.
  std::erase_if(st.opened, [now](double t) { return now - t > 600; });
  if (st.opened.size() >= 10) return {"slow", "too many new games in a short time: try again in a few minutes"};
  return {};
}

// With add false this only asks. With add true the miss is counted first, so the tenth within 60 s
// already answers true. The answer is taken before tidy, which may erase the entry.
bool MpHub::missed(const std::string& addr, bool add) {
  if (addr.empty()) return false;
  auto& st = addrs[addr];
  double now = mono();
  std::erase_if(st.misses, [now](double t) { return now - t > 60; });
  if (add) st.misses.push_back(now);
  bool many = st.misses.size() >= 10;
  tidy(addr);
  return many;
}

// Forgets an address that has no connections and no recent history. The 600 s and 60 s must match
// those in mayOpen and missed; shorter ones here would wipe history that still counts.
void MpHub::tidy(const std::string& addr) {
  auto it = addrs.find(addr);
  if (it == addrs.end() || it->second.conns > 0) return;
  double now = mono();
  std::erase_if(it->second.opened, [now](double t) { return now - t > 600; });
  std::erase_if(it->second.misses, [now](double t) { return now - t > 60; });
  if (it->second.opened.empty() && it->second.misses.empty()) addrs.erase(it);
}

// The keys are copied first because tidy erases from the map. The watchdog calls this for
// addresses whose times ran out without another visit.
void MpHub::sweep() {
  std::vector<std::string> keys;
  for (auto& [k, v] : addrs) keys.push_back(k);
  for (auto& k : keys) tidy(k);
}

// Takes no lock itself, so the caller must hold mu while rooms and stats are read.
std::string MpHub::status() {
  auto num = [](std::int64_t n) { return ONode::num(std::to_string(n)); };
  auto flag = [](bool b) { return ONode::boolean(b); };
  auto countMap = [&](const std::map<std::string, std::int64_t>& m) {
    if (m.empty()) return ONode();
    ONode o = ONode::object();
    for (auto& [k, v] : m) o.set(k, num(v));
    return o;
  };
  ONode counters = ONode::object();
  counters.set("rooms_opened", num(stats.roomsOpened));
  counters.set("games_started", num(stats.gamesStarted));
  counters.set("games_ended", countMap(stats.gamesEnded));
  counters.set("desyncs", num(stats.desyncs));
  counters.set("resumes", num(stats.resumes));
  counters.set("refused", countMap(stats.refused));
  counters.set("kicked", num(stats.kicked));
  counters.set("panics", num(stats.panics + loose.load()));
  counters.set("tick_gap_ms", num(stats.tickGapMs));

  // The preset zeros keep these five names in the document even when no room is in that phase. A
  // room without a lobby counts as playing.
  std::map<std::string, std::int64_t> phases = {{"closed", 0}, {"ended", 0}, {"lobby", 0}, {"playing", 0}, {"starting", 0}};
  std::int64_t running = 0, open = 0, inLobby = 0, playing = 0;
  for (auto& [code, gs] : rooms) {
    std::string ph = gs->lobby ? gs->lobby->phase : "playing";
    ++phases[ph];
    if (ph == "starting" || ph == "playing") {
      ++running;
      for (auto& [s, c] : gs->clients)
        if (c->live()) ++playing;
    }
    if (ph == "lobby") {
      if (gs->listed) ++open;
      inLobby += gs->lobby ? gs->lobby->playerCount() : 0;
    }
  }
  ONode players = ONode::object();
  players.set("lobby", num(inLobby));
  players.set("playing", num(playing));
  ONode roomsN = ONode::object();
  for (auto& [k, v] : phases) roomsN.set(k, num(v));
  ONode doc = ONode::object();
  doc.set("connections", num(conns));
  doc.set("counters", counters);
  doc.set("draining", flag(draining));
  doc.set("games_running", num(running));
  doc.set("open_games", num(open));
  doc.set("players", players);
  doc.set("rooms", roomsN);
  doc.set("server", ONode::str("tarvisk serve"));
  doc.set("up_s", num(std::int64_t(mono())));
  doc.set("version", ONode::str(lobbyVersionText()));
  return doc.indented() + "\n";
}

static const char* kRestartSoon = "the server restarts soon for an update: open the game again in a few minutes";

// Takes no lock; shutdown calls it with mu held. Games still in their lobby are only marked as
// stopped here and leave rooms later in their own finish(), so the loop may walk the map.
void MpHub::drain() {
  if (draining) return;
  draining = true;
  note("draining: no new games, the games playing play on");
  for (auto& [code, gs] : rooms) {
    if (!gs->lobby || gs->lobby->phase != "lobby") continue;
    gs->lobby->closed(kRestartSoon);
    gs->endWhy = kRestartSoon;
    gs->stopped = true;
  }
}

void MpHub::undrain() {
  if (!draining) return;
  draining = false;
  note("no longer draining: new games again");
}

// Marks all games as stopped under the lock, then waits without it, so that they can finish. The
// wait for games ends 3 s after the start and the one for their last output at 4 s.
void MpHub::shutdown(const std::string& why) {
  auto start = std::chrono::steady_clock::now();
  {
    std::lock_guard lk(mu);
    drain();
    // Must be set before the games finish: finish() adds its sinks to ending only while closing is
    // true, and the last loop below waits for just those.
    closing = true;
    int told = 0;
    for (auto& [code, gs] : rooms) {
      gs->endWhy = "the server restarts for an update";
      gs->stopped = true;
      if (gs->started) ++told;
    }
    if (one) {
      one->endWhy = why;
      one->over = why;
      one->stopped = true;
    }
    note("the server ends: " + std::to_string(told) + " games playing told");
  }
  auto deadline = start + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < deadline) {
    bool left;
    {
      std::lock_guard lk(mu);
      // one is looked at through its ended flag, apart from the rooms, which leave the map when
      // they finish.
      left = !rooms.empty() || (one && !one->ended);
    }
    if (!left) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::vector<std::shared_ptr<Sink>> qs;
  {
    std::lock_guard lk(mu);
    qs = ending;
  }
  // One end time for all sinks: each waitDone gets what is left of it, not a second of its own.
  auto last = deadline + std::chrono::seconds(1);
  for (auto& q : qs)
    if (auto oc = std::dynamic_pointer_cast<OutConn>(q)) {
      double rest = std::chrono::duration<double>(last - std::chrono::steady_clock::now()).count();
      if (rest <= 0) break;
      oc->waitDone(rest);
    }
}

// About every 5 s this takes the hub's lock to sweep; if it cannot get it within 30 s, it ends the
// process with status 3. The short sleeps let it notice quitting soon, so that joining the thread
// does not take long.
void MpHub::startWatchdog() {
  watchdog_ = std::thread([this] {
    while (!quitting.load()) {
      for (int i = 0; i < 50 && !quitting.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (quitting.load()) return;
      // try_lock in a loop rather than try_lock_for: the thread sanitizer does not see the lock the
      // latter takes through pthread_mutex_clocklock, and reports every unlock after it.
      bool got = false;
      for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
           !(got = mu.try_lock()) && std::chrono::steady_clock::now() < until && !quitting.load();)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // quitting may be set just as the lock was won, so it has to be given back before the thread
      // returns.
      if (quitting.load() && got) {
        mu.unlock();
        return;
      }
      if (quitting.load()) return;
      if (got) {
        sweep();
        mu.unlock();
        continue;
      }
      // _exit runs no destructors and flushes no stdio buffers, hence the flushes by hand. An
      // ordinary exit could itself block on the lock that is stuck.
      log.flush(1);
      std::fprintf(stderr, "[mpserver] the hub's lock is held for %d s: the server ends\n%s\n", 30,
                   "(the other tasks' stacks are not available in this build)");
      std::fflush(stderr);
      ::_exit(3);
    }
  });
}

}  // namespace mp
