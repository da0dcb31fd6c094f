/*
 * Answers the emulated machine's software interrupts in host code. bios_init hooks bios_dispatch
 * and bios_stub_iret into the engine and fills the vector table and data area, so it has to run
 * before interrupts are served. bios_dispatch picks the service by number; services take their
 * arguments from the registers in R and leave results there. Keys pass through a small ring, while
 * the tick count and video mode are also kept in emulated memory, where programs can read them
 * directly.
 */
#include "core/bios.h"

#include <cstdio>
#include <cstring>

#include "core/clock.h"
#include "core/dispatch.h"
#include "core/dos.h"
#include "core/events.h"
#include "core/interp.h"
#include "core/machine.h"
#include "core/mouse.h"
#include "core/ports.h"
#include "core/vga.h"

uint16_t kb_ring[16];
// kb_head is the next slot to read and kb_tail the next to fill; equal values mean an empty ring.
// Both wrap at 16.
int kb_head = 0, kb_tail = 0;
int bios_trace = 0;

// The tick count: the dword at 0040:006C.
static uint32_t ticks_get() { return uint32_t(rw(0x40, 0x6E)) << 16 | rw(0x40, 0x6C); }
static void ticks_set(uint32_t v) {
  ww(0x40, 0x6C, static_cast<uint16_t>(v));
  ww(0x40, 0x6E, static_cast<uint16_t>(v >> 16));
}

// 1,573,040 ticks, a day at about 18.2 ticks a second.
constexpr uint32_t kTicksPerDay = 0x1800B0;

void bios_init(uint8_t* mem) {
  (void)mem;  // M is the engine's one memory; the argument names it for the reader.
  bios_int_fn = bios_dispatch;
  bios_stub_fn = bios_stub_iret;
  // Vector n points to F000:n, so the offset alone tells which interrupt was called: INT 21h lands
  // on F000:0021. The bytes there are IRET opcodes.
  for (int n = 0; n < 256; ++n) {
    ww(0, static_cast<uint16_t>(n * 4), static_cast<uint16_t>(n));
    ww(0, static_cast<uint16_t>(n * 4 + 2), 0xF000);
  }
  std::memset(M + 0xF0000, 0xCF, 0x100);
  std::memset(M + 0x400, 0, 0x100);
  ww(0x40, 0x10, 0x0021);
  ww(0x40, 0x13, 640);
  M[0x449] = 3;
  ww(0x40, 0x4A, 80);
  ww(0x40, 0x63, 0x03D4);
  M[0x484] = 24;
  kb_head = kb_tail = 0;
}

void bios_dispatch(uint8_t n) {
  clock_count_int(n);
  // The timer interrupts are kept out of the trace, which their steady stream would fill.
  if (bios_trace && n != 0x08 && n != 0x1C)
    std::fprintf(stderr, "bios int %02X AX=%04X BX=%04X CX=%04X DX=%04X T=%llu frame=%llu\n", n, R.AX, R.BX, R.CX,
                 R.DX, static_cast<unsigned long long>(T), static_cast<unsigned long long>(frame_no()));
  switch (n) {
    case 0x00: cpu_halt("divide error (INT 0) with no handler"); break;
    case 0x08: {
      uint32_t t = ticks_get() + 1;
      // The tick after 0x1800AF wraps to 0 and sets the midnight byte at 0040:0070, which
      // bios_ticks hands out.
      if (t >= kTicksPerDay) {
        t = 0;
        M[0x470] = 1;
      }
      ticks_set(t & 0x00FFFFFF);
      // Runs the program's own tick handler, if it hooked 1Ch, before the interrupt controller is
      // told that this interrupt is finished.
      do_int(0x1C);
      port_out8(0x20, 0x20);
      break;
    }
    case 0x09:
      // The read takes the scan code from the keyboard port and drops it; the ring is filled by
      // bios_key_push instead.
      port_in8(0x60);
      port_out8(0x20, 0x20);
      break;
    case 0x10: int10(); break;
    case 0x11: R.AX = rw(0x40, 0x10); break;
    case 0x12: R.AX = rw(0x40, 0x13); break;
    case 0x16: int16(); break;
    case 0x1A: int1a(); break;
    case 0x1C:
    case 0x28: break;
    case 0x21: int21(); break;
    case 0x2F:
      if (R.AX == 0x1600) R.AL() = 0;
      break;
    case 0x33: int33(); break;
    default:
      // These are the second interrupt controller's lines, so both controllers need the
      // end-of-interrupt command.
      if (n >= 0x70 && n <= 0x77) {
        port_out8(0xA0, 0x20);
        port_out8(0x20, 0x20);
      } else {
        std::fprintf(stderr, "unhandled interrupt %02X AX=%04X\n", n, R.AX);
      }
      break;
  }
}

