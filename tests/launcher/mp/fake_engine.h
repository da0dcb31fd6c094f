// A scripted stand-in for the engine's network side: it joins, sends its inputs, reports every frame,
// plays a frame only once a batch covers it, folds the inputs it played into a state hash and
// reports that hash every 70 frames. Blocking sockets with time-outs, so a fault fails, never hangs.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace mptest {

// Waits for a condition until a deadline; its last answer.
template <class F>
bool waitFor(F f, double seconds = 15) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return f();
}

inline int dialLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  timeval tv{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

inline bool writeAll(int fd, const std::string& b) {
  std::size_t off = 0;
  while (off < b.size()) {
    ssize_t k = ::send(fd, b.data() + off, b.size() - off, MSG_NOSIGNAL);
    if (k <= 0) return false;
    off += std::size_t(k);
  }
  return true;
}

inline bool readAll(int fd, char* p, std::size_t n) {
  while (n > 0) {
    ssize_t k = ::recv(fd, p, n, 0);
    if (k <= 0) return false;
    p += k;
    n -= std::size_t(k);
  }
  return true;
}

inline bool sendMsg(int fd, const std::string& m) {
  std::string f(4, '\0');
  for (int i = 0; i < 4; ++i) f[i] = char((m.size() >> (8 * i)) & 255);
  return writeAll(fd, f + m);
}

inline std::optional<std::string> recvMsg(int fd) {
  unsigned char h[4];
  if (!readAll(fd, reinterpret_cast<char*>(h), 4)) return std::nullopt;
  std::size_t n = h[0] | h[1] << 8 | h[2] << 16 | std::size_t(h[3]) << 24;
  if (n > (1u << 26)) return std::nullopt;
  std::string m(n, '\0');
  if (!readAll(fd, m.data(), n)) return std::nullopt;
  return m;
}

struct FakeEngine {
  int seat = 0;
  std::string params = "humans=1,2 args=e fixes=all time=logical files=00000000000000aa build=test";
  int frames = 280;
  std::map<int, std::vector<std::string>> script;  // frame -> "IN ..." lines sent at that frame
  std::uint64_t salt = 0;                           // nonzero: this engine's state drifts
  int saltFrom = 0;
  int dropAt = -1;  // breaks its connection after this frame and takes the seat back
  // With dropAt: whether the server has noticed the broken connection (read from what it reports);
  // the seat is taken back only once it holds, so the loss comes before the resume.
  std::function<bool()> lossSeen;
  bool bye = true;
  std::string key;  // the seat key HELLO carries, if any

  // Results.
  std::string token, refused, end, desync;
  std::vector<std::string> played;  // "frame seat kind args" in the order played
  std::vector<std::string> seen;    // every server message
  bool resumed = false;
  bool lossNoticed = false;  // lossSeen held before the resume
  std::uint64_t hash = 1469598103934665603ull;

  int fd = -1;
  std::map<long, std::vector<std::string>> inbox;  // frame -> batch lines not yet played
  long allowed = 0;

  bool handle(const std::string& m) {
    seen.push_back(m);
    if (m.rfind("PING ", 0) == 0) return sendMsg(fd, "PONG " + m.substr(5));
    if (m.rfind("B ", 0) == 0) {
      std::size_t nl = m.find('\n');
      allowed = std::max(allowed, std::stol(m.substr(2, nl - 2)));
      while (nl != std::string::npos) {
        std::size_t next = m.find('\n', nl + 1);
        std::string line = m.substr(nl + 1, next == std::string::npos ? std::string::npos : next - nl - 1);
        long f = std::stol(line.substr(0, line.find(' ')));
        inbox[f].push_back(line);
        nl = next;
      }
      return true;
    }
    if (m.rfind("END ", 0) == 0) {
      end = m.substr(4);
      return false;
    }
    if (m.rfind("DESYNC ", 0) == 0) desync = m;
    if (m.rfind("REFUSE ", 0) == 0) {
      refused = m;
      return false;
    }
    return true;
  }

  // Reads until pred holds; false when the connection ends or the server ended the game.
  template <class Pred>
  bool until(Pred pred) {
    while (!pred()) {
      auto m = recvMsg(fd);
      if (!m || !handle(*m)) return false;
    }
    return true;
  }

  void run(int port) {
    fd = dialLoopback(port);
    if (fd < 0) return;
    sendMsg(fd, "HELLO " + std::to_string(seat) + " 2" + (key.empty() ? "" : ":" + key) + " " + params);
    if (!until([&] { return !seen.empty(); }) || seen.back().rfind("WELCOME", 0) != 0) return finish();
    token = seen.back().substr(seen.back().rfind(' ') + 1);
    sendMsg(fd, "GO");
    if (!until([&] { return seen.back() == "START"; })) return finish();
    for (int f = 1; f <= frames; ++f) {
      sendMsg(fd, "AT " + std::to_string(f));
      for (auto& l : script[f]) sendMsg(fd, l);
      if (!until([&] { return allowed >= f; })) return finish();
      for (auto& line : inbox[f]) {
        played.push_back(line);
        for (unsigned char c : line) hash = (hash ^ c) * 1099511628211ull;
      }
      inbox.erase(f);
      if (f % 70 == 0) {
        char b[64];
        std::snprintf(b, sizeof b, "HASH %d %016llx", f,
                      static_cast<unsigned long long>(f >= saltFrom && salt ? hash ^ salt : hash));
        sendMsg(fd, b);
      }
      if (f == dropAt) {
        ::close(fd);
        lossNoticed = !lossSeen || waitFor(lossSeen);
        fd = dialLoopback(port);
        inbox.clear();
        allowed = f;
        sendMsg(fd, "RESUME " + std::to_string(seat) + " " + token + " " + std::to_string(f));
        if (!until([&] { return seen.back().rfind("RESUMED", 0) == 0; })) return finish();
        resumed = true;
      }
    }
    if (bye) {
      sendMsg(fd, "BYE");
      // The server closes a connection that said BYE once its queue is out.
      while (auto m = recvMsg(fd))
        if (!handle(*m)) break;
    } else {
      until([] { return false; });
    }
    finish();
  }
  void finish() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// The seat key of every seat of the single games the tests serve (ServeProc hands it to `serve`).
inline const std::string kSeatKey = "5ea75ea75ea75ea75ea75ea75ea75ea7";

// `launcher serve` as a child process; its error output is collected line by line.
struct ServeProc {
  pid_t pid = -1;
  int errFd = -1;
  std::thread reader;
  std::mutex mu;
  std::string err;
  int status = -1;

  explicit ServeProc(const std::vector<std::string>& args) {
    int p[2];
    if (::pipe(p) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, p[1], 2);
    posix_spawn_file_actions_addclose(&fa, p[0]);
    std::vector<std::string> all = {std::string(ZORBEL_BINARY_DIR) + "/bin/launcher", "serve"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : all) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::string keys = "ZORBEL_SEAT_KEYS=" + kSeatKey;
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).rfind("ZORBEL_SEAT_KEYS=", 0) != 0) env.push_back(*e);
    env.push_back(keys.data());
    env.push_back(nullptr);
    posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(p[1]);
    errFd = p[0];
    reader = std::thread([this] {
      char b[4096];
      ssize_t k;
      while ((k = ::read(errFd, b, sizeof b)) > 0) {
        std::lock_guard lk(mu);
        err.append(b, std::size_t(k));
      }
    });
  }
  ~ServeProc() {
    if (pid > 0 && status < 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (reader.joinable()) reader.join();
    if (errFd >= 0) ::close(errFd);
  }
  std::string log() {
    std::lock_guard lk(mu);
    return err;
  }
  // Whether the log shows text within the time.
  bool waitLog(const std::string& text, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return log().find(text) != std::string::npos;
  }
  // The port from the first log line that names "127.0.0.1:PORT".
  int port(double seconds = 10) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      std::string l = log();
      auto p = l.find("127.0.0.1:");
      if (p != std::string::npos) {
        auto e = l.find_first_not_of("0123456789", p + 10);
        if (e != std::string::npos && e > p + 10) return std::stoi(l.substr(p + 10, e - p - 10));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  // Waits for the exit; the exit code, or -1 after the time-out.
  int wait(double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      int st;
      if (::waitpid(pid, &st, WNOHANG) == pid) {
        status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        if (reader.joinable()) reader.join();  // the whole error output is in
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
};

}  // namespace mptest
