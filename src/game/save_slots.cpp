// The save and load room's slot names: ten 41-byte heap buffers filled from resource 209 and
// written back to it; and the main module's routine that only costs time.
#include <cstdio>

#include "core/clock.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/ds_map.h"
#include "game/savegame.h"
#include "game/natives.h"

namespace {

constexpr uint16_t NAME_LEN = 40, NAMES_BYTES = 400;

uint32_t slot_name(int i) { return dg_far(ds::slot_names.at(i)); }

// Bytes of resource 209 as the resource table knows them.
uint16_t names_size() {
  uint32_t idx = dg_far(ds::res_index);
  return host_read16(uint16_t(idx >> 16), uint16_t(uint16_t(idx) + 8 * SAVE_RES_NAMES + 2));
}

}  // namespace

uint16_t savegame_names_alloc(uint16_t ax) {
  native_prologue_a("savegame_names_alloc", 5);
  uint16_t last = ax;
  for (int i = 0; i < 10; ++i) {
    loop_charge(14);
    uint32_t p = mem_calloc(NAME_LEN + 1, 1);
    dg_set_word(ds::slot_names.at(i), uint16_t(p));
    dg_set_word(uint16_t(ds::slot_names.at(i) + 2), uint16_t(p >> 16));
    last = uint16_t(p);
  }
  return last;
}

void savegame_names_load() {
  native_prologue_a("savegame_names_load", 21);
  // A shorter resource from a damaged file gives what it has: the copy never reads past it.
  const uint16_t have = names_size();
  uint32_t blk = res_load_raw(SAVE_RES_NAMES, R.AX);
  for (int i = 0; i < 10; ++i) {
    loop_charge(20);
    uint16_t at = uint16_t(NAME_LEN * i);
    uint16_t n = have >= at + NAME_LEN ? NAME_LEN : have > at ? uint16_t(have - at) : 0;
    if (blk && slot_name(i)) far_memcpy(far_host(slot_name(i)), far_host(blk, at), n);
  }
  if (blk) mem_free(uint16_t(blk), uint16_t(blk >> 16));
}

void savegame_names_store() {
  native_prologue_a("savegame_names_store", 32);
  uint32_t buf = mem_calloc(NAMES_BYTES, 1);
  if (!buf) return;
  for (int i = 0; i < 10; ++i) {
    loop_charge(20);
    if (slot_name(i)) far_memcpy(far_host(buf, uint16_t(NAME_LEN * i)), far_host(slot_name(i)), NAME_LEN);
  }
  disk_access_begin(R.AX);
  // The store rewrites resource 209 in place: never more bytes than its place holds, which would
  // run into the next resource of the file, and nothing where it has no place at all.
  uint16_t n = names_size() < NAMES_BYTES ? names_size() : NAMES_BYTES;
  if (n)
    res_write(SAVE_RES_NAMES, far_host(buf), n, R.AX);
  else
    std::fprintf(stderr, "[savegame] the slot names have no place in the resource files: not stored\n");
  disk_access_end(R.AX);
  mem_free(uint16_t(buf), uint16_t(buf >> 16));
}

void nop_stub() { native_prologue_a("nop_stub", 4); }
