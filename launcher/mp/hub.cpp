/*
 * Runs the network side of the game server, from the listening sockets to the end of each game.
 * The accept loop gives a connection a place, and `handle` sorts it by its first four bytes into
 * raw TCP, a plain page or a websocket; both game paths end in `serveGame`, which feeds messages
 * to a GameServer. A public hub keeps many rooms by code and counts connections per address, while
 * a private hub has the single game `one`. A ticker coroutine drives each game's clock and
 * finishes it. Connections share rooms, places and counters under `mu`. `serveRun` must listen
 * before it reports the port, and make `one` before it accepts.
 */
#include "mp/hub.h"
#include "mp/hub_ws.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "core/http.h"
#include "core/json.h"
#include "mp/lan.h"
#include "mp/lobby.h"
#include "core/text.h"

namespace mp {

std::string lobbyVersionText();

namespace {

using asio::redirect_error;
using asio::use_awaitable;
using boost::system::error_code;

SteadyTime after(double seconds) {
  return std::chrono::steady_clock::now() +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

// The bytes are taken by value, so they live in the coroutine's frame while the write is
// suspended; the buffer only points at them.
Aw<void> writeAndClose(std::shared_ptr<HubSocket> s, std::string bytes) {
  std::vector<asio::const_buffer> b{asio::buffer(bytes)};
  co_await s->writeAll(b, after(30));
  s->closeNow();
}

// Refuses a connection that may have sent part of its request: the answer goes out, the rest of the
// request is read away for a moment so that closing does not reset the answer away.
Aw<void> refuse429(std::shared_ptr<HubSocket> s) {
  std::string ans = "HTTP/1.1 429 Too Many Requests\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  std::vector<asio::const_buffer> b{asio::buffer(ans)};
  if (co_await s->writeAll(b, after(5))) {
    error_code ec;
    s->sock.shutdown(tcp::socket::shutdown_send, ec);
    s->standing = after(1);
    char buf[4096];
    std::string err;
    // At most four reads, so 16 KiB, are thrown away, within the one second set above.
    for (int i = 0; i < 4 && co_await s->readSome(buf, sizeof buf, err) > 0; ++i) {
    }
  }
  s->closeNow();
}

// A websocket that a page in the user's browser opens: the hub's own clients (launchers, bridges)
// send no Origin, browsers always do. The launcher's check refuses another site's page; a page of
// a name rebound to this machine passes that check, so a browser's request must name this machine
// by its loopback name too. Otherwise any page could take a place in the user's lobby.
bool foreignPage(const HttpHead& hd) {
  HttpRequest rq;
  for (const auto& [name, value] : hd.headers) rq.headers.emplace_back(name, value);
  bool browser = rq.header("Origin") || rq.header("Sec-Fetch-Site");
  return browser && (fromAnotherSite(rq) || !loopbackHost(rq));
}

}  // namespace

// Reads a request head leniently. The path is the second word of the first line, so "GET /rooms
// HTTP/1.1" gives "/rooms". Header names are lowercased, lines without a colon are skipped, and a
// repeated header keeps its last value.
HttpHead parseHead(std::string_view raw) {
  HttpHead h;
  // The line views below point into this copy, so it has to outlive them.
  std::string text = validUTF8(raw);
  std::vector<std::string_view> lines;
  std::string_view t = text;
  while (!t.empty()) {
    auto p = t.find("\r\n");
    lines.push_back(t.substr(0, p));
    if (p == t.npos) break;
    t = t.substr(p + 2);
  }
  if (!lines.empty()) {
    std::string_view first = lines[0];
    std::vector<std::string_view> f;
    std::size_t i = 0;
    while (i < first.size()) {
      while (i < first.size() && first[i] == ' ') ++i;
      std::size_t j = i;
      while (j < first.size() && first[j] != ' ') ++j;
      if (j > i) f.push_back(first.substr(i, j - i));
      i = j;
    }
    if (f.size() >= 2) h.path = std::string(f[1]);
  }
  for (std::size_t k = 1; k < lines.size(); ++k) {
    auto c = lines[k].find(':');
    if (c == std::string_view::npos) continue;
    std::string name = lowerAscii(trimText(lines[k].substr(0, c)));
    std::string value(trimText(lines[k].substr(c + 1)));
    auto it = h.headers.find(name);
    // Repeated forwarding lines are joined in order, so `clientAddr` gets the whole chain: lines
    // "a" and "b" become "a, b".
    if (name == "x-forwarded-for" && it != h.headers.end() && !it->second.empty()) it->second += ", " + value;
    else h.headers[name] = value;
  }
  return h;
}

MpHub::MpHub(MpArgs args, Clock& c, AsyncLog& l, asio::io_context& ioc) : HubCore(std::move(args), c, l), io(ioc) {
  // An entry that does not parse as an address is dropped, so it makes no proxy trusted.
  for (auto& t : a.trustProxies)
    if (auto ip = parseIP(t)) trusted_.push_back(*ip);
  later = [this](double seconds, std::function<void()> fn) {
    auto t = std::make_shared<asio::steady_timer>(io);
    t->expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
    // The handler holds the timer's own pointer, which keeps the timer alive until it fires. The
    // error code is ignored, so `fn` runs after a cancelled wait too.
    t->async_wait([t, fn](const error_code&) { fn(); });
  };
}

MpHub::~MpHub() {
  // A started shutdown ends the process itself; until then it still reads the hub.
  if (stopper_.joinable()) stopper_.join();
  quitting = true;
  if (watchdog_.joinable()) watchdog_.join();
}

// ---------------------------------------------------------------------------------------------
// Rooms, pages

std::shared_ptr<GameServer> MpHub::openRoom(bool listed, const std::string& addr, bool longCode) {
  // Draws again until the code is not taken by an open room.
  std::string code;
  do code = randomHex(longCode ? 5 : 3);
  while (rooms.count(code));
  auto gs = GameServer::make(*this, code);
  gs->listed = listed;
  gs->addr = addr;
  rooms[code] = gs;
  if (!addr.empty()) addrs[addr].opened.push_back(mono());
  ++stats.roomsOpened;
  // The ticker holds the room's pointer, so the game lives at least as long as its clock. The
  // sinks it returns are dropped here; only the private game's end in `serveRun` waits for them.
  asio::co_spawn(io, ticker(gs), [this, code](std::exception_ptr, std::vector<std::shared_ptr<Sink>>) {
    note("room " + code + " closed");
  });
  note("room " + code + " opened");
  return gs;
}

std::vector<std::string> MpHub::openGames() const {
  std::vector<std::string> out;
  // A room drops out of the list once its lobby leaves the "lobby" phase, so a running game is not
  // offered.
  for (auto& [code, gs] : rooms)
    if (gs->listed && gs->lobby && gs->lobby->phase == "lobby") out.push_back(gs->lobby->found(a.port, a.host));
  return out;
}

// Finds or opens the room that a public lobby connection asks for. The result has a room, or a
// code and a text that say why not. A first message that is not a JSON object is treated as an
// empty one and ends as "no such game".
RoomChoice MpHub::chooseRoom(const std::string& firstMsg, const std::string& addr) {
  RoomChoice rc;
  Json o = JsonObject{};
  if (auto j = parseJSON(firstMsg); j && j->isObject()) o = *j;
  const Json* create = o.get("create");
  if (o.text("t") == "join" && create && create->truth()) {
    const Json* listedV = o.get("listed");
    // A room is listed unless the message says false outright; a missing or odd value counts as
    // true. The long code works the other way round and needs an explicit true.
    bool listed = !(listedV && listedV->isBool() && !*listedV->boolean());
    const Json* lc = o.get("longcode");
    bool longCode = lc && lc->isBool() && *lc->boolean();
    // An empty code means that the address may open a room; code and text are then passed on
    // empty.
    auto [code, text] = mayOpen(addr);
    if (code.empty()) rc.room = openRoom(listed, addr, longCode);
    rc.code = code;
    rc.text = text;
  } else {
    const Json* r = o.get("room");
    if (!r || !r->truth()) {
      rc.code = "room";
      rc.text = "no such game (any more)";
    } else if (missed(addr, false)) {
      rc.code = "slow";
      rc.text = "too many tries with codes that are not there: wait a minute";
    } else {
      auto it = rooms.find(pyStr(*r));
      if (it == rooms.end()) {
        // Only a code that matches no room is recorded as a miss. The call with false above asks
        // first, so an address with too many misses is refused even when its next code is right.
        missed(addr, true);
        rc.code = "room";
        rc.text = "no such game (any more)";
      } else if (!addr.empty() && it->second->banned.count(addr)) {
        rc.code = "kicked";
        rc.text = "the host sent you out of the game";
      } else {
        rc.room = it->second;
      }
    }
  }
  if (!rc.room) stats.refuse(rc.code);
  return rc;
}

// The order of the tests matters: "/status" gives JSON on a public hub and falls through to the
// plain text line on a private one, where "/rooms" is a 404.
MpHub::Page MpHub::page(const std::string& path) {
  Page p{"200 OK", "text/plain", ""};
  if (path == "/healthz") {
    p.body = "ok\n";
  } else if (path == "/rooms" && a.isPublic) {
    auto g = openGames();
    p.type = "application/json";
    p.body = "[";
    // The entries are joined as they stand, so each must already be JSON text.
    for (std::size_t i = 0; i < g.size(); ++i) p.body += (i ? "," : "") + g[i];
    p.body += "]";
  } else if (path == "/status" && a.isPublic) {
    p.type = "application/json";
    p.body = status();
  } else if (path == "/" || path == "/status") {
    std::size_t n = a.isPublic ? openGames().size() : 0;
    p.body = "Tarvisk network game server (tarvisk serve): " + std::to_string(n) + " open games\n";
  } else {
    p = Page{"404 Not Found", "text/plain", ""};
  }
  return p;
}

bool MpHub::lanAnswerAllowed(const asio::ip::address& from) {
  asio::ip::address a = from;
  // A socket for both families shows an IPv4 sender as ::ffff:a.b.c.d; without unwrapping it the
  // IPv4 test below would refuse it.
  if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  if (!a.is_v4() || a.is_unspecified() || !onOwnNetwork(a.to_v4().to_uint())) return false;
  std::lock_guard lk(mu);
  double now = mono();
  // At most `lanRate` answers go out per window of one second, which opens with the first request
  // after the last one ran out. Opened at 10.0, it is used up until 11.0. Senders from other
  // networks were refused above and use nothing of it.
  if (lanSecond < 0 || now - lanSecond >= 1) {
    lanSecond = now;
    lanAnswered = 0;
  }
  if (lanAnswered >= lanRate) return false;
  ++lanAnswered;
  return true;
}

std::string MpHub::discoveryAnswer() {
  std::lock_guard lk(mu);
  // An empty answer tells `finder` to stay silent.
  if (!one || !one->lobby) return "";
  return one->lobby->found(a.port, a.host);
}

// ---------------------------------------------------------------------------------------------
// Connections

Status MpHub::listen() {
  std::string hosts = a.host;
  std::size_t i = 0;
  while (true) {
    auto p = hosts.find(',', i);
    std::string h(trimText(hosts.substr(i, p == std::string::npos ? std::string::npos : p - i)));
    error_code ec;
    auto ip = asio::ip::make_address(h, ec);
    if (ec) return fail(h + ": " + ec.message());
    auto acc = std::make_shared<tcp::acceptor>(io);
    tcp::endpoint ep(ip, static_cast<unsigned short>(a.port));
    acc->open(ep.protocol(), ec);
    // Must be set before the bind to have an effect; it lets a restarted server take a port whose
    // old connections are still winding down.
    if (!ec) acc->set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acc->bind(ep, ec);
    if (!ec) acc->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      // An IPv6 address is put in brackets so that its colons do not run into the port.
      std::string shown = h.find(':') != std::string::npos ? "[" + h + "]" : h;
      return fail("listen tcp " + shown + ":" + std::to_string(a.port) + ": " + ec.message());
    }
    // With port 0 every listener takes the port the first one got.
    if (a.port == 0) a.port = acc->local_endpoint().port();
    listeners.push_back(acc);
    if (p == std::string::npos) break;
    i = p + 1;
  }
  return {};
}

void MpHub::startAccepting() {
  for (auto& l : listeners) asio::co_spawn(io, acceptLoop(l), asio::detached);
}

void MpHub::closeListeners() {
  // The close is posted to the io context, where the accept loops use these sockets. It fails
  // their pending accept, which ends the loops.
  for (auto& l : listeners)
    asio::post(io, [l] {
      error_code ec;
      l->close(ec);
    });
}

Aw<void> MpHub::acceptLoop(std::shared_ptr<tcp::acceptor> acc) {
  for (;;) {
    // Each connection gets its own strand: a public hub runs two io threads, and the strand keeps
    // the steps of one connection from running at the same time.
    auto strand = asio::make_strand(io);
    tcp::socket s(strand);
    error_code ec;
    co_await acc->async_accept(s, redirect_error(use_awaitable, ec));
    if (ec) {
      if (!acc->is_open()) co_return;
      if (ec == asio::error::operation_aborted) co_return;
      // Out of descriptors and the like: a short pause, then go on.
      asio::steady_timer t(io);
      t.expires_after(std::chrono::milliseconds(50));
      co_await t.async_wait(redirect_error(use_awaitable, ec));
      continue;
    }
    std::string peer;
    // A peer may be gone already; its address then stays empty and is counted nowhere.
    if (auto ep = s.remote_endpoint(ec); !ec) peer = ep.address().to_string();
    auto hs = std::make_shared<HubSocket>(std::move(s), strand);
    auto pl = std::make_shared<Place>();
    int place;
    {
      std::lock_guard lk(mu);
      // `connIn` gives 0 for no place, 1 for a full place and 2 for a place that may only fetch a
      // page. Full places are entered in `waiting` until they join a game, since those are the
      // ones that can be evicted.
      place = connIn();
      if (place == 1) {
        pl->seq = hs->place = ++placeSeq;
        pl->sock = hs;
        waiting[pl->seq] = pl;
      }
    }
    if (!place) {
      hs->sock.close(ec);
      continue;
    }
    bool pageOnly = place == 2;
    // Runs however `handle` ends, so a place is given back exactly once.
    asio::co_spawn(strand, handle(hs, peer, pageOnly), [this, pageOnly, pl](std::exception_ptr) {
      std::lock_guard lk(mu);
      // An evicted connection's place went to the newcomer that evicted it.
      if (!pl->evicted) connOut(pageOnly);
      if (auto it = waiting.find(pl->seq); it != waiting.end() && it->second == pl) waiting.erase(it);
    });
  }
}

// What one connection of `handle` carries through its steps: who it is and what it holds.
struct MpHub::ConnCtx {
  std::shared_ptr<HubSocket> s;
  std::string peer;
  bool pageOnly = false;
  // Set when the peer is a trusted proxy; the address to count then comes from the forwarding
  // header, not from the socket.
  bool viaProxy = false;
  // The address this connection counts for, and whether it holds one of that address's places.
  std::string counted;
  bool isCounted = false;
  // The permit for one big message at a time, while this connection holds it.
  struct Big {
    bool held = false;
    // The latest end for the whole message, however steadily its parts come in.
    SteadyTime limit;
  };
  std::shared_ptr<Big> big = std::make_shared<Big>();
  // Shared, as the ping coroutine may still be waiting on its timer after the connection's own
  // coroutine has ended.
  std::shared_ptr<std::atomic<bool>> pingStop = std::make_shared<std::atomic<bool>>(false);
};

// May be called at any time: without the permit it only lifts the message deadline. It runs before
// each websocket read and once more at the connection's end, so no path keeps the permit.
void MpHub::releasePermit(ConnCtx& c) {
  if (c.big->held) {
    c.big->held = false;
    permit.release();
  }
  c.s->until.reset();
}

void MpHub::refusePageOnly() {
  std::lock_guard lk(mu);
  stats.refuse("connections");
}

// Takes one connection from its first byte to its end. What it acquires is recorded in `c` and
// given back after the try block, so a failure in a game or a page passes through the same
// cleanup.
Aw<void> MpHub::handle(std::shared_ptr<HubSocket> s, std::string peer, bool pageOnly) {
  ConnCtx c;
  c.s = s;
  c.peer = std::move(peer);
  c.pageOnly = pageOnly;
  std::string failure;
  try {
    s->standing = after(pageOnly ? pageHeadTime : firstBytes);
    BufReader r(*s, 8192);
    auto peerIp = parseIP(c.peer);
    // Behind a trusted proxy the client's address is not known before the head is read, so
    // `serveHttp` does the counting for those.
    c.viaProxy = peerIp && trusted(*peerIp);
    // Every connection of a public hub counts for its address from its first byte, so one address
    // cannot take all connection slots with handshakes it never finishes.
    if (a.isPublic && peerIp && !c.viaProxy && !pageOnly) {
      c.counted = addrKey(*peerIp);
      bool ok;
      {
        std::lock_guard lk(mu);
        ok = addrIn(c.counted);
      }
      if (!ok) {
        co_await refuse429(s);
        // This return skips the cleanup at the end, which fits because neither a count, a permit
        // nor a ping is held yet. `isCounted` is set only after success, so each `addrOut` has its
        // `addrIn`.
        co_return;
      }
      c.isCounted = true;
    }
    char first[4];
    if (!co_await r.readFull(first, 4)) {
      // A place beyond the cap serves a plain page and nothing else.
      if (pageOnly) refusePageOnly();
      s->closeNow();
    } else if (pageOnly && std::string_view(first, 4) != "GET ") {
      refusePageOnly();
      s->closeNow();
    } else {
      error_code ec;
      s->sock.set_option(tcp::no_delay(true), ec);
      // The same four bytes are either the start of an HTTP request or a raw frame's length. "GET
      // " read as a length would mean 542,393,671 bytes.
      if (std::string_view(first, 4) != "GET ") co_await serveTcp(s, r, first);
      else co_await serveHttp(r, c);
    }
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown failure";
  }
  if (!failure.empty()) {
    ++loose;
    log.line("[mpserver] PANIC in a connection: " + failure + "\n(no stack kept)\n");
    s->closeNow();
  }
  // Reached after a normal end and after a caught failure alike. The ping loop sees the flag when
  // its timer next fires.
  c.pingStop->store(true);
  releasePermit(c);
  if (c.isCounted) {
    std::lock_guard lk(mu);
    addrOut(c.counted);
  }
}

Aw<void> MpHub::serveTcp(std::shared_ptr<HubSocket> s, BufReader& r, const char* first) {
  // Raw TCP: only the single game of a private hub speaks it.
  if (a.isPublic || !one) {
    s->closeNow();
    co_return;
  }
  auto out = OutConn::make(s);
  bool firstCall = true;
  // The lambda refers to locals of this coroutine, which stay valid because `serveGame` is awaited
  // below.
  Recv recv = [&r, &firstCall, first](std::size_t limit) -> Aw<Result<std::string>> {
    unsigned char hd[4];
    // `handle` has already read the first length to tell the protocols apart, so the first call
    // takes those bytes and does not read them again.
    if (firstCall) {
      firstCall = false;
      std::memcpy(hd, first, 4);
    } else if (auto st = co_await r.readFull(reinterpret_cast<char*>(hd), 4); !st) {
      co_return fail(st.error());
    }
    // The length is little-endian: bytes 05 01 00 00 mean 5 + 256 = 261 bytes of text to follow.
    std::uint32_t n = std::uint32_t(hd[0]) | std::uint32_t(hd[1]) << 8 | std::uint32_t(hd[2]) << 16 |
                      std::uint32_t(hd[3]) << 24;
    // Checked before any of the message is read, so a claimed length alone costs no memory.
    if (n > limit) co_return fail(std::string(kTooBig));
    std::string m;
    if (auto st = co_await readGrow(r, m, n, nullptr); !st) co_return fail(st.error());
    co_return validUTF8(m);
  };
  co_await serveGame(one, out, s, recv, "");
}

Aw<void> MpHub::serveHttp(BufReader& r, ConnCtx& c) {
  auto& s = c.s;
  std::string head = "GET ";
  bool cut = false;
  // Reads byte by byte and stops right at the blank line, so whatever follows stays in the reader
  // for the websocket.
  while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) {
    if (head.size() >= kMaxHead) {
      cut = true;
      break;
    }
    char ch;
    if (!co_await r.readByte(ch)) {
      cut = true;
      break;
    }
    head += ch;
  }
  HttpHead hd;
  if (!cut) hd = parseHead(head);
  // These are the pages a place beyond the cap may still fetch; "/rooms" and every websocket are
  // turned away there.
  bool pageAsked = hd.path == "/healthz" || hd.path == "/status" || hd.path == "/";
  if (c.pageOnly && (cut || !pageAsked || lowerAscii(hd.get("upgrade")) == "websocket")) {
    refusePageOnly();
    cut = true;
  }
  if (cut) {
    s->closeNow();
    co_return;
  }
  // The counting that `handle` put off for proxies. After a refusal `isCounted` stays false, so
  // the cleanup does not give back a count that was never taken.
  if (a.isPublic && c.viaProxy && !c.pageOnly) {
    c.counted = clientAddr(c.peer, hd.get("x-forwarded-for"));
    bool refused;
    {
      std::lock_guard lk(mu);
      refused = !addrIn(c.counted);
    }
    c.isCounted = !refused;
    if (refused) {
      co_await refuse429(s);
      co_return;
    }
  }
  if (auto ws = lowerAscii(hd.get("upgrade")) == "websocket"; ws && foreignPage(hd)) {
    co_await writeAndClose(s, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  } else if (!ws) {
    Page p;
    // `guard` returns true when the call failed; the page is then replaced whole, so no half-built
    // body goes out.
    bool bad = guard("a page", [&] { p = page(hd.path); });
    if (bad) p = Page{"500 Internal Server Error", "text/plain", ""};
    std::string ans = "HTTP/1.1 " + p.status + "\r\nContent-Type: " + p.type +
                      "\r\nContent-Length: " + std::to_string(p.body.size()) +
                      "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + p.body;
    co_await writeAndClose(s, std::move(ans));
  } else {
    co_await serveWebsocket(r, hd, c);
  }
}

Aw<void> MpHub::serveWebsocket(BufReader& r, const HttpHead& hd, ConnCtx& c) {
  auto& s = c.s;
  std::string addr = a.isPublic ? c.counted : std::string();
  std::shared_ptr<GameServer> target;
  {
    // The pointer is copied under the lock, so the game stays alive for this connection even if
    // its room leaves the map meanwhile.
    std::lock_guard lk(mu);
    if (a.isPublic) {
      if (hd.path.rfind("/game/", 0) == 0) {
        auto it = rooms.find(hd.path.substr(6));
        if (it != rooms.end()) target = it->second;
      }
    } else if (hd.path == "/lobby" || hd.path == "/game") {
      target = one;
    }
  }
  std::string key = hd.get("sec-websocket-key");
  // On a public hub "/lobby" has no game yet, as the first message chooses it. Any other path
  // without a game, or a request without a key, gets a 404.
  if (key.empty() || !(target || (a.isPublic && hd.path == "/lobby"))) {
    co_await writeAndClose(s, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    co_return;
  }
  // The routed upgrade goes to Beast, with the bytes that came after the head: the client may have
  // sent its first frames at once.
  auto hws = std::make_shared<HubWs>(s, r.takeBuffered());
  if (!co_await hubWsAccept(hws->ws, hd)) {
    s->closeNow();
    co_return;
  }
  s->idle = wsIdle;
  // Its queue counts for the client's own address (not a trusted proxy's).
  auto out = OutConn::make(hws, c.counted);
  startPings(out, c.pingStop);
  // Lets one big message at a time through the hub. The start waits for the permit and sets a
  // limit of 300 seconds; each call while it is held moves the socket's deadline on by `bigStep`,
  // but never past that limit.
  BigHook hook = [this, s, big = c.big](bool start) -> Aw<void> {
    if (start) {
      co_await permit.acquire();
      big->held = true;
      big->limit = after(300);
    }
    if (big->held) s->until = std::min(after(bigStep), big->limit);
  };
  Recv recv = [this, hws, &hook, &c](std::size_t limit) -> Aw<Result<std::string>> {
    // The permit of the previous message is given back here and not right after its read, so it
    // also covers the time the game takes to handle that message.
    releasePermit(c);
    auto m = co_await hubWsRead(hws->ws, limit, &hook);
    if (!m) co_return m;
    co_return validUTF8(*m);
  };
  if (target) co_await serveGame(target, out, s, recv, addr);
  else co_await serveChosenRoom(out, s, recv, addr);
}

// Sends a ping every `wsPing` seconds on the socket's strand. Both pointers are captured by value
// because nobody awaits this coroutine. The state is checked again after the wait, as the
// connection may have ended during it.
void MpHub::startPings(std::shared_ptr<OutConn> out, std::shared_ptr<std::atomic<bool>> stop) {
  asio::co_spawn(
      out->sock()->strand,
      [out, stop, every = wsPing]() -> Aw<void> {
        asio::steady_timer t(co_await asio::this_coro::executor);
        while (!stop->load() && !out->done()) {
          t.expires_after(
              std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(every)));
          error_code e;
          co_await t.async_wait(redirect_error(use_awaitable, e));
          if (stop->load() || out->done()) break;
          out->ping();
        }
      },
      asio::detached);
}

Aw<void> MpHub::serveChosenRoom(std::shared_ptr<OutConn> out, std::shared_ptr<HubSocket> s, Recv& recv,
                                const std::string& addr) {
  // A public hub's lobby: the first message chooses (or opens) the room, whose game then reads it.
  auto m = co_await recv(4096);
  if (!m) {
    out->close();
    co_return;
  }
  RoomChoice rc;
  if (guard("a room's choice", [&] { rc = chooseRoom(*m, addr); })) {
    rc = RoomChoice{nullptr, "room", "the server had an error"};
  }
  if (!rc.room) {
    out->write(lobbyError(rc.code, rc.text));
    out->close();
    co_return;
  }
  bool firstDone = false;
  std::string firstMsg = *m;
  // Hands the first message out once more before reading on, because the game has to see the join
  // that chose it. Its limit is not applied again.
  Recv recv2 = [&firstDone, &firstMsg, &recv](std::size_t limit) -> Aw<Result<std::string>> {
    if (!firstDone) {
      firstDone = true;
      co_return firstMsg;
    }
    co_return co_await recv(limit);
  };
  co_await serveGame(rc.room, out, s, recv2, addr);
}

Aw<void> MpHub::serveGame(std::shared_ptr<GameServer> gs, std::shared_ptr<OutConn> out, std::shared_ptr<HubSocket> s,
                          std::function<Aw<Result<std::string>>(std::size_t)> recv, std::string addr) {
  ConnState c;
  c.addr = addr;
  guard("a connection", [&] { gs->open(c, out); });
  // A connection that the game stops while opening it ends here, without `connEnd`.
  if (c.stop) co_return;
  bool dead = false;
  for (;;) {
    // The limit is read from the state each time round, so a change the game makes to it holds for
    // the next message.
    auto m = co_await recv(c.limit);
    if (!m) {
      std::string err = m.error().what();
      // An oversized message or a broken frame is reported to the game; other read errors, such as
      // a peer that has gone, just end the loop.
      if (err == kTooBig || err == kBadFrame) guard("a connection", [&] { gs->readFailed(c, err, true); });
      break;
    }
    bool failed = guard("a message", [&] {
      gs->incoming(c, *m);
      if (gs->ended) dead = true;
    });
    // When the game has ended and has stopped this connection as well, the usual leaving step is
    // skipped.
    if (dead && c.stop) co_return;
    if (c.joined && !s->joined) {
      s->join();
      // A joined connection keeps its place.
      std::lock_guard lk(mu);
      waiting.erase(s->place);
    }
    if (failed || c.stop) break;
  }
  guard("a connection's end", [&] { gs->connEnd(c); });
}

Aw<std::vector<std::shared_ptr<Sink>>> MpHub::ticker(std::shared_ptr<GameServer> gs) {
  ClockState st;
  {
    std::lock_guard lk(mu);
    // Starts the clock at the present time, so the first tick does not count the time before the
    // room existed.
    st.last = mono();
  }
  asio::steady_timer t(co_await asio::this_coro::executor);
  for (;;) {
    bool stop = false;
    guard("a room's clock", [&] { stop = gs->stopped; });
    if (stop) break;
    if (a.fast()) t.expires_after(std::chrono::milliseconds(50));
    else t.expires_after(std::chrono::nanoseconds(14285714));
    error_code ec;
    co_await t.async_wait(redirect_error(use_awaitable, ec));
    bool end = false;
    if (guard("a room's clock", [&] { end = gs->tick(st); })) {
      // A failed tick ends this one game and leaves the others running. The reason is set before
      // the loop is left, since `finish` follows on this path too.
      std::lock_guard lk(mu);
      gs->endWhy = "the server had an error in this game";
      gs->over = "the server's error";
      gs->stopped = true;
      break;
    }
    if (end) break;
  }
  std::vector<std::shared_ptr<Sink>> qs;
  guard("a room's end", [&] { qs = gs->finish(); });
  co_return qs;
}

Aw<void> MpHub::finder(std::shared_ptr<asio::ip::udp::socket> sock) {
  std::vector<char> buf(2048);
  for (;;) {
    asio::ip::udp::endpoint from;
    error_code ec;
    std::size_t n = co_await sock->async_receive_from(asio::buffer(buf), from, redirect_error(use_awaitable, ec));
    // Any receive error, the closing of the socket included, ends the search for good.
    if (ec) co_return;
    // A datagram with other text gets no answer, not even an error.
    if (trimText(std::string_view(buf.data(), n)) != "ZORBEL?") continue;
    if (!lanAnswerAllowed(from.address())) continue;
    std::string ans = discoveryAnswer();
    if (ans.empty()) continue;
    co_await sock->async_send_to(asio::buffer(ans), from, redirect_error(use_awaitable, ec));
  }
}

// ---------------------------------------------------------------------------------------------
// serve

int serveRun(const MpArgs& args) {
  // The hub keeps references to the log, the clock and the io context, so they are declared before
  // it and destroyed after it.
  AsyncLog log;
  SteadyClock clock;
  asio::io_context io;
  MpHub hub(args, clock, log, io);
  // Refers to the hub's own copy of the arguments: `listen` writes the real port there when port 0
  // was asked for, and the lines below report it.
  auto& a = hub.a;
  if (a.isPublic) hub.startWatchdog();
  hub.startSignals();
  auto st = hub.listen();
  // The launcher that started this hub waits for its port (an end without one: it could not listen),
  // and holds the other end as long as it runs.
  std::atomic<bool> tieDone{false};
  std::thread tie;
  if (a.portFd >= 0 && st) {
    std::string line = std::to_string(a.port) + "\n";
    (void)!::write(a.portFd, line.data(), line.size());
    // Waits for the launcher's end of the descriptor to close. The 200 ms timeout lets the thread
    // notice `tieDone`; bytes that arrive are read and ignored, while a read of 0 or a hangup
    // without data means the launcher has ended.
    tie = std::thread([&hub, &tieDone, fd = a.portFd] {
      while (!tieDone.load()) {
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, 200);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) break;
        if (r == 0) continue;
        char b[64];
        ssize_t n = (p.revents & POLLIN) ? ::read(fd, b, sizeof b) : 0;
        if (n > 0 || (n < 0 && errno == EINTR)) continue;
        hub.note("the launcher that opened this game has ended: the game ends");
        hub.endProcess("the host's launcher ended");
        break;
      }
    });
  } else if (a.portFd >= 0) {
    ::close(a.portFd);
  }
  // Joins the thread on every way out of the function, as destroying a running one would end the
  // process. It is declared after the hub and so runs before the hub goes, which the thread still
  // uses. The descriptor is closed after the join, not while it is polled.
  struct TieEnd {
    std::atomic<bool>& done;
    std::thread& t;
    int fd;
    ~TieEnd() {
      done = true;
      if (t.joinable()) t.join();
      if (fd >= 0) ::close(fd);
    }
  } tieEnd{tieDone, tie, tie.joinable() ? a.portFd : -1};
  if (!st) {
    hub.note("cannot listen: " + st.error().what());
    log.flush(1);
    return 1;
  }
  // Has to exist before connections are accepted, because the connection handlers read it.
  if (!a.isPublic) hub.one = GameServer::make(hub, "");
  if (!a.isPublic && !a.lobby) {
    // Every seat of the single game has a key, so a stranger who reaches the port takes no seat.
    // Keys the operator gave stay out of the log; drawn ones are shown so that they can be handed out.
    for (int k = 0; k < a.seats; ++k) {
      if (!a.seatKeys.empty()) {
        // A single given key serves every seat; otherwise seat k takes the key at position k, so
        // there must be at least one for each seat.
        hub.one->keys[k] = a.seatKeys[a.seatKeys.size() == 1 ? 0 : std::size_t(k)];
      } else {
        hub.one->keys[k] = randomHex(16);
        hub.one->note("seat " + std::to_string(k) + "'s key: " + hub.one->keys[k]);
      }
    }
  }
  hub.startAccepting();
  // Keeps the io threads running through moments when no work is pending.
  auto work = asio::make_work_guard(io);
  std::vector<std::thread> threads;
  for (int i = 0; i < (a.isPublic ? 2 : 1); ++i) threads.emplace_back([&io] { io.run(); });
  if (a.isPublic) {
    hub.note("public server on " + a.host + ":" + std::to_string(a.port) +
             ": HTTP and WebSocket (/lobby, /game/ROOM, /rooms, /healthz)");
    // A public hub stays here for as long as its io threads run; what follows serves the private
    // game.
    for (auto& t : threads) t.join();
    return 0;
  }
  std::shared_ptr<asio::ip::udp::socket> udp;
  if (a.lobby) {
    // Discovery listens where the operator asked the hub to listen: on every address by default.
    std::string first = a.host.substr(0, a.host.find(','));
    error_code ec;
    auto ip = asio::ip::make_address(trimText(first), ec);
    // The search socket is IPv4 and uses just the first listed address; an IPv6 or unreadable one
    // becomes the wildcard address.
    if (ec || !ip.is_v4()) ip = asio::ip::address_v4::any();
    udp = std::make_shared<asio::ip::udp::socket>(io);
    udp->open(asio::ip::udp::v4(), ec);
    if (!ec) udp->bind(asio::ip::udp::endpoint(ip, static_cast<unsigned short>(a.port)), ec);
    // A failed bind costs only the LAN search; the lobby can still be joined by its address.
    if (ec) {
      hub.one->note("no LAN search (UDP " + std::to_string(a.port) + ": " + ec.message() + ")");
      udp.reset();
    } else {
      asio::co_spawn(io, [&hub, udp]() -> Aw<void> { co_await hub.finder(udp); }, asio::detached);
    }
    hub.one->note("lobby on " + a.host + ":" + std::to_string(a.port));
  } else {
    hub.one->note("listening on " + a.host + ":" + std::to_string(a.port) + " for " + std::to_string(a.seats) +
                  " seats (pace " + a.pace + ")");
  }
  // The main thread waits here until the game's clock has ended. The promise is set after an
  // exception too, as the wait would otherwise never return.
  std::promise<std::vector<std::shared_ptr<Sink>>> done;
  asio::co_spawn(io, hub.ticker(hub.one), [&done](std::exception_ptr e, std::vector<std::shared_ptr<Sink>> qs) {
    if (e) done.set_value({});
    else done.set_value(std::move(qs));
  });
  auto qs = done.get_future().get();
  // New connections are shut out first, then the last messages get up to 10 seconds for each
  // connection, and the log is flushed after that. The io threads must still be running here,
  // since they do the sending.
  hub.closeListeners();
  // The end goes out to every connection before the process ends; the bound only keeps a peer
  // that reads nothing from holding the hub (each write has its own deadline besides).
  for (auto& q : qs)
    if (auto oc = std::dynamic_pointer_cast<OutConn>(q)) oc->waitDone(10);
  log.flush(2);
  if (udp)
    asio::post(io, [udp] {
      error_code ec;
      udp->close(ec);
    });
  work.reset();
  // Makes `run` return although coroutines may still be waiting. The threads are joined before the
  // function's locals go, because those coroutines refer to the hub.
  io.stop();
  for (auto& t : threads) t.join();
  return 0;
}

}  // namespace mp
