/*
 * Starts programs through posix_spawn and either captures their output, waits for their status or
 * returns the process id at once; execReplace turns the launcher itself into the program instead.
 * Each of these refuses an empty argv and uses cargs to build the pointer arrays the system calls
 * need. The two waiting functions reap their child through waitChild; a child of spawnProcess must
 * be reaped by the caller, who can pass the raw wait status to exitStateText.
 */
#include "core/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace {

// The pointers borrow from v, so v must outlive the call that uses them and stay unchanged. The
// closing null marks the end of the list.
std::vector<char*> cargs(const std::vector<std::string>& v) {
  std::vector<char*> r;
  r.reserve(v.size() + 1);
  for (const auto& s : v) r.push_back(const_cast<char*>(s.c_str()));
  r.push_back(nullptr);
  return r;
}

int exitStatus(int st) {
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  // A death by signal is folded in above 128, as shells do: SIGKILL (9) gives 137.
  if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
  return 255;
}

int waitChild(pid_t pid) {
  int st = 0;
  // A signal handler in the launcher can interrupt the wait; giving up then would leave the child
  // a zombie.
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  return st;
}

}  // namespace

Env currentEnv() {
  Env e;
  for (char** p = environ; p && *p; p++) e.emplace_back(*p);
  return e;
}

Env envWithout(Env env, const std::string& name) {
  // The length test comes first so the index stays in range. The '=' test spares longer names:
  // removing PATH leaves PATHEXT=x alone.
  std::erase_if(env, [&](const std::string& s) { return s.size() > name.size() && s[name.size()] == '=' && s.starts_with(name); });
  return env;
}

Env envWith(Env env, const std::string& name, const std::string& value) {
  env = envWithout(std::move(env), name);
  env.push_back(name + "=" + value);
  return env;
}

Result<std::string> runOutput(const std::vector<std::string>& argv, int timeoutMs) {
  if (argv.empty()) return fail("no program");
  int fds[2];
  // Close-on-exec keeps both ends out of children started by other threads; the dup2 onto fd 1
  // below makes a copy without the flag. The launcher must drop its own write end after the spawn,
  // or the read loop would never see end of file.
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(Error::system("pipe", errno));
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  auto args = cargs(argv);
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0].c_str(), &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  // posix_spawn returns the error number itself, so rc is reported and not errno.
  if (rc != 0) {
    ::close(fds[0]);
    return fail(Error::system("fork/exec", argv[0], rc));
  }
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool timedOut = false;
  for (;;) {
    // Measured anew each turn, so steady output or interrupted calls do not stretch the limit.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    int n = ::poll(&p, 1, int(left.count()));
    if (n < 0 && errno == EINTR) continue;
    // Zero means poll ran out of time; the check at the top of the loop then sets timedOut.
    if (n <= 0) continue;
    char buf[4096];
    ssize_t k = ::read(fds[0], buf, sizeof buf);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    out.append(buf, size_t(k));
  }
  ::close(fds[0]);
  if (timedOut) ::kill(pid, SIGKILL);
  int st = waitChild(pid);
  if (timedOut) return fail(argv[0] + ": no answer in time");
  if (exitStatus(st) != 0) return fail(argv[0] + ": exit status " + std::to_string(exitStatus(st)));
  return out;
}

Result<int> runWait(const std::vector<std::string>& argv, const std::string& cwd) {
  if (argv.empty()) return fail("no program");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The folder change happens in the child before the exec, so a relative argv[0] is resolved from
  // cwd.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  auto args = cargs(argv);
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0].c_str(), &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return fail(Error::system("fork/exec", argv[0], rc));
  return exitStatus(waitChild(pid));
}

Error execReplace(const std::vector<std::string>& argv, const Env& env) {
  if (argv.empty()) return Error::plain("no program");
  auto args = cargs(argv);
  auto envp = cargs(env);
  ::execve(argv[0].c_str(), args.data(), envp.data());
  return Error::plain(std::strerror(errno));
}

Result<int> spawnProcess(const std::vector<std::string>& argv, const Env& env, const SpawnOptions& opt) {
  if (argv.empty()) return fail("no program");
  auto args = cargs(argv);
  auto envp = cargs(env);
  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&fa);
  posix_spawnattr_init(&attr);
  if (opt.outFd >= 0) {
    // Output is copied before keepFd goes to 3: if outFd were itself 3, the other order would
    // overwrite it first.
    posix_spawn_file_actions_adddup2(&fa, opt.outFd, 1);
    posix_spawn_file_actions_adddup2(&fa, opt.outFd, 2);
  }
  // Only the child gets this one (at fd 3): the launcher's own copy stays close-on-exec, so engines
  // started at the same time from other threads never hold another game's safe.
  if (opt.keepFd >= 0) posix_spawn_file_actions_adddup2(&fa, opt.keepFd, 3);
  if (!opt.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, opt.cwd.c_str());
  // The child starts with an empty signal mask and default handlers, whatever the server catches.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (opt.newSession) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attr, flags);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // An exec keeps the blocked mask and ignored signals, so both are reset explicitly; only caught
  // signals would return to their defaults unaided.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  pid_t pid = 0;
  int rc = opt.searchPath ? posix_spawnp(&pid, argv[0].c_str(), &fa, &attr, args.data(), envp.data())
                          : posix_spawn(&pid, argv[0].c_str(), &fa, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail(Error::system("fork/exec", argv[0], rc));
  return int(pid);
}

std::string exitStateText(int st) {
  // Takes the raw status, not runWait's number: on Linux 256 reads "exit status 1" and 9 reads
  // "signal: Killed".
  if (WIFEXITED(st)) return "exit status " + std::to_string(WEXITSTATUS(st));
  if (WIFSIGNALED(st)) {
    const char* name = strsignal(WTERMSIG(st));
    std::string t = std::string("signal: ") + (name ? name : std::to_string(WTERMSIG(st)).c_str());
    if (WCOREDUMP(st)) t += " (core dumped)";
    return t;
  }
  return "exit status " + std::to_string(st);
}
