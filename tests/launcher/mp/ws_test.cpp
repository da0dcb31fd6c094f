// Framing: websocket frames and their reader, length-prefixed messages, the request head parser and
// the client addresses with their limits.
#include <gtest/gtest.h>

#include <cstring>

#include "core/text.h"
#include "mp/hub.h"
#include "mp/lan.h"
#include "mp/lobby.h"
#include "mp/ws.h"
#include "ws_peer.h"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

namespace {

using namespace mp;

// Bytes from memory, a few at a time, so that every read path is taken.
// A hub on a clock the test moves, with its log dropped.
struct TestHub {
  ManualClock clock;
  AsyncLog log{[](std::string_view) {}};
  asio::io_context io;
  MpHub hub;
  explicit TestHub(MpArgs a) : hub(std::move(a), clock, log, io) {}
};

// A public server's options, believing X-Forwarded-For from the proxies named.
MpArgs publicArgs(std::vector<std::string> trust = {}) {
  MpArgs a;
  a.isPublic = true;
  a.trustProxies = std::move(trust);
  return a;
}

struct MemSource : ByteSource {
  std::string data;
  std::size_t pos = 0, step = 7;
  explicit MemSource(std::string d, std::size_t s = 7) : data(std::move(d)), step(s) {}
  Aw<std::size_t> readSome(char* p, std::size_t n, std::string& err) override {
    if (pos >= data.size()) {
      err = "EOF";
      co_return 0;
    }
    std::size_t k = std::min({n, step, data.size() - pos});
    std::memcpy(p, data.data() + pos, k);
    pos += k;
    co_return k;
  }
};

template <class T>
T run(asio::awaitable<T> aw) {
  asio::io_context io;
  std::optional<T> out;
  asio::co_spawn(io, std::move(aw), [&](std::exception_ptr e, T v) {
    if (e) std::rethrow_exception(e);
    out = std::move(v);
  });
  io.run();
  return std::move(*out);
}

using wspeer::HubReader;
using wspeer::masked;

TEST(WsFrame, LengthFormsAndEmptyMessages) {
  struct Case {
    std::size_t n;
    std::size_t head;
  } cases[] = {{0, 2}, {125, 2}, {126, 4}, {65535, 4}, {65536, 10}};
  for (auto c : cases) {
    std::string p(c.n, 'x');
    std::string f = wsFrame(2, p, false);
    EXPECT_EQ(f.size(), c.head + c.n) << c.n;
    EXPECT_EQ(static_cast<unsigned char>(f[0]), 0x82);
    std::string m = wsFrame(2, p, true);
    EXPECT_EQ(m.size(), c.head + 4 + c.n);
    auto got = HubReader(m).read();
    ASSERT_TRUE(got) << got.error().what();
    EXPECT_EQ(*got, p);
  }
  EXPECT_EQ(lenFrame(""), std::string(4, '\0'));
  MemSource src(lenFrame(""));
  BufReader r(src, 16);
  auto e = run(lenRead(r, 10, "too big"));
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, "");
}

