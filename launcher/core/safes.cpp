#include "core/safes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "core/content_api.h"
#include "core/files.h"
#include "core/messages.h"
#include "core/text.h"
#include "rsc_reader.h"
#include "state_hash.h"

namespace {

constexpr const char* kLockName = ".playing";
constexpr const char* kBuildLockName = ".build.lock";

// The hash of one set of files, kept while their sizes and times stay.
using Stamp = std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t>;
std::mutex idMu;
std::map<std::string, std::pair<Stamp, std::string>> idCache;

bool stampOf(const std::string& path, std::int64_t& size, std::int64_t& time) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = st.st_size;
  time = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

// Resources numbered in `skip` are left out (the save slots always; for a pack build's base, also
// what a build writes).
std::string hashFiles(const std::string& p1, const std::string& p2, const std::vector<int>& skip) {
  auto a = readFile(p1), b = readFile(p2);
  if (!a || !b) return "";
  auto bytes = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  zorbel::RscSet set;
  for (const auto& [s, p] : {std::pair{&*a, p1}, std::pair{&*b, p2}})
    if (auto f = zorbel::rsc_parse(bytes(*s), p)) set.files.push_back(std::move(*f));
  std::uint64_t h = zorbel::kStateHashStart;
  bool resources = set.files.size() == 2;
  for (int n = 0; resources && n < zorbel::kRscEntries; ++n) {
    if (n >= 209 && n <= 219) continue;
    if (std::binary_search(skip.begin(), skip.end(), n)) continue;
    int w = set.where(n);
    if (w < 0) continue;
    const auto& f = set.files[std::size_t(w)];
    std::uint16_t len = f.dir[std::size_t(n)].length;
    auto data = f.bytes(n);
    if (data.size() < len) {
      resources = false;
      break;
    }
    const std::uint8_t head[4] = {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(len), std::uint8_t(len >> 8)};
    h = zorbel::state_hash_update(h, head, 4);
    h = zorbel::state_hash_update(h, data.data(), len);
  }
  if (!resources) {
    // Not resource files the engine could play: their bytes tell them apart all the same.
    h = zorbel::state_hash_update(zorbel::state_hash(*a), "\n");
    h = zorbel::state_hash_update(h, *b);
  }
  return zorbel::state_hash_hex(h);
}

std::optional<SafePlayer> holderOf(int fd) {
  char buf[64] = {};
  ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  SafePlayer p;
  long long pid = 0, since = 0;
  if (n > 0 && std::sscanf(buf, "%lld %lld", &pid, &since) == 2 && pid > 0 && pid < (1LL << 31)) {
    p.pid = int(pid);
    p.since = since;
  }
  return p;
}

// Whether a lock on the open file is held elsewhere. A shared probe that gets through is dropped at once.
bool heldElsewhere(int fd) {
  if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN);
    return false;
  }
  return errno == EWOULDBLOCK;
}

// The process's command line names the folder: the engine started on it, not a process that took its number since.
bool playsFrom(int pid, const std::string& folder) {
  auto cmd = readFile("/proc/" + std::to_string(pid) + "/cmdline");
  if (!cmd) return false;
  std::string want = std::string("--game") + '\0' + folder + '\0';
  return cmd->find(want) != std::string::npos;
}

}  // namespace

namespace {

std::string filesId(const std::string& folder, const std::vector<int>& skip, const std::string& kind) {
  std::string p1 = joinPath(folder, "SOURCE1.RSC"), p2 = joinPath(folder, "SOURCE2.RSC");
  Stamp s;
  if (!stampOf(p1, std::get<0>(s), std::get<1>(s)) || !stampOf(p2, std::get<2>(s), std::get<3>(s))) return "";
  std::string key = kind + "\n" + cleanPath(folder);
  {
    std::lock_guard lk(idMu);
    if (auto it = idCache.find(key); it != idCache.end() && it->second.first == s) return it->second.second;
  }
  std::string id = hashFiles(p1, p2, skip);
  if (!id.empty()) {
    std::lock_guard lk(idMu);
    idCache[key] = {s, id};
  }
  return id;
}

// The files a pack build leaves as the game has them: a build of the same game files, whatever its
// packs and tapes, hashes as those game files do.
std::string baseId(const std::string& folder) {
  static const std::vector<int> written = [] {
    std::vector<int> w = packBuildResources();
    std::sort(w.begin(), w.end());
    return w;
  }();
  return filesId(folder, written, "base");
}

}  // namespace

std::string gameFilesId(const std::string& folder) { return filesId(folder, {}, "files"); }

std::string runSafeFor(const std::string& gameDir) {
  std::string run = rootPath("run");
  std::string id = gameFilesId(gameDir);
  if (id.empty()) return run;
  std::string mine = joinPath(run, id);
  if (pathExists(joinPath(mine, "SOURCE1.RSC"))) return mine;
  if (gameFilesId(run) == id) return run;  // the one safe of earlier versions, of these files
  return mine;
}

