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
#include "rsc_reader.h"

namespace content {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline constexpr int kRscEntries = zorbel::kRscEntries;
inline constexpr size_t kRscDirBytes = zorbel::kRscDirBytes;

using RscFile = zorbel::RscFile;

// The shared overlay with the launcher's errors.
struct Resources : zorbel::RscSet {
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


Result<Bytes> readFileBytes(const std::filesystem::path& path);

}  // namespace content
