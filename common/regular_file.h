// Reading a file from a folder a user or a pack controls: only a regular file (after links), opened
// without blocking (a FIFO's open never waits for a writer), no larger than a limit fitting its
// kind (a sparse file of gigabytes or a link to a device is never read to its end). Both programs
// use it for every such file; the answer on a refusal is one sentence that names the file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace zorbel {

struct RegularFile {
  enum Refusal { none, cannot_open, not_regular, too_large };
  int fd = -1;             // open for reading, blocking again; -1 when refused
  std::uint64_t size = 0;  // the file's size (also when too large)
  Refusal refusal = none;
  int error = 0;    // errno of a failed open (ENOENT: there is no such file), else 0
  std::string why;  // "<path>: ..." when refused
};

// The most bytes a resource file of the game can have: its file positions are signed 32-bit.
inline constexpr std::uint64_t kRscFileMax = 0x7FFFFFFF;

// Opens `path` for reading when it is a regular file of at most `limit` bytes.
RegularFile open_regular_file(const std::string& path, std::uint64_t limit);

// The same as a stdio stream ("rb"); nullptr with `why` set when refused.
std::FILE* fopen_regular(const std::string& path, std::uint64_t limit, std::string& why,
                         int* error = nullptr);

// The whole file (at most `limit` bytes: a file that grows past it while read is refused too).
bool read_regular_file(const std::string& path, std::uint64_t limit, std::string& out, std::string& why,
                       int* error = nullptr);

}  // namespace zorbel