// Runs the service and then does the work of IRET itself, popping IP, CS and flags in that order.
void bios_stub_iret(uint8_t n) {
  bios_dispatch(n);
  uint16_t ip = pop16();
  uint16_t cs = pop16();
  uint16_t fl = pop16();
  // The popped bytes are scrubbed as the interpreter's IRET does, which also clears their marks.
  for (int i = 1; i <= 6; ++i) wb(R.SS, static_cast<uint16_t>(R.SP - i), 0);
  // Saved before set_flags replaces them with the caller's. When INT 16h AH=01h finds no key, its
  // ZF=1 thus survives the return; for interrupts not listed below, the caller's flags come back
  // whole.
  uint8_t cf = R.CF, zf = R.zf();
  set_flags(fl);
  switch (n) {
    case 0x10: case 0x13: case 0x15: case 0x16: case 0x1A: case 0x21: case 0x2F: case 0x33:
      // These services report in CF and ZF; the rest of the caller's flags come back.
      R.CF = cf;
      R.set_zf(zf);
      break;
    default: break;
  }
  R.IP = ip;
  R.CS = cs;
}

// ---- video ----

void bios_video_set_mode(int mode) {
  int m = mode & 0x7F;
  vga_mode = m;
  vga_set_planar(m == 0x0D || m == 0x0E || m == 0x10 || m == 0x12);
  M[0x449] = static_cast<uint8_t>(m);
  // Bit 7 of the mode number asks to keep screen memory: 93h sets mode 13h without clearing it.
  if (!(mode & 0x80)) {
    if (m == 0x13) {
      std::memset(M + 0xA0000, 0, 0x10000);
    } else {
      std::memset(M + 0xB8000, 0, 0x8000);
      return;
    }
  }
  // Loads a gray ramp that repeats every 16 entries: entry 1 and entry 17 both get 4, entry 31
  // gets 60.
  if (m == 0x13)
    for (int k = 0; k < 256; ++k) std::memset(vga_dac + k * 3, 4 * (k % 16), 3);
}

int bios_video_mode() { return vga_mode; }

// Indexes wrap at 256 and colors are cut to 6 bits, so first = 255 with count = 2 fills entries
// 255 and 0.
void bios_dac_set(int first, int count, const uint8_t* rgb) {
  for (int i = 0; i < count; ++i)
    for (int c = 0; c < 3; ++c) vga_dac[((first + i) & 0xFF) * 3 + c] = rgb[i * 3 + c] & 0x3F;
}

