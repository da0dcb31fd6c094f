// `launcher serve --seats 2` on loopback with two scripted fake engines: a whole game, a desync, a
// resume after a broken connection, the server log replayed as a script, and SIGTERM.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fake_engine.h"
#include "kit.h"

using namespace mptest;

namespace {

// A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
// comparison in the test.
std::string readFile(const std::string& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// What the log's script lines say, in the batch line form "frame seat kind args".
std::vector<std::string> scriptInputs(const std::string& log) {
  // Both line forms come out with the seat in second place: "33 seat 1 kcode 1301" becomes "33 1
  // kcode 1301", and "33 kcode 1300", which names no seat, becomes "33 0 kcode 1300". The rest of
  // the line is copied with its leading blank, so no separator is added before it.
  std::vector<std::string> out;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream w(line);
    std::string frame, word;
    w >> frame >> word;
    std::string rest;
    std::getline(w, rest);  // keeps the blank after the word
    if (word == "seat") {
      std::string seat;
      std::istringstream r(rest);
      r >> seat;
      std::string tail;
      std::getline(r, tail);
      out.push_back(frame + " " + seat + tail);
    } else {
      out.push_back(frame + " 0 " + word + rest);
    }
  }
  return out;
}

void scriptInputsOf(FakeEngine& e, int seat) {
  // Eleven key codes, queued under frames 5, 30 and so on up to 255, each asking for the frame
  // three later. The code carries frame and seat: f = 30 on seat 1 gives "IN 33 kcode 1301", so an
  // input on the wrong seat or frame shows in the comparison.
  for (int f = 5; f <= 260; f += 25)
    e.script[f].push_back("IN " + std::to_string(f + 3) + " kcode " + std::to_string(1000 + f * 10 + seat));
  // The click names frame 0 although it is queued under frame 40 or 41; the seat also moves its
  // second coordinate, to 20 or 21.
  e.script[40 + seat].push_back("IN 0 click 10 " + std::to_string(20 + seat));
  e.script[77].push_back("IN 80 poke16 0:0 1");  // relayed to the engines, never written to the log
}

// Fake engines on seats 0 and 1 with the seat key, each playing on a thread of its own.
struct TwoEngines {
  FakeEngine a, b;
  std::thread ta, tb;
  TwoEngines() {
    a.seat = 0;
    b.seat = 1;
    a.key = b.key = kSeatKey;
  }
  void start(int port) {
    // The threads hold a pointer to this object, so it has to stay where it is until join() has
    // returned.
    ta = std::thread([this, port] { a.run(port); });
    tb = std::thread([this, port] { b.run(port); });
  }
  void join() {
    // The joinable() tests let join() run twice, as it does when play() is followed by the
    // destructor, and also when start() was never called.
    if (ta.joinable()) ta.join();
    if (tb.joinable()) tb.join();
  }
  void play(int port) {
    start(port);
    join();
  }
  // A test that leaves early through an ASSERT still joins here; destroying a running std::thread
  // would end the whole program. The tests declare the engines after the server, so the threads
  // are finished before the server object goes.
  ~TwoEngines() { join(); }
};

TEST(ServeE2E, TwoEnginesPlayTheGameAndTheLogReplays) {
  kit::TempDir dir("zorbel-serve-e2e");
  std::string logPath = (dir.path / "game.log").string();
  ServeProc srv({"--seats", "2", "--host", "127.0.0.1", "--port", "0", "--log", logPath});
  int port = srv.port();
  ASSERT_GT(port, 0) << srv.log();
  TwoEngines e;
  FakeEngine &a = e.a, &b = e.b;
  scriptInputsOf(a, 0);
  scriptInputsOf(b, 1);
  // Blocks until both engine threads are done, so their fields can be read below without a lock.
  e.play(port);
  // The server has to exit before its log file is read further down, or the last lines might still
  // be missing.
  EXPECT_EQ(srv.wait(10), 0) << srv.log();
  EXPECT_TRUE(a.desync.empty()) << a.desync;
  EXPECT_EQ(a.played, b.played);
  EXPECT_EQ(a.hash, b.hash);
  bool pinged = false;
  for (auto& m : a.seen) pinged |= m.rfind("PING ", 0) == 0;
  EXPECT_TRUE(pinged);
  std::string log = srv.log();
  EXPECT_NE(log.find("the game starts"), std::string::npos);
  EXPECT_NE(log.find("game over after"), std::string::npos) << log;
  EXPECT_NE(log.find("why: every client is gone"), std::string::npos) << log;

  // The log is a script of exactly the inputs the engines played, less the script's own commands.
  std::string script = readFile(logPath);
  // With a start position of 0, rfind compares just the beginning of the script, so whatever
  // follows the two header lines does not matter here.
  EXPECT_EQ(script.rfind("# network game (" + a.params + ")\n# play it again: build/bin/qlm-dec --script LOG --humans 1,2 "
                         "--args e --fixes=all --logical-time\n",
                         0),
            0u)
      << script;
  // The expected list is what engine a played, in order, without the poke16 inputs. Engine b's
  // list was found equal above, so one of them is enough.
  std::vector<std::string> expect;
  for (auto& l : a.played)
    if (l.find(" poke16 ") == std::string::npos) expect.push_back(l);
  // The "gone" inputs of the seats' BYE lie after the last frame the engines played.
  std::vector<std::string> logged;
  // The number before the first blank is the frame. Lines after frame 280 are left out, since no
  // engine has played them.
  for (auto& l : scriptInputs(script))
    if (std::stol(l.substr(0, l.find(' '))) <= 280) logged.push_back(l);
  EXPECT_EQ(logged, expect);
  EXPECT_EQ(script.find("poke16"), std::string::npos);
  // Eleven key codes from each of two seats make 22. Without this bound, two empty lists would
  // pass as equal.
  EXPECT_GE(expect.size(), 22u);
}

TEST(ServeE2E, DifferingHashesAreADesync) {
  ServeProc srv({"--seats", "2", "--host", "127.0.0.1", "--port", "0", "--pace", "fast"});
  int port = srv.port();
  ASSERT_GT(port, 0) << srv.log();
  TwoEngines e;
  FakeEngine &a = e.a, &b = e.b;
  // Engine b's hashes are made to differ from frame 140 on, and 400 frames leave the game running
  // well past that point. Both engines must be told frame 140, the first that differs.
  b.salt = 0x55;
  b.saltFrom = 140;
  a.frames = b.frames = 400;
  e.play(port);
  EXPECT_EQ(srv.wait(10), 0);
  EXPECT_EQ(a.desync, "DESYNC 140") << srv.log();
  EXPECT_EQ(b.desync, "DESYNC 140");
  EXPECT_EQ(a.end, "the game is over");
  EXPECT_NE(srv.log().find("DESYNC at frame 140: {0: '"), std::string::npos) << srv.log();
  EXPECT_NE(srv.log().find("why: desync at frame 140"), std::string::npos) << srv.log();
}

TEST(ServeE2E, ResumeAfterABrokenConnection) {
  ServeProc srv({"--seats", "2", "--host", "127.0.0.1", "--port", "0", "--pace", "fast"});
  int port = srv.port();
  ASSERT_GT(port, 0) << srv.log();
  TwoEngines e;
  FakeEngine &a = e.a, &b = e.b;
  scriptInputsOf(a, 0);
  scriptInputsOf(b, 1);
  b.dropAt = 100;
  // Runs on engine b's thread while the main thread waits in play(). It looks in the server's log
  // for the loss, so the test can tell that the server noticed the break before b came back.
  b.lossSeen = [&] { return srv.log().find("WAIT seat 1 lost its connection") != std::string::npos; };
  e.play(port);
  EXPECT_TRUE(b.lossNoticed) << srv.log();
  EXPECT_TRUE(b.resumed);
  // Equal lists mean that the break neither lost an input for engine b nor gave it one twice.
  EXPECT_EQ(a.played, b.played);
  EXPECT_TRUE(a.desync.empty());
  bool waited = false;
  for (auto& m : a.seen) waited |= m == "WAIT seat 1 lost its connection (60 s)";
  EXPECT_TRUE(waited);
  EXPECT_EQ(srv.wait(10), 0);
  EXPECT_NE(srv.log().find("seat 1 is back on a new connection (had frame 100"), std::string::npos) << srv.log();
  EXPECT_NE(srv.log().find("resumes 1"), std::string::npos);
}

TEST(ServeE2E, SigtermEndsAPlayingGame) {
  ServeProc srv({"--seats", "2", "--host", "127.0.0.1", "--port", "0"});
  int port = srv.port();
  ASSERT_GT(port, 0) << srv.log();
  TwoEngines e;
  FakeEngine &a = e.a, &b = e.b;
  // Far more frames than the test lets them play, so the game cannot end by itself before the
  // signal.
  a.frames = b.frames = 100000;
  // start() rather than play(), because the main thread has to send the signal while the engines
  // are still playing.
  e.start(port);
  // An EXPECT, so that the signal is still sent when the line does not come. Leaving here would
  // make the destructor join engines whose server is still running.
  EXPECT_TRUE(srv.waitLog("the game starts", 30)) << srv.log();
  ::kill(srv.pid, SIGTERM);
  int code = srv.wait(30);
  // The end texts are written on the engine threads, so they are read after the join.
  e.join();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(a.end, "the server was stopped");
  EXPECT_EQ(b.end, "the server was stopped");
  EXPECT_NE(srv.log().find("why: the server was stopped"), std::string::npos) << srv.log();
}

// Wrong or missing options, and -help too, exit with 2; an address that cannot be listened on
// exits with 1.
TEST(ServeE2E, OptionErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{}, "serve: --seats N, --lobby or --public\n"},
      {{"--seats", "2", "--pace", "slow"}, "serve: --pace realtime or fast\n"},
      {{"--seats", "two"}, "invalid value"},
      {{"-help"}, "Usage of serve"},
  };
  for (auto& c : cases) {
    ServeProc srv(c.args);
    EXPECT_EQ(srv.wait(5), 2);
    EXPECT_NE(srv.log().find(c.says), std::string::npos) << srv.log();
  }
  // 256 does not fit in a byte of an IPv4 address, so listening fails on any machine.
  ServeProc busy({"--seats", "2", "--host", "256.1.1.1", "--port", "0"});
  EXPECT_EQ(busy.wait(5), 1);
  EXPECT_NE(busy.log().find("cannot listen: "), std::string::npos);
}

}  // namespace

