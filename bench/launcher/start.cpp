// Start-up cost of the launcher's commands that open no window: CPU time and peak memory of one
// process each, from the kernel's accounting of the child. `--print` on the test game, `build` of a
// one-film pack, `serve --seats 2` and the page server `--no-browser` until they listen (then ended
// with SIGTERM). Each run is paired with one of the same command with the window layer (GTK, WebKit)
// and libcurl preloaded, the libraries every process mapped at start before they were opened on
// first use; the pair's runs alternate, so the machine's load falls on both alike.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../tests/launcher/launcher_run.h"

namespace {

namespace fs = std::filesystem;

// A launcher root of its own (the tests' runner: the launcher, its window layer and the stand-in
// engine, which the play path only checks is there), the test game, one pack.
struct Root {
  lt::LauncherRun run;
  fs::path game = run.dir.path / "game";
  bool ok = false;
  Root() {
    run.unset = {"XDG_DATA_HOME", "LD_PRELOAD"};
    fs::create_directories(run.dir.path / "mods/one");
    lt::put(run.dir.path / "mods/one/films.json",
            R"({"table":"films","records":[{"id":201,"genre":3,"quality":50,"topicality":40,"blocks":2,)"
            R"("flags":32,"price":1000,"text":{"de":["Neu","Ein neuer Film"],"en":["New","A new film"]}}]})");
    ok = kit::make_test_game(game);
  }
};

struct Run {
  double cpu_ms = 0, peak_mb = 0;
  bool ok = false;
};

// One run of the launcher with args; with `until`, the run is ended by SIGTERM once its output
// shows that text, else it runs to its end. `before`: the window layer and libcurl preloaded.
Run runOnce(Root& r, const std::vector<std::string>& args, const std::string& until, bool before) {
  lt::LauncherRun& L = r.run;
  L.out.clear();
  std::vector<std::string> env = {"XDG_DATA_HOME=" + L.config.string(), "GAME=" + r.game.string(), lt::kAnyPort};
  if (before) env.push_back("LD_PRELOAD=" + (L.root / "build/bin/launcher-window.so").string() + " libcurl.so.4");
  if (!L.start(args, env)) return {};
  // Without `until`: read to the end of its output (a text it never writes).
  const bool seen = until.empty() ? (L.waitFor("\x01", 30000), L.outFd < 0) : L.waitFor(until, 30000);
  if (!seen)
    ::kill(L.pid, SIGKILL);
  else if (!until.empty())
    ::kill(L.pid, SIGTERM);
  int status = 0;
  rusage ru{};
  const pid_t waited = ::wait4(L.pid, &status, 0, &ru);
  L.pid = -1;
  L.stop();
  if (waited < 0) return {};
  Run res;
  res.cpu_ms = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
  res.peak_mb = double(ru.ru_maxrss) / 1024.0;
  res.ok = seen && (until.empty() ? WIFEXITED(status) && WEXITSTATUS(status) == 0 : true);
  return res;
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
  startBench(st, {"launcher", "--no-browser"}, "Ctrl+C ends it");
}
BENCHMARK(BM_LauncherStart_Print)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LauncherStart_Build)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LauncherStart_Serve)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LauncherStart_Pages)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
