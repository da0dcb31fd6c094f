// Start-up cost of the launcher's commands without a window: CPU time and peak memory of one
// `launcher --print` process (the play path), measured by the kernel's accounting of the child.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

void BM_LauncherPrintStart(benchmark::State& st) {
  const std::string exe = std::string(ZORBEL_BINARY_DIR) + "/bin/launcher";
  char dir[] = "/tmp/zorbel-start-XXXXXX";
  if (!mkdtemp(dir)) return st.SkipWithError("mkdtemp");
  double cpu_ms = 0, rss_mb = 0;
  int runs = 0;
  for (auto _ : st) {
    pid_t pid = fork();
    if (pid == 0) {
      setenv("XDG_CONFIG_HOME", dir, 1);
      setenv("XDG_DATA_HOME", dir, 1);
      if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
      execl(exe.c_str(), exe.c_str(), "--print", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    rusage ru{};
    if (pid < 0 || wait4(pid, &status, 0, &ru) < 0) return st.SkipWithError("fork");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return st.SkipWithError("no launcher (make programs)");
    cpu_ms += (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
    rss_mb = std::max(rss_mb, ru.ru_maxrss / 1024.0);
    ++runs;
  }
  std::string rm = std::string("rm -rf ") + dir;
  if (std::system(rm.c_str()) != 0) st.SkipWithError("cleanup");
  st.counters["cpu_ms"] = runs ? cpu_ms / runs : 0;
  st.counters["peak_MB"] = rss_mb;
  st.SetLabel("goal: under half of 80 ms CPU and 42 MB (the window layer linked in)");
}
BENCHMARK(BM_LauncherPrintStart)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
