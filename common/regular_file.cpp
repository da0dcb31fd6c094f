/*
 * Opens a file first, then checks the open descriptor, and reports a refusal in the result.
 * open_regular_file does the checks; the stream and whole-file readers reach it through
 * open_or_refuse, which copies a refusal into why, error and errno. A descriptor in a returned
 * RegularFile belongs to the caller, who has to close it.
 */
#include "regular_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorbel {

RegularFile open_regular_file(const std::string& path, std::uint64_t limit) {
  RegularFile f;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    f.error = errno;
    f.refusal = RegularFile::cannot_open;
    f.why = path + ": " + std::strerror(f.error);
    return f;
  }
  struct stat st {};
  // fstat describes the file already open, so type and size hold for it even if the path is
  // replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    f.refusal = RegularFile::not_regular;
    f.why = path + ": not a regular file";
    return f;
  }
  f.size = std::uint64_t(st.st_size);
  if (f.size > limit) {
    ::close(fd);
    f.refusal = RegularFile::too_large;
    f.why = path + ": " + std::to_string(std::uint64_t(st.st_size)) + " bytes, more than the " +
            std::to_string(limit) + " such a file can have";
    return f;
  }
  // Reads of a regular file do not block anyway; the flag only kept the open from waiting.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  f.fd = fd;
  return f;
}

namespace {

// open_regular_file for the callers that answer with `why`, `*error` and errno: a refusal sets all three.
RegularFile open_or_refuse(const std::string& path, std::uint64_t limit, std::string& why, int* error) {
  RegularFile f = open_regular_file(path, limit);
  if (error) *error = f.error;
  if (f.fd < 0) {
    why = f.why;
    // A file that opened but was then refused has error 0; errno becomes EINVAL so that it does
    // not read as success.
    errno = f.error ? f.error : EINVAL;
  }
  return f;
}

}  // namespace

std::FILE* fopen_regular(const std::string& path, std::uint64_t limit, std::string& why, int* error) {
  RegularFile f = open_or_refuse(path, limit, why, error);
  if (f.fd < 0) return nullptr;
  std::FILE* s = ::fdopen(f.fd, "rb");
  if (!s) {
    if (error) *error = errno;
    why = path + ": " + std::strerror(errno);
    ::close(f.fd);
  }
  // On success the stream owns the descriptor and fclose closes it; after a failed fdopen this is
  // null.
  return s;
}

bool read_regular_file(const std::string& path, std::uint64_t limit, std::string& out, std::string& why,
                       int* error) {
  RegularFile f = open_or_refuse(path, limit, why, error);
  if (f.fd < 0) return false;
  out.clear();
  out.reserve(std::size_t(f.size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (error) *error = errno;
      why = path + ": " + std::strerror(errno);
      ::close(f.fd);
      return false;
    }
    if (n == 0) break;
    // The size was checked at opening, but the file may have grown since; testing before the
    // append keeps out within limit.
    if (out.size() + std::size_t(n) > limit) {
      why = path + ": more than the " + std::to_string(limit) + " bytes such a file can have";
      ::close(f.fd);
      return false;
    }
    out.append(buf, std::size_t(n));
  }
  ::close(f.fd);
  return true;
}

}  // namespace zorbel
