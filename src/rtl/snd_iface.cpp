// The music driver's interface segment and the native callers of the driver's functions. The
// driver and detection modules run interpreted; only the segment's own routines are native.
#include <cstdint>

#include "core/adlib.h"
#include "core/clock.h"
#include "core/dispatch.h"
#include "core/events.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "rtl/snd.h"
#include "rtl/natives.h"

const uint8_t snd_sig_detect[36] = {
    'M', 'E', 'R', 'I', 'D', 'O', 'S', 'K', '-', 'P', 'S', 'M', 'D', 'E', 'T', 'E', 'C', 'T',
    0x0D, 0x0A, '$', 0x1A, 0x00, 0xBA, 0x00, 0x01, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0xFF, 0x4C, 0xCD, 0x21, 0x90,
};
const uint8_t snd_sig_driver[32] = {
    'M', 'E', 'R', 'I', 'D', 'O', 'S', 'K', '-', 'P', 'S', 'M', 0x0D, 0x0A, 0x1A, '$',
    0x90, 0xBA, 0x00, 0x01, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0xFF, 0x4C, 0xCD, 0x21, 0x90, 0x0D, 0x00,
};

namespace {

constexpr uint8_t NO_DRIVER_CODE[5] = {0xB8, 0xFF, 0xFF, 0x99, 0xCB};  // mov ax,-1; cwd; retf
constexpr uint16_t FAKE_RET = 0xFFFF;

uint32_t dx_ax() { return uint32_t(R.DX) << 16 | R.AX; }

void set_slot(int k, uint16_t off, uint16_t seg) {
  ww(SND_SEG, uint16_t(snd_slot_off(k) + 1), off);
  ww(SND_SEG, uint16_t(snd_slot_off(k) + 3), seg);
}

// Every slot back to the no-driver routine, the linked byte cleared; AX and DX as the routine
// leaves them (its loop registers).
void stubs_reset() {
  wb(SND_SEG, SND_LINKED, 0);
  native_charge(snd_costs.reset);
  for (int k = 0; k < SND_SLOT_COUNT; ++k) {
    native_poll();
    native_charge(snd_costs.reset_slot);
    set_slot(k, SND_NO_DRIVER, SND_SEG);
  }
  native_charge(snd_costs.reset_end);
  R.AX = SND_SEG;
  R.DX = SND_NO_DRIVER;
}

// Enters the slot's target with the frame already on the stack; the target returns past it.
void slot_jump(uint16_t slot) {
  native_charge(snd_costs.jump);
  const uint16_t off = rw(SND_SEG, uint16_t(slot + 1));
  const uint16_t seg = rw(SND_SEG, uint16_t(slot + 3));
  call_far(seg, off);
}

uint32_t drv_call(uint16_t slot, int count, const uint16_t* words) {
  stub_frame(count, words);
  native_poll();
  slot_jump(slot);
  R.SP = uint16_t(R.SP + 2 * count);
  return dx_ax();
}

template <class... W>
uint32_t drv_call_w(int k, W... w) {
  const uint16_t words[sizeof...(W) + 1] = {uint16_t(w)...};
  return drv_call(snd_slot_off(k), int(sizeof...(W)), words);
}
template <class... W>
uint32_t drv_entry_w(int k, W... w) {
  const uint16_t words[sizeof...(W) + 1] = {uint16_t(w)...};
  return drv_entry(snd_slot_off(k), int(sizeof...(W)), words);
}

void push_saved(bool with_bp) {
  if (with_bp) push16(R.BP);
  push16(R.DS);
  push16(R.SI);
  push16(R.DI);
}
void pop_saved(bool with_bp) {
  R.DI = pop16();
  R.SI = pop16();
  R.DS = pop16();
  if (with_bp) R.BP = pop16();
}

// A module pointer made usable: its offset a multiple of 16, folded into the segment; false when
// it cannot be.
bool normalise(uint16_t off, uint16_t seg, uint16_t* out) {
  if (off % 16 != 0 || seg == 0) return false;
  const uint32_t s = uint32_t(seg) + off / 16;
  if (s > 0xFFFF) return false;
  *out = uint16_t(s);
  return true;
}

// Compares n bytes at seg:0 with the interface segment's bytes at `sig`, word by word.
bool signature_matches(uint16_t seg, uint16_t sig, int n) {
  for (int i = 0; i < n; i += 2) {
    native_charge(snd_costs.detect_compare);
    if (rw(seg, uint16_t(i)) != rw(SND_SEG, uint16_t(sig + i))) return false;
  }
  return true;
}

}  // namespace