void int10() {
  switch (R.AH()) {
    case 0x00: bios_video_set_mode(R.AL()); break;
    case 0x01: case 0x02: case 0x03: case 0x05: case 0x06: case 0x07: case 0x08:
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: break;
    case 0x0E: {
      uint8_t c = R.AL();
      // Control codes other than line feed are dropped, carriage return among them.
      if (c > 31 || c == 10) std::fputc(c, stderr);
      break;
    }
    case 0x0F:
      // AH gets the columns and AL the mode, so mode 13h answers 2813h. BH, the page, becomes 0.
      R.AX = static_cast<uint16_t>(((vga_mode == 0x13 ? 40 : 80) << 8) | (vga_mode & 0xFF));
      R.BX &= 0x00FF;
      break;
    case 0x10: {
      uint8_t bl = static_cast<uint8_t>(R.BX), bh = static_cast<uint8_t>(R.BX >> 8);
      switch (R.AL()) {
        case 0x00: vga_attr[bl & 0x1F] = bh; break;
        case 0x01: vga_attr[0x11] = bh; break;
        // ES:DX points to 17 bytes: 16 palette registers, then the border color.
        case 0x02:
          for (int i = 0; i < 16; ++i) vga_attr[i] = rb(R.ES, static_cast<uint16_t>(R.DX + i));
          vga_attr[0x11] = rb(R.ES, static_cast<uint16_t>(R.DX + 16));
          break;
        case 0x10:
          // Red comes in DH, green in CH and blue in CL; function 15h returns them in the same
          // places.
          vga_dac[bl * 3] = (R.DX >> 8) & 0x3F;
          vga_dac[bl * 3 + 1] = (R.CX >> 8) & 0x3F;
          vga_dac[bl * 3 + 2] = R.CX & 0x3F;
          break;
        case 0x12: {
          // Count entries of three bytes each, kept inside M.
          uint32_t lin = R.ES * 16u + R.DX;
          int count = R.CX;
          uint32_t room = (MEM_SIZE - lin) / 3;
          if (static_cast<uint32_t>(count) > room) count = static_cast<int>(room);
          bios_dac_set(R.BX, count, M + lin);
          break;
        }
        case 0x13:
          if (bl == 0) {
            if (bh) vga_attr[0x10] |= 0x80;
            else vga_attr[0x10] &= 0x7F;
          } else {
            // Bit 7 of register 10h selects pages of 16 colors, where the page number is stored as
            // it is. Otherwise pages hold 64 colors and the number is multiplied by 4: page 2 is
            // stored as 8.
            vga_attr[0x14] = ((vga_attr[0x10] & 0x80) ? bh : bh * 4) & 0x0F;
          }
          break;
        case 0x15:
          R.DX = static_cast<uint16_t>((R.DX & 0x00FF) | vga_dac[bl * 3] << 8);
          R.CX = static_cast<uint16_t>(vga_dac[bl * 3 + 1] << 8 | vga_dac[bl * 3 + 2]);
          break;
        case 0x17:
          for (int i = 0; i < R.CX; ++i)
            for (int c = 0; c < 3; ++c)
              wb(R.ES, static_cast<uint16_t>(R.DX + i * 3 + c), vga_dac[((R.BX + i) & 0xFF) * 3 + c]);
          break;
        default: break;
      }
      break;
    }
    case 0x11:
      // Font information: 16 bytes a character, the last row number in DL, and the font's address
      // in ES:BP. The answer is the same for whichever font BH names.
      if (R.AL() == 0x30) {
        R.CX = 16;
        R.DX = static_cast<uint16_t>((R.DX & 0xFF00) | 24);
        R.ES = 0xC000;
        R.BP = 0;
      }
      break;
    case 0x12:
      if ((R.BX & 0xFF) == 0x10) {
        R.BX = 0x0003;
        R.CX = 0x0009;
      }
      break;
    case 0x1A:
      // AL = 1Ah tells the caller that the function exists; BL = 08h reports a VGA with a color
      // display.
      R.AL() = 0x1A;
      R.BX = 0x0008;
      break;
    default: std::fprintf(stderr, "int10 unhandled AH=%02X AL=%02X\n", R.AH(), R.AL()); break;
  }
}

// ---- keyboard ----

bool bios_key_available() { return kb_head != kb_tail; }

void bios_key_push(uint16_t key) {
  int next = (kb_tail + 1) & 15;
  if (next == kb_head) return;  // full: fifteen keys held, the ring would look empty
  kb_ring[kb_tail] = key;
  kb_tail = next;
}

