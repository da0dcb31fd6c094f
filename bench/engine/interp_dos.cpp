// Interpreter speed on a whole DOS program: qlm-dec --interp runs a long and a short build of
// bench/dos/loop.asm (the same loop, more or fewer rounds) as a child process, and likewise of
// bench/dos/calls.asm (a loop of near and far calls and returns); the difference of
// their CPU times and of their clocks at exit gives the net emulated instructions per second, free
// of start-up. Compare with bench/side_by_side.sh, which runs the same programs under the other
// emulator's cores (the goal is a ratio to its normal core).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

const std::string kBin = ZORBEL_BINARY_DIR;

struct Run {
  double cpu_s = 0;  // user + system time of the child
  double T = 0;      // the clock at program exit ("at T=" in the exit line)
};

double child_cpu() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Runs qlm-dec on one program; its standard error goes to a file whose exit line gives T.
Run run(const std::string& exe, const std::string& dir) {
  const std::string log = dir + "/run.log", eng = kBin + "/bin/qlm-dec";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string cfg = "XDG_CONFIG_HOME=" + dir;
  std::vector<char*> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("XDG_CONFIG_HOME=", 0) != 0) env.push_back(*e);
  env.push_back(cfg.data());
  env.push_back(nullptr);
  // Without sound, as the other emulator runs in bench/side_by_side.sh: synthesising the AdLib's
  // silence is no part of the interpreter's speed.
  const char* argv[] = {eng.c_str(), "--interp", "--headless", "--fast", "--nosound", "--exe", exe.c_str(), nullptr};
  double c0 = child_cpu();
  pid_t pid = 0;
  if (posix_spawn(&pid, eng.c_str(), &fa, nullptr, const_cast<char**>(argv), env.data()) != 0) {
    posix_spawn_file_actions_destroy(&fa);
    return {};
  }
  posix_spawn_file_actions_destroy(&fa);
  int st = 0;
  waitpid(pid, &st, 0);
  Run r;
  r.cpu_s = child_cpu() - c0;
  if (FILE* f = std::fopen(log.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, f))
      if (const char* p = std::strstr(line, "at T=")) r.T = std::strtod(p + 5, nullptr);
    std::fclose(f);
  }
  return r;
}

// prog: "loop" or "calls" (bench/dos/PROG.asm, built long and short beside this program).
void interp_dos(benchmark::State& state, const std::string& prog) {
  char tmpl[] = "/tmp/interp_dos_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string lng = kBin + "/bench/" + prog + "_long.exe", sht = kBin + "/bench/" + prog + "_short.exe";
  double cpu_long = 0, cpu_short = 0, t_long = 0, t_short = 0;
  for (auto _ : state) {
    Run s = run(sht, dir), l = run(lng, dir);
    if (s.T == 0 || l.T == 0) {
      state.SkipWithError("qlm-dec did not reach the program's exit (make programs first)");
      break;
    }
    cpu_short += s.cpu_s, cpu_long += l.cpu_s, t_short += s.T, t_long += l.T;
  }
  std::string log = std::string(dir) + "/run.log";
  std::remove(log.c_str());
  rmdir(dir);
  if (t_long <= t_short || cpu_long <= cpu_short) return;
  const double net = (t_long - t_short) / (cpu_long - cpu_short);
  state.counters["net_insns_per_s"] = net;
  state.counters["net_T_long"] = (t_long - t_short) / double(state.iterations());
  state.SetLabel("clock units (one per instruction and per repeated element) per CPU second; goal: 2.0x the "
                 "normal core's net rate in bench/side_by_side.sh, about 50 host instructions each");
}
void BM_InterpDosProgram(benchmark::State& state) { interp_dos(state, "loop"); }
void BM_InterpDosCalls(benchmark::State& state) { interp_dos(state, "calls"); }
BENCHMARK(BM_InterpDosProgram)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InterpDosCalls)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
