#include <algorithm>

#include "kit.h"

namespace kit {

Bytes Rsc::image() const {
  Bytes out(kRscDirBytes, 0);
  for (const auto& [n, b] : res) {
    if (n < 0 || n >= kRscEntries || b.size() > 0xFFFF) std::abort();  // a kit misuse, not a test input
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
