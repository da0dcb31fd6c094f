// The game's resource container, read the one way every host-side reader shares.
// A resource file starts with a directory of 600 entries of 6 bytes (entry n at byte 6n: u32 offset,
// u16 length, little-endian; offset 0 = absent); the data lies anywhere behind it. All resource
// files of a game folder together form the game's resources: in folder order, a later file's entry
// with a non-zero offset replaces the same number of an earlier one.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zorbel {

inline constexpr int kRscEntries = 600;
inline constexpr std::size_t kRscDirBytes = 3600;

struct RscEntry {
  std::uint32_t offset = 0;  // 0: absent
  std::uint16_t length = 0;
};
using RscDir = std::array<RscEntry, kRscEntries>;

// The directory at the start of an image; empty when the image is shorter than the directory.
std::optional<RscDir> rsc_dir(std::span<const std::uint8_t> image);
// Writes entry n into the directory of an image of at least kRscDirBytes.
void rsc_put_entry(std::span<std::uint8_t> image, int n, RscEntry e);
// The bytes an entry names, cut at the end of the image (none for an absent entry).
std::span<const std::uint8_t> rsc_bytes(std::span<const std::uint8_t> image, RscEntry e);

// One resource file held in memory.
struct RscFile {
  std::filesystem::path path;  // names the file in messages only
  std::vector<std::uint8_t> data;
  RscDir dir{};
  bool has(int n) const { return n >= 0 && n < kRscEntries && dir[std::size_t(n)].offset != 0; }
  std::span<const std::uint8_t> bytes(int n) const { return has(n) ? rsc_bytes(data, dir[std::size_t(n)]) : std::span<const std::uint8_t>(); }
};
// Empty when the image is shorter than the directory.
std::optional<RscFile> rsc_parse(std::vector<std::uint8_t> data, std::filesystem::path path = {});

// Of directories in folder order, the last that holds resource n; -1 when none does.
int rsc_where(std::span<const RscDir> dirs, int n);

// Files in folder order: for each number the last file that holds it wins.
struct RscSet {
  std::vector<RscFile> files;
  // Index of the file that supplies resource n; -1 when none does.
  int where(int n) const;
  std::optional<std::span<const std::uint8_t>> get(int n) const;
};

// The savegames' entries: the slots' names (209) and the ten slots (210..219).
inline constexpr int kRscSaveFirst = 209, kRscSaveLast = 219;

// The game's own two resource files: a game folder has both.
inline constexpr std::string_view kRscSources[] = {"SOURCE1.RSC", "SOURCE2.RSC"};
// Whether both of kRscSources are regular files in the folder.
bool rsc_sources_present(const std::filesystem::path& dir);

// Whether a folder entry of this name is a resource file: a name that does not begin with "."
// and has at most 12 characters, whose part after its first "." is "rsc" in any letter case
// (the emulated directory search matches "*.rsc" the same way).
bool rsc_name_counts(std::string_view name);
// The resource files of a folder: regular files whose names count, in case-insensitive name order
// (ASCII letters folded to lower case).
std::vector<std::filesystem::path> rsc_files_in(const std::filesystem::path& dir);

}  // namespace zorbel
