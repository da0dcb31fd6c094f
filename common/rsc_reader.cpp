/*
 * Decodes resource directories byte by byte, finds which file supplies a number, and lists a
 * folder's resource files. rsc_files_in gives the paths in order, rsc_parse turns an image into an
 * RscFile, and RscSet searches its files from the back, so their order decides which entry wins.
 * Returned spans point into the image and hold only while its bytes stay in place.
 */
#include "rsc_reader.h"

#include <algorithm>
#include <string>
#include <utility>

namespace zorbel {

std::optional<RscDir> rsc_dir(std::span<const std::uint8_t> image) {
  if (image.size() < kRscDirBytes) return std::nullopt;
  RscDir d;
  for (std::size_t n = 0; n < d.size(); ++n) {
    const std::uint8_t* e = image.data() + 6 * n;
    d[n].offset = std::uint32_t(e[0]) | std::uint32_t(e[1]) << 8 | std::uint32_t(e[2]) << 16 | std::uint32_t(e[3]) << 24;
    d[n].length = std::uint16_t(e[4] | e[5] << 8);
  }
  return d;
}

void rsc_put_entry(std::span<std::uint8_t> image, int n, RscEntry e) {
  // A number out of range or an image too short for the directory leaves the image unchanged.
  if (n < 0 || n >= kRscEntries || image.size() < kRscDirBytes) return;
  std::uint8_t* p = image.data() + 6 * std::size_t(n);
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(e.offset >> (8 * i));
  p[4] = std::uint8_t(e.length);
  p[5] = std::uint8_t(e.length >> 8);
}

std::span<const std::uint8_t> rsc_bytes(std::span<const std::uint8_t> image, RscEntry e) {
  if (e.offset == 0) return {};
  // In an image of 4000 bytes, offset 3900 with length 200 gives the last 100 bytes; offset 5000
  // has both ends clamped to 4000 and gives none.
  std::size_t end = std::min<std::size_t>(std::size_t(e.offset) + e.length, image.size());
  std::size_t start = std::min<std::size_t>(e.offset, end);
  return image.subspan(start, end - start);
}

std::optional<RscFile> rsc_parse(std::vector<std::uint8_t> data, std::filesystem::path path) {
  auto d = rsc_dir(data);
  if (!d) return std::nullopt;
  RscFile f;
  f.path = std::move(path);
  // The directory was decoded before this move, and d holds its own copy of it.
  f.data = std::move(data);
  f.dir = *d;
  return f;
}

int rsc_where(std::span<const RscDir> dirs, int n) {
  if (n < 0 || n >= kRscEntries) return -1;
  for (std::size_t i = dirs.size(); i-- > 0;)
    if (dirs[i][std::size_t(n)].offset != 0) return int(i);
  return -1;
}

int RscSet::where(int n) const {
  for (std::size_t i = files.size(); i-- > 0;)
    if (files[i].has(n)) return int(i);
  return -1;
}

// A resource present with length 0 gives an empty span, an absent one nullopt.
std::optional<std::span<const std::uint8_t>> RscSet::get(int n) const {
  int w = where(n);
  if (w < 0) return std::nullopt;
  return files[std::size_t(w)].bytes(n);
}

namespace {
std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}
}  // namespace

bool rsc_name_counts(std::string_view name) {
  if (name.empty() || name[0] == '.' || name.size() >= 13) return false;
  // With the first dot deciding, a.b.rsc leaves "b.rsc" and does not count, while GAME.Rsc does.
  auto dot = name.find('.');
  return dot != std::string_view::npos && lower(name.substr(dot + 1)) == "rsc";
}

bool rsc_sources_present(const std::filesystem::path& dir) {
  for (auto n : kRscSources) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(dir / n, ec)) return false;
  }
  return true;
}

std::vector<std::filesystem::path> rsc_files_in(const std::filesystem::path& dir) {
  std::vector<std::pair<std::string, std::filesystem::path>> found;
  std::error_code ec;
  // An error while opening or advancing ends the loop without throwing; the files found so far are
  // still returned.
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::error_code e2;
    if (!rsc_name_counts(name) || !std::filesystem::is_regular_file(it->path(), e2)) continue;
    found.emplace_back(lower(name), it->path());
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::filesystem::path> out;
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

}  // namespace zorbel
