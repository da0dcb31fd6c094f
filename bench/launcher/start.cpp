// Start-up cost of the launcher's commands that open no window: CPU time and peak memory of one
// process each, from the kernel's accounting of the child. `--print` on the test game, `build` of a
// one-film pack, `serve --seats 2` and the page server `--no-browser` until they listen (then ended
// with SIGTERM). Each run is paired with one of the same command with the window layer (GTK, WebKit)
// and libcurl preloaded, the libraries every process mapped at start before they were opened on
// first use; the pair's runs alternate, so the machine's load falls on both alike.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A launcher root of its own: build/bin with a copy of the launcher and its window layer and the
// tests' stand-in engine (the play path only checks that one is there), the test game, one pack.
struct Root {
  kit::TempDir dir{"zorbel-bench-start"};
  fs::path root = dir.path / "root", game = dir.path / "game", bin = root / "build/bin";
  bool ok = false;
  Root() {
    fs::create_directories(bin);
    fs::copy_file(fs::path(ZORBEL_BINARY_DIR) / "bin/launcher", bin / "launcher");
    fs::copy_file(fs::path(ZORBEL_BINARY_DIR) / "bin/launcher-window.so", bin / "launcher-window.so");
    fs::copy_file(fs::path(ZORBEL_SOURCE_DIR) / "tests/launcher/fake-qlm-dec", bin / "qlm-dec");
    fs::create_directories(dir.path / "mods/one");
    std::ofstream(dir.path / "mods/one/films.json")
        << R"({"table":"films","records":[{"id":201,"genre":3,"quality":50,"topicality":40,"blocks":2,)"
           R"("flags":32,"price":1000,"text":{"de":["Neu","Ein neuer Film"],"en":["New","A new film"]}}]})";
    fs::create_directories(dir.path / "config");
    ok = kit::make_test_game(game);
  }
};

struct Run {
  double cpu_ms = 0, peak_mb = 0;
  bool ok = false;
};

// One run of the launcher with args; with `until`, the run is ended by SIGTERM once its output
// shows that text. `before`: the window layer and libcurl preloaded.
Run runOnce(const Root& r, const std::vector<std::string>& args, const std::string& until, bool before) {
  std::vector<std::string> env;
  for (char** p = environ; *p; ++p) {
    std::string v = *p;
    if (!v.starts_with("XDG_") && !v.starts_with("GAME=") && !v.starts_with("ZORBEL_") && !v.starts_with("LD_PRELOAD=") &&
        !v.starts_with("BROWSER="))
      env.push_back(v);
  }
  env.push_back("XDG_CONFIG_HOME=" + (r.dir.path / "config").string());
  env.push_back("XDG_DATA_HOME=" + (r.dir.path / "config").string());
  env.push_back("GAME=" + r.game.string());
  env.push_back("ZORBEL_MODS=" + (r.dir.path / "mods").string());
  env.push_back("BROWSER=true");
  if (before) env.push_back("LD_PRELOAD=" + (r.bin / "launcher-window.so").string() + " libcurl.so.4");
  std::vector<std::string> argv = {(r.bin / "launcher").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> av, ev;
  for (auto& s : argv) av.push_back(s.data());
  av.push_back(nullptr);
  for (auto& s : env) ev.push_back(s.data());
  ev.push_back(nullptr);

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  posix_spawn_file_actions_addchdir_np(&fa, r.dir.path.c_str());
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, av[0], &fa, nullptr, av.data(), ev.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return {};
  }
  std::string out;
  bool seen = until.empty();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    if (!seen && out.find(until) != std::string::npos) {
      seen = true;
      ::kill(pid, SIGTERM);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, int(left)) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, size_t(n));
  }
  ::close(fds[0]);
  if (!seen) ::kill(pid, SIGKILL);
  int status = 0;
  rusage ru{};
  if (::wait4(pid, &status, 0, &ru) < 0) return {};
  Run res;
  res.cpu_ms = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
  res.peak_mb = double(ru.ru_maxrss) / 1024.0;
  res.ok = seen && (until.empty() ? WIFEXITED(status) && WEXITSTATUS(status) == 0 : true);
  return res;
}

// A loopback port nobody listens on right now (the page server takes no port 0).
std::string freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return std::to_string(ntohs(a.sin_port));
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void startBench(benchmark::State& st, const std::vector<std::string>& args, const std::string& until) {
  Root r;
  if (!r.ok) return st.SkipWithError("no test game");
  std::vector<double> cpu, mem, cpu0, mem0;
  for (auto _ : st) {
    const Run now = runOnce(r, args, until, false), before = runOnce(r, args, until, true);
    if (!now.ok || !before.ok) return st.SkipWithError("the launcher did not run through (make programs)");
    cpu.push_back(now.cpu_ms), mem.push_back(now.peak_mb);
    cpu0.push_back(before.cpu_ms), mem0.push_back(before.peak_mb);
  }
  st.counters["cpu_ms"] = median(cpu);
  st.counters["peak_MB"] = median(mem);
  st.counters["before_cpu_ms"] = median(cpu0);
  st.counters["before_MB"] = median(mem0);
  st.counters["cpu_ratio"] = median(cpu0) > 0 ? median(cpu) / median(cpu0) : 0;
  st.counters["mem_ratio"] = median(mem0) > 0 ? median(mem) / median(mem0) : 0;
  st.SetLabel("goal: both ratios under 0.5 (the issue's figures before: 80 ms CPU, 42 MB)");
}

void BM_LauncherStart_Print(benchmark::State& st) { startBench(st, {"--print"}, ""); }
void BM_LauncherStart_Build(benchmark::State& st) { startBench(st, {"build", "one"}, ""); }
void BM_LauncherStart_Serve(benchmark::State& st) {
  startBench(st, {"serve", "--seats", "2", "--host", "127.0.0.1", "--port", "0"}, "127.0.0.1:");
}
void BM_LauncherStart_Pages(benchmark::State& st) {
  startBench(st, {"launcher", "--no-browser", "--port", freePort()}, "Ctrl+C ends it");
}
BENCHMARK(BM_LauncherStart_Print)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LauncherStart_Build)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LauncherStart_Serve)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LauncherStart_Pages)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
