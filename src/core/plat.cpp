/*
 * Gives native code the BIOS, mouse and DOS services as plain functions. Most ask direct() first:
 * if the interrupt vector still points into segment F000h, the built-in service is called at once.
 * Otherwise the arguments go into the registers and do_int runs the handler the program installed,
 * whose answer is read back from the registers. That path does not put back the registers it
 * loads.
 */
#include "core/plat.h"

#include <cstdio>
#include <cstring>

#include "core/bios.h"
#include "core/clock.h"
#include "core/dispatch.h"
#include "core/dos.h"
#include "core/machine.h"
#include "core/ports.h"
#include "core/mouse.h"
#include "core/vga.h"

// Tells whether the vector's segment word is still F000h; for int 21h that word lies at 86h. A yes
// also counts the interrupt on the clock, since no INT will run, so ask once per service and then
// make the direct call.
int direct(int n) {
  n &= 0x3F;
  if ((M[n * 4 + 2] | M[n * 4 + 3] << 8) != 0xF000) return 0;
  clock_count_int(static_cast<uint8_t>(n));
  return 1;
}

namespace {
// A host pointer as a normalised segment and offset in M; only pointers into M can reach a hooked handler.
void far_of(const void* p, uint16_t& seg, uint16_t& off) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  // A hooked handler sees only segment and offset, so a buffer elsewhere in the host cannot be
  // passed on and the machine halts.
  if (b < M || b >= M + MEM_SIZE) cpu_halt("platform: a hooked DOS service got a buffer outside the emulated memory");
  uint32_t lin = static_cast<uint32_t>(b - M);
  // Linear 12345h becomes 1234:0005, so the offset is below 16 and leaves nearly the whole segment
  // for the buffer.
  seg = static_cast<uint16_t>(lin >> 4);
  off = static_cast<uint16_t>(lin & 0x0F);
}
void ds_dx(const void* p) { far_of(p, R.DS, R.DX); }
void set_ax(uint8_t ah, uint8_t al) { R.AX = static_cast<uint16_t>(ah << 8 | al); }
// DOS on the interrupt path: CF set gives minus AX.
int dos_result() { return R.CF ? -static_cast<int>(R.AX) : R.AX; }
}  // namespace

int plat_video_mode() {
  if (direct(0x10)) return bios_video_mode();
  R.AH() = 0x0F;
  do_int(0x10);
  // AL holds the mode; AH carries the number of text columns and is masked off.
  return R.AX & 0xFF;
}

void plat_video_set_mode(int mode) {
  if (direct(0x10)) return bios_video_set_mode(mode);
  set_ax(0x00, static_cast<uint8_t>(mode));
  do_int(0x10);
}

void plat_palette_set(int first, int count, uint8_t* rgb) {
  if (direct(0x10)) return bios_dac_set(first, count, rgb);
  R.AX = 0x1012;
  R.BX = static_cast<uint16_t>(first);
  R.CX = static_cast<uint16_t>(count);
  far_of(rgb, R.ES, R.DX);
  do_int(0x10);
}

// Reads the port directly; no interrupt vector is involved.
int plat_vga_status() { return port_in8(0x3DA); }

int plat_key_peek(uint16_t* key) {
  if (direct(0x16)) return bios_key_peek(key);
  R.AH() = 0x01;
  do_int(0x16);
  // ZF set means that no key is waiting. Function 01h only looks, so the key stays in the buffer
  // until plat_key_read takes it.
  if (R.zf()) return 0;
  if (key) *key = R.AX;
  return 1;
}

uint16_t plat_key_read() {
  if (direct(0x16)) return bios_key_read();
  R.AH() = 0x00;
  do_int(0x16);
  return R.AX;
}

bool plat_mouse_reset(int* buttons) {
  if (direct(0x33)) return mouse_reset(buttons) != 0;
  R.AX = 0;
  do_int(0x33);
  if (buttons) *buttons = R.BX;
  // A driver that is present answers FFFFh.
  return R.AX == 0xFFFF;
}

int plat_mouse_read(int* x, int* y) {
  if (direct(0x33)) return mouse_read(x, y);
  R.AX = 3;
  do_int(0x33);
  if (x) *x = R.CX;
  if (y) *y = R.DX;
  return R.BX;
}

