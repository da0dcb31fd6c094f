/*
 * Tracks stack bytes through a dead flag per linear address. stackchk_mark sets the flags for a
 * new frame, stackchk_wrote clears one and can record the writer, and stackchk_read clears one and
 * counts or prints the read. stackchk_read does not test the flag itself, so its caller must
 * already have found the byte dead.
 */
#include "core/stackchk.h"

#include <cstdio>
#include <cstdlib>

#include "core/events.h"
#include "core/machine.h"

int stackchk_on;
uint8_t* stk_seen;
uint32_t stackchk_hits;
uint16_t stackchk_hit_cs, stackchk_hit_ip;

static int all_reports = -1;  // STACKCHK_ALL, looked up on the first report

// The far return address of the current frame (words at SS:BP+2 and SS:BP+4), segment made
// relative to the load segment. Read straight from M: these reads must not trip the checker.
static uint32_t frame_return() {
  // Each byte's offset is wrapped to 16 bits separately, so a word at the segment's end continues
  // at offset 0.
  uint16_t ip = uint16_t(M[lin_addr(R.SS, uint16_t(R.BP + 2))] | (M[lin_addr(R.SS, uint16_t(R.BP + 3))] << 8));
  uint16_t cs = uint16_t(M[lin_addr(R.SS, uint16_t(R.BP + 4))] | (M[lin_addr(R.SS, uint16_t(R.BP + 5))] << 8));
  return (uint32_t(uint16_t(cs - LOADSEG)) << 16) | ip;
}

void stackchk_wrote(uint32_t lin) {
  stk_dead[lin] = 0;
  if (stk_who_on) {
    stk_who[lin] = (uint32_t(uint16_t(stk_cs - LOADSEG)) << 16) | stk_ip;
    stk_who_ret[lin] = frame_return();
  }
}

void stackchk_mark(uint16_t old_sp, uint16_t new_sp) {
  // From 0100h to 00F0h gives 16 bytes; an SP that moved up from 00F0h to 0100h wraps to 65520 and
  // is rejected.
  uint16_t size = uint16_t(old_sp - new_sp);
  if (size < 1 || size > 4095) return;
  stk_any_dead = 1;
  for (uint16_t i = 0; i < size; ++i) stk_dead[lin_addr(R.SS, uint16_t(new_sp + i))] = 1;
}

void stackchk_read(uint32_t lin) {
  stk_dead[lin] = 0;
  if (difftest_on) {
    if (difftest_active) {
      // Only the first hit's address is kept; later ones just raise the count.
      if (stackchk_hits++ == 0) {
        stackchk_hit_cs = stk_cs;
        stackchk_hit_ip = stk_ip;
      }
    }
    return;
  }
  if (all_reports < 0) all_reports = std::getenv("STACKCHK_ALL") != nullptr;
  uint32_t at = lin_addr(stk_cs, stk_ip);
  // Keyed by the reading instruction, not the byte read.
  if (stk_seen[at] && !all_reports) return;
  stk_seen[at] = 1;
  uint32_t bp_lin = lin_addr(R.SS, R.BP);
  const char* side = lin < bp_lin ? "bp-" : "bp+";
  uint32_t dist = lin < bp_lin ? bp_lin - lin : lin - bp_lin;
  uint32_t ret = frame_return();
  std::fprintf(stderr,
               "[uninit] %04X:%04X reads %s%04X (linear %05X, T %llu, frame %llu, called from %04X:%04X): %02X, "
               "last written by %04X:%04X (frame returning to %04X:%04X)\n",
               uint16_t(stk_cs - LOADSEG), stk_ip, side, dist, lin, (unsigned long long)T,
               (unsigned long long)frame_no(), ret >> 16, ret & 0xFFFF, M[lin], stk_who[lin] >> 16,
               stk_who[lin] & 0xFFFF, stk_who_ret[lin] >> 16, stk_who_ret[lin] & 0xFFFF);
}
