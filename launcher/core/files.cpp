#include "core/files.h"
#include "core/messages.h"
#include "core/text.h"
#include "regular_file.h"
#include "rsc_reader.h"
#include "stale_temps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <map>
#include <memory>

// ---- Paths ----

std::string cleanPath(std::string_view p) {
  if (p.empty()) return ".";
  bool abs = p[0] == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == p.npos) j = p.size();
    std::string_view e = p.substr(i, j - i);
    i = j + 1;
    if (e.empty() || e == ".") continue;
    if (e == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      if (abs) continue;  // ".." above the root is the root
    }
    parts.push_back(e);
  }
  std::string out = abs ? "/" : "";
  for (size_t k = 0; k < parts.size(); k++) {
    if (k) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return b.empty() ? "" : cleanPath(b);
  if (b.empty()) return cleanPath(a);
  std::string s(a);
  s += '/';
  s += b;
  return cleanPath(s);
}

std::string dirName(std::string_view p) {
  size_t k = p.rfind('/');
  if (k == p.npos) return ".";
  return cleanPath(p.substr(0, k + 1));
}

std::string baseName(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  size_t k = p.rfind('/');
  if (k != p.npos && p.size() > 1) p.remove_prefix(k + 1);
  return p.empty() ? "." : std::string(p);
}

bool isAbsPath(std::string_view p) { return !p.empty() && p[0] == '/'; }

std::string resolve(std::string_view base, std::string_view path) {
  if (isAbsPath(path)) return cleanPath(path);
  return joinPath(base, path);
}

std::string relPath(std::string_view base, std::string_view path) {
  std::string b = cleanPath(base), p = cleanPath(path);
  if (p == b) return ".";
  if (b == "/") return p.size() > 1 && p[0] == '/' ? p.substr(1) : "";
  if (p.size() > b.size() && p.compare(0, b.size(), b) == 0 && p[b.size()] == '/')
    return p.substr(b.size() + 1);
  return "";
}

// ---- The launcher root ----

namespace {
std::mutex rootMu;
std::string rootDir, progDir;
}  // namespace

Result<std::string> findProgram() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(Error::system("readlink", "/proc/self/exe", ec.value()));
  return cleanPath(p.string());
}

std::string rootOfProgram(std::string_view programPath) {
  // The programs lie in the root's build folder, in its "bin".
  std::string d = dirName(programPath);
  if (baseName(d) == "bin") d = dirName(d);
  return dirName(d);
}

static void findRootOnce() {
  if (!rootDir.empty() && !progDir.empty()) return;
  auto p = findProgram();
  std::string prog = p ? *p : joinPath(std::filesystem::current_path().string(), "build/bin/launcher");
  if (progDir.empty()) progDir = dirName(prog);
  if (rootDir.empty()) rootDir = rootOfProgram(prog);
}

const std::string& launcherRoot() {
  std::lock_guard g(rootMu);
  findRootOnce();
  return rootDir;
}

void setLauncherRoot(std::string root) {
  std::lock_guard g(rootMu);
  rootDir = cleanPath(root);
}

const std::string& programDir() {
  std::lock_guard g(rootMu);
  findRootOnce();
  return progDir;
}

void setProgramDir(std::string dir) {
  std::lock_guard g(rootMu);
  progDir = cleanPath(dir);
}

std::string rel(std::string_view path) {
  std::string r = relPath(launcherRoot(), path);
  return r.empty() ? std::string(path) : r;
}

// ---- Files ----

bool pathExists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