// Shared by the mouse calls that pass two values in CX and DX and expect no answer.
static void mouse_call(uint16_t ax, int cx, int dx) {
  R.AX = ax;
  R.CX = static_cast<uint16_t>(cx);
  R.DX = static_cast<uint16_t>(dx);
  do_int(0x33);
}
void plat_mouse_set_pos(int x, int y) {
  if (direct(0x33)) return mouse_set_pos(x, y);
  mouse_call(4, x, y);
}
void plat_mouse_range_x(int min, int max) {
  if (direct(0x33)) return mouse_range_x(min, max);
  mouse_call(7, min, max);
}
void plat_mouse_range_y(int min, int max) {
  if (direct(0x33)) return mouse_range_y(min, max);
  mouse_call(8, min, max);
}
void plat_mouse_ratio(int h, int v) {
  if (direct(0x33)) return mouse_set_ratio(h, v);
  mouse_call(0x0F, h, v);
}

uint32_t plat_ticks(int* midnight) {
  if (direct(0x1A)) return bios_ticks(midnight);
  R.AH() = 0x00;
  do_int(0x1A);
  if (midnight) *midnight = R.AX & 0xFF;
  // The tick count is split over CX and DX: 0018h and 00B0h give 1800B0h.
  return uint32_t(R.CX) << 16 | R.DX;
}

int plat_setblock(uint16_t seg, uint16_t paras, uint16_t* max) {
  if (direct(0x21)) return dos_setblock(seg, paras, max);
  R.AH() = 0x4A;
  R.ES = seg;
  R.BX = paras;
  do_int(0x21);
  if (!R.CF) return 0;
  // On failure DOS leaves the largest possible size, in paragraphs, in BX; on success max is not
  // written on this path.
  if (max) *max = R.BX;
  return R.AX;
}

int plat_create(const char* name) {
  if (direct(0x21)) return dos_create(name);
  R.AH() = 0x3C;
  // No attribute bits: an ordinary file.
  R.CX = 0;
  ds_dx(name);
  do_int(0x21);
  return dos_result();
}

int plat_open(const char* name, int mode) {
  if (direct(0x21)) return dos_open(name, mode);
  set_ax(0x3D, static_cast<uint8_t>(mode));
  ds_dx(name);
  do_int(0x21);
  return dos_result();
}

int plat_close(int h) {
  if (direct(0x21)) return dos_close(h);
  R.AH() = 0x3E;
  R.BX = static_cast<uint16_t>(h);
  do_int(0x21);
  return dos_result();
}

int plat_read(int h, uint8_t* buf, int count) {
  if (direct(0x21)) return dos_read(h, buf, count);
  R.AH() = 0x3F;
  R.BX = static_cast<uint16_t>(h);
  R.CX = static_cast<uint16_t>(count);
  ds_dx(buf);
  do_int(0x21);
  return dos_result();
}

int plat_write(int h, const uint8_t* buf, int count) {
  if (direct(0x21)) return dos_write(h, buf, count);
  R.AH() = 0x40;
  R.BX = static_cast<uint16_t>(h);
  R.CX = static_cast<uint16_t>(count);
  ds_dx(buf);
  do_int(0x21);
  return dos_result();
}

int plat_unlink(const char* name) {
  if (direct(0x21)) return dos_unlink(name);
  R.AH() = 0x41;
  ds_dx(name);
  do_int(0x21);
  return dos_result();
}

long plat_lseek(int h, int32_t off, int whence, int* err) {
  if (direct(0x21)) return dos_lseek(h, off, whence, err);
  set_ax(0x42, static_cast<uint8_t>(whence));
  R.BX = static_cast<uint16_t>(h);
  // The offset travels as two halves, CX high and DX low, so -1 goes out as FFFFh and FFFFh. The
  // new position comes back the same way in DX and AX.
  R.CX = static_cast<uint16_t>(static_cast<uint32_t>(off) >> 16);
  R.DX = static_cast<uint16_t>(off);
  do_int(0x21);
  if (R.CF) {
    // The error code goes out through err because the result itself is just -1 on failure.
    if (err) *err = R.AX;
    return -1;
  }
  return static_cast<long>(uint32_t(R.DX) << 16 | R.AX);
}

