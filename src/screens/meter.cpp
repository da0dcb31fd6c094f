// The bottom panel's Vizar meter, drawn straight on the display, and the viewers line of the status
// strip.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "stubs/game_call.h"
#include "game/strings.h"
#include "host/hr/hr.h"
#include "rtl/blit.h"
#include "screens/screens.h"
#include "stubs/game_call.h"
#include "screens/natives.h"

namespace {

constexpr uint16_t kMeterColumn = 16, kMeterRow = 171;              // x 128
constexpr int kMeterPixels = 46;
constexpr int kLit = 12, kUnlit = 13;  // entries of the panel bank
constexpr uint16_t kViewersRow = 147;

uint16_t player() { return dg_word(ds::current_player); }

}  // namespace

// Copies the meter's strip from the display into a bitmap, draws there and puts the result back,
// so the half-drawn meter is never on show.
void ui_draw_vizar_meter() {
  native_prologue_a("ui_draw_vizar_meter", 39);
  clip_panel();
  const uint32_t meter = bitmap_alloc(48, 2);
  rtl_vga_get_bitmap_w(off_of(meter), seg_of(meter), kMeterColumn, kMeterRow);
  const int16_t points =
      dg_s16(REC_FIELD(ds::player_rec, vizar_points).of(ds::player_record.at(player())));
  const uint32_t bank = dg_far(ds::panel_bank);
  for (int i = 1; i <= kMeterPixels; ++i) {
    loop_charge(40);
    // Spreads 0 to 100 points over 46 pixels, rounding down: pixel 1 needs 2 points, pixel 23
    // needs 50 and pixel 46 needs 100. With 50 points 23 pixels are lit, since pixel 24 needs 52.
    const unsigned threshold = 50u * unsigned(i) / 23u;
    const int k = points >= int(threshold) ? kLit : kUnlit;
    draw_sprite_to(scr::bank_entry(bank, k), off_of(meter), seg_of(meter), uint16_t(i), 0);
  }
  // Has to come after the loop and before the bitmap is put back and freed, as it works with the
  // same bitmap.
  hr_vizar_meter(meter, points, bank);
  rtl_vga_put_bitmap_w(off_of(meter), seg_of(meter), kMeterColumn, kMeterRow);
  mem_free(off_of(meter), seg_of(meter));
}

void ui_draw_viewers() {
  native_prologue_a("ui_draw_viewers", 43);
  uint32_t text;
  if (dg_word(ds::day_change_flag) != 0 || int16_t(scr::call(rt::clock_hour)) <= 0) {
    // Even the blank line is formatted, so that both branches leave a block for the mem_free
    // below. The array has one element only because C++ allows none of size zero; the count passed
    // is 0.
    const uint16_t none[1] = {0};
    text = str_format_words(far_make(DGROUP_SEG, ds::blank_text), none, 0);
  } else {
    const uint32_t viewers = dg_far(uint16_t(ds::hour_audience.at(player()) + 2));
    // The 32-bit figure goes over as two words, the low one first.
    text = scr::call(rt::format_millions, uint16_t(viewers), uint16_t(viewers >> 16), 3);
  }
  ui_status_text(off_of(text), seg_of(text), kViewersRow);
  mem_free(off_of(text), seg_of(text));
}
