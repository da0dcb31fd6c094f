#include "content/rsc.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/messages.h"
#include "core/text.h"

namespace content {

namespace {
uint32_t u32At(const Bytes& d, size_t p) {
  return uint32_t(d[p]) | uint32_t(d[p + 1]) << 8 | uint32_t(d[p + 2]) << 16 | uint32_t(d[p + 3]) << 24;
}
uint16_t u16At(const Bytes& d, size_t p) { return uint16_t(d[p] | d[p + 1] << 8); }
void putU32(Bytes& d, size_t p, uint32_t v) {
  for (int i = 0; i < 4; ++i) d[p + size_t(i)] = uint8_t(v >> (8 * i));
}
void putU16(Bytes& d, size_t p, uint16_t v) {
  d[p] = uint8_t(v);
  d[p + 1] = uint8_t(v >> 8);
}
}  // namespace

ByteView RscFile::bytes(int n) const {
  if (!has(n)) return {};
  auto& e = idx[static_cast<size_t>(n)];
  size_t end = std::min<size_t>(size_t(e.offset) + e.length, data.size());
  size_t start = std::min<size_t>(e.offset, end);
  return ByteView(data.data() + start, end - start);
}

Result<size_t> Resources::where(int n) const {
  for (size_t i = files.size(); i-- > 0;)
    if (files[i].has(n)) return i;
  return fail(std::to_string(n));
}

Result<ByteView> Resources::get(int n) const {
  auto w = where(n);
  if (!w) return fail("resource " + std::to_string(n));
  return files[*w].bytes(n);
}

Result<Bytes> readFileBytes(const std::filesystem::path& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return fail(Error::system("open", path.string(), errno));
  Bytes out;
  uint8_t buf[65536];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + got);
  int err = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (err) return fail(Error::system("read", path.string(), err ? err : EIO));
  return out;
}

Result<RscFile> parseRsc(Bytes data, std::filesystem::path path) {
  if (data.size() < kRscDirBytes) return fail(path.string() + ": not a resource file");
  RscFile f;
  f.path = std::move(path);
  for (int n = 0; n < kRscEntries; ++n) {
    size_t p = size_t(n) * 6;
    f.idx[size_t(n)] = {u32At(data, p), u16At(data, p + 4)};
  }
  f.data = std::move(data);
  return f;
}

Result<RscFile> readRsc(const std::filesystem::path& path) {
  auto data = readFileBytes(path);
  if (!data) return fail(data.error());
  return parseRsc(std::move(*data), path);
}

Result<Resources> readResources(const std::vector<std::filesystem::path>& paths) {
  Resources r;
  for (auto& p : paths) {
    auto f = readRsc(p);
    if (!f) return fail(f.error());
    r.files.push_back(std::move(*f));
  }
  return r;
}

Result<Bytes> writeRsc(ByteView image, const std::map<int, Bytes>& changes) {
  Bytes out(image.begin(), image.end());
  for (auto& [n, d] : changes) {  // std::map walks the numbers in ascending order
    if (n < 0 || n >= kRscEntries || out.size() < kRscDirBytes) continue;
    size_t p = size_t(n) * 6;
    uint32_t o = u32At(out, p);
    uint16_t l = u16At(out, p + 4);
    if (o != 0) {
      size_t e = std::min<size_t>(size_t(o) + l, out.size());
      size_t s = std::min<size_t>(o, e);
      if (e - s == d.size() && std::equal(d.begin(), d.end(), out.begin() + ptrdiff_t(s))) continue;
    }
    if (d.size() > 65535) return fail(msgError("resource {n} larger than 64 KB", {{"n", n}}));
    // In place only where the new bytes land wholly inside the file's data: an entry that points
    // into the directory or past the end would otherwise clobber entries or lose the bytes.
    if (o != 0 && l >= d.size() && o >= kRscDirBytes && size_t(o) + d.size() <= out.size()) {
      std::copy(d.begin(), d.end(), out.begin() + ptrdiff_t(o));
      putU16(out, p + 4, uint16_t(d.size()));
    } else {
      putU32(out, p, uint32_t(out.size()));
      putU16(out, p + 4, uint16_t(d.size()));
      out.insert(out.end(), d.begin(), d.end());
    }
  }
  return out;
}

std::vector<std::filesystem::path> rscFilesOf(const std::filesystem::path& dir) {
  std::vector<std::pair<std::string, std::filesystem::path>> found;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.' || name.size() >= 13) continue;
    auto dot = name.find('.');
    if (dot == std::string::npos || strcasecmp(name.c_str() + dot + 1, "rsc") != 0) continue;
    std::error_code e2;
    if (!std::filesystem::is_regular_file(it->path(), e2)) continue;
    std::string key = lowerAscii(name);
    found.emplace_back(key, it->path());
  }
  std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<std::filesystem::path> out;
  for (auto& f : found) out.push_back(f.second);
  return out;
}

}  // namespace content
