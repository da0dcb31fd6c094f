// What the fuzz targets of the runtime's loaders share: the bare machine with the kit's runtime
// data in the data segment and the game's heap installed as the engine's start leaves it, its far
// heap from one segment up to another. The caller places the stack.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/bios.h"
#include "core/clock.h"
#include "core/ds_map.h"
#include "core/events.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "kit.h"
#include "rtl/heap.h"

namespace heapfuzz {

inline void machine(uint16_t heap_seg, uint16_t heap_end_seg) {
  machine_init();
  rtl_heap_install();
  hw_reset();
  bios_init(M);
  clock_init();
  state_drop();
  kit::TestGame g;
  kit::add_runtime_data(g);
  std::memcpy(M + DGROUP_LIN, g.data.bytes.data(), kit::kDgroupSize);
  dg_set_word(ds::rt_psp_seg, 0x01A0);
  dg_set_far(ds::rt_heap_start, far_make(heap_seg, 0));
  dg_set_far(ds::rt_break, far_make(heap_seg, 0));
  dg_set_far(ds::rt_heap_end, far_make(heap_end_seg, 0));
}

}  // namespace heapfuzz