// The hub's answer to an upgrade: the accept key, the server named as the launcher; a request that is
// not a websocket handshake is refused.
TEST(WsFrame, UpgradeAnswer) {
  HubReader ok("");
  ASSERT_TRUE(ok.accepted);
  const std::string ans = ok.answer();
  EXPECT_EQ(ans.rfind("HTTP/1.1 101 Switching Protocols\r\n", 0), 0u) << ans;
  EXPECT_NE(ans.find("Sec-WebSocket-Accept: " + wspeer::acceptKey("dGhlIHNhbXBsZSBub25jZQ==") + "\r\n"),
            std::string::npos)
      << ans;
  EXPECT_EQ(wspeer::acceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  EXPECT_NE(ans.find("\r\nServer: zorbel-launcher/"), std::string::npos) << ans;
  EXPECT_EQ(ans.find("Beast"), std::string::npos) << ans;
  EXPECT_EQ(lowerAscii(ans).find("extensions"), std::string::npos) << ans;
  HubReader noVersion("", 7,
                      "GET /game HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
  EXPECT_FALSE(noVersion.accepted);
  EXPECT_EQ(noVersion.answer().rfind("HTTP/1.1 400 ", 0), 0u) << noVersion.answer();
}

TEST(WsFrame, LimitsFragmentsAndControlFrames) {
  auto read = [](std::string bytes) { return HubReader(std::move(bytes)).read(10); };
  // Exactly the limit over three frames passes; one more byte fails at the frame that crosses it.
  EXPECT_EQ(*read(masked(2, "abcd", false) + masked(0, "efg", false) + masked(0, "hij")), "abcdefghij");
  auto big = read(masked(2, "abcd", false) + masked(0, "efg", false) + masked(0, "hijk"));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().what(), "message too big");
  // A ping between fragments is answered at once; a close there ends the read (and is answered).
  HubReader pinged(masked(2, "ab", false) + masked(9, "hi") + masked(0, "cd"));
  EXPECT_EQ(*pinged.read(10), "abcd");
  EXPECT_NE(pinged.answer().find(std::string("\x8A\x02hi", 4)), std::string::npos);
  HubReader closing(masked(2, "ab", false) + masked(8, ""));
  auto closed = closing.read(10);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().what(), "EOF");
  EXPECT_NE(closing.answer().find(std::string("\x88\x02\x03\xE8", 4)), std::string::npos);

  // Frames a client may not send: unmasked, a long or fragmented ping, opcodes 3 and 11.
  std::string longPing = masked(9, std::string(126, 'p'));
  std::string fragPing = masked(9, "p", false);
  std::string op3 = masked(3, "x"), op11 = masked(11, "x");
  EXPECT_EQ(*read(masked(1, "text")), "text");
  // Reserved bits without an extension, a continuation with nothing to continue, a new data frame
  // inside a fragmented message, and text that is not UTF-8 fail the connection too.
  std::string rsv1 = masked(2, "x"), rsv3 = masked(1, "x");
  rsv1[0] = char(rsv1[0] | 0x40);
  rsv3[0] = char(rsv3[0] | 0x10);
  std::string rsvPing = masked(9, "p");
  rsvPing[0] = char(rsvPing[0] | 0x20);
  for (auto& bad : {wsFrame(2, "x", false), longPing, fragPing, op3, op11, rsv1, rsv3, rsvPing, masked(0, "lost"),
                    masked(2, "ab", false) + masked(2, "cd"), masked(1, "ab", false) + masked(9, "p") + masked(1, "cd"),
                    masked(1, "\xC3\x28")}) {
    auto r = read(bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().what(), "not a WebSocket frame a client sends");
  }
}

TEST(WsFrame, BigMessageHook) {
  struct Case {
    std::vector<std::size_t> frames;
    int starts;
    bool progress;
  } cases[] = {
      {{kBigMessage}, 0, false},
      {{kBigMessage + 1}, 1, true},
      {{1000, kBigMessage}, 1, true},
  };
  for (auto& c : cases) {
    std::string bytes;
    for (std::size_t i = 0; i < c.frames.size(); ++i)
      bytes += masked(i ? 0 : 2, std::string(c.frames[i], 'z'), i + 1 == c.frames.size());
    int starts = 0, steps = 0;
    BigHook hook = [&](bool start) -> Aw<void> {
      if (start) ++starts;
      else ++steps;
      co_return;
    };
    std::size_t total = 0;
    for (auto n : c.frames) total += n;
    auto m = HubReader(bytes, 1 << 20).read(kMaxTcpMessage, &hook);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->size(), total);
    EXPECT_EQ(starts, c.starts);
    EXPECT_EQ(steps > 0, c.progress);
    // One step per 64 KiB beyond the permit's start.
    if (c.progress) {
      EXPECT_EQ(std::size_t(steps), (total - kBigMessage + 65535) / 65536);
    }
  }
}

// The hub's websocket on a real socket: the bytes read with the request head come first, and the
// socket's own deadline (here the standing one of a connection that has not joined) ends a read that
// waits for a silent client.
TEST(HubStream, EarlyBytesFirstThenTheSocketsDeadline) {
  asio::io_context io;
  tcp::acceptor acc(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  tcp::socket client(io);
  client.connect(acc.local_endpoint());
  auto strand = asio::make_strand(io);
  tcp::socket srv(strand);
  acc.accept(srv);
  auto hs = std::make_shared<HubSocket>(std::move(srv), strand);
  hs->standing = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  auto hws = std::make_shared<HubWs>(hs, masked(2, "early"));
  Status accepted = fail("not run");
  std::optional<Result<std::string>> first, second;
  asio::co_spawn(
      strand,
      [&]() -> Aw<void> {
        accepted = co_await hubWsAccept(hws->ws, parseHead(wspeer::kUpgrade));
        first = co_await hubWsRead(hws->ws, 100, nullptr);
        second = co_await hubWsRead(hws->ws, 100, nullptr);
      },
      asio::detached);
  io.run_for(std::chrono::seconds(20));
  ASSERT_TRUE(accepted) << accepted.error().what();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ(**first, "early");
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);
  EXPECT_TRUE(hs->closed());
}

