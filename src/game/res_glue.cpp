// The game's text copies and the six sprite slots of the walking figures, loaded from picture banks
// through the runtime's resource glue (rtl/res_glue.cpp).
#include "core/clock.h"
#include "core/dispatch.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/ds_map.h"
#include "game/res.h"
#include "game/natives.h"

// Copies game texts to the heap and keeps the walking figures' sprite slots filled from picture
// banks. figures_load_sprites picks the bank numbers, and figure_load_sprite_slot skips a load
// when the slot's remembered number already matches, so that number is stored only after the
// pixels are copied. sprite_bank_fixup works out a bank's pixel pointers from the sizes in its
// headers.
uint32_t text_dup(uint16_t n) {
  native_prologue_a("text_dup", 35);
  const uint32_t p = mem_calloc(500, 1);
  const uint32_t t = dg_far(uint16_t(ds::game_texts + 4 * n));
  uint16_t len = rtl_strlen_w(uint16_t(t), uint16_t(t >> 16));
  // The block holds 500 bytes: a longer text is cut so that it stays inside and ends with a zero.
  if (len > 499) len = 499;
  far_memcpy(far_host(p), far_host(t), len);
  return p;
}

void sprite_bank_fixup(uint32_t bank) {
  native_prologue_a("sprite_bank_fixup", 29);
  const int16_t count = int16_t(far_word(bank));
  // Pixel data begins behind the count word and the 8-byte headers: with 3 headers, at offset 26.
  uint16_t data = uint16_t(uint16_t(bank) + 2 + 8 * count);
  for (int i = 1; i <= count; ++i) {
    loop_charge(17);
    const uint16_t e = uint16_t(2 + 8 * (i - 1));
    far_set_far(bank, uint16_t(e + 4), (bank & 0xFFFF0000u) | data);
    data = uint16_t(data + far_word(bank, e) * far_word(bank, uint16_t(e + 2)) * 8);
  }
}

uint16_t figure_sprite_stride(uint16_t w, uint16_t flag) {
  native_prologue_a("figure_sprite_stride", 41);
  uint16_t c = dg_word(ds::figure_size_a);
  if (flag != 0) c = uint16_t(c + dg_word(ds::figure_size_b));
  // The product is taken in 32 bits so that it cannot wrap before the division by 8.
  const int32_t prod = int32_t(int16_t(c)) * int16_t(w);
  return uint16_t(prod / 8);
}

void figure_load_sprite_slot(uint16_t set, uint16_t slot) {
  native_prologue_a("figure_load_sprite_slot", 65);
  const uint16_t stride = figure_sprite_stride(304, 1);
  const uint16_t at = uint16_t(ds::figure_slot_set + 2 * slot);
  if (dg_word(at) == set) return;
  const uint32_t base = dg_far(ds::figure_sprites);
  const uint32_t b = res_load(set);
  const uint16_t stride2 = figure_sprite_stride(304, 1);
  const uint16_t bytes = uint16_t(((stride2 * 5) & 0x7FFF) * 2);
  // 482 is 2 + 8 * 60 and 82 is 2 + 8 * 10, the data offsets behind sixty and ten headers. Slot 2
  // starts 20 strides into the data.
  far_memcpy(far_host(far_plus(base, uint16_t(482 + slot * stride * 10))), far_host(far_plus(b, 82)), bytes);
  mem_free(uint16_t(b), uint16_t(b >> 16));
  dg_set_word(at, set);
}

void figures_load_sprites() {
  native_prologue_a("figures_load_sprites", 38);
  const int16_t own = dg_s16(ds::own_figure);
  for (int s = 0; s < 3; ++s) {
    loop_charge(26);
    uint16_t set = uint16_t(17 + s);
    if (own == s && dg_word(uint16_t(ds::figures + 30 * s + 26)) == 2) set = 24;
    figure_load_sprite_slot(set, uint16_t(s));
  }
  figure_load_sprite_slot(20, 3);
  figure_load_sprite_slot(21, 4);
  // For a kind outside 1 to 4 the sixth slot keeps what it held.
  const int16_t kind = dg_s16(ds::npc_event_kind);
  if (kind == 1 || kind == 2)
    figure_load_sprite_slot(23, 5);
  else if (kind == 3 || kind == 4)
    figure_load_sprite_slot(22, 5);
}
