// The pictures behind the filters: the plain 320 x 200 picture and the two 4x paths.
#include <cstring>
#include <vector>

#include "core/plat.h"
#include "host/display.h"
#include "host/mmpx.h"

uint32_t* rgba4 = nullptr;

namespace {
uint8_t hr_stale[320 * 200];  // set by the 4x renderer for each pixel whose cell is stale

void ensure_rgba4() {
  static std::vector<uint32_t> buf;
  if (!rgba4) {
    buf.assign(size_t(1280) * 800, 0xFF000000u);
    rgba4 = buf.data();
  }
}

// Each plain pixel as a 4 x 4 block of rgba4.
void block4(int x, int y, uint32_t c) {
  uint32_t* o = rgba4 + size_t(y) * 4 * 1280 + size_t(x) * 4;
  for (int r = 0; r < 4; ++r, o += 1280) o[0] = o[1] = o[2] = o[3] = c;
}
}  // namespace

void palette_argb(const uint8_t* dac, uint32_t* out) {
  for (int i = 0; i < 256; ++i) {
    uint32_t r = dac[3 * i] & 63u, g = dac[3 * i + 1] & 63u, b = dac[3 * i + 2] & 63u;
    out[i] = 0xFF000000u | (r * 255 / 63) << 16 | (g * 255 / 63) << 8 | (b * 255 / 63);
  }
}

int plain_picture(uint32_t* out) {
  static uint8_t pic[64000], dac[768];
  if (!plat_screen(pic, dac)) {
    std::memset(out, 0, 64000 * 4);
    return 0;
  }
  uint32_t pal[256];
  palette_argb(dac, pal);
  for (int i = 0; i < 64000; ++i) out[i] = pal[pic[i]];
  return 1;
}

void render_mmpx() {
  ensure_rgba4();
  plain_picture(rgba);
  mmpx_render(rgba, rgba4);
}

void render_hr() {
  ensure_rgba4();
  mmpx4.out_last = nullptr;  // rgba4 no longer holds the MMPX picture
  plain_picture(rgba);
  static uint8_t pic[64000], dac[768];
  if (!plat_screen(pic, dac)) return;  // keeps the last 4x picture
  uint32_t pal[256];
  palette_argb(dac, pal);
  std::memset(hr_stale, 0, sizeof hr_stale);
  const int n = hr_render(rgba4, pal, hr_stale);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if (n < 0 || hr_stale[y * 320 + x]) block4(x, y, rgba[y * 320 + x]);
}
