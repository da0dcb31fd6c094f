// The resource files: open every "*.rsc" file of the game folder and merge their directories into
// the in-memory index (the last file that holds a resource wins), and store a new resource by
// appending it to the first file.
//
// The files are the user's (or a pack's): a directory entry is taken only as far as the file holds
// it, a file that fails to open or reads short merges nothing it did not read, and the handle list
// never grows past its ten slots (the exit table follows it).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/clock.h"
#include "core/events.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "rtl/conv.h"
#include "rtl/rtl.h"
#include "rtl/natives.h"

namespace {

constexpr int kEntries = 600;
constexpr uint16_t kDirBytes = kEntries * 6;
constexpr int kSeatSavesFirst = 211, kSeatSavesLast = 219;
constexpr uint16_t kOpenAccess = 0x8004;  // read and write, binary
constexpr uint16_t kOpenPerm = 0x0080;
// The DOS find block: file size at 26, name at 30.
constexpr size_t kFindSize = 26, kFindName = 30, kFindBlock = 64;

uint16_t index_seg() { return uint16_t(dg_far(ds::res_index_ptr) >> 16); }
uint16_t index_off(int n) { return uint16_t(uint16_t(dg_far(ds::res_index_ptr)) + 8 * n); }

void index_set(int n, uint16_t h, uint16_t len, uint32_t off) {
  const uint16_t seg = index_seg(), o = index_off(n);
  host_write16(seg, o, h);
  host_write16(seg, uint16_t(o + 2), len);
  host_write16(seg, uint16_t(o + 6), uint16_t(off >> 16));
  host_write16(seg, uint16_t(o + 4), uint16_t(off));
}

uint16_t handle_at(int i) { return dg_word(uint16_t(ds::res_handles + 2 * i)); }

}  // namespace

uint16_t rtl_res_open_all() {
  native_prologue_b();
  ++seat_res_depth;
  // Close what is open.
  native_charge(9);
  for (uint16_t i = 0; i < dg_word(ds::res_file_count); ++i) {
    native_poll();
    native_charge(4);
    rtl_close(handle_at(i));
    native_charge(5);
  }
  native_charge(4);
  // Clear the index, bytes 0-3, 6-7, then 4-5 of each entry.
  for (int n = 0; n < kEntries; ++n) {
    native_poll();
    const uint16_t seg = index_seg(), o = index_off(n);
    for (int b : {0, 1, 2, 3, 6, 7, 4, 5}) host_write8(seg, uint16_t(o + b), 0);
    native_charge(n == kEntries - 1 ? 35 : 25);
  }
  dg_set_word(ds::res_file_count, 0);
  // The search pattern of the data segment, as a bounded host string.
  char pattern[16] = {};
  for (size_t i = 0; i + 1 < sizeof pattern; ++i) {
    pattern[i] = char(dg_byte(uint16_t(ds::rt_rsc_pattern + i)));
    if (!pattern[i]) break;
  }
  uint8_t find[kFindBlock] = {};
  uint16_t found = rtl_findfirst(reinterpret_cast<uint8_t*>(pattern), find, 0);
  native_charge(5);
  const uint32_t b = rtl_malloc(kDirBytes);
  native_charge(4);
  // Without room on the heap the directories are read into a host buffer instead of address 0.
  std::vector<uint8_t> spare;
  if (!b) spare.assign(kDirBytes, 0);
  uint8_t* dir = b ? nullptr : spare.data();
  for (;;) {
    native_poll();
    if (found != 0) break;
    find[kFindBlock - 1] = 0;
    const char* name = reinterpret_cast<const char*>(find + kFindName);
    uint16_t count = dg_word(ds::res_file_count);
    if (count >= RES_HANDLES_MAX) {
      std::fprintf(stderr, "[rsc] more than %d resource files in the game folder: %s is not used\n",
                   RES_HANDLES_MAX, name);
      found = rtl_findnext(find);
      continue;
    }
    const uint32_t size = find[kFindSize] | find[kFindSize + 1] << 8 | find[kFindSize + 2] << 16 |
                          uint32_t(find[kFindSize + 3]) << 24;
    native_charge(10);
    char path[16] = {};
    std::memcpy(path, name, 13);
    const uint16_t h = rtl_open(reinterpret_cast<uint8_t*>(path), kOpenAccess, kOpenPerm);
    native_charge(8);
    uint8_t* dst = dir ? dir : host_addr(uint16_t(b >> 16), uint16_t(b));
    // A file that failed to open reads nothing, and nothing of the buffer is merged for it.
    uint16_t got = rtl_read(h, dst, kDirBytes);
    if (got == 0xFFFF || h == 0xFFFF) got = 0;
    // Entries are read back through the accessors: the buffer may wrap its segment.
    auto dir_byte = [&](int i) -> uint8_t {
      return dir ? dir[i] : host_read8(uint16_t(b >> 16), uint16_t(uint16_t(b) + i));
    };
    for (int j = 0; j < kEntries; ++j) {
      native_charge(j == 0 ? 6 : 3);
      native_poll();
      R.DX = 0;
      native_charge(8);
      if (seats_humans && j >= kSeatSavesFirst && j <= kSeatSavesLast) {
        native_charge(1);
        continue;
      }
      if (6 * j + 6 <= got) {
        const uint32_t off = dir_byte(6 * j) | dir_byte(6 * j + 1) << 8 | dir_byte(6 * j + 2) << 16 |
                             uint32_t(dir_byte(6 * j + 3)) << 24;
        if (off) {
          const uint16_t len = uint16_t(dir_byte(6 * j + 4) | dir_byte(6 * j + 5) << 8);
          // Only as much as the file holds.
          const uint32_t room = off < size ? size - off : 0;
          index_set(j, h, uint16_t(len < room ? len : room), off);
          native_charge(41);
        }
      }
      native_charge(1);
    }
    native_charge(10);
    count = dg_word(ds::res_file_count);
    dg_set_word(uint16_t(ds::res_handles + 2 * count), h);
    dg_set_word(ds::res_file_count, uint16_t(count + 1));
    found = rtl_findnext(find);
    native_charge(3);
  }
  native_charge(6);
  const uint16_t r = rtl_free(uint16_t(b), uint16_t(b >> 16));
  R.AX = r;
  dg_set_word(ds::res_open_flag, 1);
  --seat_res_depth;
  native_charge(7);
  return r;
}

