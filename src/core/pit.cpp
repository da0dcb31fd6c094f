/*
 * Derives the timer's counters from the clock T instead of stepping them: a count is computed when
 * it is read or latched. Port writes set access mode and reload value, and a completed reload of
 * counter 0 also moves the deadline of its next tick.
 */
#include "core/pit.h"

#include <cmath>

#include "core/clock.h"
#include "core/clock_fmod.h"
#include "core/events.h"

uint16_t pit_reload[3];
uint8_t pit_mode[3];
uint8_t pit_access[3];
uint8_t pit_flip[3];
uint16_t pit_latch[3];
uint32_t pit_latched[3];

void pit_reset() {
  for (int c = 0; c < 3; ++c) {
    pit_reload[c] = 0;
    pit_mode[c] = pit_access[c] = pit_flip[c] = 0;
    pit_latch[c] = 0;
    pit_latched[c] = 0;
  }
}

double pit_period_us(int c) {
  // A reload of 0 stands for 65536 counts, and 65536 / 1.193182 is the constant here.
  return pit_reload[c] == 0 ? 54925.401154224586 : pit_reload[c] / PIT_MHZ;
}

uint16_t pit_count_now(int c) {
  double n = pit_reload[c] == 0 ? 65536.0 : pit_reload[c];
  double p = pit_period_us(c);
  double phase = clock_fmod(double(T) / insns_per_us, p);
  // Counts down from the reload: 1000 at half a period gives 500. For reload 0 the subtraction
  // wraps in 16 bits, so a quarter period gives 65536 - 16384 = 49152.
  return uint16_t(uint32_t(pit_reload[c]) - uint32_t(phase / p * n));
}

uint8_t pit_read(uint16_t port) {
  int c = port - 0x40;
  if (c < 0 || c > 2) return 0xFF;
  uint16_t v = pit_latched[c] ? pit_latch[c] : pit_count_now(c);
  if (pit_access[c] == 2) return uint8_t(v >> 8);
  if (pit_access[c] == 1) return uint8_t(v);
  if (pit_flip[c] == 0) {
    pit_flip[c] = 1;
    return uint8_t(v);
  }
  pit_flip[c] = 0;
  // In low/high access the latch is released only after the high byte, so both halves come from
  // one count.
  pit_latched[c] = 0;
  return uint8_t(v >> 8);
}

void pit_write(uint16_t port, uint8_t v) {
  if (port == 0x43) {
    int c = v >> 6;
    if (c == 3) return;  // read-back
    // Access bits of zero are the latch command, which leaves mode and access as they were.
    if (v & 0x30) {
      pit_access[c] = uint8_t((v >> 4) & 3);
      pit_mode[c] = uint8_t((v >> 1) & 7);
    } else {
      pit_latch[c] = pit_count_now(c);
      pit_latched[c] = 1;
    }
    pit_flip[c] = 0;
    return;
  }
  int c = port - 0x40;
  if (c < 0 || c > 2) return;
  if (pit_access[c] == 2) {
    pit_reload[c] = uint16_t((pit_reload[c] & 0x00FF) | (v << 8));
  } else if (pit_access[c] == 1) {
    pit_reload[c] = uint16_t((pit_reload[c] & 0xFF00) | v);
  } else if (pit_flip[c] == 0) {
    pit_reload[c] = uint16_t((pit_reload[c] & 0xFF00) | v);
    pit_flip[c] = 1;
  } else {
    pit_reload[c] = uint16_t((pit_reload[c] & 0x00FF) | (v << 8));
    pit_flip[c] = 0;
  }
  // After the low byte of a low/high pair the flip is 1, so a half-written reload never sets the
  // deadline.
  if (c == 0 && pit_flip[0] == 0) {
    // A new rate: the first tick comes one full period after the write.
    pit0_next_T = T + uint64_t(insns_per_us * pit_period_us(0));
    runtime_sched();
  }
}
