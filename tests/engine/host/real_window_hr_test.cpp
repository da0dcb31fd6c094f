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
#include "host/hr/ki_set.h"
#include "ki_set.h"

namespace {

// The engine's window with the hr-pixel filter, started the way the engine starts it.
bool open_4x_window() {
  fresh_machine();
  display_filter = 4;
  display_square = 1;
  display_integer = 0;
  host_headless = 0;
  if (!host_hr_ready()) return false;
  host_init(0, 4);
  host_install();
  return win != nullptr;
}

// Mode 13h with colours 1 blue, 2 red and 3 green, the screen and its cells all colour 1.
void blue_screen() {
  bios_video_set_mode(0x13);
  uint8_t dac[768] = {};
  dac[3 * 1 + 2] = 63;
  dac[3 * 2] = 63;
  dac[3 * 3 + 1] = 63;
  bios_dac_set(0, 256, dac);
  for (int i = 0; i < 64000; ++i) M[0xA0000 + i] = 1, hr_fill(0xA0000 + i, 1);
}

TEST(RealWindowHr, ShowsTheCellsAt4x) {
  if (!std::getenv("ZORBEL_REAL_WINDOW")) GTEST_SKIP() << "runs under Xvfb from tests/sh/window_hr_xvfb.sh";
  ASSERT_TRUE(open_4x_window());
  ASSERT_NE(tex4, nullptr);

  blue_screen();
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

// A picture set in the window: a composed picture put into the screen shows the set's 4x pixels,
// and after the switch (Ctrl+K) the plain enlargement of the same byte.
TEST(RealWindowHr, ShowsASetsPictureUntilItIsSwitchedOff) {
  if (!std::getenv("ZORBEL_REAL_WINDOW")) GTEST_SKIP() << "runs under Xvfb from tests/sh/window_hr_xvfb.sh";
  kit::TempDir dir{"hr_window_ki"};
  ASSERT_TRUE(open_4x_window());
  // One composed picture of a single red pixel whose AI picture is green but for its top row.
  kit::KiSet set;
  kit::Bytes big(16, 3);
  for (int i = 0; i < 4; ++i) big[size_t(i)] = 1;
  set.pics = {{155, 101, kit::Pic{1, 1, kit::Bytes{2}}, big, {}}};
  const std::string path = (dir.path / "w.ki").string();
  ASSERT_TRUE(kit::write_file(path, set.file()));
  ASSERT_TRUE(hr_ki_load(path));

  blue_screen();
  const uint8_t low = 2;
  const ki_entry* e = hr_ki_picture(155, 101, &low, 1, 1, 1);
  ASSERT_NE(e, nullptr);
  const uint16_t off = 50 * 320 + 100;
  hr_ki_px(e, 0, 0, 0xA000, off, low);
  M[0xA0000 + off] = low;

  int w = 0, h = 0;
  std::vector<uint32_t> px = composed_window(&w, &h);
  ASSERT_EQ(view.w, 1280);
  auto at = [&](int x4, int y4) { return px[size_t(view.y + y4) * w + size_t(view.x + x4)] & 0xFFFFFF; };
  EXPECT_EQ(at(400, 200), 0x0000FFu);  // the set's top row
  EXPECT_EQ(at(401, 203), 0x00FF00u);  // the rest green
  EXPECT_EQ(at(10, 10), 0x0000FFu);
  hr_ki_toggle();
  px = composed_window(&w, &h);
  EXPECT_EQ(at(400, 200), 0xFF0000u) << "switched off, the plain red block";
  EXPECT_EQ(at(401, 203), 0xFF0000u);
  hr_ki_toggle();
}

}  // namespace
