/*
 * Replaces files whole through a temporary named after the writing process, and sweeps up
 * temporaries whose process has ended. replace_file sweeps first, then writes, flushes and
 * renames. Both sweeps read the process id back out of the file name with temp_owner and ask the
 * system whether that process still exists, so temp_name_for and temp_owner must agree on the
 * name's form.
 */
#include "stale_temps.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace zorbel {

std::string temp_name_for(const std::string& path, unsigned long long n) {
  return path + "." + std::to_string(::getpid()) + "-" + std::to_string(n) + ".new";
}

namespace {
// The process id of a name "<base>.<pid>-<n>.new", 0 when the name is not of that form.
long temp_owner(std::string_view name, std::string_view base, std::string_view suffix) {
  if (!name.starts_with(base) || name.size() <= base.size() + 1 || name[base.size()] != '.') return 0;
  name.remove_prefix(base.size() + 1);
  if (!name.ends_with(suffix)) return 0;
  name.remove_suffix(suffix.size());
  size_t dash = name.find('-');
  // At most nine digits before the dash, so pid cannot overflow below. In "1234-7" the dash is at
  // 4 and a digit must follow it.
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == name.size()) return 0;
  long pid = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (i == dash) continue;
    if (c < '0' || c > '9') return 0;
    if (i < dash) pid = pid * 10 + (c - '0');
  }
  return pid;
}
}  // namespace

int remove_stale_temps_in(const std::string& dir, std::string_view suffix) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  int removed = 0;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (!name.ends_with(suffix)) continue;
    // The base is what precedes the last dot before the suffix: "a.json.12-3.new" gives "a.json".
    size_t dot = name.substr(0, name.size() - suffix.size()).rfind('.');
    if (dot == std::string_view::npos || dot == 0) continue;
    long pid = temp_owner(name, name.substr(0, dot), suffix);
    if (pid <= 0 || pid == ::getpid()) continue;
    // Signal 0 delivers nothing and only tests whether the process exists.
    if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
    if (::unlink((dir + "/" + e->d_name).c_str()) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

bool replace_file(const std::string& path, std::string_view text) {
  // Shared by all threads, so two replacements at once get different names.
  static std::atomic<unsigned long long> counter{0};
  remove_stale_temps(path);
  std::string tmp = temp_name_for(path, ++counter);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  // close and remove may overwrite errno, so the first failure's value is kept for the caller.
  int saved = errno;
  // Flushed before the rename, so that the final name does not get ahead of its data.
  if (ok && ::fsync(fd) != 0) ok = false, saved = errno;
  if (::close(fd) != 0 && ok) ok = false, saved = errno;
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false, saved = errno;
  if (!ok) {
    std::remove(tmp.c_str());
    errno = saved;
  }
  return ok;
}

int remove_stale_temps(const std::string& path, std::string_view suffix) {
  size_t slash = path.rfind('/');
  // "a.txt" gives ".", "/a.txt" gives "/", "/x/a.txt" gives "/x".
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  int removed = 0;
  while (dirent* e = ::readdir(d)) {
    long pid = temp_owner(e->d_name, base, suffix);
    if (pid <= 0 || pid == ::getpid()) continue;
    // Only a process that is surely gone: EPERM means it runs under another user.
    if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
    if (::unlink((dir + "/" + e->d_name).c_str()) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

}  // namespace zorbel
