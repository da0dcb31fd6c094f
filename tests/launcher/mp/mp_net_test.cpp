// The network pieces around the lobby on loopback: discovery (targets, answers, a LAN hub found), the
// relay bridge against a small websocket echo relay, and `serve --lobby` / `serve --public` spoken to
// over websockets and raw TCP.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <cstdlib>
#include <future>

#include "fake_engine.h"
#include "mp/bridge.h"
#include "mp/lan.h"
#include "mp/ws.h"
#include "ws_peer.h"

using namespace mptest;

namespace {

struct LanEnv {
  LanEnv() { ::setenv("ZORBEL_LAN", "127.0.0.1", 1); }
  ~LanEnv() { ::unsetenv("ZORBEL_LAN"); }
};

TEST(LanDiscovery, TargetsAndAnswerRules) {
  using V = std::vector<std::string>;
  EXPECT_EQ(mp::broadcastTargets({"192.168.1.20"}),
            (V{"255.255.255.255", "127.0.0.1", "192.168.1.255", "192.168.255.255"}));
  EXPECT_EQ(mp::broadcastTargets({"192.168.1.20", "192.168.1.21", "10.1.2.3", "bad", "1.2.3"}),
            (V{"255.255.255.255", "127.0.0.1", "192.168.1.255", "192.168.255.255", "10.1.2.255", "10.1.255.255"}));

  struct C {
    std::string answer, sender, address;  // "" address: not listed
  };
  for (auto& c : std::vector<C>{
           {R"({"t":"game","name":"A","hosts":["0.0.0.0"],"port":7640})", "192.168.1.20", "192.168.1.20:7640"},
           {R"({"t":"game","name":"A","hosts":["10.0.0.5"],"port":7000})", "192.168.1.20", "10.0.0.5:7000"},
           {R"({"t":"game","name":"A","hosts":["10.0.0.5","192.168.1.20"],"port":7000})", "192.168.1.20",
            "192.168.1.20:7000"},
           {R"({"t":"game","name":"A","hosts":[5,null]})", "192.168.1.9", "192.168.1.9:7641"},
           {R"({"t":"game","name":"A","port":"7000"})", "192.168.1.9", "192.168.1.9:7641"},
           {R"({"t":"room","name":"A"})", "192.168.1.9", ""},
           {R"([1])", "192.168.1.9", ""},
           {"not json", "192.168.1.9", ""}}) {
    mp::FoundGames f;
    f.take(c.answer, c.sender, 7641);
    EXPECT_EQ(f.games.empty() ? "" : f.games[0].text("address"), c.address) << c.answer;
  }

  // The own hub answers from loopback and from its LAN address: one entry, the LAN one, in place.
  mp::FoundGames f;
  std::string a = R"({"t":"game","name":"Ann","version":"v","hosts":["0.0.0.0"],"port":7640})";
  f.take(a, "127.0.0.1", 7640);
  f.take(R"({"t":"game","name":"Bob","hosts":["0.0.0.0"],"port":7640})", "192.168.1.7", 7640);
  f.take(a, "192.168.1.20", 7640);
  f.take(a, "192.168.1.30", 7640);  // no longer a loopback entry: kept as it is
  ASSERT_EQ(f.games.size(), 2u);
  EXPECT_EQ(f.games[0].text("address"), "192.168.1.20:7640");
  EXPECT_EQ(f.games[0].text("name"), "Ann");
  EXPECT_EQ(f.games[1].text("name"), "Bob");

  // At most 16 games from one address, 64 in all.
  mp::FoundGames many;
  for (int i = 0; i < 40; ++i)
    many.take(R"({"t":"game","name":"G)" + std::to_string(i) + R"(","port":1})", "10.0.0.1", 1);
  EXPECT_EQ(many.games.size(), 16u);
  for (int s = 2; s < 10; ++s)
    for (int i = 0; i < 16; ++i)
      many.take(R"({"t":"game","name":"G)" + std::to_string(i) + R"(","port":)" + std::to_string(s) + "}",
                "10.0.0." + std::to_string(s), 1);
  EXPECT_EQ(many.games.size(), 64u);

  // A hub answers loopback and this machine's own networks only: never a documentation address.
  EXPECT_TRUE(mp::onOwnNetwork(0x7F000001u));
  EXPECT_TRUE(mp::onOwnNetwork(0x7F0000FEu));
  EXPECT_FALSE(mp::onOwnNetwork(0xCB007107u));  // 203.0.113.7
  // The routed address (the first one read) is an interface's own.
  if (auto own = mp::readAddresses(); !own.empty()) {
    in_addr ia{};
    if (::inet_pton(AF_INET, own[0].c_str(), &ia) == 1) {
      EXPECT_TRUE(mp::onOwnNetwork(ntohl(ia.s_addr))) << own[0];
    }
  }
}

TEST(LanDiscovery, FindsAHubOnLoopback) {
  LanEnv lan;
  EXPECT_EQ(mp::lanAddresses(), (std::vector<std::string>{"127.0.0.1"}));
  ServeProc srv({"--lobby", "--host", "127.0.0.1", "--port", "0"});
  int port = srv.port();
  ASSERT_GT(port, 0) << srv.log();
  JsonList g;
  for (int i = 0; i < 5 && g.empty(); ++i) g = mp::findGames(800, port);
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].text("address"), "127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(g[0].text("phase"), "lobby");
  EXPECT_TRUE(mp::findGames(200, port == 65535 ? 65534 : port + 1).empty());
}