int plat_ioctl_info(int h) {
  if (direct(0x21)) return dos_ioctl_info(h);
  R.AX = 0x4400;
  R.BX = static_cast<uint16_t>(h);
  do_int(0x21);
  // The device information word is returned in DX, so dos_result, which reads AX, does not fit
  // here.
  return R.CF ? -static_cast<int>(R.AX) : R.DX;
}

int plat_ioctl(int h, int sub, uint16_t* dx) {
  if (direct(0x21)) return dos_ioctl(h, sub, dx);
  set_ax(0x44, static_cast<uint8_t>(sub));
  R.BX = static_cast<uint16_t>(h);
  // DX serves as input and output: the caller's value is loaded before the call and replaced by
  // what the handler left.
  if (dx) R.DX = *dx;
  do_int(0x21);
  if (dx) *dx = R.DX;
  return dos_result();
}

int plat_chmod(const char* name, int set, uint16_t* attr) {
  if (direct(0x21)) return dos_chmod(name, set, attr);
  set_ax(0x43, static_cast<uint8_t>(set));
  // CX carries the attributes both ways, in when setting and out when asking.
  if (attr) R.CX = *attr;
  ds_dx(name);
  do_int(0x21);
  if (attr) *attr = R.CX;
  return R.CF ? -static_cast<int>(R.AX) : 0;
}

// DOS writes the matches of plat_findfirst and plat_findnext into this buffer, so set it before
// searching and keep it until the search is over.
void plat_set_dta(uint8_t* buf) {
  if (direct(0x21)) return dos_set_dta(buf);
  R.AH() = 0x1A;
  ds_dx(buf);
  do_int(0x21);
}

int plat_findfirst(const char* pattern) {
  if (direct(0x21)) return dos_findfirst(pattern);
  R.AH() = 0x4E;
  ds_dx(pattern);
  do_int(0x21);
  return R.CF ? -static_cast<int>(R.AX) : 0;
}

int plat_findnext() {
  if (direct(0x21)) return dos_findnext();
  R.AH() = 0x4F;
  do_int(0x21);
  return R.CF ? -static_cast<int>(R.AX) : 0;
}

int plat_dos_version() {
  if (direct(0x21)) return dos_version();
  R.AH() = 0x30;
  do_int(0x21);
  // The major version is in the low byte and the minor in the high byte, so 5.0 reads as 0005h.
  return R.AX;
}

uint32_t plat_getvect(int n) {
  if (direct(0x21)) return dos_getvect(n);
  set_ax(0x35, static_cast<uint8_t>(n));
  do_int(0x21);
  // Segment in the high half, offset in the low half: the form plat_setvect takes, so a saved
  // vector can be handed back unchanged.
  return uint32_t(R.ES) << 16 | R.BX;
}

void plat_setvect(int n, uint32_t far_ptr) {
  if (direct(0x21)) return dos_setvect(n, static_cast<uint16_t>(far_ptr >> 16), static_cast<uint16_t>(far_ptr));
  set_ax(0x25, static_cast<uint8_t>(n));
  R.DS = static_cast<uint16_t>(far_ptr >> 16);
  R.DX = static_cast<uint16_t>(far_ptr);
  do_int(0x21);
}

void plat_exit(int code) {
  if (direct(0x21)) dos_exit(code);
  set_ax(0x4C, static_cast<uint8_t>(code));
  do_int(0x21);
  // Reached only if terminating came back, as a hooked handler might; the caller does not expect
  // to go on, so the machine halts.
  cpu_halt("DOS terminate (int 21h AH=4Ch) returned");
}

// Copies the picture and the 768-byte palette, or returns 0 with both buffers untouched when the
// mode is neither planar nor 13h. Planar is tested first because writes to the window then bypass
// M, and copying from A0000h would miss them. In mode 13h pic needs room for 320 * 200 = 64000
// bytes.
int plat_screen(uint8_t* pic, uint8_t* pal) {
  if (vga_planar) {
    vga_render_planar(pic);
  } else if (vga_mode == 0x13) {
    std::memcpy(pic, M + 0xA0000, 64000);
  } else {
    return 0;
  }
  std::memcpy(pal, vga_dac, 768);
  return 1;
}
