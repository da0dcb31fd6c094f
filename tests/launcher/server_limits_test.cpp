// The pages' TCP server under bad input and pressure: requests refused on their head before any body
// is read, bodies capped, no busy loop when descriptors run out, and requests of other sites refused.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/listener.h"
#include "core/server.h"
#include "launcher_run.h"

namespace {
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct TestListener {
  Listener l;
  int port = 0;
  std::atomic<int> answered{0};
  std::thread io;
  explicit TestListener(bool run = true) {
    l.acceptor.open(tcp::v4());
    l.acceptor.bind(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    l.acceptor.listen();
    port = l.acceptor.local_endpoint().port();
    l.answer = [this](const HttpRequest&) {
      answered++;
      HttpResponse ok;
      ok.body = "fine";
      return ok;
    };
    l.checkHead = [](const HttpRequest& r) -> std::optional<HttpResponse> {
      const std::string* h = r.header("Host");
      if (h && *h == "127.0.0.1") return std::nullopt;
      HttpResponse no;
      no.status = 403;
      return no;
    };
    asio::co_spawn(l.io, acceptLoop(l), asio::detached);
    if (run) start();
  }
  void start() {
    io = std::thread([this] { l.io.run(); });
  }
  ~TestListener() {
    asio::post(l.io, [this] {
      l.acceptor.close();
      l.io.stop();
    });
    if (io.joinable()) io.join();
    l.work.join();
  }
};

// A raw client: connects, sends, reads what comes within `seconds` (the answer, or "" on time-out).
using lt::connectTo;

std::string readAnswer(int fd, int seconds) {
  timeval tv{seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string got;
  char buf[4096];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, size_t(n));
    if (got.find("\r\n\r\n") != std::string::npos && got.find("fine") != std::string::npos) break;
  }
  return got;
}

std::string ask(int port, const std::string& text, int seconds = 20) {
  int fd = connectTo(port);
  if (fd < 0) return "no connection";
  ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  std::string got = readAnswer(fd, seconds);
  ::close(fd);
  return got;
}

}  // namespace

// A request that fails the head checks, or announces more body than the routes read, is answered
// without waiting for its body; the handler never sees it.
TEST(ServerLimits, HeadIsCheckedBeforeTheBody) {
  TestListener t;
  std::string foreign = ask(t.port, "POST /api/x HTTP/1.1\r\nHost: evil.example\r\nContent-Length: 60000000\r\n\r\n");
  EXPECT_TRUE(foreign.starts_with("HTTP/1.1 403")) << foreign;
  std::string big = ask(t.port, "POST /api/x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2000000\r\n\r\n{");
  EXPECT_TRUE(big.starts_with("HTTP/1.1 413")) << big;
  EXPECT_EQ(t.answered.load(), 0);
  std::string ok = ask(t.port, "POST /api/x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\n{}");
  EXPECT_TRUE(ok.starts_with("HTTP/1.1 200")) << ok;
  EXPECT_EQ(t.answered.load(), 1);
}

// With no descriptor left (as under a low `ulimit -n`), a waiting connection makes every accept fail
// at once: the loop pauses between tries instead of spinning, and takes the connection once
// descriptors are free again.
TEST(ServerLimits, AcceptPausesWhenDescriptorsRunOut) {
  TestListener t(false);
  int client = connectTo(t.port);
  ASSERT_GE(client, 0);
  std::string req = "GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(::send(client, req.data(), req.size(), MSG_NOSIGNAL), ssize_t(req.size()));

  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 512);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> filler;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) filler.push_back(fd);

  // Run ready work only: a spinning loop always has the next failed accept ready.
  bool idle = false;
  for (int i = 0; i < 200000 && !idle; ++i) idle = t.l.io.poll_one() == 0 && t.l.acceptFailures > 0;
  EXPECT_TRUE(idle) << "failed accepts: " << t.l.acceptFailures.load();

  for (int fd : filler) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &old);
  t.start();
  std::string got = readAnswer(client, 20);
  ::close(client);
  EXPECT_TRUE(got.starts_with("HTTP/1.1 200")) << got;
}