#include "mp/lan.h"
#include "mp/ws.h"

namespace {

TEST(ServeE2E, WebsocketAndTcpClientsReachTheSingleGame) {
  ServeProc srv({"--seats", "2", "--host", "127.0.0.1", "--port", "0", "--pace", "fast"});
  int port = srv.port();
  ASSERT_GT(port, 0) << srv.log();
  std::string base = "ws://127.0.0.1:" + std::to_string(port);
  std::vector<std::string> got;
  std::string refusedErr, noConnErr, tlsErr;
  // One coroutine plays both clients and writes its results into the locals above. io.run()
  // returns when it has finished, and the checks come after that.
  mp::asio::io_context io;
  mp::asio::co_spawn(
      io,
      [&]() -> mp::Aw<void> {
        auto bad = co_await mp::wsDial(base + "/game/abc");
        if (!bad) refusedErr = bad.error().what();
        // The hub speaks no TLS: a secure dial fails in its handshake.
        auto tls = co_await mp::wsDial("wss://127.0.0.1:" + std::to_string(port) + "/game");
        if (!tls) tlsErr = tls.error().what();
        auto ws = co_await mp::wsDial(base + "/game");
        auto tcp = co_await mp::tcpDial("127.0.0.1", port);
        // Leaving here keeps "got" empty, so a failed dial shows up in the comparison below
        // instead of dereferencing a missing connection.
        if (!ws || !tcp) co_return;
        // Both seats say HELLO before either answer is read, so neither client waits for a reply
        // while the other is still absent.
        co_await (*ws)->send("HELLO 0 2:" + kSeatKey + " humans=1,2");
        co_await (*tcp)->send("HELLO 1 2:" + kSeatKey + " humans=1,2");
        for (auto* c : {static_cast<mp::MsgConn*>(ws->get()), static_cast<mp::MsgConn*>(tcp->get())}) {
          auto m = co_await c->recv();
          // The first 19 characters are exactly "WELCOME seat 0 of 2"; the rest of the message is
          // not compared.
          if (m) got.push_back(m->substr(0, 19));
          co_await c->send("GO");
        }
        // A second loop, so both clients have said GO before either waits for its START. Each then
        // reads two messages, which gives START, "B 70" twice over in the expected list.
        for (auto* c : {static_cast<mp::MsgConn*>(ws->get()), static_cast<mp::MsgConn*>(tcp->get())})
          for (int i = 0; i < 2; ++i)
            if (auto m = co_await c->recv()) got.push_back(*m);
        co_await (*ws)->send("BYE");
        co_await (*tcp)->send("BYE");
        co_await (*ws)->close();
        co_await (*tcp)->close();
        // Port 1 on loopback stands for a place where nobody listens.
        auto none = co_await mp::wsDial("ws://127.0.0.1:1/");
        if (!none) noConnErr = none.error().what();
      },
      mp::asio::detached);
  io.run();
  EXPECT_EQ(refusedErr, base + "/game/abc: no game server there (HTTP/1.1 404 Not Found)");
  EXPECT_EQ(got, (std::vector<std::string>{"WELCOME seat 0 of 2", "WELCOME seat 1 of 2", "START", "B 70", "START",
                                           "B 70"}));
  // Just the beginning is compared, because the reason in the brackets comes from the system and
  // its wording can differ.
  EXPECT_EQ(noConnErr.rfind("no connection to 127.0.0.1 (", 0), 0u) << noConnErr;
  EXPECT_EQ(tlsErr.rfind("no secure connection to 127.0.0.1 (", 0), 0u) << tlsErr;
  EXPECT_EQ(srv.wait(10), 0) << srv.log();
}

}  // namespace

