#include "core/interp.h"

#include "core/dispatch.h"

uint64_t interp_insns;
uint64_t difftest_budget;
uint64_t trace_from = 1, trace_to = 0;
uint64_t watch_entry_lin;
int last_ret;
int after_sti;
uint32_t image_lo, image_hi;
const uint32_t poll_points[1] = {0};
const uint32_t poll_count = 0;

void interp_init_polls(uint32_t image_size) {
  image_lo = uint32_t(LOADSEG) * 16;
  image_hi = image_lo + image_size;
}
void interp_step() { cpu_halt("interp: not built yet"); }
void interp_loop(int, int) { cpu_halt("interp: not built yet"); }
void interp_run(int far_ret) { interp_loop(0, far_ret); }
void interp_call(uint16_t seg, uint16_t off, int far_ret) {
  R.CS = seg;
  R.IP = off;
  interp_loop(0, far_ret);
}
void interp_run_forever() {
  interp_loop(1, 1);
  cpu_halt("interp: loop ended");
}
void interp_int(uint8_t) { cpu_halt("interp: not built yet"); }
uint16_t get_flags() {
  return uint16_t(R.CF | R.PF << 2 | R.AF << 4 | R.ZF << 6 | R.SF << 7 | R.TF << 8 | R.IF << 9 | R.DF << 10 |
                  R.OF << 11 | 0xF002);
}
void set_flags(uint16_t f) {
  R.CF = f & 1;
  R.PF = (f >> 2) & 1;
  R.AF = (f >> 4) & 1;
  R.ZF = (f >> 6) & 1;
  R.SF = (f >> 7) & 1;
  R.TF = (f >> 8) & 1;
  R.IF = (f >> 9) & 1;
  R.DF = (f >> 10) & 1;
  R.OF = (f >> 11) & 1;
}
