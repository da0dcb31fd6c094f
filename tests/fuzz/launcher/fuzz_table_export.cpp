// Table and text resources come from the user's game files: any bytes in their place must export
// or fail with a plain error, never read outside the resource.
#include <cstdint>
#include <string_view>

#include "content/docs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  auto& t = content::tableList()[data[0] % content::tableList().size()];
  content::ByteView rest(data + 1, size - 1);
  size_t cut = rest.empty() ? 0 : rest[0] * size_t(t.recordSize) % (rest.size() + 1);
  std::map<int, content::Bytes> res;
  res[t.resource] = content::Bytes(rest.begin(), rest.begin() + ptrdiff_t(cut));
  if (t.texts.kind != content::TextKind::None) {
    res[t.texts.de] = content::Bytes(rest.begin() + ptrdiff_t(cut), rest.end());
    res[t.texts.en] = content::Bytes(rest.begin() + ptrdiff_t(cut), rest.end());
  }
  auto img = content::writeRsc(content::Bytes(content::kRscDirBytes, 0), res);
  if (!img) return 0;
  content::Resources r;
  r.files.push_back(*content::parseRsc(*img, "x"));
  (void)content::exportTable(r, t);
  return 0;
}