bool isDirectory(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string realPlaceIn(const std::string& path, const std::string& folder) {
  std::error_code ec;
  std::filesystem::path real = std::filesystem::canonical(path, ec);
  if (ec) return {};
  std::filesystem::path dir = std::filesystem::canonical(folder, ec);
  if (ec) return {};
  std::filesystem::path r = real.lexically_relative(dir);
  if (r.empty() || r == "." || *r.begin() == "..") return {};
  return r.string();
}

namespace {
Error tooLargeError(const std::string& path, std::uint64_t maxBytes) {
  return msgError("{file}: larger than {n} bytes", {{"file", rel(path)}, {"n", std::int64_t(maxBytes)}});
}

// The rule both programs keep for a file from a user's or a pack's folder (common/regular_file.h),
// with the launcher's keyed refusals. Without blocking: a FIFO with no writer would hold the caller
// for good. What is not a regular file (a FIFO, a device such as /dev/zero, a folder) is refused
// before a byte is read, and so is one larger than its kind allows.
Result<zorbel::RegularFile> openRegular(const std::string& path, std::uint64_t maxBytes) {
  zorbel::RegularFile f = zorbel::open_regular_file(path, maxBytes);
  switch (f.refusal) {
    case zorbel::RegularFile::none: return f;
    case zorbel::RegularFile::cannot_open: return fail(Error::system("open", path, f.error));
    case zorbel::RegularFile::not_regular:
      if (isDirectory(path)) return fail(Error::system("read", path, EISDIR));
      return fail(msgError("{file}: not a regular file", {{"file", rel(path)}}));
    case zorbel::RegularFile::too_large: break;
  }
  return fail(tooLargeError(path, maxBytes));
}
}  // namespace

Result<std::string> readFile(const std::string& path, std::size_t maxBytes) {
  auto opened = openRegular(path, maxBytes);
  if (!opened) return fail(std::move(opened.error()));
  const int fd = opened->fd;
  std::string out;
  if (opened->size > 0) out.reserve(size_t(opened->size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return fail(Error::system("read", path, e));
    }
    if (n == 0) break;
    // A file that grows while it is read (or a size the system does not report, /proc) is held
    // to the same bound.
    if (out.size() + size_t(n) > maxBytes) {
      ::close(fd);
      return fail(tooLargeError(path, maxBytes));
    }
    out.append(buf, size_t(n));
  }
  ::close(fd);
  return out;
}

Status mkdirAll(const std::string& dir, unsigned mode) {
  std::string p = cleanPath(dir);
  if (isDirectory(p)) return {};
  std::string parent = dirName(p);
  if (parent != p && parent != "." && parent != "/") {
    if (auto s = mkdirAll(parent, mode); !s) return s;
  }
  if (::mkdir(p.c_str(), mode) != 0 && !(errno == EEXIST && isDirectory(p)))
    return fail(Error::system("mkdir", p, errno));
  return {};
}

Status removeAll(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec) return fail(Error::system("unlinkat", path, ec.value()));
  return {};
}

namespace {
bool writeAll(int fd, std::string_view b) {
  while (!b.empty()) {
    ssize_t n = ::write(fd, b.data(), b.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    b.remove_prefix(size_t(n));
  }
  return true;
}
}  // namespace

Status copyFile(const std::string& from, const std::string& to) {
  // As readFile: only a regular file within the bound is copied, and nothing waits on a FIFO.
  auto opened = openRegular(from, kFileReadMax);
  if (!opened) return fail(std::move(opened.error()));
  const int in = opened->fd;
  struct stat st;
  if (::fstat(in, &st) != 0) {
    int e = errno;
    ::close(in);
    return fail(Error::system("stat", from, e));
  }
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    int e = errno;
    ::close(in);
    return fail(Error::system("open", to, e));
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      ::close(in);
      ::close(out);
      return fail(Error::system("read", from, e));
    }
    if (n == 0) break;
    if (!writeAll(out, std::string_view(buf, size_t(n)))) {
      int e = errno;
      ::close(in);
      ::close(out);
      return fail(Error::system("write", to, e));
    }
  }
  ::close(in);
  if (::close(out) != 0) return fail(Error::system("close", to, errno));
  if (::chmod(to.c_str(), st.st_mode & 0777) != 0) return fail(Error::system("chmod", to, errno));
  return {};
}

namespace {
std::atomic<unsigned long long> replaceCounter{0};
}

Result<StagedFile> StagedFile::open(const std::string& path) {
  zorbel::remove_stale_temps(path);
  unsigned long long n = ++replaceCounter;
  StagedFile f;
  f.path_ = path;
  f.tmp_ = path + "." + std::to_string(::getpid()) + "-" + std::to_string(n) + ".new";
  f.fd_ = ::open(f.tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (f.fd_ < 0) return fail(Error::system("open", f.tmp_, errno));
  return f;
}

StagedFile::StagedFile(StagedFile&& o) noexcept
    : path_(std::move(o.path_)), tmp_(std::move(o.tmp_)), fd_(o.fd_), err_(o.err_), op_(o.op_) {
  o.fd_ = -1;
  o.tmp_.clear();
}

StagedFile::~StagedFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!tmp_.empty()) ::unlink(tmp_.c_str());
}

void StagedFile::write(std::string_view bytes) {
  if (!err_ && fd_ >= 0 && !writeAll(fd_, bytes)) err_ = errno;
}

Status StagedFile::commit() {
  // On the disk before the rename: a crash then leaves the old file or the whole new one.
  if (!err_ && ::fsync(fd_) != 0) {
    err_ = errno;
    op_ = "sync";
  }
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && !err_) {
    err_ = errno;
    op_ = "close";
  }
  if (err_) return fail(Error::system(op_, tmp_, err_));  // the destructor removes the temporary
  if (::rename(tmp_.c_str(), path_.c_str()) != 0) {
    int e = errno;
    Error x = Error::system("rename", tmp_, e);
    x.text = "rename " + tmp_ + " " + path_ + ": " + std::strerror(e);
    return fail(x);
  }
  tmp_.clear();
  return {};
}

Status replaceFile(const std::string& path, std::string_view bytes) {
  auto f = StagedFile::open(path);
  if (!f) return fail(f.error());
  f->write(bytes);
  return f->commit();
}

namespace {
// The folder's entries on the disk: the renames into it survive a crash.
void syncDir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}
}  // namespace