namespace {

// The answer to one datagram, or "" when none comes within the wait (long where one is due, short
// where silence is).
std::string askLan(int port, const std::string& text, timeval wait = {10, 0}) {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  timeval tv = wait;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  char buf[2048];
  // Waits for one datagram or until the time set above runs out. A timeout gives -1, which becomes
  // "" below.
  ssize_t n = ::recv(fd, buf, sizeof buf, 0);
  ::close(fd);
  return n > 0 ? std::string(buf, std::size_t(n)) : "";
}

TEST(ServeE2E, LanLobbyAnswersDiscovery) {
  ServeProc srv({"--lobby", "--host", "127.0.0.1", "--port", "0"});
  int port = srv.port();
  ASSERT_GT(port, 0) << srv.log();
  // The bare query, with white space around it, and the padded one this launcher sends are answered
  // alike (on loopback; a stranger's address gets nothing, and a burst gets a capped number below).
  const std::string answer = "{\"hosts\":[\"127.0.0.1\"],\"max\":3,\"name\":\"\",\"phase\":\"lobby\",\"players\":0,"
                             "\"port\":" + std::to_string(port) + ",\"t\":\"game\",\"version\":\"\"}";
  EXPECT_EQ(mp::findRequest().size(), mp::kFindSize);
  for (const std::string& ask : {std::string("ZORBEL?"), std::string(" ZORBEL?\n"), mp::findRequest()})
    EXPECT_EQ(askLan(port, ask), answer) << "[" << ask.substr(0, 12) << "]";
  std::string padded = mp::findRequest();
  for (std::string other : {"zorbel?", "ZORBEL? more"}) {
    // Padded to the full request size, so their length cannot be the reason for the silence: one
    // differs in case, the other has a word too many.
    other.resize(mp::kFindSize, ' ');
    // 400000 microseconds, so each silent case costs 0.4 seconds instead of the default ten.
    EXPECT_EQ(askLan(port, other, {0, 400000}), "");
  }
  // A burst of requests gets a bounded number of answers (no amplifier for a forged sender).
  {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    timeval tv{0, 400000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // All hundred requests leave from one socket, so they carry the same sender address and port.
    for (int i = 0; i < 100; ++i) ::sendto(fd, padded.data(), padded.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    // The count ends at the first 0.4 seconds without an answer. At least one of the hundred
    // requests must be answered and at most 40.
    int answers = 0;
    char buf[2048];
    while (::recv(fd, buf, sizeof buf, 0) > 0) ++answers;
    ::close(fd);
    EXPECT_GE(answers, 1);
    EXPECT_LE(answers, 40);
  }
  // Engines wait for the lobby's start.
  int fd = dialLoopback(port);
  ASSERT_GE(fd, 0);
  sendMsg(fd, "HELLO 0 2 humans=1,2");
  // A connection that closes without a message gives "", which fails the comparison instead of
  // reading an empty optional.
  EXPECT_EQ(recvMsg(fd).value_or(""), "REFUSE the lobby has not started the game yet");
  ::close(fd);
}

}  // namespace