// Connections above the cap are closed at once while every place serves a request; a connection that
// only waits for a head gives up its place to a new one, oldest first.
TEST(ServerLimits, LiveConnectionsAreCapped) {
  TestListener t;
  t.l.maxLive = 4;
  std::atomic<bool> release{false};
  std::atomic<int> entered{0};
  t.l.answer = [&](const HttpRequest&) {
    entered++;
    while (!release) std::this_thread::yield();
    HttpResponse ok;
    ok.body = "fine";
    return ok;
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::vector<int> idle;
  for (int i = 0; i < 4; ++i) idle.push_back(connectTo(t.port));
  while (t.l.live < 4 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_EQ(t.l.live.load(), 4);
  release = true;
  std::string served = ask(t.port, "GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(served.starts_with("HTTP/1.1 200")) << served;
  EXPECT_EQ(t.l.evicted.load(), 1);
  char c;
  EXPECT_EQ(::recv(idle[0], &c, 1, 0), 0) << "the oldest waiting connection was closed";
  ::close(idle[0]);
  idle.erase(idle.begin());

  // Every place busy with a request: a new connection is closed at once.
  release = false;
  std::string req = "GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  for (int fd : idle) ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
  idle.push_back(connectTo(t.port));
  ::send(idle.back(), req.data(), req.size(), MSG_NOSIGNAL);
  while (entered < 5 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_EQ(entered.load(), 5) << "every place serves a request";
  EXPECT_EQ(ask(t.port, req), "");
  release = true;
  for (int fd : idle) {
    EXPECT_TRUE(readAnswer(fd, 20).starts_with("HTTP/1.1 200"));
    ::close(fd);
  }
}

// Another site's page in the user's browser learns nothing: requests whose Origin or Sec-Fetch-Site
// name another site are refused, pictures and pages included; the pages' own requests pass.
TEST(ServerLimits, RequestsOfOtherSitesAreRefused) {
  Server s;
  struct Case {
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"/", {}, false},
      {"/", {{"Sec-Fetch-Site", "same-origin"}}, false},
      {"/", {{"Sec-Fetch-Site", "none"}}, false},
      {"/", {{"Origin", "http://127.0.0.1:8641"}}, false},
      {"/", {{"Sec-Fetch-Site", "cross-site"}}, true},
      {"/", {{"Sec-Fetch-Site", "same-site"}}, true},
      {"/api/sprite/3/0.png", {{"Sec-Fetch-Site", "cross-site"}}, true},
      {"/api/plan.png", {{"Origin", "https://evil.example"}}, true},
      {"/", {{"Origin", "http://127.0.0.1:9999"}}, true},
      {"/", {{"Origin", "null"}}, true},
  };
  for (const auto& c : cases) {
    HttpRequest r;
    r.method = "GET";
    r.target = c.path;
    r.headers = {{"Host", "127.0.0.1:8641"}};
    for (const auto& h : c.headers) r.headers.push_back(h);
    HttpResponse a = s.serveHTTP(r);
    EXPECT_EQ(a.status == 403, c.refused) << c.path << " " << (c.headers.empty() ? "" : c.headers[0].second);
    if (c.refused) {
      EXPECT_EQ(a.body, "{\"error\":\"not this launcher's page\"}");
    }
  }
}

// The idle hook (the heap handing back what the requests freed) runs once no request has come for
// a moment: after the last answer, never while a handler still works.
TEST(ServerLimits, IdleHookRunsOnlyWhenNoRequestIsAnswered) {
  TestListener t(false);
  std::atomic<int> idled{0};
  std::atomic<bool> hold{false}, held{false};
  t.l.idleAfter = std::chrono::milliseconds(1);
  t.l.whenIdle = [&] { idled++; };
  auto answer = t.l.answer;
  t.l.answer = [&, answer](const HttpRequest& r) {
    held = true;
    while (hold) std::this_thread::yield();
    return answer(r);
  };
  t.start();
  auto waitFor = [](auto done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    return done();
  };
  const std::string req = "GET /api/x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  EXPECT_TRUE(ask(t.port, req).starts_with("HTTP/1.1 200"));
  ASSERT_TRUE(waitFor([&] { return idled == 1; }));
  hold = true;
  held = false;
  std::thread slow([&] { EXPECT_TRUE(ask(t.port, req).starts_with("HTTP/1.1 200")); });
  ASSERT_TRUE(waitFor([&] { return held.load(); }));
  // Many idle spans of the hook pass while the handler works: none of them runs it.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (std::chrono::steady_clock::now() < end) std::this_thread::yield();
  EXPECT_EQ(idled.load(), 1);
  hold = false;
  slow.join();
  EXPECT_TRUE(waitFor([&] { return idled == 2; }));
}
