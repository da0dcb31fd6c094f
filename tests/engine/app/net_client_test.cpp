// The lockstep client against a scripted server on loopback. The client runs in a forked child
// (its endings exit the process); the parent plays the server, owns the child's clock (shared
// memory: the child's time moves only when the script moves it) and reads the child's log.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/net_client.h"
#include "core/options.h"
#include "game/seats.h"
#include "host/audio.h"
#include "host/host.h"
#include "host/hooks.h"

namespace {

constexpr uint64_t SEC = 1000000000ull;
using clock_type = std::chrono::steady_clock;

// The child's clock and, for the parent, how often the child read it at or past `mark`.
struct shared_time {
  // Times are in nanoseconds. Two processes touch these fields at once, hence the atomics. The
  // parent writes now and mark; the child counts up reads, which the parent sets back to 0.
  std::atomic<uint64_t> now, mark, reads;
};
// Mapped in SetUp, before any fork, so the same address leads parent and child to the same memory.
shared_time* shared = nullptr;

// Loads the time once, so the value that is counted against mark is also the value handed out,
// even when the parent moves the clock in between.
uint64_t fake_now() {
  const uint64_t t = shared->now.load();
  if (t >= shared->mark.load()) shared->reads.fetch_add(1);
  return t;
}
// Ignores the length asked for and naps 1 ms of real time. A sleep of the child thus never moves
// its own clock, and long pauses cost the test next to nothing.
void fake_sleep(uint64_t) { usleep(1000); }
// Only the clock and the sleep are replaced; the three audio calls stay the host's own.
const pace_io_set fake_io{fake_now, fake_sleep, host_pace_io.queued_bytes, host_pace_io.queue, host_pace_io.clear};

// Holds one connection at a time. A message travels as a 4-byte length, lowest byte first, and
// then its text; inbuf keeps received bytes that next has not yet handed out.
struct server {
  int listen_fd = -1, conn = -1;
  int port = 0;
  std::string inbuf;

