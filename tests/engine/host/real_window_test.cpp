// A real window (under Xvfb; tests/sh/window_xvfb.sh runs this with ZORBEL_REAL_WINDOW=1): the
// mode-13h frame program runs in the interpreter, the frame events present it through the window's
// own renderer, and a screenshot read back from the window shows its four quadrants.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../devices/fixture.h"
#include "core/options.h"
#include "core/program_image.h"
#include "host/audio.h"
#include "host/display.h"
#include "host/host.h"
#include "window_readback.h"
#include "kit.h"

namespace {

TEST(RealWindow, ShowsTheProgramsFrameAndAScreenshotOfIt) {
  if (!std::getenv("ZORBEL_REAL_WINDOW")) GTEST_SKIP() << "runs under Xvfb from tests/sh/window_xvfb.sh";
  fresh_machine();
  display_filter = 0;
  display_square = 0;
  mouse_free = 1;
  host_headless = 0;
  host_init(0, 2);
  host_install();
  ASSERT_NE(win, nullptr);
  int ww = 0, wh = 0;
  SDL_GetWindowSize(win, &ww, &wh);
  EXPECT_EQ(ww, 640);
  EXPECT_EQ(wh, 480);

  load_exe((std::string(ZORBEL_TESTS_BINARY_DIR) + "/frame13.exe").c_str());
  interp_init_polls(image_bytes);
  for (long i = 0; i < 5000000 && frame_no() < 40; ++i) interp_step();
  ASSERT_GE(frame_no(), 40u);
  EXPECT_GT(aw_min.presents + aw_min.unseen, 0u);  // the frame events reached the window

  // The screenshot: the window's picture as the renderer composes it, read back before it is shown.
  int w = 0, h = 0;
  const std::vector<uint32_t> px = composed_window(&w, &h);
  kit::TempDir dir("window");
  const std::string shot = (dir.path / "window.ppm").string();
  FILE* f = std::fopen(shot.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "P6\n%d %d\n255\n", w, h);
  for (uint32_t v : px) {
    unsigned char rgb[3] = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    std::fwrite(rgb, 1, 3, f);
  }
  std::fclose(f);
  if (const char* keep = std::getenv("ZORBEL_WINDOW_SHOT")) std::rename(shot.c_str(), keep);

  auto at = [&](double fx, double fy) {
    return px[size_t(view.y + int(fy * view.h)) * w + size_t(view.x + int(fx * view.w))] & 0xFFFFFF;
  };
  EXPECT_EQ(at(0.25, 0.25), 0xFF0000u);  // red
  EXPECT_EQ(at(0.75, 0.25), 0x00FF00u);  // green
  EXPECT_EQ(at(0.25, 0.75), 0x0000FFu);  // blue
  EXPECT_EQ(at(0.75, 0.75), 0xFFFFFFu);  // white
  EXPECT_EQ(view.w, 640);
  EXPECT_EQ(view.h, 480);

  // Fullscreen and back, remembered in the option; a hidden window is not drawn.
  host_toggle_fullscreen();
  EXPECT_TRUE(SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN);
  EXPECT_EQ(display_fullscreen, 1);
  host_toggle_fullscreen();
  EXPECT_FALSE(SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN);
  EXPECT_EQ(display_fullscreen, 0);
  present_blocked_until = 0;  // a slow present on a busy machine blocks presents for a while
  EXPECT_FALSE(display_unseen(host_wall_ns()));
  present_blocked_until = host_wall_ns() + 1000000000ull;
  EXPECT_TRUE(display_unseen(host_wall_ns()));
  present_blocked_until = 0;
  SDL_HideWindow(win);
  EXPECT_TRUE(display_unseen(host_wall_ns()));
}

}  // namespace
