// Resource files come from the user's game folder and from built packs: any bytes must load or fail
// cleanly, every lookup must stay inside the file, and writing a resource back must read back.
#include <cstdint>
#include <cstdlib>

#include "content/rsc.h"
#include "rsc_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto f = zorbel::rsc_parse(std::vector<uint8_t>(data, data + size));
  if (!f) return 0;
  zorbel::RscSet r;
  r.files.push_back(*f);
  size_t total = 0;
  for (int n = 0; n < zorbel::kRscEntries; ++n)
    if (auto g = r.get(n)) total += g->size();
  int n = size > 3600 ? data[3600] % zorbel::kRscEntries : 0;
  content::Bytes d(data, data + (size > 64 ? 64 : size));
  auto w = content::writeRsc(f->data, {{n, d}});
  if (!w) std::abort();
  auto back = zorbel::rsc_parse(*w);
  if (!back) std::abort();
  auto b = back->bytes(n);
  if (content::Bytes(b.begin(), b.end()) != d) std::abort();
  return total > size * zorbel::kRscEntries ? 1 : 0;
}