namespace {
bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether the journal's lines name a file that replaceFiles staged: the target is a file of the
// journal's own folder, written as replaceFiles writes it (a path that merely cleans to that
// folder, "x/link/../name", leads elsewhere), and the staged file is "<target>.<pid>-<n>.next".
bool stagedFor(const std::string& staged, const std::string& target, const std::string& journal) {
  if (target.empty() || target != joinPath(dirName(journal), baseName(target))) return false;
  std::string_view s = staged;
  if (!s.starts_with(target + ".") || !s.ends_with(".next")) return false;
  s = s.substr(target.size() + 1, s.size() - target.size() - 1 - 5);  // "<pid>-<n>"
  size_t dash = s.find('-');
  return dash != s.npos && allDigits(s.substr(0, dash)) && allDigits(s.substr(dash + 1));
}
}  // namespace

Status settleFiles(const std::string& journal) {
  auto text = readFile(journal, kSmallFileMax);
  if (!text) {
    if (text.error().sysErrno != ENOENT) return fail(text.error());
    // No group to complete: what a kill before its journal left goes (staged files, the
    // journal's own temporary).
    zorbel::remove_stale_temps_in(dirName(journal), ".next");
    zorbel::remove_stale_temps(journal);
    return {};
  }
  // Lines in pairs: the staged file, then the path it replaces. A staged file that is gone was
  // renamed already.
  auto lines = splitAt(*text, '\n');
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    const std::string& staged = lines[i];
    const std::string& target = lines[i + 1];
    if (staged.empty() || target.empty()) continue;
    // Only what replaceFiles stages: a file of the journal's own folder, "<target>.<pid>-<n>.next",
    // renamed over its target there. Any other line (a damaged or planted journal) renames nothing.
    if (!stagedFor(staged, target, journal)) continue;
    if (::rename(staged.c_str(), target.c_str()) != 0 && errno != ENOENT)
      return fail(Error::system("rename", staged, errno));
  }
  syncDir(dirName(journal));
  if (::unlink(journal.c_str()) != 0 && errno != ENOENT) return fail(Error::system("unlink", journal, errno));
  zorbel::remove_stale_temps_in(dirName(journal), ".next");
  return {};
}

Status replaceFiles(const std::string& journal,
                    const std::vector<std::pair<std::string, std::string_view>>& files) {
  if (auto s = settleFiles(journal); !s) return s;
  std::vector<std::string> staged;
  auto dropStaged = [&] {
    for (auto& t : staged) ::unlink(t.c_str());
  };
  std::string list;
  for (const auto& [given, bytes] : files) {
    if (given.find('\n') != std::string::npos) return fail(given + ": a line feed in a file name");
    // Named as the journal's folder and the file's name, the form settleFiles takes.
    if (cleanPath(dirName(given)) != dirName(journal))
      return fail(given + ": not in the folder of " + journal);
    const std::string path = joinPath(dirName(journal), baseName(given));
    // What a build killed before its journal left beside this file goes first.
    zorbel::remove_stale_temps(path, ".next");
    std::string tmp =
        path + "." + std::to_string(::getpid()) + "-" + std::to_string(++replaceCounter) + ".next";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      int e = errno;
      dropStaged();
      return fail(Error::system("open", tmp, e));
    }
    staged.push_back(tmp);
    int err = 0;
    if (!writeAll(fd, bytes)) err = errno;
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (err) {
      dropStaged();
      return fail(Error::system("write", tmp, err));
    }
    list += tmp + "\n" + path + "\n";
  }
  // The journal is the moment the group changes: from here on the next start completes it.
  if (auto s = replaceFile(journal, list); !s) {
    dropStaged();
    return s;
  }
  return settleFiles(journal);
}

std::unique_lock<std::mutex> lockDir(const std::string& folder) {
  static std::mutex mapMu;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::string key = lowerAscii(cleanPath(folder));
  std::mutex* m;
  {
    std::lock_guard g(mapMu);
    auto& slot = locks[key];
    if (!slot) slot = std::make_unique<std::mutex>();
    m = slot.get();
  }
  return std::unique_lock<std::mutex>(*m);
}

bool hasGameFiles(const std::string& folder) { return zorbel::rsc_sources_present(folder); }

std::string dataImageIn(const std::string& folder) {
  std::error_code ec;
  std::string found[2];
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    std::string n = e.path().filename().string();
    for (int i = 0; i < 2; i++)
      if (found[i].empty() && strcasecmp(n.c_str(), i == 0 ? "QLM_U.EXE" : "qlm_data.bin") == 0 &&
          isRegularFile(e.path().string()))
        found[i] = e.path().string();
  }
  return found[0].empty() ? found[1] : found[0];
}

void consoleWrite(std::FILE* stream, std::string_view text) {
  std::fflush(stream);
  int fd = fileno(stream);
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(size_t(n));
  }
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(it->path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}
