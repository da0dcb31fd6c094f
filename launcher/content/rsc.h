// The game's resource files: the container reader that overlays several files, the writer that puts
// changed resources into a file image, and the folder's list of resource files.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"

namespace content {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline constexpr int kRscEntries = 600;
inline constexpr size_t kRscDirBytes = 3600;

// One loaded resource file.
struct RscFile {
  struct Entry {
    uint32_t offset = 0;  // 0: absent
    uint16_t length = 0;
  };
  std::filesystem::path path;
  Bytes data;
  std::array<Entry, kRscEntries> idx{};
  bool has(int n) const { return n >= 0 && n < kRscEntries && idx[static_cast<size_t>(n)].offset != 0; }
  // The entry's bytes, cut at the end of the file.
  ByteView bytes(int n) const;
};

// Files in overlay order: for each number the last file that holds it wins.
struct Resources {
  std::vector<RscFile> files;
  // Index of the file that supplies resource n; error "%d".
  Result<size_t> where(int n) const;
  // Resource n as a view into its file; error "resource %d".
  Result<ByteView> get(int n) const;
};

// Parses a file image already in memory (the path only names it in errors).
Result<RscFile> parseRsc(Bytes data, std::filesystem::path path);
Result<RscFile> readRsc(const std::filesystem::path& path);
Result<Resources> readResources(const std::vector<std::filesystem::path>& paths);

// Writes the changes into a copy of the image: ascending numbers, unchanged resources skipped, a
// resource that fits written in place, else appended. A resource over 65535 bytes fails with
// "resource {n} larger than 64 KB".
Result<Bytes> writeRsc(ByteView image, const std::map<int, Bytes>& changes);

// The resource files of a game folder as the engine reads them: every regular file whose name ends
// in ".rsc" in any letter case, in case-insensitive name order (names beginning with "." or of 13 or
// more characters are not DOS names and are passed over).
std::vector<std::filesystem::path> rscFilesOf(const std::filesystem::path& dir);

Result<Bytes> readFileBytes(const std::filesystem::path& path);

}  // namespace content
