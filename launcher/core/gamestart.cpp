// Starting the engine from the pages: log folders, the end record and the save-folder use counts.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <ctime>
#include <thread>

#include "core/content_api.h"
#include "core/files.h"
#include "core/messages.h"
#include "core/play.h"
#include "core/process.h"
#include "core/safes.h"
#include "core/settings.h"
#include "core/saves.h"
#include "core/server.h"
#include "core/text.h"

namespace {

std::string localTime(const char* fmt) { return localTimeText(std::time(nullptr), fmt); }

std::string commandText(const Args& options) {
  std::string t = "./play.sh";
  for (const auto& o : options) t += " " + o;
  return t;
}

Args playOptions(const std::string& spec, const std::string& langLetter, bool classic, int slot) {
  Args o;
  if (!spec.empty()) o.insert(o.end(), {"--mod", spec});
  if (langLetter == "d" || langLetter == "e") o.push_back(langLetter);
  if (classic) o.push_back("--classic");
  if (slot > 0) o.insert(o.end(), {"--load-slot", std::to_string(slot)});
  return o;
}

Json relOrNull(const std::string& folder) { return folder.empty() ? Json() : Json(rel(folder)); }

}  // namespace

// The end reason of a network game: the text after the last "[end] " line of its log, else the
// failed exit state.
std::string endReason(const std::string& log, int waitStatus, bool waited, const std::string& state) {
  std::string reason;
  std::size_t i = 0;
  while (i < log.size()) {
    std::size_t j = log.find('\n', i);
    if (j == std::string::npos) j = log.size();
    std::string_view line(log.data() + i, j - i);
    if (line.starts_with("[end] ")) {
      std::string_view r = line.substr(6);
      auto b = r.find_first_not_of(" \t\r\n\f\v");
      auto e = r.find_last_not_of(" \t\r\n\f\v");
      reason = b == std::string_view::npos ? "" : std::string(r.substr(b, e - b + 1));
    }
    i = j + 1;
  }
  bool failed = !waited || !WIFEXITED(waitStatus) || WEXITSTATUS(waitStatus) != 0;
  if (reason.empty() && failed) reason = state;
  return reason;
}

std::string engineMessage(const std::string& log, const std::string& state) {
  std::string halt, last;
  std::size_t i = 0;
  while (i < log.size()) {
    std::size_t j = log.find('\n', i);
    if (j == std::string::npos) j = log.size();
    std::string_view line(log.data() + i, j - i);
    auto b = line.find_first_not_of(" \t\r\f\v");
    if (b != std::string_view::npos) {
      auto e = line.find_last_not_of(" \t\r\f\v");
      std::string_view t = line.substr(b, e - b + 1);
      if (t.starts_with("*** HALT: ")) halt = t.substr(4);
      // The register lines after a halt are indented; the message is the line before them.
      if (b == 0) last = t;
    }
    i = j + 1;
  }
  return !halt.empty() ? halt : !last.empty() ? last : state;
}

std::string lowerClean(const std::string& path) { return lowerAscii(cleanPath(path)); }

std::function<void()> Server::useSafe(const std::string& folder) {
  std::string key = lowerClean(folder);
  {
    std::lock_guard lk(safeMu);
    safeUse[key]++;
  }
  auto once = std::make_shared<std::once_flag>();
  return [this, key, once] {
    std::call_once(*once, [&] {
      std::lock_guard lk(safeMu);
      if (--safeUse[key] < 1) safeUse.erase(key);
    });
  };
}