  // Port 0 lets the kernel pick a free port, which getsockname then reads back into port. When
  // bind fails, listen_fd is -1 again, which SetUp checks.
  void open_listener(int want_port = 0) {
    listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(want_port));
    if (::bind(listen_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(listen_fd);
      listen_fd = -1;
      return;
    }
    ::listen(listen_fd, 4);
    socklen_t len = sizeof a;
    getsockname(listen_fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  // Takes the place of the connection before it. The poll sets a limit, so a child that never
  // connects gives false instead of blocking the test in accept.
  bool accept_one(int seconds = 10) {
    pollfd p{listen_fd, POLLIN, 0};
    if (::poll(&p, 1, seconds * 1000) <= 0) return false;
    if (conn >= 0) ::close(conn);
    conn = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    // Bytes left from the old connection would otherwise stand before the first length of the new
    // one and put every later message out of step.
    inbuf.clear();
    return conn >= 0;
  }
  void drop() {
    if (conn >= 0) ::close(conn);
    conn = -1;
  }
  // One send may take only part of the bytes, so it goes on from where the last one stopped.
  // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE would end the whole
  // test process. An error is not reported here and shows at the next expected answer.
  void send_raw(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
      ssize_t w = ::send(conn, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (w <= 0) return;
      at += size_t(w);
    }
  }
  void send(const std::string& m) {
    const uint32_t n = uint32_t(m.size());
    // "START" has 5 bytes and goes out as 05 00 00 00 followed by the text.
    std::string f{char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
    send_raw(f + m);
  }
  // The next message, "" at the deadline or when the client closed ("<closed>").
  std::string next(int seconds = 10) {
    // Deadlines in the parent run on real time, since the child's clock stands still unless the
    // script moves it.
    const auto until = clock_type::now() + std::chrono::seconds(seconds);
    for (;;) {
      // Complete messages are taken from the buffer before the deadline or the socket is looked
      // at. One recv can bring several messages or a part of one: "AT 1" needs 8 bytes here, and
      // with 6 the loop reads on.
      if (inbuf.size() >= 4) {
        const auto* h = reinterpret_cast<const uint8_t*>(inbuf.data());
        const uint32_t n = h[0] | h[1] << 8 | h[2] << 16 | uint32_t(h[3]) << 24;
        if (inbuf.size() >= 4 + n) {
          std::string m = inbuf.substr(4, n);
          inbuf.erase(0, 4 + n);
          return m;
        }
      }
      if (clock_type::now() > until) return "";
      pollfd p{conn, POLLIN, 0};
      // Short polls of 50 ms bring the loop back to its deadline check while nothing arrives.
      if (::poll(&p, 1, 50) <= 0) continue;
      char b[65536];
      ssize_t got = ::recv(conn, b, sizeof b, 0);
      // An orderly close (0) and an error such as a reset (-1) both give "<closed>"; an unfinished
      // message still in the buffer is not returned.
      if (got <= 0) return "<closed>";
      inbuf.append(b, size_t(got));
    }
  }
  // Messages until one starting with prefix (returned); those before go into skipped.
  std::string until(const std::string& prefix, std::vector<std::string>* skipped = nullptr, int seconds = 10) {
    // The seconds count anew for each message, not for the whole search. A timeout or a close ends
    // it too, so callers compare the result instead of taking it as a match.
    for (;;) {
      std::string m = next(seconds);
      if (m.empty() || m == "<closed>" || m.rfind(prefix, 0) == 0) return m;
      if (skipped) skipped->push_back(m);
    }
  }
  ~server() {
    drop();
    if (listen_fd >= 0) ::close(listen_fd);
  }
};

struct NetClient : ::testing::Test {
  // mkdtemp writes the final name over the X's in place, so the array must be writable.
  char dir[64] = "/tmp/net_client_XXXXXX";
  std::string log_path;
  server srv;
  // The running child, or -1 when there is none; status sets it back once it has collected the
  // exit.
  pid_t child = -1;

  void SetUp() override {
    ASSERT_NE(mkdtemp(dir), nullptr);
    log_path = std::string(dir) + "/client.log";
    // MAP_SHARED keeps the pages common after fork. With a private mapping the child would keep
    // the start time for good, and the parent would never see its reads.
    void* m = mmap(nullptr, sizeof(shared_time), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(m, MAP_FAILED);
    shared = new (m) shared_time{};
    shared->now = 1000 * SEC;
    // The largest value, so fake_now counts nothing until advance_one_round sets a real mark.
    shared->mark = ~uint64_t(0);
    srv.open_listener();
    ASSERT_GE(srv.listen_fd, 0);
  }
  void TearDown() override {
    if (child > 0) {
      int st;
      // A result of 0 means the child still runs, as after a failed check in the test; it is
      // killed and then waited for, so it leaves no zombie. If it had already ended, this first
      // call collects it.
      if (waitpid(child, &st, WNOHANG) == 0) kill(child, SIGKILL), waitpid(child, &st, 0);
    }
    munmap(shared, sizeof(shared_time));
    std::system(("rm -rf " + std::string(dir)).c_str());
  }
  void advance(uint64_t seconds) { shared->now.fetch_add(seconds * SEC); }
  // Moves the clock and waits until the child has gone once round its wait for the server on the
  // new time: a round reads the clock at least twice (its notice and the silence check), so after
  // three reads at the new time one whole round has run on it. False when it did not in time.
  bool advance_one_round(uint64_t seconds, int within = 10) {
    // The mark is in place before the clock reaches it. From 1000 s with 10 seconds to go, the
    // mark is 1010 s: a read that still sees 1000 s does not count from then on, and none that
    // sees 1010 s is missed.
    shared->reads = 0;
    shared->mark = shared->now.load() + seconds * SEC;
    advance(seconds);
    const auto until = clock_type::now() + std::chrono::seconds(within);
    while (shared->reads.load() < 3) {
      if (clock_type::now() > until) return false;
      usleep(1000);
    }
    return true;
  }

  // Runs body in a child with the client set up on the fake clock; its standard error goes into
  // the log. The body ends the process; a return exits 0.
  void start(const std::function<void()>& body) {
    // Text still in the buffers would be copied by fork and printed a second time when the child
    // exits.
    std::fflush(stdout);
    std::fflush(stderr);
    child = fork();
    ASSERT_GE(child, 0);
    // The parent goes on with its script; everything below runs in the child alone.
    if (child) return;
    // Mode "w" empties the file, so in tests that loop over cases each child starts a new log and
    // the checks see only its lines.
    std::freopen(log_path.c_str(), "w", stderr);
    // Unbuffered, so the parent can wait for a line while the child still runs, and no line is
    // lost when the child ends abruptly.
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    // From here on, writes to globals stay in the child's copy of memory. A body may set net_key,
    // notice_german or the environment without any effect on the parent or the next case.
    host_headless = 1;
    net_client_reset();
    audio_reset(fake_io);
    body();
    std::fflush(stdout);
    // Returning instead would let the child carry on with the parent's half of the test.
    std::exit(0);
  }
  // The child's exit status, -1 when it did not end in time.
  int status(int seconds = 20) {
    const auto until = clock_type::now() + std::chrono::seconds(seconds);
    int st = 0;
    while (clock_type::now() < until) {
      if (waitpid(child, &st, WNOHANG) == child) {
        child = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      usleep(10000);
    }
    return -1;
  }
  // Reads the whole file anew on each call, so it shows what the child has written up to now. A
  // log that does not exist yet reads as empty.
  std::string log() {
    std::ifstream f(log_path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Waits until the child's log holds text.
  bool log_has(const std::string& text, int seconds = 10) {
    // Searches the whole log from its start, so text that was already there before the last step
    // matches as well. Wait for words that only the awaited step writes.
    const auto until = clock_type::now() + std::chrono::seconds(seconds);
    while (clock_type::now() < until) {
      if (log().find(text) != std::string::npos) return true;
      usleep(10000);
    }
    return false;
  }
  std::string address() { return "127.0.0.1:" + std::to_string(srv.port); }

  // Connect, HELLO, GO, START (WELCOME with a token unless token is empty).
  void handshake(const std::string& token = "t0k3n", bool ping = false) {
    ASSERT_TRUE(srv.accept_one());
    ASSERT_EQ(srv.next().rfind("HELLO ", 0), 0u);
    // The token is what a client later shows in RESUME to take its seat again. An empty one leaves
    // the word out altogether, for the tests in which a connection cannot be resumed.
    srv.send(token.empty() ? "WELCOME seat 1 of 3" : "WELCOME seat 1 of 3 token " + token);
    ASSERT_EQ(srv.next(), "GO");
    // Silence is judged only after a first PING.
    if (ping) {
      srv.send("PING 1.5");
      ASSERT_EQ(srv.next(), "PONG 1.5");
    }
    srv.send("START");
  }
};

// The client's half of handshake: HELLO and GO go out here. The seat is 1 by default, counted from
// 0, so notices to other players would call it Player 2.
void connect_ready(const std::string& addr, int seat = 1) {
  net_connect(addr.c_str(), seat, "humans=1,2,3 args=e");
  net_ready();
}

TEST_F(NetClient, HelloCarriesTheKeyAndTheLineButNoLogShowsTheKey) {
  struct kase {
    std::string key, hello;
  };
  for (const kase& k : {kase{"", "HELLO 1 2 humans=1,2,3 args=e"}, kase{"00ff", "HELLO 1 2:00ff humans=1,2,3 args=e"}}) {
    const std::string addr = ":" + std::to_string(srv.port);  // empty host: 127.0.0.1
    start([&] {
      net_key = k.key;
      connect_ready(addr);
      net_frame(1);
    });
    ASSERT_TRUE(srv.accept_one());
    EXPECT_EQ(srv.next(), k.hello);
    srv.send("WELCOME seat 1 of 3 token secrettoken");
    EXPECT_EQ(srv.next(), "GO");
    srv.send("START");
    EXPECT_EQ(srv.next(), "AT 1");
    // The batch reaches to frame 5 and so covers the frame 1 the child waits for; net_frame
    // returns, the body ends and the exit says BYE.
    srv.send("B 5");
    EXPECT_EQ(srv.next(), "BYE");
    EXPECT_EQ(status(), 0);
    const std::string l = log();
    EXPECT_NE(l.find("[net] seat 1 connected to 127.0.0.1:" + std::to_string(srv.port)), std::string::npos) << l;
    EXPECT_NE(l.find("[net] WELCOME seat 1 of 3\n"), std::string::npos) << l;
    EXPECT_EQ(l.find("secrettoken"), std::string::npos);
    // An empty search text is found at position 0 of any string, so this check makes sense only
    // with a key.
    if (!k.key.empty()) {
      EXPECT_EQ(l.find(k.key), std::string::npos);
    }
    // Closed before the next round forks, so the new child does not inherit the old connection.
    srv.drop();
  }
}

// A bundle covers the frames after the last complete one up to its own number. After "B 100" the
// bundle "B 105" stands for 101..105: the line for 103 is taken, those for 100 and 106 are
// dropped, and 105 is complete.
TEST_F(NetClient, BatchesGoToTheQueueAndLateLinesAreDropped) {
  start([&] {
    connect_ready(address());
    net_frame(100);
    net_frame(101);
    std::fprintf(stderr, "complete %llu\n", (unsigned long long)net_complete());
  });
  handshake();
  EXPECT_EQ(srv.next(), "AT 100");
  srv.send("B 100\n100 0 key 13");
  EXPECT_EQ(srv.next(), "AT 101");
  srv.send("B 105\n100 2 key 14\n103 1 pointer 5 6\n106 0 key 15");
  EXPECT_EQ(status(), 0);
  const std::string l = log();
  EXPECT_NE(l.find("[net] an input of frame 100 in the bundle of frames 101..105: dropped"), std::string::npos) << l;
  EXPECT_NE(l.find("[net] an input of frame 106 in the bundle of frames 101..105: dropped"), std::string::npos) << l;
  EXPECT_NE(l.find("complete 105"), std::string::npos) << l;
}

// Each case gets its own child and connection. Cases with "B 1" let frame 1 finish, so the child
// reaches its last print and exits 0; those without it must end the process through the message
// itself.
TEST_F(NetClient, ServerMessagesAsATable) {
  struct kase {
    const char* name;
    std::vector<std::string> sent;  // after START and the client's "AT 1"
    // Copied into notice_german in the child; 1 asks for the German texts.
    int german;
    int status;
    // Pieces that must, or must not, stand somewhere in the log; their order is not checked.
    std::vector<std::string> in_log, not_in_log;
  };
  // Messages count seats from 0 and notices count players from 1, so seat 2 is Player 3. In the
  // first case LEAD 30 7 sets both numbers, LEAD 200 5 is out of range and changes neither, and
  // LEAD 20 has no round trip, which leaves 20 and -1. In the last, seat 4294967297 is 2^32 + 1
  // and would pass for seat 1 if cut to 32 bits; its line is ignored while the batch end 2 still
  // counts.
  const std::vector<kase> cases = {
      {"lead 200 changes nothing; lead 20 alone clears the round trip",
       {"LEAD 30 7", "LEAD 200 5", "LEAD 20", "B 1"}, 0, 0, {"lead 20 rtt -1"}, {}},
      {"lead with its round trip", {"LEAD 30 7", "B 1"}, 0, 0, {"lead 30 rtt 7"}, {}},
      {"own seat's wait: its line only",
       {"WAIT seat 1 lost its connection (30 s)", "B 1"}, 0, 0,
       {"[net] WAIT seat 1 lost its connection (30 s)"}, {"[notice]", "going on"}},
      {"another seat's wait and the batch that goes on",
       {"WAIT seat 2 is away (30 s)", "B 1"}, 0, 0,
       {"[notice] Player 3 is away for a moment (the game in the background).\nThe game waits up to 30 seconds.",
        "[net] going on", "[notice] The game goes on."}, {}},
      {"left gone, in German", {"LEFT 2 gone", "B 1"}, 1, 0,
       {"[net] LEFT 2 gone", "[notice] Die Verbindung zu Spieler 3 ist abgerissen.\nDas Spiel geht ohne Spieler 3 weiter."}, {}},
      {"left bye", {"LEFT 0 bye", "B 1"}, 0, 0, {"[notice] Player 1 left the game.\nThe game goes on."}, {}},
      {"the game is over: no end line", {"END the game is over"}, 0, 0, {"[net] END the game is over"}, {"[end]"}},
      {"away too long", {"END you were away too long"}, 0, 0,
       {"[end] You could not be reached for too long. The game went on without you."}, {}},
      {"away too long, German", {"END you were away too long"}, 1, 0,
       {"[end] Du warst zu lange nicht erreichbar. Das Spiel ging ohne dich weiter."}, {}},
      {"restarts", {"END the server restarts"}, 0, 0,
       {"[end] The server restarts for an update. The game ends; load the last night in the lobby."}, {}},
      {"other end", {"END because"}, 0, 0, {"[end] The server ended the game."}, {}},
      {"another version", {"END seat 2's game is another version"}, 0, 0,
       {"[end] A player's game is another version. The network game does not start."}, {}},
      {"desync", {"DESYNC 70 parts ds:0000"}, 0, 4,
       {"[net] DESYNC 70 parts ds:0000: the machines no longer compute the same game",
        "[end] The machines no longer compute the same game (desync). The game ends."}, {}},
      {"refused: another build", {"REFUSE another game: build x (the others: y)"}, 0, 3,
       {"[end] Your game is another version than the others'. The network game does not start."}, {}},
      {"refused: another game", {"REFUSE another game: seed 1 (the others: 2)"}, 0, 3,
       {"[end] Your game does not fit the others'. The network game does not start."}, {}},
      {"refused otherwise", {"REFUSE seat 1 is not free"}, 0, 3,
       {"[net] REFUSE seat 1 is not free", "[end] The connection to the server is gone. The game ends."}, {}},
      // Numbers out of their range: logged, nothing else.
      {"seats outside the game", {"LEFT 2147483647 gone", "WAIT seat 2147483647 is away (30 s)", "LEFT -1 bye", "B 1"},
       0, 0, {"[net] LEFT 2147483647 gone", "[net] WAIT seat 2147483647 is away (30 s)", "complete 1"},
       {"Player -", "Player 2147483648", "Player 0", "is away for a moment", "left the game", "is lost"}},
      {"a batch end that is no frame number covers nothing",
       {"B -1", "B 99999999999999999999", "B 2\n1 4294967297 key 13", "B 1"}, 0, 0, {"complete 2"},
       {"complete 18446744073709551615", "dropped"}},
  };
  for (const kase& k : cases) {
    SCOPED_TRACE(k.name);
    start([&] {
      notice_german = k.german;
      connect_ready(address());
      net_frame(1);
      // Reached only when net_frame(1) returns, so the endings in the table never print this line.
      std::fprintf(stderr, "lead %d rtt %d complete %llu\n", net_lead, net_rtt, (unsigned long long)net_complete());
    });
    handshake();
    EXPECT_EQ(srv.next(), "AT 1");
    // All are sent without waiting for the client, which is already in its wait for frame 1 and
    // must work through them in order.
    for (const std::string& m : k.sent) srv.send(m);
    EXPECT_EQ(status(), k.status);
    const std::string l = log();
    for (const std::string& s : k.in_log) EXPECT_NE(l.find(s), std::string::npos) << s << "\n---\n" << l;
    for (const std::string& s : k.not_in_log) EXPECT_EQ(l.find(s), std::string::npos) << s << "\n---\n" << l;
    srv.drop();
  }
}

// The readers of the server's numbers: each range checked, an overflow is no number.
TEST(NetClientNumbers, EachNumberIsCheckedAgainstItsRange) {
  // For refused lines only ok is compared; their other columns are placeholders.
  const struct {
    const char* line;
    bool ok;
    uint64_t frame;
    int seat;
    const char *cmd, *rest;
  } inputs[] = {
      {"5 1 key 13", true, 5, 1, "key", "13"},
      {"18446744073709551615 2 gone", true, 18446744073709551615ull, 2, "gone", ""},
      {"18446744073709551616 0 key 13", false, 0, 0, nullptr, nullptr},
      {"-5 0 key 13", false, 0, 0, nullptr, nullptr},
      {"7 4294967297 key 13", false, 0, 0, nullptr, nullptr},
      {"7 -1 key 13", false, 0, 0, nullptr, nullptr},
      {"7 3 key 13", false, 0, 0, nullptr, nullptr},
      {"7 0", false, 0, 0, nullptr, nullptr},
  };
  for (const auto& k : inputs) {
    SCOPED_TRACE(k.line);
    uint64_t frame = 0;
    int seat = -1;
    char cmd[32] = "";
    const char* rest = nullptr;
    ASSERT_EQ(net_read_input(k.line, &frame, &seat, cmd, &rest), k.ok);
    if (!k.ok) continue;
    EXPECT_EQ(frame, k.frame);
    EXPECT_EQ(seat, k.seat);
    EXPECT_STREQ(cmd, k.cmd);
    EXPECT_STREQ(rest, k.rest);
  }
  int seat = -1, secs = -1, lead = 0, rtt = 0;
  bool away = false;
  // A seat out of range refuses the line, but the seconds are only brought into 0..3600: the huge
  // number becomes 3600 and -7 becomes 0. The wording decides away: "is away" sets it, "lost its
  // connection" clears it.
  EXPECT_TRUE(net_read_wait("WAIT seat 2 is away (99999999999999999999 s)", &seat, &secs, &away));
  EXPECT_EQ(secs, 3600);
  EXPECT_TRUE(away);
  EXPECT_TRUE(net_read_wait("WAIT seat 0 lost its connection (-7 s)", &seat, &secs, &away));
  EXPECT_EQ(secs, 0);
  EXPECT_FALSE(away);
  EXPECT_FALSE(net_read_wait("WAIT seat 2147483648 is away (30 s)", &seat, &secs, &away));
  EXPECT_FALSE(net_read_wait("WAIT seat -2147483648 is away (30 s)", &seat, &secs, &away));
  // Room for 15 characters and the closing zero; a longer word is cut, not refused.
  char word[16];
  EXPECT_FALSE(net_read_left("LEFT 99999999999999999999 gone", &seat, word));
  EXPECT_TRUE(net_read_left("LEFT 2 a-word-longer-than-fifteen", &seat, word));
  EXPECT_STREQ(word, "a-word-longer-t");
  // 4294967326 is 2^32 + 30 and must not pass as 30. A bad round trip is milder: 4294967303 (2^32
  // + 7) leaves the line valid and gives -1, the same as a missing one.
  EXPECT_FALSE(net_read_lead("4294967326 7", &lead, &rtt));
  EXPECT_TRUE(net_read_lead("30 4294967303", &lead, &rtt));
  EXPECT_EQ(rtt, -1);
}

TEST_F(NetClient, FrameLengthLimit) {
  // 16777216 is 2^24, the largest length the client takes; one byte more ends it.
  for (uint32_t n : {16777216u, 16777217u}) {
    start([&] {
      connect_ready(address());
      net_frame(1);
    });
    handshake();
    EXPECT_EQ(srv.next(), "AT 1");
    std::string head{char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
    if (n == 16777216u) {
      // The text is no message the client knows. It must be read to its last byte, or the "B 1"
      // behind it would not be found and the child would not exit 0.
      srv.send_raw(head + std::string(n, 'x'));
      srv.send("B 1");
      EXPECT_EQ(status(), 0);
    } else {
      // Only the length is sent, so the client has to refuse on the number alone, without waiting
      // for the bytes.
      srv.send_raw(head);
      EXPECT_EQ(status(), 3);
      EXPECT_NE(log().find("[net] the server sent a message of 16777217 bytes\n[net] the server sends nonsense"),
                std::string::npos);
    }
    srv.drop();
  }
}

TEST_F(NetClient, DieAtAFrameWithoutGoodbye) {
  start([&] {
    setenv("NET_DIE_AT", "3", 1);
    connect_ready(address());
    for (uint64_t f = 1; f < 10; ++f) net_frame(f);
  });
  handshake();
  // Covers all nine frames of the loop, so without NET_DIE_AT the child would run through and exit
  // 0.
  srv.send("B 10");
  EXPECT_EQ(status(), 9);
  EXPECT_NE(log().find("[net] NET_DIE_AT: dying at frame 3"), std::string::npos);
  std::vector<std::string> seen;
  EXPECT_EQ(srv.until("BYE", &seen), "<closed>");
  // Frame 3 is never announced: the client dies before its "AT 3" and sends no BYE.
  EXPECT_EQ(seen, (std::vector<std::string>{"AT 1", "AT 2"}));
}

TEST_F(NetClient, AWaitedSeatIsDroppedAfterNetDropWait) {
  start([&] {
    setenv("NET_DROP_WAIT", "5", 1);
    connect_ready(address());
    net_frame(1);
  });
  handshake();
  EXPECT_EQ(srv.next(), "AT 1");
  srv.send("WAIT seat 0 lost its connection (60 s)");
  ASSERT_TRUE(log_has("[net] WAIT seat 0"));
  // The wait starts at the client's next look; a second at a time until it gives up.
  std::string drop;
  // Each turn moves the child's clock by 1 s and then gives it up to 1 s of real time to answer;
  // an empty answer means it is still waiting.
  for (int s = 0; s < 10 && drop.empty(); ++s) advance(1), drop = srv.next(1);
  EXPECT_EQ(drop, "DROP 0");
  EXPECT_TRUE(log_has("[net] not waiting for seat 0 any longer"));
  // The client only asks for the drop; the server's LEFT and the next batch are what let the frame
  // finish.
  srv.send("LEFT 0 gone");
  srv.send("B 1");
  EXPECT_EQ(status(), 0);
  EXPECT_NE(log().find("[notice] The game goes on without Player 1."), std::string::npos);
}

// The unsent ring: 257 live inputs keep the last 256; the server relays the first ten, the link
// breaks by 8 s of silence (a token known), and the new connection carries exactly the rest.
TEST_F(NetClient, SilenceOf8sReconnectsAndSendsTheRingAgain) {
  start([&] {
    connect_ready(address());
    char line[64];
    // Inputs 0 to 256 are 257 lines, one more than the ring holds, so 0 falls out and 1 to 256
    // stay.
    for (int i = 0; i < 257; ++i) std::snprintf(line, sizeof line, "IN 0 kcode %04X 0", i), net_send(line);
    net_send("HASH 70 0123456789abcdef");
    net_frame(1);
    net_frame(2);
  });
  handshake("tok", true);
  EXPECT_EQ(srv.until("AT 1"), "AT 1");
  // Relayed: the inputs 1..10 (the oldest, 0, was pushed out of the ring).
  std::string batch = "B 1";
  // The lines carry seat 1, the client's own: seeing its inputs come back tells it that they
  // arrived and need no second sending.
  for (int i = 1; i <= 10; ++i) {
    char l[64];
    std::snprintf(l, sizeof l, "\n1 1 kcode %04X 0", i);
    batch += l;
  }
  srv.send(batch);
  EXPECT_EQ(srv.next(), "AT 2");
  // "AT 2" shows that the batch has been taken, so the ten inputs are off the list before the link
  // breaks. 9 s is past the limit of 8.
  advance(9);
  ASSERT_TRUE(log_has("[net] the server silent for 8 s"));
  ASSERT_TRUE(srv.accept_one());
  EXPECT_EQ(srv.next(), "RESUME 1 tok 1");
  srv.send("RESUMED 1");
  std::vector<std::string> again;
  EXPECT_EQ(srv.until("AT 2", &again), "AT 2");
  // 256 kept less 10 relayed leaves 246 inputs, 11 (000B) to 256 (0100), at places 0 to 245. The
  // HASH line follows as the 247th, all before "AT 2" is said again.
  ASSERT_EQ(again.size(), 247u);
  EXPECT_EQ(again.front(), "IN 0 kcode 000B 0");
  EXPECT_EQ(again[245], "IN 0 kcode 0100 0");
  EXPECT_EQ(again.back(), "HASH 70 0123456789abcdef");
  srv.send("B 2");
  EXPECT_EQ(status(), 0);
  const std::string l = log();
  EXPECT_NE(l.find("[net] back on a new connection (try 1, after 0 s)"), std::string::npos) << l;
  EXPECT_NE(l.find("[net] 246 inputs again (lost with the old connection)"), std::string::npos) << l;
}

// The server tells the end and closes while the client still sends: the client's next send fails
// on the reset connection, and the word waiting in the socket must end the game, not a reconnect.
TEST_F(NetClient, AnEndSentBeforeAResetIsTaken) {
  // The file's existence is the signal between the processes: the child holds back its sends until
  // the parent has closed the connection.
  const std::string go = std::string(dir) + "/go";
  start([&] {
    connect_ready(address());
    net_frame(1);
    std::fprintf(stderr, "past frame 1\n");
    while (::access(go.c_str(), F_OK) != 0) usleep(1000);
    // Each input is flushed by itself, so the sends meet the dead connection before net_frame(2)
    // looks for messages.
    net_send("IN 0 kcode 0001 0");
    net_flush_out();
    net_send("IN 0 kcode 0002 0");
    net_flush_out();
    net_frame(2);
  });
  handshake("tok");
  EXPECT_EQ(srv.next(), "AT 1");
  srv.send("B 1");
  // Only now is the child outside net_frame, so it cannot read the DESYNC as an ordinary message
  // of frame 1.
  ASSERT_TRUE(log_has("past frame 1"));
  // As the hub's sockets: no delay, so the word leaves before the reset.
  const int one = 1;
  setsockopt(srv.conn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  srv.send("DESYNC 1 parts ds:0000");
  // A zero linger: the close resets the connection.
  const linger l{1, 0};
  setsockopt(srv.conn, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  srv.drop();
  std::fclose(std::fopen(go.c_str(), "w"));
  // 4 is the exit code of a desync; a client that took the failed send for a lost connection would
  // try to reconnect instead.
  EXPECT_EQ(status(), 4) << log();
  EXPECT_NE(log().find("[end] The machines no longer compute the same game (desync)."), std::string::npos) << log();
  EXPECT_EQ(log().find("connecting again"), std::string::npos) << log();
}

TEST_F(NetClient, NoNewConnectionWithin75s) {
  start([&] {
    connect_ready(address());
    net_frame(1);
  });
  handshake("tok");
  EXPECT_EQ(srv.next(), "AT 1");
  ::close(srv.listen_fd);  // nobody answers a new connection
  // Keeps the server's destructor from closing the same number again.
  srv.listen_fd = -1;
  srv.drop();
  ASSERT_TRUE(log_has("a new one ..."));
  // The log line came first, so the loss is timed before the clock moves. 40 s is within the 75,
  // and 40 + 36 = 76 is past them.
  advance(40);
  EXPECT_EQ(status(1), -1);  // still trying
  advance(36);
  EXPECT_EQ(status(), 3);
  const std::string l = log();
  EXPECT_NE(l.find("[net] no new connection within 75 s"), std::string::npos) << l;
  EXPECT_NE(l.find("[end] The connection to the server broke off. The game ends."), std::string::npos) << l;
}

// Without a token silence never breaks the link: a notice after 10 s, the end at 90 s.
TEST_F(NetClient, SilenceWithoutTokenEndsAt90s) {
  start([&] {
    connect_ready(address());
    net_frame(1);
  });
  handshake("", true);
  EXPECT_EQ(srv.next(), "AT 1");
  // A missing line proves something only if the client has looked at the new time, so this waits
  // for a full round at exactly 10 s, where it must still be quiet.
  ASSERT_TRUE(advance_one_round(10));
  EXPECT_EQ(log().find("silent"), std::string::npos) << log();
  advance(1);
  EXPECT_TRUE(log_has("[net] the server silent for 11 s"));
  // 10 + 1 + 78 = 89 s, still alive; the next second reaches 90.
  advance(78);
  EXPECT_EQ(status(1), -1);
  advance(1);
  EXPECT_EQ(status(), 3);
  EXPECT_NE(log().find("[end] The server does not answer any more. The game ends."), std::string::npos);
  // No goodbye after a silent server.
  EXPECT_EQ(srv.until("BYE"), "<closed>");
}

TEST_F(NetClient, NoServerAfter120Tries) {
  const std::string addr = address();
  ::close(srv.listen_fd);
  // Closed before the fork, so the child inherits no copy that would keep the port listening, and
  // its connects are refused.
  srv.listen_fd = -1;
  start([&] { connect_ready(addr); });
  // The clock is never moved here: the client gives up by the number of tries, and fake_sleep
  // makes the pauses between them short.
  EXPECT_EQ(status(), 3);
  const std::string l = log();
  size_t said = 0;
  // Stepping one past each hit keeps find from returning the same place again.
  for (size_t at = 0; (at = l.find("[net] no server at " + addr + " yet, trying again ...", at)) != std::string::npos; ++at)
    ++said;
  EXPECT_EQ(said, 10u) << l;
  EXPECT_NE(l.find("[net] cannot connect to the server\n"), std::string::npos) << l;
  EXPECT_NE(l.find("[end] The connection to the server is gone. The game ends."), std::string::npos) << l;
}

TEST_F(NetClient, LossBeforeStartEnds) {
  // The body has nothing after connect_ready, so exit 3 instead of start's 0 shows that the loss
  // was met while still waiting for START. GO comes even though no WELCOME was sent.
  start([&] { connect_ready(address()); });
  ASSERT_TRUE(srv.accept_one());
  EXPECT_EQ(srv.next().rfind("HELLO", 0), 0u);
  EXPECT_EQ(srv.next(), "GO");
  srv.drop();
  EXPECT_EQ(status(), 3);
  EXPECT_NE(log().find("[end] The connection to the server broke off. The game ends."), std::string::npos);
}

}  // namespace
