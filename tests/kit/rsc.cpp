/*
 * Builds a resource file in memory, reads such files back and hashes the contents of a set.
 * read_resources keeps the files in the order of the paths and gives nothing if one can't be
 * parsed; game_files_hash then walks the set by entry number, with where() naming the file that
 * supplies each entry.
 */
#include <algorithm>

#include "kit.h"
#include "state_hash.h"

namespace kit {

Bytes Rsc::image() const {
  Bytes out(kRscDirBytes, 0);
  for (const auto& [n, b] : res) {
    if (n < 0 || n >= kRscEntries || b.size() > 0xFFFF) std::abort();  // a kit misuse, not a test input
    // The offset is taken before the data is appended, so the first resource starts at
    // kRscDirBytes. Entries not in res keep six zero bytes.
    put_u32(out, static_cast<size_t>(n) * 6, static_cast<uint32_t>(out.size()));
    put_u16(out, static_cast<size_t>(n) * 6 + 4, static_cast<uint16_t>(b.size()));
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

std::optional<Bytes> rsc_get(const RscFile& f, int n) {
  if (!f.has(n)) return std::nullopt;
  auto b = f.bytes(n);
  return Bytes(b.begin(), b.end());
}

std::optional<Bytes> Resources::get(int n) const {
  auto b = RscSet::get(n);
  if (!b) return std::nullopt;
  return Bytes(b->begin(), b->end());
}

std::optional<Resources> read_resources(const std::vector<std::filesystem::path>& files) {
  Resources r;
  for (const auto& p : files) {
    auto f = read_rsc(read_file(p));
    if (!f) return std::nullopt;
    r.files.push_back(std::move(*f));
  }
  return r;
}

}  // namespace kit

namespace kit {

uint64_t game_files_hash(const Resources& res) {
  uint64_t h = zorbel::kStateHashStart;
  for (int n = 0; n < kRscEntries; ++n) {
    int w = res.where(n);
    // Resources 209 to 219 can change without changing the hash.
    if ((n >= 209 && n <= 219) || w < 0) continue;
    uint16_t len = res.files[size_t(w)].dir[size_t(n)].length;
    // Number and length go in ahead of the data, so bytes moved between neighbouring resources
    // change the hash.
    const uint8_t head[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(len), uint8_t(len >> 8)};
    h = zorbel::state_hash_update(h, head, 4);
    Bytes b = *res.get(n);
    h = zorbel::state_hash_update(h, b.data(), b.size());
  }
  return h;
}

}  // namespace kit
