// A run of emulated bytes translated once per call: the decoders and blits work on a host pointer
// inside it instead of translating every address. A run covers [off, off + len) of one segment when
// all of it lies in one host buffer (the data segment's copy without the timer words, one host
// region, or M) and outside the planar VGA window; otherwise it stays empty. Offsets outside the
// run, and every offset of an empty run, go through the accessors, so results are the same either
// way. The pointer holds as host_addr's does: until a call that may move state.
#pragma once
#include <cstdint>

#include "core/host_mem.h"

struct rtl_run {
  uint16_t seg = 0, off = 0;
  uint32_t len = 0;  // 0: empty
  uint8_t* p = nullptr;

  // Translates [o, o + n) of segment s (n is cut at the segment's end).
  void open(uint16_t s, uint16_t o, uint32_t n);
  void close() { len = 0; }

  uint8_t* at(uint16_t o) const {
    const uint32_t d = uint16_t(o - off);
    return d < len ? p + d : nullptr;
  }
  uint8_t read8(uint16_t o) const {
    if (const uint8_t* h = at(o)) return *h;
    return host_read8(seg, o);
  }
  void write8(uint16_t o, uint8_t v) const {
    if (uint8_t* h = at(o))
      *h = v;
    else
      host_write8(seg, o, v);
  }
  // Words wrap inside the segment, as host_read16 does.
  uint16_t read16(uint16_t o) const { return uint16_t(read8(o) | read8(uint16_t(o + 1)) << 8); }
  void write16(uint16_t o, uint16_t v) const {
    write8(o, uint8_t(v));
    write8(uint16_t(o + 1), uint8_t(v >> 8));
  }
};

// Empties the run when the scope ends (every return of a decoder).
struct rtl_run_scope {
  rtl_run& r;
  ~rtl_run_scope() { r.close(); }
};
