// File input and output of the game's compiler runtime over the emulated DOS: the calls that map
// one to one onto DOS functions, and open/read/write/close with their per-handle flags and the
// text-mode translation (carriage returns, Ctrl-Z, line feeds). Each native loads the registers
// the game's routine loaded for its DOS call, charges that routine's path and reports failures the
// runtime's way: CF set, error number and DOS error through rtl_ioerror, and -1.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/plat.h"
#include "rtl/conv.h"
#include "rtl/natives.h"

namespace {

constexpr uint16_t kStage = 128;  // text-mode writes go to DOS in pieces of this size
// Bits of open's permission argument.
constexpr uint16_t kPermWrite = 0x0080, kPermRead = 0x0100;
// Once a handle is open its truncate bit means: a text-mode read met Ctrl-Z.
constexpr uint16_t kEofSeen = RT_O_TRUNC;

uint16_t flags_at(uint16_t h) { return uint16_t(ds::rt_file_flags + 2 * h); }
uint16_t flags_of(uint16_t h) { return dg_word(flags_at(h)); }
void set_flags(uint16_t h, uint16_t v) { dg_set_word(flags_at(h), v); }

// The common failure tail: CF, the DOS code in AX, then the error mapping (AX = -1).
uint16_t fail(int code, uint64_t tail_cost) {
  R.CF = 1;
  R.AX = uint16_t(code);
  native_charge(tail_cost);
  return rtl_ioerror(uint16_t(code));
}

// A DOS call's outcome: success clears CF; a failure takes the common tail and the native's
// closing cost, leaving AX = -1.
bool dos_ok(int r, uint64_t tail_cost, uint64_t closing_cost) {
  if (r >= 0) {
    R.CF = 0;
    return true;
  }
  fail(-r, tail_cost);
  native_charge(closing_cost);
  return false;
}

}  // namespace

uint32_t rtl_lseek(uint16_t h, uint32_t off, uint16_t whence) {
  native_prologue_b();
  set_flags(h, flags_of(h) & ~kEofSeen);
  R.AH() = 0x42, R.AL() = uint8_t(whence);
  R.BX = h;
  R.CX = uint16_t(off >> 16), R.DX = uint16_t(off);
  native_charge(11);
  int err = 0;
  const long pos = plat_lseek(int16_t(h), int32_t(off), whence, &err);
  if (pos < 0) {
    fail(err ? err : 1, 3);
    R.DX = 0xFFFF;
  } else {
    R.CF = 0;
    R.AX = uint16_t(pos), R.DX = uint16_t(uint32_t(pos) >> 16);
  }
  native_charge(4);
  return uint32_t(R.DX) << 16 | R.AX;
}

uint16_t rtl_dos_read(uint16_t h, uint8_t* buf, uint16_t n) {
  native_prologue_b();
  R.AH() = 0x3F;
  R.BX = h, R.CX = n;
  native_charge(8);
  const size_t room = host_room(buf);
  const int r = plat_read(int16_t(h), buf, int(n <= room ? n : room));
  if (!dos_ok(r, 4, 3)) return R.AX;
  R.AX = uint16_t(r);
  native_charge(5);
  return R.AX;
}

// The common entry of read and write: a count of 0 or -1 does nothing and gives 0 (true); any
// other count goes on with BX at the handle's flag word.
static bool rw_no_count(uint16_t h, uint16_t n) {
  native_prologue_b();
  if (n == 0 || n == 0xFFFF) {
    R.AX = 0;
    native_charge(16);
    return true;
  }
  R.BX = uint16_t(2 * h);
  native_charge(13);
  return false;
}