void snd_code_init(uint32_t) {
  for (int i = 0; i < 36; ++i) wb(SND_SEG, uint16_t(SND_SIG_DETECT + i), snd_sig_detect[i]);
  for (int i = 0; i < 32; ++i) wb(SND_SEG, uint16_t(SND_SIG_DRIVER + i), snd_sig_driver[i]);
  for (int k = 0; k < SND_SLOT_COUNT; ++k) {
    wb(SND_SEG, snd_slot_off(k), 0xEA);
    set_slot(k, SND_NO_DRIVER, SND_SEG);
  }
  for (int i = 0; i < 5; ++i) wb(SND_SEG, uint16_t(SND_NO_DRIVER + i), NO_DRIVER_CODE[i]);
}

// ---- support routines ----

void stub_frame(int count, const uint16_t* words) {
  for (int i = count - 1; i >= 0; --i) push16(words[i]);
  push16(SND_SEG);
  push16(FAKE_RET);
}

void call_frame(uint16_t ret_off, int count, const uint16_t* words) {
  for (int i = count - 1; i >= 0; --i) push16(words[i]);
  push16(SND_SOUND_MODULE);
  push16(ret_off);
}

void frame_drop(int count) { R.SP = uint16_t(R.SP + 4 + 2 * count); }

uint32_t drv_entry(uint16_t slot, int count, const uint16_t* words) {
  stub_frame(count, words);
  native_poll();
  if (seats_n > 0 && seat_cur > 0) {
    // Another seat's call never reaches the world's driver; its own sound plays on the host's copy.
    R.SP = uint16_t(R.SP + 4);
    R.AX = 0, R.DX = 0;
    native_charge(1);
    if (adlib_enabled && snd_host.heard_seat && snd_host.heard_seat() == seat_cur && interp_depth == 0 &&
        snd_host.start && snd_host.start() && snd_host.run) {
      snd_host.run(slot, count, words);
      R.AX = 0, R.DX = 0;
    }
    R.SP = uint16_t(R.SP + 2 * count);
    return 0;
  }
  slot_jump(slot);
  R.SP = uint16_t(R.SP + 2 * count);
  return dx_ax();
}

// ---- native callers ----

uint32_t rtl_snd_drv_init(uint16_t w1, uint16_t w2, uint16_t w3, uint16_t w4) {
  // The driver's init is reached as from inside the interface segment: its first word lies 8
  // bytes above the return address, with the segment word 38CEh between them.
  push16(w4), push16(w3), push16(w2), push16(w1);
  R.SP = uint16_t(R.SP - 6);
  ww(R.SS, R.SP, SND_SEG);
  push16(FAKE_RET);
  native_poll();
  slot_jump(snd_slot_off(SND_INIT));
  R.SP = uint16_t(R.SP + 12);
  return dx_ax();
}
uint32_t rtl_snd_drv_shutdown() { return drv_call_w(SND_SHUTDOWN); }
uint32_t rtl_snd_drv_name() { return drv_call_w(SND_NAME); }
uint32_t rtl_snd_drv_set_ticks_w(uint16_t off, uint16_t seg) { return drv_call_w(SND_SET_TICKS, off, seg); }
uint32_t rtl_snd_drv_get_ticks() { return drv_call_w(SND_GET_TICKS); }
uint32_t rtl_snd_drv_output(uint16_t on) { return drv_entry_w(SND_OUTPUT, on); }
uint32_t rtl_snd_drv_load_song_w(uint16_t off, uint16_t seg, uint16_t len) {
  return drv_entry_w(SND_LOAD_SONG, off, seg, len);
}
uint32_t rtl_snd_drv_song() { return drv_call_w(SND_SONG); }
uint32_t rtl_snd_drv_song_size() { return drv_call_w(SND_SONG_SIZE); }
uint32_t rtl_snd_drv_play(uint16_t what, uint16_t arg) { return drv_entry_w(SND_PLAY, what, arg); }
uint32_t rtl_snd_drv_status() { return drv_call_w(SND_STATUS); }
uint32_t rtl_snd_drv_effect(uint16_t a, uint16_t b) { return drv_call_w(SND_EFFECT, a, b); }
uint32_t rtl_snd_drv_repeat_w(uint16_t a, uint16_t b, uint16_t c) { return drv_call_w(SND_REPEAT, a, b, c); }

// ---- the segment's routines ----

uint32_t rtl_snd_no_driver() {
  native_prologue_b();
  native_charge(snd_costs.no_driver);
  return 0xFFFFFFFFu;
}

uint32_t rtl_snd_stubs_reset() {
  native_prologue_b();
  stubs_reset();
  return dx_ax();
}