TEST(LenFrame, SizeLimitBeforeReading) {
  std::string hd("\x01\x00\x00\x04", 4);  // 64 MiB + 1
  MemSource src(hd);
  BufReader r(src, 16);
  auto m = run(lenRead(r, kMaxTcpMessage, "a message too large"));
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().what(), "a message too large");
  // Exactly the limit is read (the buffer grows with what arrives: a cut stream fails cleanly).
  std::string exact("\x00\x00\x00\x04", 4);
  MemSource src2(exact + "abc");
  BufReader r2(src2, 16);
  auto cut = run(lenRead(r2, kMaxTcpMessage, "a message too large"));
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().what(), "EOF");
}

TEST(HttpHead, PathHeadersAndForwarding) {
  auto h = parseHead("GET /lobby?x=1 HTTP/1.1\r\nHost: a\r\nUPGRADE:  WebSocket \r\nX-Forwarded-For: a\r\n"
                     "x-forwarded-for: b\r\nBad\xff\xfe line\r\nHost: b\r\n\r\n");
  EXPECT_EQ(h.path, "/lobby?x=1");
  EXPECT_EQ(h.get("upgrade"), "WebSocket");
  EXPECT_EQ(h.get("x-forwarded-for"), "a, b");
  EXPECT_EQ(h.get("host"), "b");
  EXPECT_EQ(parseHead("GET\r\n\r\n").path, "/");
}

TEST(HubAddresses, PrivateKeysAndForwarding) {
  auto ip = [](const char* s) { return *parseIP(s); };
  EXPECT_TRUE(privateIP(ip("100.64.0.1")));
  EXPECT_TRUE(privateIP(ip("100.127.255.255")));
  EXPECT_FALSE(privateIP(ip("100.128.0.1")));
  EXPECT_TRUE(privateIP(ip("::ffff:10.1.2.3")));
  EXPECT_TRUE(privateIP(ip("fd00::1")));
  EXPECT_TRUE(privateIP(ip("fe80::1")));
  EXPECT_FALSE(privateIP(ip("2001:db8::1")));
  EXPECT_EQ(addrKey(ip("2001:db8:1:2:aaaa::1")), "2001:db8:1:2::/64");
  EXPECT_EQ(addrKey(ip("2001:db8:1:2:bbbb::9")), addrKey(ip("2001:db8:1:2:aaaa::1")));
  EXPECT_EQ(addrKey(ip("::ffff:203.0.113.7")), "203.0.113.7");

  TestHub t(publicArgs({"127.0.0.1"}));
  MpHub& hub = t.hub;
  // From a named proxy: the last address that is not private.
  EXPECT_EQ(hub.clientAddr("127.0.0.1", ""), "");
  EXPECT_EQ(hub.clientAddr("127.0.0.1", "203.0.113.7, 10.0.0.2"), "203.0.113.7");
  EXPECT_EQ(hub.clientAddr("127.0.0.1", "junk, 203.0.113.7"), "203.0.113.7");
  EXPECT_EQ(hub.clientAddr("127.0.0.1", "203.0.113.7, junk"), "");
  EXPECT_EQ(hub.clientAddr("127.0.0.1", "[2001:db8::5]:443"), "2001:db8::/64");
  EXPECT_EQ(hub.clientAddr("127.0.0.1", "198.51.100.1:8080"), "198.51.100.1");
  // Any other peer, private or not, is the client itself: its header is not believed.
  EXPECT_EQ(hub.clientAddr("10.0.0.9", "203.0.113.7"), "10.0.0.9");
  EXPECT_EQ(hub.clientAddr("198.51.100.2", "203.0.113.7"), "198.51.100.2");
  EXPECT_EQ(hub.clientAddr("::1", "203.0.113.7"), "::/64");
}