// Does not return until a key is there, so the wait must let whatever calls bios_key_push run.
uint16_t bios_key_read() {
  while (kb_head == kb_tail) runtime_halt_wait();
  uint16_t k = kb_ring[kb_head];
  kb_head = (kb_head + 1) & 15;
  return k;
}

// Charges time and runs due events before looking, so a program that does nothing but poll still
// moves the clock on and can receive a key. The key stays in the ring for bios_key_read.
int bios_key_peek(uint16_t* key) {
  clock_add_extra(20);
  clock_sync();
  if (T >= next_event_T) runtime_events();
  if (kb_head == kb_tail) return 0;
  if (key) *key = kb_ring[kb_head];
  return 1;
}

void int16() {
  switch (R.AH()) {
    case 0x00:
    case 0x10: R.AX = bios_key_read(); break;
    case 0x01:
    case 0x11: {
      uint16_t k;
      if (bios_key_peek(&k)) {
        R.set_zf(0);
        R.AX = k;
      } else {
        // ZF set means no key; AX then keeps its old value.
        R.set_zf(1);
      }
      if (bios_trace) std::fprintf(stderr, "  int16/1 -> zf=%d ax=%04X\n", R.zf(), R.AX);
      break;
    }
    case 0x02: R.AL() = M[0x417]; break;
    default: std::fprintf(stderr, "int16 unhandled AH=%02X\n", R.AH()); break;
  }
}

// ---- timer ----

uint32_t bios_ticks(int* midnight) {
  if (midnight) *midnight = M[0x470];
  // Reading clears the midnight flag, even when the caller passes null, so each midnight is
  // reported once.
  M[0x470] = 0;
  return ticks_get();
}

void int1a() {
  switch (R.AH()) {
    case 0x00: {
      int mid;
      uint32_t t = bios_ticks(&mid);
      R.CX = static_cast<uint16_t>(t >> 16);
      R.DX = static_cast<uint16_t>(t);
      R.AL() = static_cast<uint8_t>(mid);
      break;
    }
    case 0x01: ticks_set(uint32_t(R.CX) << 16 | R.DX); break;
    case 0x02:
      // Time and date are fixed answers in BCD: hours in CH and minutes in CL here, century and
      // year in CX below.
      R.CX = 0x1200;
      R.DX &= 0x00FF;
      R.CF = 0;
      break;
    case 0x04:
      R.CX = 0x1991;
      R.DX = 0x0601;
      R.CF = 0;
      break;
    default: std::fprintf(stderr, "int1a unhandled AH=%02X\n", R.AH()); break;
  }
}

// Drops waiting keys, mouse motion and button counts; the mouse position and its limits stay.
void bios_input_clear() {
  kb_head = kb_tail = 0;
  pend_dx = pend_dy = 0;
  mouse_buttons = 0;
  for (int b = 0; b < 3; ++b) mouse_press_cnt[b] = mouse_rel_cnt[b] = 0;
}

// Each block points at the live variable. Sizes are written out for 4-byte ints: 12 is three
// buttons, 32 the sixteen keys. The caller's array needs room for 19 blocks.
int bios_state_blocks(state_block* out) {
  int n = 0;
  for (int* p : {&mouse_x, &mouse_y, &mouse_buttons, &mouse_minx, &mouse_maxx, &mouse_miny, &mouse_maxy, &mouse_mx,
                 &mouse_my})
    out[n++] = {p, 4};
  out[n++] = {mouse_press_cnt, 12};
  out[n++] = {mouse_rel_cnt, 12};
  out[n++] = {mouse_press_x, 12};
  out[n++] = {mouse_press_y, 12};
  out[n++] = {&mouse_visible, 4};
  out[n++] = {&pend_dx, 4};
  out[n++] = {&pend_dy, 4};
  out[n++] = {kb_ring, 32};
  out[n++] = {&kb_head, 4};
  out[n++] = {&kb_tail, 4};
  return n;
}
