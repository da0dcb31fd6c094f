// The runtime start-up's places in the test game's data image: its two messages, the stack size,
// the three hook offsets and the three clean-up pointers (made-up values of the right form).
#include <cstring>

#include "../../src/core/ds_map.h"
#include "kit.h"

namespace kit {

void add_startup_data(TestGame& g) {
  DataImage& d = g.data;
  const char div[] = "Divide error\r\n";
  const char abort_msg[] = "Abnormal program termination\r\n";
  d.set_bytes(ds::rt_divide_message, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(div), 14));
  d.set_bytes(ds::rt_abort_message, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(abort_msg), 30));
  d.set_u16(ds::rt_stack_size, 0x1000);
  d.set_u16(ds::rt_hook_offsets.at(0), 0x019F);
  d.set_u16(ds::rt_hook_offsets.at(1), 0x019F);
  d.set_u16(ds::rt_hook_offsets.at(2), 0x01A6);
  // Segment words relative to the load segment; the loader adds it (they are the relocated ones).
  for (int i = 0; i < 3; ++i) {
    uint16_t at = ds::rt_cleanup_ptrs.at(i);
    d.set_u16(at, 0x0007), d.set_u16(at + 2u, 0x38C0);
  }
}

}  // namespace kit