TEST(HubLimits, RoomsAddressesAndMisses) {
  TestHub t(publicArgs());
  MpHub& hub = t.hub;
  ManualClock& clock = t.clock;
  std::lock_guard lk(hub.mu);
  const std::string A = "203.0.113.7";
  for (int i = 0; i < 48; ++i) ASSERT_TRUE(hub.addrIn(A));
  EXPECT_FALSE(hub.addrIn(A));
  EXPECT_EQ(hub.stats.refused["connections of one address"], 1);
  hub.addrOut(A);
  EXPECT_TRUE(hub.addrIn(A));
  for (int i = 0; i < 48; ++i) hub.addrOut(A);
  EXPECT_EQ(hub.addrs.count(A), 0u);
  EXPECT_TRUE(hub.addrIn(""));  // no address known: no per-address limit

  // Two lobbies per address, six rooms, ten openings in 600 s.
  hub.openRoom(true, A, false);
  hub.openRoom(true, A, false);
  EXPECT_EQ(hub.mayOpen(A).second, "you have 2 games open in their lobby already");
  for (auto& [c, gs] : hub.rooms) gs->lobby->phase = "playing";
  for (int i = 0; i < 4; ++i) hub.openRoom(true, A, false);
  for (auto& [c, gs] : hub.rooms) gs->lobby->phase = "playing";
  EXPECT_EQ(hub.mayOpen(A).second, "you have 6 games on this server already");
  const std::string B = "198.51.100.1";
  hub.rooms.clear();
  for (int i = 0; i < 10; ++i) {
    clock.now = i;
    hub.addrs[B].opened.push_back(clock.now);
  }
  EXPECT_EQ(hub.mayOpen(B).first, "slow");
  clock.now = 601;
  EXPECT_EQ(hub.mayOpen(B).first, "");
  hub.draining = true;
  EXPECT_EQ(hub.mayOpen(B).first, "restart");
  hub.draining = false;

  // Ten unknown codes in a minute: the eleventh try is refused even for a room that exists.
  auto gs = hub.openRoom(true, "", false);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(hub.chooseRoom("{\"room\": \"nope\"}", B).code, "room");
  EXPECT_EQ(hub.chooseRoom("{\"room\": \"" + gs->room + "\"}", B).code, "slow");
  clock.now += 61;
  EXPECT_EQ(hub.chooseRoom("{\"room\": \"" + gs->room + "\"}", B).room, gs);
  EXPECT_EQ(hub.chooseRoom("{\"room\": 123}", B).text, "no such game (any more)");
  EXPECT_EQ(hub.chooseRoom("{\"t\": \"join\"}", B).text, "no such game (any more)");
  EXPECT_EQ(hub.chooseRoom("not json", B).code, "room");
  auto c1 = hub.chooseRoom("{\"t\": \"join\", \"create\": 1}", "");
  ASSERT_TRUE(c1.room);
  EXPECT_EQ(c1.room->room.size(), 6u);
  EXPECT_TRUE(c1.room->listed);
  auto c2 = hub.chooseRoom("{\"t\": \"join\", \"create\": true, \"listed\": false, \"longcode\": true}", "");
  ASSERT_TRUE(c2.room);
  EXPECT_EQ(c2.room->room.size(), 10u);
  EXPECT_FALSE(c2.room->listed);
  gs->banned.insert(B);
  EXPECT_EQ(hub.chooseRoom("{\"room\": \"" + gs->room + "\"}", B).code, "kicked");
}

// Near the total cap the addresses holding the most connections stop growing, so newcomers still
// get places; beyond the cap a few places remain for the plain pages only.
TEST(HubLimits, TheTotalCapFavoursAddressesWithFewerConnections) {
  TestHub t(publicArgs());
  MpHub& hub = t.hub;
  std::lock_guard lk(hub.mu);
  hub.maxConns = 40;
  hub.pageReserve = 2;
  auto open = [&](const std::string& addr) {
    if (int place = hub.connIn(); place != 1) {
      if (place == 2) hub.connOut(true);
      return false;
    }
    if (hub.addrIn(addr)) return true;
    hub.connOut();
    return false;
  };
  for (const char* addr : {"203.0.113.1", "203.0.113.2", "203.0.113.3"})
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(open(addr));
  // 30 of 40 taken: the three that hold the most get no more, a newcomer does until it is level.
  EXPECT_FALSE(open("203.0.113.1"));
  int got = 0;
  while (open("203.0.113.4")) ++got;
  EXPECT_EQ(got, 10);
  EXPECT_EQ(hub.conns, 40);
  hub.addrOut("203.0.113.1");
  hub.connOut();
  EXPECT_FALSE(open("203.0.113.2"));
  EXPECT_TRUE(open("203.0.113.1"));
  // Full: the page places, then nothing.
  EXPECT_EQ(hub.connIn(), 2);
  EXPECT_EQ(hub.connIn(), 2);
  EXPECT_EQ(hub.connIn(), 0);
  hub.connOut(true);
  EXPECT_EQ(hub.connIn(), 2);
}

