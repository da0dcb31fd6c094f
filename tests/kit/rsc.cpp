#include <algorithm>
#include <cctype>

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

std::optional<Bytes> RscFile::get(int n) const {
  auto it = idx.find(n);
  if (it == idx.end()) return std::nullopt;
  size_t end = std::min<size_t>(size_t{it->second.first} + it->second.second, data.size());
  size_t start = std::min<size_t>(it->second.first, end);
  return Bytes(data.begin() + static_cast<ptrdiff_t>(start), data.begin() + static_cast<ptrdiff_t>(end));
}

std::optional<RscFile> read_rsc(Bytes data) {
  if (data.size() < kRscDirBytes) return std::nullopt;
  RscFile f;
  for (int n = 0; n < kRscEntries; ++n) {
    uint32_t off = get_u32(data, static_cast<size_t>(n) * 6);
    if (off) f.idx[n] = {off, get_u16(data, static_cast<size_t>(n) * 6 + 4)};
  }
  f.data = std::move(data);
  return f;
}

int Resources::where(int n) const {
  for (int i = static_cast<int>(files.size()) - 1; i >= 0; --i)
    if (files[static_cast<size_t>(i)].idx.contains(n)) return i;
  return -1;
}

std::optional<Bytes> Resources::get(int n) const {
  int i = where(n);
  if (i < 0) return std::nullopt;
  return files[static_cast<size_t>(i)].get(n);
}

static std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::filesystem::path> rsc_files_in(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    std::string name = e.path().filename().string();
    if (e.is_regular_file() && name.size() > 4 && lower(name.substr(name.size() - 4)) == ".rsc") out.push_back(e.path());
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return lower(a.filename().string()) < lower(b.filename().string());
  });
  return out;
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
