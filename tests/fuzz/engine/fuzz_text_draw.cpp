// Texts on the screens come from the game's data and from players' packs: any bytes, any width,
// flags, position, font and line limit must draw and count to an end without a host fault.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game_fuzz.h"
#include "core/host_mem.h"
#include "core/ds_map.h"
#include "app/natives.h"

namespace {

// The screen, the font and the text lie in the video window and the memory after it, away from the
// game's program: a text drawn over the program's code would leave later inputs running garbage.
constexpr uint16_t kScreen = 0xA000, kFont = 0xB000, kText = 0xB800;

void put_far(uint16_t off, uint16_t seg, uint16_t at) {
  dg_set_word(at, off);
  dg_set_word(uint16_t(at + 2), seg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static gamefuzz::Start start = [] {
    gfix::setup_game();
    // A 320 x 200 screen and a font of 256 one-column glyphs, 8 rows each.
    ww(kScreen, 0, 40), ww(kScreen, 2, 200), ww(kScreen, 4, 8), ww(kScreen, 6, kScreen);
    for (int g = 1; g < 256; ++g) {
      const uint16_t hdr = uint16_t(8 * g - 6), pix = uint16_t(0x1000 + 64 * g);
      ww(kFont, hdr, 1), ww(kFont, uint16_t(hdr + 2), 8), ww(kFont, uint16_t(hdr + 4), pix);
      ww(kFont, uint16_t(hdr + 6), kFont);
      for (int i = 0; i < 64; ++i) wb(kFont, uint16_t(pix + i), uint8_t(i % 3 ? g : 0));
    }
    put_far(0, kScreen, ds::screen_bitmap);
    put_far(0, kFont, ds::font0_bank);
    put_far(0, kFont, ds::font1_bank);
    return gamefuzz::Start::take();
  }();
  if (size < 8 || size > 0x4000) return 0;
  start.restore();
  // The first bytes: width, flags, x, y, font selector, line limit, a glyph table seed.
  const uint16_t width = data[0], flags = data[1], x = uint16_t(data[2] | data[3] << 8), y = data[4];
  const uint16_t limit = data[6];
  dg_set_word(ds::font_selector, uint16_t(data[5] % 3));
  for (int c = 0; c < 256; ++c) {
    const uint8_t v = uint8_t(c * 131 + data[7]);
    dg_set_byte(uint16_t(ds::font_glyph_index + c), v);
    dg_set_byte(uint16_t(ds::font_glyph_width + c), uint8_t(v % 9));
  }
  for (size_t i = 8; i < size; ++i) wb(kText, uint16_t(i - 8), data[i]);
  wb(kText, uint16_t(size - 8), 0);
  const uint32_t text = uint32_t(kText) << 16;
  text_draw_full(x, y, text, width, flags, 0, kScreen, limit);
  text_count_lines(text, width, flags);
  text_draw_center(x, y, 0, kText);
  return 0;
}
