// Runs the launcher program in a launcher root of its own (a temporary folder with build/bin holding
// a copy of the launcher and the fake engine), with a temporary configuration folder, and talks HTTP
// to it on 127.0.0.1.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kit.h"

extern char** environ;

namespace lt {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void put(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A raw connection to 127.0.0.1:port, or -1.
inline int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// A loopback port that refuses connections for as long as this lives: it is bound but never listens,
// so no other program can take it in the meantime.
struct ClosedPort {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int port = 0;
  ClosedPort() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
  }
  ~ClosedPort() {
    if (fd >= 0) ::close(fd);
  }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
};

// The environment entry that has the page server take a port the system picks; its start line
// says which (portFrom reads it).
inline constexpr const char* kAnyPort = "ZORBEL_ANY_PORT=1";

// The port of the launcher's address line in its output, or 0.
inline int portFrom(const std::string& out) {
  auto at = out.find("http://127.0.0.1:");
  return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 17);
}

struct HttpResult {
  int status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // lower-case names
};

// One request on a fresh connection (HTTP/1.0 style: the server closes after the answer).
inline HttpResult http(int port, const std::string& method, const std::string& target,
                       std::vector<std::pair<std::string, std::string>> headers = {{"X-UI-Lang", "en"}},
                       const std::string& body = "", const std::string& host = "127.0.0.1") {
  HttpResult r;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return r;
  }
  timeval tv{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string req = method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n";
  for (const auto& [k, v] : headers) req += k + ": " + v + "\r\n";
  req += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
  std::string resp;
  char buf[8192];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) resp.append(buf, size_t(n));
  ::close(fd);
  auto headEnd = resp.find("\r\n\r\n");
  if (resp.size() < 12 || headEnd == std::string::npos) return r;
  r.status = std::stoi(resp.substr(9, 3));
  std::istringstream hs(resp.substr(0, headEnd));
  std::string line;
  std::getline(hs, line);
  while (std::getline(hs, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto c = line.find(':');
    if (c == std::string::npos) continue;
    std::string k = line.substr(0, c);
    for (auto& ch : k) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    r.headers[k] = line.substr(line.find_first_not_of(' ', c + 1));
  }
  r.body = resp.substr(headEnd + 4);
  return r;
}

struct LauncherRun {
  kit::TempDir dir{"zorbel-launcher"};
  fs::path root, game, config;
  pid_t pid = -1;
  int outFd = -1;
  std::string out;  // everything the launcher wrote to standard output (and error)
  int port = 0;
  std::vector<std::string> unset;  // variables of the test's environment the launcher does not get

  LauncherRun() {
    root = dir.path / "root";
    game = dir.path / "game";
    config = dir.path / "config";
    fs::create_directories(root / "build/bin");
    fs::copy_file(fs::path(ZORBEL_BINARY_DIR) / "bin/launcher", root / "build/bin/launcher");
    fs::copy_file(fs::path(ZORBEL_BINARY_DIR) / "bin/launcher-window.so", root / "build/bin/launcher-window.so");
    fs::copy_file(fs::path(ZORBEL_SOURCE_DIR) / "tests/launcher/fake-qlm-dec", root / "build/bin/qlm-dec");
    fs::create_directories(config);
  }
  ~LauncherRun() { stop(); }

  bool start(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    std::vector<std::string> e;
    for (char** p = environ; *p; p++) {
      std::string v = *p;
      if (v.starts_with("XDG_CONFIG_HOME=") || v.starts_with("GAME=") || v.starts_with("BROWSER=") ||
          v.starts_with("ZORBEL_MODS=") || v.starts_with("ZORBEL_LAN="))
        continue;
      if (std::any_of(unset.begin(), unset.end(), [&](const std::string& n) { return v.starts_with(n + "="); }))
        continue;
      e.push_back(v);
    }
    e.push_back("XDG_CONFIG_HOME=" + config.string());
    e.push_back("ZORBEL_MODS=" + (dir.path / "mods").string());
    e.push_back("BROWSER=true");  // never a real browser
    e.push_back("ZORBEL_LAN=127.0.0.1");  // the lobby's address lookups stay on loopback
    for (auto& v : env) e.push_back(v);
    std::vector<std::string> argv = {(root / "build/bin/launcher").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> av, ev;
    for (auto& s : argv) av.push_back(s.data());
    av.push_back(nullptr);
    for (auto& s : e) ev.push_back(s.data());
    ev.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    posix_spawn_file_actions_addchdir_np(&fa, dir.path.c_str());
    int rc = posix_spawn(&pid, av[0], &fa, nullptr, av.data(), ev.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    outFd = fds[0];
    return rc == 0;
  }

  // Reads output until the text appears; true when it did within the time.
  bool waitFor(std::string_view text, int ms = 15000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out.find(text) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      if (left <= 0 || outFd < 0) return false;
      pollfd p{outFd, POLLIN, 0};
      if (::poll(&p, 1, int(left)) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(outFd, buf, sizeof buf);
      if (n <= 0) {
        ::close(outFd);
        outFd = -1;
        return out.find(text) != std::string::npos;
      }
      out.append(buf, size_t(n));
    }
    return true;
  }

  // Starts "launcher --no-browser" on a port the system picks and waits for its address line.
  bool serve(std::vector<std::string> extra = {}, std::vector<std::string> env = {}) {
    std::vector<std::string> args = {"launcher", "--no-browser"};
    args.insert(args.end(), extra.begin(), extra.end());
    env.push_back(kAnyPort);
    if (!start(args, std::move(env)) || !waitFor("Ctrl+C ends it")) return false;
    port = portFrom(out);
    return port > 0;
  }

  // Waits for the launcher to end; its exit status, or -1 when it still runs after the time.
  int wait(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      int st;
      pid_t r = ::waitpid(pid, &st, WNOHANG);
      if (r == pid) {
        pid = -1;
        waitFor("\x01", 200);  // take what is left in the pipe
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      waitFor("\x01", 50);
    }
    return -1;
  }

  void stop() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      pid = -1;
    }
    if (outFd >= 0) ::close(outFd);
    outFd = -1;
  }

  HttpResult get(const std::string& target, const std::string& lang = "en") {
    return http(port, "GET", target, {{"X-UI-Lang", lang}});
  }
  HttpResult send(const std::string& method, const std::string& target, const std::string& body,
                  const std::string& lang = "en") {
    return http(port, method, target, {{"X-UI-Lang", lang}, {"Content-Type", "application/json"}}, body);
  }
};

}  // namespace lt
