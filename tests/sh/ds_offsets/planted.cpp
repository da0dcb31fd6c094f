// Data-segment offsets planted for the offset check: every line marked "want" must be reported,
// no other line.
#include "core/host_mem.h"

constexpr uint16_t DAY = 0x71E4;
constexpr uint16_t DG_HOUR = 0x71EA;  // want
constexpr uint16_t NOT_AN_OFFSET = 0x3A00;

void planted(uint16_t other_seg) {
  dg_word(0x71E4);                          // want
  dg_set_word(uint16_t(0x7A48 + 2), 1);     // want
  host_read16(DGROUP_SEG, 31870);           // want
  xlat_ww(R.DS, 0x007B, 0);                 // want
  dg_far(DAY);                              // want
  dg_s16(0x71E4) + dg_s32(DG_HOUR);         // want
  dg_word(ds::game_day);
  dg_set_word(uint16_t(ds::mouse_motion.at(1)), 1);
  host_read16(other_seg, 0x10);
  lin_addr(R.DS, 0);
  uint16_t x = NOT_AN_OFFSET;
  // dg_word(0x1234) in a comment
  /* dg_word(0x1234) in a block comment */
  const char* s = "dg_word(0x1234)";
}
