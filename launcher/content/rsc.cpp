/*
 * Loads resource files into memory, looks resources up across them and puts changed resources into
 * a copy of a file image. Loading goes from path to bytes to parsed file to set, and the first
 * failure ends it. The layout itself is handled by the zorbel functions; the code here turns their
 * failures into Result errors.
 */
#include "content/rsc.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/files.h"
#include "core/messages.h"
#include "core/text.h"

namespace content {

Result<size_t> Resources::where(int n) const {
  int w = RscSet::where(n);
  if (w < 0) return fail(std::to_string(n));
  return size_t(w);
}

Result<ByteView> Resources::get(int n) const {
  auto w = RscSet::get(n);
  if (!w) return fail("resource " + std::to_string(n));
  return *w;
}

Result<Bytes> readFileBytes(const std::filesystem::path& path) {
  auto text = readFile(path.string());
  if (!text) return fail(text.error());
  return Bytes(text->begin(), text->end());
}

Result<RscFile> parseRsc(Bytes data, std::filesystem::path path) {
  // Taken before path is moved away, because the error text still needs it.
  std::string name = path.string();
  auto f = zorbel::rsc_parse(std::move(data), std::move(path));
  if (!f) return fail(name + ": not a resource file");
  return std::move(*f);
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
    if (n < 0 || n >= kRscEntries) continue;
    // Looked up anew for each change, since the one before may have altered an entry or made the
    // image grow.
    auto dir = zorbel::rsc_dir(out);
    if (!dir) continue;
    zorbel::RscEntry e = (*dir)[size_t(n)];
    auto now = zorbel::rsc_bytes(out, e);
    // Offset 0 counts as absent, so even an empty change to such a resource gets an entry.
    if (e.offset != 0 && std::equal(d.begin(), d.end(), now.begin(), now.end())) continue;
    if (d.size() > 65535) return fail(msgError("resource {n} larger than 64 KB", {{"n", n}}));
    // In place only where the new bytes land wholly inside the file's data: an entry that points
    // into the directory or past the end would otherwise clobber entries or lose the bytes.
    if (e.offset != 0 && e.length >= d.size() && e.offset >= kRscDirBytes && size_t(e.offset) + d.size() <= out.size()) {
      std::copy(d.begin(), d.end(), out.begin() + ptrdiff_t(e.offset));
      // Going from 100 bytes to 80 keeps the offset and sets the length to 80; the last 20 old
      // bytes stay, unused.
      zorbel::rsc_put_entry(out, n, {e.offset, uint16_t(d.size())});
    } else {
      // The entry must come before the insert, while out.size() is still the place where the data
      // will start.
      zorbel::rsc_put_entry(out, n, {uint32_t(out.size()), uint16_t(d.size())});
      out.insert(out.end(), d.begin(), d.end());
    }
  }
  return out;
}

}  // namespace content
