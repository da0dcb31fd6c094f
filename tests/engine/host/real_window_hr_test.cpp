// A real window with the hr-pixel filter (under Xvfb; tests/sh/window_hr_xvfb.sh runs this with
// ZORBEL_REAL_WINDOW=1): the renderer starts the way the engine starts it, and the window shows the
// screen's cells at 4x, a byte changed without its cell through the filter's own enlargement.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "../devices/fixture.h"
#include "core/options.h"
#include "host/display.h"
#include "host/host.h"
#include "window_readback.h"
#include "host/hr/hr.h"

namespace {

TEST(RealWindowHr, ShowsTheCellsAt4x) {
  if (!std::getenv("ZORBEL_REAL_WINDOW")) GTEST_SKIP() << "runs under Xvfb from tests/sh/window_hr_xvfb.sh";
  fresh_machine();
  display_filter = 4;
  display_square = 1;
  display_integer = 0;
  host_headless = 0;
  ASSERT_TRUE(host_hr_ready());
  host_init(0, 4);
  ASSERT_NE(win, nullptr);
  ASSERT_NE(tex4, nullptr);

  bios_video_set_mode(0x13);
  uint8_t dac[768] = {};
  dac[3 * 1 + 2] = 63;                                    // 1 blue
  dac[3 * 2] = 63;                                        // 2 red
  dac[3 * 3 + 1] = 63;                                    // 3 green
  bios_dac_set(0, 256, dac);
  for (int i = 0; i < 64000; ++i) M[0xA0000 + i] = 1, hr_fill(0xA0000 + i, 1);
  // Pixel (100, 50): a red cell with a green quarter drawn into it; pixel (200, 150) changed to
  // red without its cell.
  hr_cell& c = hr_cells[0xA0000 + 50 * 320 + 100];
  hr_make_flat(c, 2);
  M[0xA0000 + 50 * 320 + 100] = 2;
  for (int s : {0, 1, 4, 5}) c.base[s] = 3;
  M[0xA0000 + 150 * 320 + 200] = 2;

  int w = 0, h = 0;
  const std::vector<uint32_t> px = composed_window(&w, &h);
  ASSERT_EQ(view.w, 1280) << "the window is not 4x: " << w << " x " << h;
  ASSERT_EQ(view.h, 800);
  auto at = [&](int x4, int y4) { return px[size_t(view.y + y4) * w + size_t(view.x + x4)] & 0xFFFFFF; };
  EXPECT_EQ(at(400, 200), 0x00FF00u);  // the green quarter of the cell
  EXPECT_EQ(at(402, 202), 0xFF0000u);  // the rest of it red
  EXPECT_EQ(at(800, 600), 0xFF0000u);  // the stale pixel through the filter
  EXPECT_EQ(at(803, 603), 0xFF0000u);
  EXPECT_EQ(at(10, 10), 0x0000FFu);
}

}  // namespace
