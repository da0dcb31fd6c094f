// The game files' hash: the same hash the engine computes over the resource entries, so that the
// lobby and the picture-set maker can tell which game files a peer or a set belongs to.
#include "content/game_hash.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "content/rsc.h"
#include "core/files.h"
#include "state_hash.h"

namespace fs = std::filesystem;

namespace content {

std::string hex16(std::uint64_t h) {
  char b[24];
  std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(h));
  return b;
}

std::string findFile(const std::string& folder, std::string_view name) {
  for (auto& n : namesIn(folder)) {
    if (n.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < n.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(n[i])) == std::tolower(static_cast<unsigned char>(name[i]));
    if (same) return (fs::path(folder) / n).string();
  }
  return "";
}

std::pair<std::uint64_t, bool> contentHash(const std::string& folder) {
  std::string p1 = findFile(folder, "SOURCE1.RSC"), p2 = findFile(folder, "SOURCE2.RSC");
  if (p1.empty() || p2.empty()) return {0, false};
  auto res = content::readResources({p1, p2});
  if (!res) return {0, false};
  std::uint64_t h = zorbel::kStateHashStart;
  for (int n = 0; n < zorbel::kRscEntries; ++n) {
    if (n >= 209 && n <= 219) continue;
    int w = res->zorbel::RscSet::where(n);
    if (w < 0) continue;
    const auto& f = res->files[std::size_t(w)];
    std::uint16_t len = f.dir[std::size_t(n)].length;
    auto bytes = f.bytes(n);
    // An entry that names bytes past the end of its file: the engine finds no game files either.
    if (bytes.size() < len) return {0, false};
    const std::uint8_t head[4] = {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(len), std::uint8_t(len >> 8)};
    h = zorbel::state_hash_update(h, head, 4);
    h = zorbel::state_hash_update(h, bytes.data(), len);
  }
  return {h, true};
}

}  // namespace content