uint16_t rtl_res_create(uint16_t n, uint16_t len) { return rtl_res_create_with(n, len, nullptr); }

uint16_t rtl_res_create_with(uint16_t n, uint16_t len, const uint8_t* data) {
  native_prologue_b();
  const uint16_t sp = R.SP;
  const bool was_closed = dg_word(ds::res_open_flag) == 0;
  if (was_closed) {
    native_charge(10);
    rtl_res_open_all();
    native_charge(2);
  } else {
    native_charge(9);
  }
  // A failure must not read as the length the caller compares with.
  const uint16_t failed = len == 0xFFFF ? 0 : 0xFFFF;
  uint16_t result = failed;
  const uint16_t h = handle_at(0);
  if (n < kEntries && dg_word(ds::res_file_count) != 0 && h != 0xFFFF) {
    native_charge(12);
    const uint32_t end = rtl_lseek(h, 0, 2);
    // The data goes to the end of the file first, and the directory entry is rewritten only once
    // it is there: a failed write leaves the slot's old resource in place.
    native_charge(8);
    rtl_lseek(h, 0, 2);
    native_charge(7);
    // The game reserves the bytes with whatever lies below the caller's stack and writes the real
    // ones through the index afterwards. A caller that has them (a savegame) gives them here, so
    // that a process killed between the directory entry and the second write leaves a whole
    // resource rather than a slot pointing at stack bytes.
    std::vector<uint8_t> fill(len);
    for (uint16_t i = 0; i < len; ++i) fill[i] = data ? data[i] : host_read8(R.SS, uint16_t(sp - 10 + i));
    const uint16_t w = end == 0xFFFFFFFF ? 0xFFFF : rtl_write(h, fill.data(), len);
    native_charge(12);
    if (w == len) {
      rtl_lseek(h, uint32_t(6 * int16_t(n)), 0);
      // The game writes the entry's offset and length in two writes (8 ticks each). One write
      // holds both here: a process killed between the two would leave the new offset with the old
      // length, and a slot whose image changed length would read short or past its end.
      // The clock runs as for the game's two (a binary write's cost does not depend on its count).
      native_charge(8);
      uint8_t entry[6] = {uint8_t(end), uint8_t(end >> 8), uint8_t(end >> 16), uint8_t(end >> 24),
                          uint8_t(len), uint8_t(len >> 8)};
      const uint64_t before = T;
      const bool whole = rtl_write(h, entry, 6) == 6;
      const uint64_t write_cost = T - before;
      native_charge(8);
      native_charge(write_cost);
      if (whole) {
        index_set(n, h, w, end);
        result = w;
      }
    } else {
      native_charge(16);
    }
    R.BX = index_off(n);
    R.ES = index_seg();
    R.DX = uint16_t(end >> 16), R.AX = uint16_t(end);
  }
  if (was_closed) {
    native_charge(38);
    res_close_all(R.AX);
  } else {
    native_charge(36);
  }
  R.AX = result;
  R.DX = 0;
  native_charge(7);
  return result;
}