// ---------------------------------------------------------------------------------------------
// A websocket relay that echoes every message and records what it got (blocking, one thread per
// connection).

struct EchoRelay {
  int lfd = -1, port = 0;
  std::atomic<int> conns{0}, open{0};
  std::mutex mu;
  std::vector<std::string> got;
  std::thread acceptor;               // adds to threads until it ends
  std::vector<std::thread> threads;  // the connections' threads
  std::atomic<bool> stop{false};

  EchoRelay() {
    lfd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(lfd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(lfd, 8);
    socklen_t l = sizeof sa;
    ::getsockname(lfd, reinterpret_cast<sockaddr*>(&sa), &l);
    port = ntohs(sa.sin_port);
    acceptor = std::thread([this] {
      while (!stop) {
        int fd = ::accept(lfd, nullptr, nullptr);
        if (fd < 0) return;
        ++conns;
        threads.emplace_back([this, fd] { serve(fd); });
      }
    });
  }
  ~EchoRelay() {
    stop = true;
    ::shutdown(lfd, SHUT_RDWR);
    ::close(lfd);
    // Once the acceptor has ended nobody adds to threads.
    acceptor.join();
    for (auto& t : threads) t.join();
  }
  void serve(int fd) {
    ++open;
    timeval tv{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) head += c;
    auto k = head.find("Sec-WebSocket-Key: ");
    if (k != std::string::npos) {
      std::string key = head.substr(k + 19, head.find("\r\n", k) - k - 19);
      writeAll(fd, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Accept: " + wspeer::acceptKey(key) + "\r\n\r\n");
      while (true) {
        unsigned char h[2];
        if (!readAll(fd, reinterpret_cast<char*>(h), 2)) break;
        std::uint64_t n = h[1] & 127;
        if (n >= 126) {
          unsigned char e[8];
          int len = n == 126 ? 2 : 8;
          if (!readAll(fd, reinterpret_cast<char*>(e), std::size_t(len))) break;
          n = 0;
          for (int i = 0; i < len; ++i) n = (n << 8) | e[i];
        }
        char mask[4];
        std::string p(n, '\0');
        if (!readAll(fd, mask, 4) || (n && !readAll(fd, p.data(), n))) break;
        for (std::size_t i = 0; i < n; ++i) p[i] = char(p[i] ^ mask[i & 3]);
        int op = h[0] & 15;
        if (op == 8) break;
        if (op != 2 && op != 1) continue;
        {
          std::lock_guard lk(mu);
          got.push_back(p);
        }
        if (!writeAll(fd, mp::wsFrame(2, p, false))) break;
      }
    }
    ::close(fd);
    --open;
  }
};

// Runs the bridge's executor on a thread of its own.
struct IoThread {
  mp::asio::io_context io;
  mp::asio::executor_work_guard<mp::asio::io_context::executor_type> work{io.get_executor()};
  std::thread th{[this] { io.run(); }};
  ~IoThread() {
    work.reset();
    io.stop();
    th.join();
  }
};


std::string frame(const std::string& p) {
  std::string f;
  for (int i = 0; i < 4; ++i) f += char((p.size() >> (8 * i)) & 255);
  return f + p;
}

TEST(RelayBridge, CarriesFramesAndEnds) {
  EchoRelay relay;
  IoThread t;
  std::atomic<int> reports{0};
  auto b = mp::Bridge::open(t.io.get_executor(), "ws://127.0.0.1:" + std::to_string(relay.port) + "/game/ABC", 0.5,
                            [&](const std::string&) { ++reports; });
  ASSERT_TRUE(b) << b.error().what();
  int port = (*b)->port();
  int fd = dialLoopback(port);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(writeAll(fd, frame("") + frame("HELLO 0 2 x")));
  char back[4 + 4 + 11];
  ASSERT_TRUE(readAll(fd, back, sizeof back));
  EXPECT_EQ(std::string(back, sizeof back), frame("") + frame("HELLO 0 2 x"));
  // The bridge set its first limit before it took this connection: a timer of the same length set
  // now, on the bridge's executor, fires after that limit has passed there.
  auto limitPassed = std::make_shared<std::atomic<bool>>(false);
  mp::asio::post(t.io, [&io = t.io, limitPassed] {
    auto limit = std::make_shared<mp::asio::steady_timer>(io, std::chrono::milliseconds(500));
    limit->async_wait([limit, limitPassed](const boost::system::error_code& e) { *limitPassed = !e; });
  });
  {
    std::lock_guard lk(relay.mu);
    EXPECT_EQ(relay.got, (std::vector<std::string>{"", "HELLO 0 2 x"}));
  }
  // The engine's end ends its websocket; a reconnection after the first limit is still carried.
  ::close(fd);
  EXPECT_TRUE(waitFor([&] { return relay.open == 0; }));
  EXPECT_TRUE(waitFor([&] { return limitPassed->load(); }));
  fd = dialLoopback(port);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(writeAll(fd, frame("RESUME")));
  char r[10];
  ASSERT_TRUE(readAll(fd, r, sizeof r));
  EXPECT_EQ(relay.conns, 2);
  // close ends both sides, once.
  (*b)->close();
  EXPECT_TRUE((*b)->isClosed());
  EXPECT_FALSE(readAll(fd, r, 1));
  EXPECT_TRUE(waitFor([&] { return relay.open == 0; }));
  (*b)->close();
  ::close(fd);
  EXPECT_EQ(dialLoopback(port), -1);
  EXPECT_EQ(reports, 0);
}

TEST(RelayBridge, LateFirstConnectionAndUnreachableRelay) {
  IoThread t;
  auto late = mp::Bridge::open(t.io.get_executor(), "ws://127.0.0.1:1/game/X", 0.2, {});
  ASSERT_TRUE(late);
  int lp = (*late)->port();
  // Probing by binding the port, not by connecting (a connection would be the first one).
  auto portFree = [lp] {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(lp));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    ::close(fd);
    return ok;
  };
  EXPECT_TRUE(waitFor(portFree));
  EXPECT_EQ(dialLoopback(lp), -1);

  std::mutex mu;
  std::vector<std::string> reports;
  auto b = mp::Bridge::open(t.io.get_executor(), "ws://127.0.0.1:1/game/X", 5, [&](const std::string& e) {
    std::lock_guard lk(mu);
    reports.push_back(e);
  });
  ASSERT_TRUE(b);
  for (int i = 0; i < 2; ++i) {
    int fd = dialLoopback((*b)->port());
    ASSERT_GE(fd, 0);
    char c;
    EXPECT_LE(::recv(fd, &c, 1, 0), 0);  // closed once the relay cannot be reached
    ::close(fd);
  }
  std::lock_guard lk(mu);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].rfind("no connection to 127.0.0.1", 0), 0u) << reports[0];
  (*b)->close();
  (*late)->close();
}