uint16_t rtl_read(uint16_t h, uint8_t* buf, uint16_t n) {
  if (rw_no_count(h, n)) return 0;
  if (flags_of(h) & kEofSeen) {
    R.AX = 0;
    native_charge(7);
    return 0;
  }
  native_poll();
  native_charge(5);
  const uint16_t k = rtl_dos_read(h, buf, n);
  if (k == 0 || k == 0xFFFF) {
    R.AX = k;
    native_charge(13);
    return k;
  }
  R.BX = uint16_t(2 * h);
  if (flags_of(h) & RT_O_BINARY) {
    R.AX = k;
    native_charge(17);
    return k;
  }
  // Text: drop carriage returns, stop at Ctrl-Z, compacting in place.
  R.DF = 0;
  native_charge(15);
  uint16_t dst = 0;
  for (uint16_t src = 0, c = k; c; ++src, --c) {
    native_poll();
    native_charge(1);
    const uint8_t b = buf[src];
    if (b == '\r' && c > 1) {
      native_charge(5);
      continue;
    }
    if (b == '\r') {
      // A carriage return that ends the block: the next byte of the file decides.
      native_charge(14);
      uint8_t next = 0;
      rtl_dos_read(h, &next, 1);
      R.DF = 0;
      native_charge(6);
      buf[dst++] = next;
      R.CX = 0;
      R.AX = dst;
      native_charge(11);
      return dst;
    }
    if (b == 0x1A) {
      native_charge(11);
      rtl_lseek(h, uint32_t(-int32_t(c)), 2);
      set_flags(h, flags_of(h) | kEofSeen);
      R.AX = dst;
      native_charge(13);
      return dst;
    }
    buf[dst++] = b;
    native_charge(6);
    if (c == 1) {
      R.CX = 0;
      R.AX = dst;
      native_charge(12);
      return dst;
    }
  }
  return R.AX;  // not reached: the last byte always returns
}

uint16_t rtl_dos_write(uint16_t h, uint8_t* buf, uint16_t n) {
  native_prologue_b();
  R.BX = uint16_t(2 * h);
  native_charge(6);
  if (flags_of(h) & RT_O_APPEND) {
    native_charge(7);
    rtl_lseek(h, 0, 2);
    native_charge(1);
  }
  R.AH() = 0x40;
  R.BX = h, R.CX = n;
  native_charge(6);
  const size_t room = host_room(buf);
  const int r = plat_write(int16_t(h), buf, int(n <= room ? n : room));
  if (!dos_ok(r, 4, 3)) return R.AX;
  R.AX = uint16_t(r);
  native_charge(2);
  R.BX = uint16_t(2 * h);
  set_flags(h, flags_of(h) | RT_O_CHANGED);
  native_charge(8);
  return uint16_t(r);
}

uint16_t rtl_write(uint16_t h, uint8_t* buf, uint16_t n) {
  if (rw_no_count(h, n)) return 0;
  if (flags_of(h) & RT_O_BINARY) {
    native_charge(5);
    const uint16_t w = rtl_dos_write(h, buf, n);
    R.AX = w;
    native_charge(7);
    return w;
  }
  // Text: line feeds become carriage return and line feed, staged in pieces of 128 bytes.
  set_flags(h, flags_of(h) & ~kEofSeen);
  native_charge(14);
  uint8_t stage[kStage + 1];
  uint16_t staged = 0;
  for (uint16_t i = 0; i < n; ++i) {
    native_charge(3);
    native_poll();
    native_charge(7);
    const uint8_t b = buf[i];
    if (b == '\n') {
      stage[staged++] = '\r';
      native_charge(3);
    }
    stage[staged++] = b;
    R.AX = staged, R.DX = 0;
    if (staged < kStage) {
      native_charge(15);
      continue;
    }
    native_charge(28);
    const uint16_t w = rtl_dos_write(h, stage, staged);
    if (w == 0xFFFF) {
      // A failed DOS write is reported as such, as on the binary path.
      R.AX = 0xFFFF;
      native_charge(17);
      return R.AX;
    }
    if (w < staged) {
      const uint16_t left = uint16_t(n - i - 1);
      R.AX = uint16_t(n - left - staged + w);
      native_charge(17);
      return R.AX;
    }
    staged = 0;
    native_charge(10);
  }
  if (staged == 0) {
    R.AX = n;
    native_charge(19);
    return n;
  }
  native_charge(18);
  const uint16_t w = rtl_dos_write(h, stage, staged);
  if (w == 0xFFFF) {
    R.AX = 0xFFFF;
    native_charge(16);
  } else if (w < staged) {
    R.AX = uint16_t(n - staged + w);
    native_charge(16);
  } else {
    R.AX = n;
    native_charge(12);
  }
  return R.AX;
}