std::string packSafeFor(const std::string& spec, const std::string& gameDir) {
  std::string base = rootPath("build/mods/" + spec);
  std::string id = gameFilesId(gameDir);
  if (id.empty()) return base;
  std::string mine = joinPath(base, id);
  if (pathExists(joinPath(mine, "SOURCE1.RSC"))) return mine;
  // The one build of earlier versions, built from these files.
  if (pathExists(joinPath(base, "SOURCE1.RSC")) && baseId(base) == baseId(gameDir)) return base;
  return mine;
}

bool isFilesId(std::string_view name) {
  return name.size() == 16 &&
         std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

Status settleSafe(const std::string& folder) {
  auto held = holdSafe(folder);
  if (!held) return fail(held.error());
  return {};
}

SafeLock::SafeLock(SafeLock&& o) noexcept : mu(std::move(o.mu)), fd(o.fd) { o.fd = -1; }
SafeLock& SafeLock::operator=(SafeLock&& o) noexcept {
  if (this != &o) {
    unlock();
    mu = std::move(o.mu);
    fd = o.fd;
    o.fd = -1;
  }
  return *this;
}
SafeLock::~SafeLock() { unlock(); }

void SafeLock::unlock() {
  if (fd >= 0) ::close(fd);  // drops the lock between processes
  fd = -1;
  if (mu.owns_lock()) mu.unlock();
}

SafeLock lockSafe(const std::string& folder, bool build) {
  SafeLock l;
  l.mu = lockDir(folder);
  if (build) (void)mkdirAll(folder);
  l.fd = ::open(joinPath(folder, kBuildLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (l.fd >= 0)
    while (::flock(l.fd, build ? LOCK_EX : LOCK_SH) != 0)
      if (errno != EINTR) {
        ::close(l.fd);
        l.fd = -1;
        break;
      }
  return l;
}

Result<SafeLock> holdSafe(const std::string& folder) {
  SafeLock lock = lockSafe(folder, false);
  std::string journal = joinPath(folder, kBuildJournal);
  if (pathExists(journal))
    if (auto st = settleFiles(journal); !st) return fail(st.error());
  return lock;
}

SafeClaim::SafeClaim(SafeClaim&& o) noexcept : fd(o.fd), folder(std::move(o.folder)) { o.fd = -1; }
SafeClaim& SafeClaim::operator=(SafeClaim&& o) noexcept {
  if (this != &o) {
    release();
    fd = o.fd;
    folder = std::move(o.folder);
    o.fd = -1;
  }
  return *this;
}
SafeClaim::~SafeClaim() { release(); }

void SafeClaim::release() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void SafeClaim::note(int pid) {
  if (fd < 0) return;
  std::string line = std::to_string(pid) + " " + std::to_string(std::time(nullptr)) + "\n";
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, line.data(), line.size(), 0);
}

Result<SafeClaim> claimSafe(const std::string& folder) {
  SafeClaim c;
  c.folder = folder;
  if (auto m = mkdirAll(folder); !m) return c;  // the start reports the folder's own fault
  std::string path = joinPath(folder, kLockName);
  c.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (c.fd < 0) return c;
  // A page that looks at the safe holds a shared lock for a moment: a start waits that out.
  for (int tries = 0;; tries++) {
    if (::flock(c.fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK) {
      c.release();
      return c;
    }
    if (tries == 10) {
      auto who = holderOf(c.fd);
      c.release();
      return fail(msgError("a game plays from this safe already (since {since}) -- end it first",
                           {{"since", who && who->since ? localTimeText(who->since) : std::string("?")}}));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  c.note(0);  // taken now; the engine's process is named once it runs
  return c;
}

std::string netCopyFolder(const std::string& folder, int n) { return joinPath(folder, "net-" + std::to_string(n)); }

Result<SafeClaim> claimNetCopy(const std::string& folder) {
  for (int n = 1; n <= kNetCopies; n++) {
    auto c = claimSafe(netCopyFolder(folder, n));
    if (!c) continue;  // another network game plays from that copy
    auto hold = holdSafe(folder);
    if (!hold) return fail(hold.error());
    for (const auto& name : namesIn(folder)) {
      std::string from = joinPath(folder, name);
      if (name.empty() || name[0] == '.' || !isRegularFile(from)) continue;
      if (auto st = copyFile(from, joinPath(c->folder, name)); !st) return fail(st.error());
    }
    return c;
  }
  return fail(msgError("{n} games run already -- end one first", {{"n", std::int64_t(kNetCopies)}}));
}

std::optional<SafePlayer> safePlaying(const std::string& folder) {
  int fd = ::open(joinPath(folder, kLockName).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<SafePlayer> p;
  if (heldElsewhere(fd)) p = holderOf(fd);
  ::close(fd);
  return p;
}

bool endSafeGame(const std::string& folder) {
  auto p = safePlaying(folder);
  if (!p || p->pid <= 0 || !playsFrom(p->pid, folder)) return false;
  int pid = p->pid;
  if (::kill(pid, SIGTERM) != 0) return false;
  std::thread([folder, pid] {
    for (int i = 0; i < 50; i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      auto q = safePlaying(folder);
      if (!q || q->pid != pid) return;
    }
    if (playsFrom(pid, folder)) ::kill(pid, SIGKILL);
  }).detach();
  return true;
}