// The bridge shuts while a connection it carries is ending: the closes it queued run after every
// other owner of the connections is gone. The executor is run by the test, step by step, so the
// order is the same each time; a close holding a freed connection crashes here.
TEST(RelayBridge, ShutWhileAConnectionEndsClosesItSafely) {
  using namespace std::chrono_literals;
  // A connection accepted once the bridge has shut is closed at once and dropped by the accept loop.
  {
    mp::asio::io_context io;
    auto b = mp::Bridge::open(io.get_executor(), "ws://127.0.0.1:1/game/X", 5, {});
    ASSERT_TRUE(b);
    int fd = dialLoopback((*b)->port());
    ASSERT_GE(fd, 0);
    (*b)->close();
    io.run_for(15s);
    EXPECT_TRUE(io.stopped());
    char c;
    EXPECT_LE(::recv(fd, &c, 1, 0), 0);
    ::close(fd);
  }
  // The relay answers only after the bridge has shut: the carrier ends with the websocket it just
  // opened, the engine's connection is left to the closer list alone.
  int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t sl = sizeof sa;
  ASSERT_EQ(::bind(lfd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(::listen(lfd, 4), 0);
  ::getsockname(lfd, reinterpret_cast<sockaddr*>(&sa), &sl);
  auto ready = [](int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 15000) == 1;
  };
  mp::asio::io_context io;
  auto b = mp::Bridge::open(io.get_executor(), "ws://127.0.0.1:" + std::to_string(ntohs(sa.sin_port)) + "/game/X",
                            5, {});
  ASSERT_TRUE(b);
  int fd = dialLoopback((*b)->port());
  ASSERT_GE(fd, 0);
  std::string head;
  int rfd = -1;
  {
    std::thread t([&] { io.run_for(15s); });
    if (ready(lfd)) rfd = ::accept(lfd, nullptr, nullptr);
    char c;
    while (rfd >= 0 && head.find("\r\n\r\n") == std::string::npos && ready(rfd) && ::recv(rfd, &c, 1, 0) == 1)
      head += c;
    io.stop();
    t.join();
  }
  ::close(lfd);
  ASSERT_GE(rfd, 0);
  auto k = head.find("Sec-WebSocket-Key: ");
  ASSERT_NE(k, std::string::npos) << head;
  std::string key = head.substr(k + 19, head.find("\r\n", k) - k - 19);
  (*b)->close();
  ASSERT_TRUE(writeAll(rfd, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Accept: " + wspeer::acceptKey(key) + "\r\n\r\n"));
  io.restart();
  io.run_for(15s);
  EXPECT_TRUE(io.stopped());
  // Both ends were closed: the relay got the websocket's close frame, the engine its end.
  timeval tv{15, 0};
  for (int s : {rfd, fd}) ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char got[2];
  EXPECT_TRUE(readAll(rfd, got, 2));
  EXPECT_EQ(got[0] & 15, 8);
  char c;
  EXPECT_LE(::recv(fd, &c, 1, 0), 0);
  ::close(rfd);
  ::close(fd);
}

// ---------------------------------------------------------------------------------------------
// `serve --lobby` keyed from the environment and `serve --public`, spoken to over ws and TCP.

struct Talk {
  std::unique_ptr<mp::MsgConn> c;
  std::vector<Json> got;
  // Messages until one of kind t arrives (that one included); false when the connection ends.
  mp::Aw<bool> until(const std::string& t) {
    while (true) {
      auto m = co_await c->recv();
      if (!m) co_return false;
      auto j = parseJSON(*m);
      got.push_back(j ? *j : Json());
      if (got.back().text("t") == t) co_return true;
    }
  }
  Json last(const std::string& t) const {
    for (auto it = got.rbegin(); it != got.rend(); ++it)
      if (it->text("t") == t) return *it;
    return Json();
  }
};

// The connections a test keeps (in its Talks) belong to this io_context, which outlives them: a
// socket or websocket must not outlast the context it was made on.
template <class F>
void runIo(F f) {
  static mp::asio::io_context io;
  io.restart();
  mp::asio::co_spawn(io, f(), mp::asio::detached);
  io.run();
}

TEST(LobbyServe, LanHostKeyFromTheEnvironmentOverTcpAndWs) {
  ::setenv("ZORBEL_LOBBY_KEY", "secret-host-key", 1);
  ServeProc srv({"--lobby", "--host", "127.0.0.1", "--port", "0", "--pace", "fast"});
  ::unsetenv("ZORBEL_LOBBY_KEY");
  int port = srv.port();
  ASSERT_GT(port, 0) << srv.log();
  Talk host, guest;
  std::string err;
  runIo([&]() -> mp::Aw<void> {
    auto t = co_await mp::tcpDial("127.0.0.1", port);
    auto w = co_await mp::wsDial("ws://127.0.0.1:" + std::to_string(port) + "/lobby");
    if (!t || !w) {
      err = "no connection";
      co_return;
    }
    host.c = std::move(*t);
    guest.c = std::move(*w);
    co_await host.c->send(R"({"t":"join","name":"Hanna","key":"secret-host-key","seatkey":true})");
    co_await host.until("state");
    co_await guest.c->send(R"({"t":"join","name":"Gus","key":"guess"})");
    co_await guest.until("state");
    co_await guest.c->send(R"({"t":"start"})");
    co_await guest.until("error");
    co_await guest.c->send(R"({"t":"me","ready":true})");
    co_await guest.until("state");
    co_await host.c->send(R"({"t":"start"})");
    co_await host.until("go");
    co_await guest.until("go");
    co_await host.c->close();
    co_await guest.c->close();
  });
  ASSERT_EQ(err, "");
  Json st = guest.last("state");
  EXPECT_EQ(guest.last("error").text("msg"), "only the host starts the game");
  Json hgo = host.last("go"), ggo = guest.last("go");
  EXPECT_EQ(hgo.text("humans"), "1,2");
  EXPECT_EQ(hgo.get("seat")->integer(), 0);
  EXPECT_EQ(ggo.get("seat")->integer(), 1);
  EXPECT_EQ(hgo.text("key").size(), 32u);
  EXPECT_EQ(ggo.get("key"), nullptr);
  EXPECT_TRUE(srv.waitLog("lobby: the game starts: stations 1,2", 10)) << srv.log();
  EXPECT_EQ(srv.log().find("secret-host-key"), std::string::npos);
  EXPECT_EQ(srv.log().find(hgo.text("key")), std::string::npos);
  ::kill(srv.pid, SIGTERM);
  EXPECT_GE(srv.wait(10), 0);
}

// A plain client of the shipped hub that sends its first frames in the same write as its upgrade
// request: none of them is lost, a ping is answered, and a close is answered before the end.
TEST(LobbyServe, FramesRightBehindTheUpgradeAreRead) {
  ServeProc srv({"--lobby", "--host", "127.0.0.1", "--port", "0", "--pace", "fast"});
  int port = srv.port();
  ASSERT_GT(port, 0) << srv.log();
  int fd = dialLoopback(port);
  ASSERT_GE(fd, 0);
  std::string head = wspeer::kUpgrade;
  head.replace(head.find("/game"), 5, "/lobby");
  ASSERT_TRUE(writeAll(fd, head + wspeer::masked(1, R"({"t":"join","name":"Ra)", false) +
                               wspeer::masked(9, "hb") + wspeer::masked(0, R"(i","key":"x"})")));
  // Read until the state for the join and the pong have come (recv has a 10 s deadline).
  std::string got;
  const std::string pong("\x8A\x02hb", 4);
  char buf[4096];
  while (got.find(pong) == std::string::npos || got.find("Rai") == std::string::npos) {
    ssize_t k = ::recv(fd, buf, sizeof buf, 0);
    if (k <= 0) break;
    got.append(buf, std::size_t(k));
  }
  EXPECT_EQ(got.rfind("HTTP/1.1 101 Switching Protocols\r\n", 0), 0u) << got;
  EXPECT_NE(got.find(pong), std::string::npos);
  EXPECT_NE(got.find("\"state\""), std::string::npos) << got << srv.log();
  // Our close, then the hub's answer and the end of the stream.
  ASSERT_TRUE(writeAll(fd, wspeer::masked(8, "")));
  std::string rest;
  for (ssize_t k; (k = ::recv(fd, buf, sizeof buf, 0)) > 0;) rest.append(buf, std::size_t(k));
  EXPECT_NE(rest.find("\x88"), std::string::npos);
  ::close(fd);
  ::kill(srv.pid, SIGTERM);
  EXPECT_GE(srv.wait(10), 0);
}

TEST(LobbyServe, PublicRoomFirstIsHostAndGuestsJoinByCode) {
  ServeProc srv({"--public", "--host", "127.0.0.1", "--port", "0"});
  int port = srv.port();
  ASSERT_GT(port, 0) << srv.log();
  std::string base = "ws://127.0.0.1:" + std::to_string(port) + "/lobby";
  Talk a, b;
  std::string err;
  runIo([&]() -> mp::Aw<void> {
    auto x = co_await mp::wsDial(base);
    auto y = co_await mp::wsDial(base);
    if (!x || !y) {
      err = "no connection";
      co_return;
    }
    a.c = std::move(*x);
    b.c = std::move(*y);
    co_await a.c->send(R"({"t":"join","name":"Ann","create":true})");
    co_await a.until("state");
    std::string room = a.last("state").text("room");
    co_await b.c->send(R"({"t":"join","name":"Bob","room":")" + room + "\"}");
    co_await b.until("state");
    co_await a.c->send(R"({"t":"kick","id":2})");
    co_await b.until("error");
    co_await a.c->close();
    co_await b.c->close();
  });
  ASSERT_EQ(err, "");
  Json st = b.last("state");
  ASSERT_TRUE(st.isObject());
  EXPECT_EQ(st.get("host")->integer(), 1);
  EXPECT_EQ(st.get("players")->list()->size(), 2u);
  EXPECT_EQ(b.last("error").text("code"), "kicked");
  ::kill(srv.pid, SIGTERM);
  EXPECT_GE(srv.wait(10), 0);
}

}  // namespace