uint16_t rtl_dos_close(uint16_t h) {
  native_prologue_b();
  R.AH() = 0x3E;
  R.BX = h;
  native_charge(7);
  const int r = plat_close(int16_t(h));
  if (!dos_ok(r, 3, 4)) return R.AX;
  native_charge(1);
  R.BX = uint16_t(2 * h);
  set_flags(h, 0xFFFF);
  R.AX = 0;
  native_charge(7);
  return 0;
}

uint16_t rtl_close(uint16_t h) {
  native_prologue_b();
  if (int16_t(h) < 0 || h > 19) {
    R.AX = 6;
    native_charge(int16_t(h) < 0 ? 9 : 11);
    rtl_ioerror(6);
    native_charge(4);
    return R.AX;
  }
  native_charge(8);
  R.BX = uint16_t(2 * h);
  set_flags(h, 0xFFFF);
  native_charge(5);
  const uint16_t r = rtl_dos_close(h);
  R.CX = h;
  native_charge(5);
  R.AX = r;
  return r;
}

uint16_t rtl_dos_creat(uint16_t attr, uint8_t* path) {
  native_prologue_b();
  R.CX = attr;
  R.AH() = 0x3C;
  native_charge(7);
  const int r = plat_create(reinterpret_cast<const char*>(path));
  if (!dos_ok(r, 4, 3)) return R.AX;
  R.AX = uint16_t(r);
  native_charge(5);
  return R.AX;
}

uint16_t rtl_dos_truncate(uint16_t h) {
  native_prologue_b();
  R.BX = h;
  R.CX = R.DX = 0;
  R.AH() = 0x40;
  native_charge(7);
  // A write of no bytes from DS:0000 cuts the file at its position.
  const int r = plat_write(int16_t(h), M + lin_addr(R.DS, 0), 0);
  R.CF = r < 0;
  R.AX = r < 0 ? uint16_t(-r) : 0;
  native_charge(3);
  return R.AX;
}

uint16_t rtl_dos_open(uint8_t* path, uint16_t access) {
  native_prologue_b();
  const uint8_t mode = access & RT_O_WRONLY ? 1 : access & RT_O_RDWR ? 2 : 0;
  R.AL() = uint8_t((access & 0xF0) + mode);
  R.CX = uint16_t((access & 0xFF00) | (access & 0xF0));
  R.AH() = 0x3D;
  native_charge(mode == 1 ? 14 : mode == 2 ? 17 : 18);
  const int r = plat_open(reinterpret_cast<const char*>(path), R.AL());
  if (!dos_ok(r, 4, 4)) return R.AX;
  const uint16_t h = uint16_t(r);
  R.BX = uint16_t(2 * h);
  set_flags(h, uint16_t((access & 0xF8FF) | RT_O_BINARY));
  R.AX = h;
  native_charge(14);
  return h;
}

uint16_t rtl_ioctl(uint16_t h, uint16_t fn, uint16_t dx, uint16_t ds, uint16_t cx) {
  native_prologue_b();
  const uint16_t saved_ds = R.DS;
  R.AH() = 0x44, R.AL() = uint8_t(fn);
  R.BX = h, R.CX = cx, R.DX = dx;
  R.DS = ds;
  native_charge(9);
  uint16_t d = dx;
  const int r = plat_ioctl(int16_t(h), uint8_t(fn), &d);
  R.DS = saved_ds;
  if (!dos_ok(r, 4, 3)) return R.AX;
  R.DX = d;
  R.AX = uint8_t(fn) == 0 ? d : uint16_t(r);
  native_charge(uint8_t(fn) == 0 ? 8 : 7);
  return R.AX;
}

uint16_t rtl_chmod(uint8_t* path, uint16_t fn, uint16_t attr) {
  native_prologue_b();
  R.AH() = 0x43, R.AL() = uint8_t(fn);
  R.CX = attr;
  native_charge(8);
  uint16_t a = attr;
  const int r = plat_chmod(reinterpret_cast<const char*>(path), uint8_t(fn), &a);
  if (!dos_ok(r, 4, 3)) return R.AX;
  R.CX = uint16_t(0x4300 | uint8_t(fn));
  R.AX = a;
  native_charge(6);
  return a;
}