// Discovery answers go only to loopback and this machine's own networks, and at a bounded rate.
TEST(HubLimits, DiscoveryAnswersOnlyTheLanAtABoundedRate) {
  TestHub t{MpArgs{}};
  MpHub& hub = t.hub;
  ManualClock& clock = t.clock;
  hub.lanRate = 3;
  struct Case {
    std::string from;
    bool answered;
  };
  std::vector<Case> cases{{"8.8.8.8", false},     {"203.0.113.7", false}, {"0.0.0.0", false},
                          {"2001:db8::1", false}, {"127.0.0.1", true},    {"127.1.2.3", true},
                          {"::ffff:127.0.0.1", true}};
  // The routed address is one of this machine's own.
  if (auto own = readAddresses(); !own.empty()) cases.push_back({own[0], true});
  for (const Case& c : cases) {
    clock.now += 1;
    EXPECT_EQ(hub.lanAnswerAllowed(asio::ip::make_address(c.from)), c.answered) << c.from;
  }
  clock.now += 1;
  auto local = asio::ip::make_address("127.0.0.1");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(hub.lanAnswerAllowed(local));
  EXPECT_FALSE(hub.lanAnswerAllowed(local));
  clock.now += 0.5;
  EXPECT_FALSE(hub.lanAnswerAllowed(local));
  clock.now += 0.5;
  EXPECT_TRUE(hub.lanAnswerAllowed(local));
}

