// The remainder of the emulated time by a period, for the status port and the timer's counter.
#pragma once

#include <cmath>

// std::fmod(x, y) for x >= 0 and y > 0, the same exact result at a fraction of the cost: the
// library's remainder of a large quotient walks it bit by bit, and the status port and the timer's
// counter take one of the emulated time on every read (the retrace waits read them thousands of
// times a frame). The quotient's estimate is off by at most one; the fused multiply-add gives the
// exact remainder (which is representable) with a single rounding.
inline double clock_fmod(double x, double y) {
  const double q = x / y;
  // Beyond 2^52 the quotient's estimate loses whole units (no emulated time gets there).
  if (q >= 0x1p52) return std::fmod(x, y);
  const double n = std::floor(q);
  const double r = std::fma(-n, y, x);
  if (r < 0) return std::fma(-(n - 1), y, x);
  if (r >= y) return std::fma(-(n + 1), y, x);
  return r;
}
