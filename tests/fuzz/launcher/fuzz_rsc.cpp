// Resource files come from the user's game folder and from built packs: any bytes must load or fail
// cleanly, every lookup must stay inside the file, and writing a resource back must read back.
#include <cstdint>
#include <cstdlib>

#include "content/rsc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto f = content::parseRsc(content::Bytes(data, data + size), "fuzz.rsc");
  if (!f) return 0;
  content::Resources r;
  r.files.push_back(*f);
  size_t total = 0;
  for (int n = 0; n < content::kRscEntries; ++n)
    if (auto g = r.get(n)) total += g->size();
  int n = size > 3600 ? data[3600] % content::kRscEntries : 0;
  content::Bytes d(data, data + (size > 64 ? 64 : size));
  auto w = content::writeRsc(f->data, {{n, d}});
  if (!w) std::abort();
  auto back = content::parseRsc(*w, "back.rsc");
  if (!back) std::abort();
  auto b = back->bytes(n);
  if (content::Bytes(b.begin(), b.end()) != d) std::abort();
  return total > size * content::kRscEntries ? 1 : 0;
}