Result<std::string> gameLogDir() {
  std::string logs = rootPath("build/logs");
  if (auto st = mkdirAll(logs); !st) return fail(st.error());
  if (DIR* d = opendir(logs.c_str())) {
    std::vector<std::string> folders;
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      struct stat st;
      if (n != "." && n != ".." && lstat(joinPath(logs, n).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        folders.push_back(n);
    }
    closedir(d);
    std::sort(folders.begin(), folders.end());
    if (folders.size() > 9)
      for (std::size_t i = 0; i + 9 < folders.size(); i++) (void)removeAll(joinPath(logs, folders[i]));
  }
  std::string base = joinPath(logs, localTime("%Y-%m-%d_%H-%M-%S"));
  std::string dir = base;
  for (int n = 2; pathExists(dir) || access(dir.c_str(), F_OK) == 0; n++)
    dir = base + "-" + std::to_string(n);
  if (::mkdir(dir.c_str(), 0777) != 0) return fail(Error::system("mkdir", dir, errno));
  return dir;
}

Args recordArgs(const Args& cmd, const std::string& logDir) {
  for (std::size_t i = 0; i < cmd.size(); i++) {
    const std::string& a = cmd[i];
    bool hasNext = i + 1 < cmd.size();
    if (a == "--mp-load" && hasNext) {
      (void)copyFile(resolve(launcherRoot(), cmd[i + 1]), joinPath(logDir, "load.sav"));
    } else if (a == "--game" && hasNext) {
      std::string g = joinPath(logDir, "game");
      if (::mkdir(g.c_str(), 0777) == 0) {
        std::string from = resolve(launcherRoot(), cmd[i + 1]);
        (void)copyFile(joinPath(from, "SOURCE1.RSC"), joinPath(g, "SOURCE1.RSC"));
        (void)copyFile(joinPath(from, "SOURCE2.RSC"), joinPath(g, "SOURCE2.RSC"));
      }
    } else if (a == "--settings") {
      (void)copyFile(settingsPath(), joinPath(logDir, "settings.ini"));
    } else if (a.starts_with("--settings=")) {
      (void)copyFile(resolve(launcherRoot(), a.substr(11)), joinPath(logDir, "settings.ini"));
    }
  }
  return {"--record", joinPath(logDir, "input.txt")};
}

void Server::waitOwnEngine(const std::string& folder, double seconds) {
  auto p = safePlaying(folder);
  if (!p || p->pid <= 0) return;
  std::unique_lock lk(endsMu);
  endsCv.wait_for(lk, std::chrono::duration<double>(seconds), [&] {
    auto it = ends.find(p->pid);
    return it == ends.end() || it->second.has_value();
  });
}

namespace {

// The safe an engine start plays from. One game per safe: the engine inherits the safe's lock and
// holds it until it ends. A network engine plays from a copy of its own instead (its --game in cmd
// is pointed there), so it never takes a single game's safe (nor the safe another launcher of this
// checkout plays a network game from). claim is the one the route took already, or own.
Status claimStartSafe(Server& s, Args& cmd, SafeClaim*& claim, SafeClaim& own, double ownEndWait) {
  std::string folder = gameFolderOf(cmd);
  bool network = std::find(cmd.begin(), cmd.end(), "--mp") != cmd.end();
  if (network && !folder.empty()) {
    if (ownEndWait > 0)
      for (int n = 1; n <= kNetCopies; n++) s.waitOwnEngine(netCopyFolder(folder, n), ownEndWait);
    auto c = claimNetCopy(folder);
    if (!c) return fail(c.error());
    own = std::move(*c);
    for (std::size_t i = 0; i + 1 < cmd.size(); i++)
      if (cmd[i] == "--game") {
        cmd[i + 1] = own.folder;
        break;
      }
    claim = &own;
  } else if (!claim || cleanPath(claim->folder) != cleanPath(folder)) {
    if (!folder.empty()) {
      if (ownEndWait > 0) s.waitOwnEngine(folder, ownEndWait);
      auto c = claimSafe(folder);
      if (!c) return fail(c.error());
      own = std::move(*c);
    }
    claim = &own;
  }
  return {};
}

// Where an engine's output goes: its own log folder's game.log (hard-linked as build/game.log, the
// newest), or build/game.log alone when no folder or link could be made.
struct EngineLog {
  std::string dir;     // the log folder; empty without one
  std::string newest;  // build/game.log
  int fd = -1;
  bool linked = false;
};

// Opens the engine's log; with a log folder, the recording options go onto cmd.
Result<EngineLog> openEngineLog(Args& cmd) {
  EngineLog l;
  std::string build = rootPath("build");
  (void)mkdirAll(build);
  l.newest = joinPath(build, "game.log");
  if (auto d = gameLogDir()) l.dir = *d;
  if (!l.dir.empty()) {
    Args rec = recordArgs(cmd, l.dir);
    cmd.insert(cmd.end(), rec.begin(), rec.end());
    std::string log = joinPath(l.dir, "game.log");
    l.fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (l.fd >= 0) {
      ::unlink(l.newest.c_str());
      int rc;
      while ((rc = ::link(log.c_str(), l.newest.c_str())) != 0 && errno == EINTR) {}
      l.linked = rc == 0;
    }
  }
  if (!l.linked) {
    if (l.fd >= 0) ::close(l.fd);
    l.fd = ::open(l.newest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (l.fd < 0) return fail(Error::system("open", l.newest, errno));
  }
  return l;
}

// The engine's environment: the game in use (this process never sets its own) and the options' own.
Env engineEnvFor(Server& s, const Args& options) {
  Env env = currentEnv();
  if (auto g = s.game()) env = envWith(std::move(env), "GAME", g->dir);
  for (const auto& e : engineEnv(options)) {
    auto eq = e.find('=');
    env = envWith(std::move(env), e.substr(0, eq), eq == std::string::npos ? "" : e.substr(eq + 1));
  }
  return env;
}

// Waits for the started engine pid to end, then records its end (end.txt, the failure text the pages
// ask for), gives its place and safe use back and tells onEnd why it ended.
void awaitEngineEnd(Server& s, int pid, const EngineLog& l, const std::function<void()>& release,
                    const std::function<void(std::string)>& onEnd) {
  int status = 0;
  int rc;
  while ((rc = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {}
  int err = rc < 0 ? errno : 0;
  release();
  ::close(l.fd);
  std::string state = err ? Error::system("wait", err).what() : exitStateText(status);
  if (!l.dir.empty()) {
    std::string log = joinPath(l.dir, "game.log");
    if (!l.linked) (void)copyFile(l.newest, log);
    std::string end = localTime("%Y-%m-%d %H:%M:%S") + " " + state + "\n";
    int efd = ::open(joinPath(l.dir, "end.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (efd >= 0) {
      (void)!::write(efd, end.data(), end.size());
      ::close(efd);
    }
  }
  // This engine's own log: its folder's file, or the newest log when it had no folder.
  auto text = readFile(l.dir.empty() ? l.newest : joinPath(l.dir, "game.log"));
  std::string log = text ? *text : "";
  bool failed = err || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  {
    std::lock_guard lk(s.endsMu);
    s.ends[pid] = failed ? engineMessage(log, state) : std::string();
  }
  s.endsCv.notify_all();
  s.games--;
  s.touch();
  // Last: whoever waits for the end may let the server go at once, so this thread reaches it no more.
  if (onEnd) onEnd(endReason(log, status, err == 0, state));
}

}  // namespace

Result<int> Server::startGameThen(const Args& options, std::function<void(std::string)> onEnd,
                                  SafeClaim* claim, double ownEndWait) {
  // A place among the running engines is taken before anything is made, so requests that come
  // together cannot pass the cap between the check and the start; the waiter gives it back.
  for (int n = games.load();;) {
    if (n >= kMaxGames)
      return fail(msgError("{n} games run already -- end one first", {{"n", std::int64_t(n)}}));
    if (games.compare_exchange_weak(n, n + 1)) break;
  }
  bool started = false;
  struct GiveBack {
    Server& s;
    bool& started;
    ~GiveBack() {
      if (!started) s.games--;
    }
  } giveBack{*this, started};
  auto prepared = prepareStart(options, true, false);
  if (!prepared) return fail(prepared.error());
  Args cmd = std::move(*prepared);
  SafeClaim own;
  if (auto st = claimStartSafe(*this, cmd, claim, own, ownEndWait); !st) return fail(st.error());
  auto log = openEngineLog(cmd);
  if (!log) return fail(log.error());

  std::function<void()> release = [] {};
  for (std::size_t i = 0; i + 1 < cmd.size(); i++)
    if (cmd[i] == "--game") {
      release = useSafe(resolve(launcherRoot(), cmd[i + 1]));
      break;
    }

  SpawnOptions opt;
  opt.cwd = launcherRoot();
  opt.outFd = log->fd;
  opt.newSession = true;
  opt.keepFd = claim->fd;
  auto pid = spawnProcess(cmd, engineEnvFor(*this, options), opt);
  if (!pid) {
    release();
    ::close(log->fd);
    return fail(pid.error());
  }
  claim->note(*pid);
  claim->release();  // the engine's copy holds the safe now
  started = true;
  {
    std::lock_guard lk(endsMu);
    // The pages ask soon after a start: only the newest few ended ones are kept.
    for (auto it = ends.begin(); ends.size() >= 32 && it != ends.end();)
      it = it->second ? ends.erase(it) : std::next(it);
    ends[*pid] = std::nullopt;
  }
  std::thread([this, pid = *pid, l = *log, release, onEnd] {
    awaitEngineEnd(*this, pid, l, release, onEnd);
  }).detach();
  return int(*pid);
}

Answer Server::launch(const std::string& spec, const std::string& langLetter, bool classic, int slot,
                      bool dry, const std::string& lang) {
  if (!isRegularFile(enginePath())) return failure(engineMissing(enginePath()), lang);
  std::function<void()> release = [] {};
  if (!dry) release = useSafe(safeFolder(spec));
  struct Release {
    std::function<void()>& f;
    ~Release() { f(); }
  } releaseAtEnd{release};
  // A safe a game plays from is refused before a pack build could change its files.
  SafeClaim claim;
  if (!dry) {
    if (auto k = checkSpec(spec); !k) return failure(k.error(), lang);
    auto c = claimSafe(safeFolder(spec));
    if (!c) return failure(c.error(), lang);
    claim = std::move(*c);
  }
  std::string built;
  if (!spec.empty() && !dry) {
    auto g = game();
    if (!g) return errorAnswer(400, Msg("no game files").in(lang));
    auto b = buildMod(*g, spec);
    if (!b) return failure(b.error(), lang);
    built = *b;
  }
  Args options = playOptions(spec, langLetter, classic, slot);
  std::string cmd = commandText(options);
  JsonObject o;
  if (dry) {
    o["built"] = Json();
    o["pid"] = Json();
    o["cmd"] = Json(cmd);
    return Answer::json(200, Json(std::move(o)));
  }
  auto pid = startGameThen(options, nullptr, &claim);
  if (!pid) return failure(pid.error(), lang);
  o["built"] = relOrNull(built);
  o["cmd"] = Json(cmd);
  o["pid"] = Json(*pid);
  return Answer::json(200, Json(std::move(o)));
}

Answer Server::launchState(const std::string& pidText, const std::string& lang) {
  auto pid = parseWhole(pidText, INT_MIN, INT_MAX);
  std::lock_guard lk(endsMu);
  auto it = pid ? ends.find(int(*pid)) : ends.end();
  if (it == ends.end()) return errorAnswer(404, Msg("no such thing").in(lang));
  JsonObject o;
  o["running"] = Json(!it->second);
  if (it->second)
    o["error"] =
        it->second->empty() ? Json() : Json(Msg("the game failed: {why}", {{"why", *it->second}}).in(lang));
  return Answer::json(200, Json(std::move(o)));
}

Answer Server::modsBuild(const std::string& spec, const std::string& langLetter, const std::string& lang) {
  auto g = game();
  if (!g) return errorAnswer(400, Msg("no game files").in(lang));
  auto b = buildMod(*g, spec);
  if (!b) return failure(b.error(), lang);
  JsonObject o;
  o["built"] = Json(rel(*b));
  o["files"] = Json(std::vector<std::string>{"SOURCE1.RSC", "SOURCE2.RSC"});
  o["cmd"] = Json(commandText(playOptions(spec, langLetter, false, 0)));
  return Answer::json(200, Json(std::move(o)));
}

Answer Server::modsPlay(const std::string& spec, const std::string& langLetter, const std::string& lang) {
  auto release = useSafe(safeFolder(spec));
  struct Release {
    std::function<void()>& f;
    ~Release() { f(); }
  } releaseAtEnd{release};
  if (auto k = checkSpec(spec); !k) return failure(k.error(), lang);
  auto claim = claimSafe(safeFolder(spec));
  if (!claim) return failure(claim.error(), lang);
  auto g = game();
  if (!g) return errorAnswer(400, Msg("no game files").in(lang));
  auto b = buildMod(*g, spec);
  if (!b) return failure(b.error(), lang);
  Args options = playOptions(spec, langLetter, false, 0);
  auto pid = startGameThen(options, nullptr, &*claim);
  if (!pid) return failure(pid.error(), lang);
  JsonObject o;
  o["built"] = Json(rel(*b));
  o["cmd"] = Json(commandText(options));
  o["pid"] = Json(*pid);
  return Answer::json(200, Json(std::move(o)));
}