uint16_t rtl_open(uint8_t* path, uint16_t access, uint16_t perm) {
  native_prologue_b();
  const uint16_t di = R.DI, si = R.SI;
  if (!(access & (RT_O_TEXT | RT_O_BINARY))) {
    access |= dg_word(ds::rt_default_mode) & (RT_O_TEXT | RT_O_BINARY);
    native_charge(11);
  } else {
    native_charge(8);
  }
  bool read_only_after = false;
  uint16_t h = 0;
  bool opened = false;  // created without sharing bits: no separate open
  if (access & RT_O_CREAT) {
    perm &= dg_word(ds::rt_perm_mask);
    if (!(perm & (kPermWrite | kPermRead))) {
      native_charge(10);
      rtl_ioerror(1);
    } else {
      native_charge(7);
    }
    native_charge(5);
    if (rtl_chmod(path, 0, di) != 0xFFFF) {
      if (access & RT_O_EXCL) {
        native_charge(9);
        rtl_ioerror(80);
        native_charge(6);
        R.AX = 0xFFFF;
        return R.AX;
      }
      native_charge(8);
    } else {
      read_only_after = !(perm & kPermWrite);
      native_charge(read_only_after ? 7 : 8);
      const bool sharing = access & 0xF0;
      native_charge(sharing ? 9 : 8);
      h = rtl_dos_creat(sharing ? 0 : read_only_after ? 1 : 0, path);
      if (h == 0xFFFF) {
        native_charge(11);
        return R.AX;
      }
      if (sharing) {
        native_charge(6);
        rtl_dos_close(h);
        R.CX = h;
        native_charge(2);
      } else {
        native_charge(5);
        opened = true;
      }
    }
  } else {
    native_charge(4);
  }
  if (!opened) {
    native_charge(4);
    h = rtl_dos_open(path, access);
    if (h == 0xFFFF) {
      R.AX = 0xFFFF;
      native_charge(14);
      return R.AX;
    }
    native_charge(9);
    const uint16_t info = rtl_ioctl(h, 0, di, si, read_only_after);
    R.CX = 0;
    if (info & 0x80) {
      if (access & RT_O_BINARY) {
        native_charge(18);
        rtl_ioctl(h, 1, uint16_t((info & 0xFF) | 0x20), 0, di);
        native_charge(2);
      } else {
        native_charge(9);
      }
      access |= RT_O_DEVICE;
    } else if (access & RT_O_TRUNC) {
      native_charge(9);
      rtl_dos_truncate(h);
    } else {
      native_charge(7);
    }
    if (read_only_after && (access & 0xF0)) {
      native_charge(11);
      rtl_chmod(path, 1, 1);
      native_charge(1);
    } else {
      native_charge(read_only_after ? 4 : 2);
    }
  }
  const bool changed = access & (RT_O_CREAT | RT_O_TRUNC);
  native_charge(changed ? 6 : 5);
  R.DX = access & 0xF8FF;
  R.BX = uint16_t(2 * h);
  set_flags(h, uint16_t((access & 0xF8FF) | (changed ? RT_O_CHANGED : 0)));
  native_charge(6);
  R.AX = h;
  native_charge(7);
  return h;
}

namespace {

// Directory searches: the find block becomes the disk transfer area, then the first search for a
// pattern or the next one.
uint16_t find_call(uint8_t* block, const uint8_t* pattern, uint64_t cost) {
  native_prologue_b();
  R.AH() = 0x1A;
  native_charge(6);
  plat_set_dta(block);
  R.AH() = pattern ? 0x4E : 0x4F;
  native_charge(cost);
  const int r = pattern ? plat_findfirst(reinterpret_cast<const char*>(pattern)) : plat_findnext();
  if (!dos_ok(r, 4, 3)) return R.AX;
  R.AX = 0;
  native_charge(6);
  return 0;
}

}  // namespace

uint16_t rtl_findfirst(uint8_t* path, uint8_t* block, uint16_t attr) {
  R.CX = attr;
  return find_call(block, path, 4);
}

uint16_t rtl_findnext(uint8_t* block) { return find_call(block, nullptr, 2); }
