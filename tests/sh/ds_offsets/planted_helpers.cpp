// Data-segment bytes reached past the helpers, planted for the check: every line marked "want"
// must be reported, no other line.
#include "core/host_mem.h"

void planted_helpers(uint16_t other_seg, uint16_t at) {
  host_read8(DGROUP_SEG, ds::msg_count);                         // want
  host_write16(ds::DGROUP_PARA, uint16_t(ds::game_day + 2), 1);  // want
  host_read32(DGROUP_SEG,                                        // want
              ds::wealth_base);
  const int16_t day = int16_t(dg_word(ds::game_day));            // want
  const int8_t n = int8_t(dg_byte(uint16_t(at + 1)));            // want
  const int32_t cash = int32_t(dg_far(at));                      // want
  dg_s16(ds::game_day), dg_set_byte(ds::msg_count, 0);
  host_read16(other_seg, at), host_write8(R.DS, at, 0);
  const int16_t sum = int16_t(dg_word(at) + dg_word(ds::game_day));
  const uint16_t word = uint16_t(dg_word(at));
  const int32_t wide = int32_t(dg_dword(at) * 2u);
  // host_read8(DGROUP_SEG, at) in a comment
  const char* s = "int16_t(dg_word(at))";
}