TEST(HubStatus, FreshPublicHub) {
  TestHub t(publicArgs());
  MpHub& hub = t.hub;
  ManualClock& clock = t.clock;
  clock.now = 12.9;
  std::string s = hub.status();
  EXPECT_NE(s.find("\"rooms\": {\n  \"closed\": 0,\n  \"ended\": 0,\n  \"lobby\": 0,\n  \"playing\": 0,\n  \"starting\": 0\n }"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("\"players\": {\n  \"lobby\": 0,\n  \"playing\": 0\n }"), std::string::npos);
  EXPECT_NE(s.find("\"games_ended\": null"), std::string::npos);
  EXPECT_NE(s.find("\"refused\": null"), std::string::npos);
  EXPECT_NE(s.find("\"up_s\": 12"), std::string::npos);
  EXPECT_NE(s.find("\"server\": \"tarvisk serve\""), std::string::npos);
  EXPECT_EQ(hub.page("/rooms").body, "[]");
  EXPECT_EQ(hub.page("/rooms?x").status, "404 Not Found");
  EXPECT_EQ(hub.page("/healthz").body, "ok\n");
  EXPECT_EQ(hub.page("/").body, "Tarvisk network game server (tarvisk serve): 0 open games\n");
}

TEST(WsDial, UrlsAndRequestHead) {
  auto u = parseWsUrl("wss://relay.example:443/lobby?x=1");
  ASSERT_TRUE(u);
  EXPECT_TRUE(u->secure);
  EXPECT_EQ(hostLine(*u), "relay.example");
  EXPECT_EQ(u->path, "/lobby");
  u = parseWsUrl("WSS://relay.example:8443");
  ASSERT_TRUE(u);
  EXPECT_EQ(hostLine(*u), "relay.example:8443");
  EXPECT_EQ(u->path, "/");
  u = parseWsUrl("ws://[::1]:7640/game/ab");
  ASSERT_TRUE(u);
  EXPECT_FALSE(u->secure);
  EXPECT_EQ(u->host, "::1");
  EXPECT_EQ(hostLine(*u), "[::1]:7640");
  EXPECT_FALSE(parseWsUrl("ws://h:99999/"));
  EXPECT_FALSE(parseWsUrl("nothing"));
}

// What the client says to a server on loopback: its request head, a pong for the server's ping, a
// message each way (masked from the client), and its close.
TEST(WsDial, TalksToAServer) {
  asio::io_context io;
  tcp::acceptor acc(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const int port = acc.local_endpoint().port();
  std::string head, got, fromServer;
  std::vector<std::pair<int, std::string>> frames;  // what the server read after the handshake
  auto server = [&]() -> Aw<void> {
    tcp::socket s = co_await acc.async_accept(asio::use_awaitable);
    boost::system::error_code ec;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos) {
      std::size_t n = co_await asio::async_read(s, asio::buffer(&c, 1), asio::redirect_error(asio::use_awaitable, ec));
      if (n != 1) break;
      head += c;
    }
    auto k = head.find("Sec-WebSocket-Key: ");
    std::string key = k == std::string::npos ? "" : head.substr(k + 19, head.find("\r\n", k) - k - 19);
    std::string out = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Accept: " + wspeer::acceptKey(key) + "\r\n\r\n" + wsFrame(9, "pp", false) +
                      wsFrame(2, "down", false);
    co_await asio::async_write(s, asio::buffer(out), asio::redirect_error(asio::use_awaitable, ec));
    // Frames of up to 125 bytes until the close: opcode and unmasked payload.
    for (;;) {
      unsigned char h[2], m[4];
      std::size_t n = co_await asio::async_read(s, asio::buffer(h), asio::redirect_error(asio::use_awaitable, ec));
      if (n != 2) break;
      if (!(h[1] & 0x80) || (h[1] & 127) > 125) break;
      std::string p(h[1] & 127, '\0');
      co_await asio::async_read(s, asio::buffer(m), asio::redirect_error(asio::use_awaitable, ec));
      if (!p.empty()) co_await asio::async_read(s, asio::buffer(p), asio::redirect_error(asio::use_awaitable, ec));
      if (ec) break;
      for (std::size_t i = 0; i < p.size(); ++i) p[i] = char(p[i] ^ m[i & 3]);
      frames.emplace_back(h[0] & 15, p);
      if ((h[0] & 15) == 8) {
        co_await asio::async_write(s, asio::buffer(wsFrame(8, p, false)), asio::redirect_error(asio::use_awaitable, ec));
        break;
      }
    }
  };
  asio::co_spawn(io, server(), asio::detached);
  asio::co_spawn(
      io,
      [&]() -> Aw<void> {
        auto c = co_await wsDial("ws://127.0.0.1:" + std::to_string(port) + "/lobby");
        if (!c) {
          got = c.error().what();
          co_return;
        }
        auto m = co_await (*c)->recv();
        fromServer = m ? *m : m.error().what();
        co_await (*c)->send("up");
        co_await (*c)->close();
      },
      asio::detached);
  io.run_for(std::chrono::seconds(30));
  EXPECT_EQ(got, "");
  EXPECT_EQ(head.rfind("GET /lobby HTTP/1.1\r\n", 0), 0u) << head;
  const std::string lower = lowerAscii(head);
  for (const char* line : {"host: 127.0.0.1:", "upgrade: websocket\r\n", "sec-websocket-version: 13\r\n",
                           "user-agent: zorbel-launcher/"})
    EXPECT_NE(lower.find(line), std::string::npos) << line << " in " << head;
  EXPECT_EQ(fromServer, "down");
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0], (std::pair<int, std::string>{10, "pp"}));
  EXPECT_EQ(frames[1], (std::pair<int, std::string>{2, "up"}));
  EXPECT_EQ(frames[2], (std::pair<int, std::string>{8, ""}));
}

}  // namespace

namespace {

// The big-message permit: one holder at a time, a waiter gets it when the holder lets go.
TEST(BigPermit, SecondWaitsForTheFirst) {
  mp::AsyncSemaphore permit(1);
  mp::asio::io_context io;
  std::vector<std::string> order;
  auto holder = [&](std::string name, int ms) -> mp::Aw<void> {
    co_await permit.acquire();
    order.push_back(name + " in");
    mp::asio::steady_timer t(io);
    t.expires_after(std::chrono::milliseconds(ms));
    boost::system::error_code ec;
    co_await t.async_wait(mp::asio::redirect_error(mp::asio::use_awaitable, ec));
    order.push_back(name + " out");
    permit.release();
  };
  mp::asio::co_spawn(io, holder("first", 100), mp::asio::detached);
  mp::asio::co_spawn(io, holder("second", 10), mp::asio::detached);
  io.run();
  EXPECT_EQ(order, (std::vector<std::string>{"first in", "first out", "second in", "second out"}));
  EXPECT_TRUE(permit.tryAcquire());
  EXPECT_FALSE(permit.tryAcquire());
}

}  // namespace
