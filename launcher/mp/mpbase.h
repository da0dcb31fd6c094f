// Shared pieces of the multiplayer hub: its clock, the outgoing side of a connection as the game
// logic sees it, the options of `serve`, the counters and the non-blocking log.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lobby_port.h"

namespace mp {

// The hub's time: seconds since it started. Pacing, waits and time limits read only this, so tests
// drive them with a hand-set clock.
struct Clock {
  virtual ~Clock() = default;
  virtual double mono() = 0;
};

struct SteadyClock : Clock {
  std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
  double mono() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
};

struct ManualClock : Clock {
  double now = 0;
  double mono() override { return now; }
};

// One message held for many receivers, framed once: the plain bytes until the length-prefixed
// form is made, then that form only; websockets (framed by Beast) take the payload cut from it.
struct Framed {
  explicit Framed(std::string m) : msg(std::move(m)) {}
  const std::string& lenForm();
  std::string_view payload() const;

 private:
  std::string msg, tcp;
};

// Where the game server writes to one connection: a queue that never blocks the caller.
struct Sink {
  virtual ~Sink() = default;
  virtual void write(std::string_view msg) = 0;  // one message
  virtual void close() = 0;                      // queued bytes still go out, then the end
  virtual void writeFramed(Framed& f) { write(f.payload()); }
};

// Options of `serve`.
struct MpArgs {
  int seats = 0;
  bool lobby = false;
  bool isPublic = false;
  std::string key;
  std::string host = "0.0.0.0";
  std::string pace = "realtime";
  std::string log;
  int startWait = 60;
  int port = zorbel::kLobbyPort;
  int lead = 12;
  int margin = 2;
  int window = 70;
  int dropAft = 60;
  int silent = 8;
  // Proxies whose X-Forwarded-For is believed (addresses, as the operator names them).
  std::vector<std::string> trustProxies;
  // The seat keys of the single game (ZORBEL_SEAT_KEYS): one for every seat, or one per seat;
  // when none are given the hub draws them.
  std::vector<std::string> seatKeys;
  // A lobby started by a launcher: the descriptor that gets the port it listens on once it does
  // (ZORBEL_LOBBY_PORT_FD), so that a hub asked for any free port (--port 0) says which it took.
  // The hub keeps it open afterwards as its tie to that launcher: when the other end closes (the
  // launcher ended, however it ended), the hub ends its game for everyone and ends too.
  int portFd = -1;
  bool fast() const { return pace == "fast"; }
};

struct HubStats {
  std::int64_t roomsOpened = 0;
  std::int64_t gamesStarted = 0;
  std::map<std::string, std::int64_t> gamesEnded;
  std::int64_t desyncs = 0;
  std::int64_t resumes = 0;
  std::map<std::string, std::int64_t> refused;
  std::int64_t kicked = 0;
  std::int64_t panics = 0;
  std::int64_t tickGapMs = 0;
  void refuse(const std::string& why) { ++refused[why]; }
};

// The hub's log: callers never wait. Lines go through a queue of 4,096 to one writer thread; a full
// queue drops the line and the writer says how many were lost before its next line.
class AsyncLog {
 public:
  using Out = std::function<void(std::string_view)>;
  explicit AsyncLog(Out out = {});
  ~AsyncLog();
  AsyncLog(const AsyncLog&) = delete;
  AsyncLog& operator=(const AsyncLog&) = delete;

  void line(std::string text);  // a complete line, newline included
  bool flush(double seconds);   // true when nothing is pending any more
  std::int64_t dropped() const { return dropped_.load(); }

 private:
  void run();
  Out out_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::string> q_;
  std::atomic<std::int64_t> pending_{0}, dropped_{0};
  bool stop_ = false;
  std::once_flag started_;
  std::thread th_;
};

// Cryptographically secure random bytes as lowercase hexadecimal digits.
std::string randomHex(int bytes);
// Compares two secrets looking at every byte whatever the outcome.
bool secretEqual(std::string_view a, std::string_view b);
// A text in double quotes with backslash escapes for quotes, backslashes and unprintable bytes.
std::string quoteQ(std::string_view s);
// Whole seconds as 0s, 45s, 1m5s, 2h0m7s.
std::string elapsedText(double seconds);
// A decimal 64-bit integer with an optional sign, white space around it allowed.
bool parseInt(std::string_view s, std::int64_t& out);
std::string intError(std::string_view s);
// A finite decimal real, white space around it allowed.
bool parseReal(std::string_view s, double& out);

}  // namespace mp
