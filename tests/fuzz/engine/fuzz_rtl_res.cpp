// The resource natives read the directories of every "*.rsc" file in the game folder, which may
// come from a pack or be damaged: whatever the files hold, the index names only extents inside
// the file that supplies them, the handle list keeps to its ten slots, and storing a resource
// afterwards keeps the index within its file too.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "rtl/heap.h"
#include "core/bios.h"
#include "core/clock.h"
#include "core/dos.h"
#include "core/events.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "heap_fuzz.h"
#include "kit.h"
#include "rtl/conv.h"
#include "app/natives.h"

namespace fs = std::filesystem;

namespace {

constexpr uint16_t kIndexSeg = 0x7000;
const char* const kNames[3] = {"A.RSC", "b.rsc", "C.RSC"};

const fs::path& folder() {
  static fs::path dir = [] {
    char tmpl[] = "/tmp/fuzz_rtl_res_XXXXXX";
    const char* d = mkdtemp(tmpl);
    if (!d) std::abort();
    return fs::path(d);
  }();
  return dir;
}

void put(const fs::path& p, const std::vector<uint8_t>& v) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size()));
}

void machine() {
  heapfuzz::machine(0x8000, 0x9000);  // a small far heap above the data
  dg_set_far(ds::res_index_ptr, far_make(kIndexSeg, 0));
  R.SS = 0x5000, R.SP = 0xFF00;
}

// The extent of every present index entry lies inside the file behind its handle.
void check_index(const std::vector<std::pair<uint16_t, size_t>>& sizes) {
  for (int n = 0; n < 600; ++n) {
    const uint16_t o = uint16_t(8 * n);
    const uint16_t h = rw(kIndexSeg, o), len = rw(kIndexSeg, uint16_t(o + 2));
    const uint32_t off = uint32_t(rw(kIndexSeg, uint16_t(o + 6))) << 16 | rw(kIndexSeg, uint16_t(o + 4));
    if (!h && !len && !off) continue;
    auto it = std::find_if(sizes.begin(), sizes.end(), [&](const auto& s) { return s.first == h; });
    if (it == sizes.end()) std::abort();
    if (len && uint64_t(off) + len > it->second) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const fs::path& dir = folder();
  for (const char* n : kNames) fs::remove(dir / n);
  // Header: file count, whether short files are stretched over the directory, two cut points, then
  // the resource number and length of a store afterwards.
  const int files = 1 + data[0] % 3;
  const bool stretch = data[0] & 0x80;
  const uint16_t store_n = uint16_t(data[3] | data[4] << 8), store_len = uint16_t(data[5] % 64);
  const uint8_t* body = data + 8;
  const size_t body_n = size - 8;
  size_t cuts[4] = {0, body_n * data[1] / 255, body_n * std::max(data[1], data[2]) / 255, body_n};
  if (files == 1) cuts[1] = body_n;
  if (files == 2) cuts[2] = body_n;
  for (int i = 0; i < files; ++i) {
    std::vector<uint8_t> v(body + cuts[i], body + cuts[i + 1]);
    if (stretch && !v.empty()) {
      const size_t n = v.size();
      while (v.size() < 3700) v.push_back(v[v.size() % n]);
    }
    put(dir / kNames[i], v);
  }
  machine();
  dos_init(dir.c_str(), "QLM_U.EXE");
  rtl_res_open_all();
  const uint16_t count = dg_word(ds::res_file_count);
  if (count > RES_HANDLES_MAX || count != files) std::abort();
  std::vector<std::pair<uint16_t, size_t>> sizes;
  for (int i = 0; i < count; ++i)
    sizes.push_back({dg_word(uint16_t(ds::res_handles + 2 * i)), fs::file_size(dir / kNames[i])});
  check_index(sizes);
  rtl_res_create(store_n, store_len);
  sizes[0].second = fs::file_size(dir / kNames[0]);
  check_index(sizes);
  for (int h = 5; h < 64; ++h)
    if (handles[h] >= 0) dos_close(h);
  return 0;
}