uint16_t rtl_snd_drv_link_w(uint16_t off, uint16_t seg, uint16_t w1, uint16_t w2, uint16_t w3, uint16_t w4) {
  native_prologue_b();
  native_charge(snd_costs.link);
  push_saved(true);
  if (rb(SND_SEG, SND_LINKED)) {
    native_charge(snd_costs.link_unlink);
    rtl_snd_drv_unlink();
  }
  // The pointer: a paragraph offset, a segment, no carry out of the normalised segment; then the
  // driver's signature word by word.
  bool ok = false;
  uint16_t s = 0;
  native_charge(snd_costs.link_off);
  if (off % 16 == 0) {
    native_charge(snd_costs.link_seg);
    if (seg != 0) {
      native_charge(snd_costs.link_norm);
      if (normalise(off, seg, &s)) {
        native_charge(snd_costs.link_sig);
        ww(SND_SEG, SND_DRIVER_SEG, s);
        ok = true;
        for (int i = 0; i < 32 && ok; i += 2) {
          native_charge(snd_costs.link_word);
          ok = rw(s, uint16_t(i)) == rw(SND_SEG, uint16_t(SND_SIG_DRIVER + i));
          if (ok) native_charge(snd_costs.link_word_ok);
        }
      }
    }
  }
  uint16_t result;
  if (!ok) {
    native_charge(snd_costs.link_bad);
    stubs_reset();
    native_charge(snd_costs.link_bad);
    result = 0xFFFE;
  } else {
    native_charge(snd_costs.link_slots);
    for (int k = 0; k < SND_SLOT_COUNT; ++k) {
      native_poll();
      native_charge(snd_costs.link_slot);
      set_slot(k, rw(s, uint16_t(SND_DRIVER_TABLE + 2 * k)), s);
    }
    native_charge(snd_costs.link_init);
    result = uint16_t(rtl_snd_drv_init(w1, w2, w3, w4));
    native_charge(snd_costs.link_after);
    wb(SND_SEG, SND_LINKED, uint8_t(rb(SND_SEG, SND_LINKED) + 1));
    if (int16_t(result) < 0) {
      native_charge(snd_costs.link_undo);
      stubs_reset();
      native_charge(snd_costs.link_undo);
    }
  }
  native_charge(snd_costs.link_exit);
  pop_saved(true);
  R.AX = result;
  return result;
}

uint32_t rtl_snd_drv_unlink() {
  native_prologue_b();
  native_charge(snd_costs.unlink);
  push_saved(false);
  wb(SND_SEG, SND_LINKED, 0);
  const uint32_t r = rtl_snd_drv_shutdown();
  stubs_reset();
  pop_saved(false);
  R.AX = uint16_t(r), R.DX = uint16_t(r >> 16);
  return r;
}

void detect_enter() {
  native_charge(snd_costs.detect);
  const uint16_t off = rw(R.SS, uint16_t(R.SP + 4));
  const uint16_t seg = rw(R.SS, uint16_t(R.SP + 6));
  push_saved(true);
  uint16_t s = 0;
  if (normalise(off, seg, &s) && signature_matches(s, SND_SIG_DETECT, 36)) {
    // A jump, not a call: the module pops the saved registers and returns to our caller itself.
    call_far(s, SND_DETECT_CODE);
    return;
  }
  native_charge(snd_costs.detect_fail);
  R.AX = 0, R.DX = 0;
  pop_saved(true);
  R.SP = uint16_t(R.SP + 4);
}

uint32_t rtl_snd_detect_w(uint16_t off, uint16_t seg) {
  const uint16_t words[2] = {off, seg};
  stub_frame(2, words);
  native_poll();
  detect_enter();
  R.SP = uint16_t(R.SP + 4);
  return dx_ax();
}

// ---- entry stubs written here: registers in, their own stack handling ----

void f_371E_0024() {
  native_prologue_b();
  detect_enter();
}

#define SND_SLOT_STUB(k, off)      \
  void f_371E_##off() {            \
    native_prologue_b();           \
    slot_jump(snd_slot_off(k));    \
  }
SND_SLOT_STUB(0, 0083)
SND_SLOT_STUB(1, 0088)
SND_SLOT_STUB(2, 008D)
SND_SLOT_STUB(3, 0092)
SND_SLOT_STUB(4, 0097)
SND_SLOT_STUB(5, 009C)
SND_SLOT_STUB(6, 00A1)
SND_SLOT_STUB(7, 00A6)
SND_SLOT_STUB(8, 00AB)
SND_SLOT_STUB(9, 00B0)
SND_SLOT_STUB(10, 00B5)
SND_SLOT_STUB(11, 00BA)
SND_SLOT_STUB(12, 00BF)
#undef SND_SLOT_STUB
