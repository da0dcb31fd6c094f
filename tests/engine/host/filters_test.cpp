// The five filters on test pictures: drawn by the real compose path through SDL's software renderer
// into a target texture and read back, against PNG goldens (tests/engine/host/golden/filter_*.png);
// MMPX and hr-pixel on the 4x picture. After an intended change of a filter, look at the pictures
// written by `ZORBEL_UPDATE_GOLDENS=1 build/tests/engine_tests --gtest_filter='Filters.*'` and
// commit them.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "../devices/fixture.h"
#include "core/options.h"
#include "host/audio.h"
#include "host/display.h"
#include "host/mmpx.h"
#include "golden.h"

namespace {

// ARGB words as RGB bytes, the goldens' form.
std::vector<uint8_t> rgb_of(const uint32_t* p, size_t n) {
  std::vector<uint8_t> out;
  out.reserve(n * 3);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(uint8_t(p[i] >> 16));
    out.push_back(uint8_t(p[i] >> 8));
    out.push_back(uint8_t(p[i]));
  }
  return out;
}

// Diagonals, a checker of 16-pixel squares, single pixels and a colour ramp: something for every
// filter to do. DAC entries 0..63 are a red-blue ramp, 64..127 a green ramp.
void draw_test_picture() {
  bios_video_set_mode(0x13);
  uint8_t dac[768] = {};
  for (int i = 0; i < 64; ++i) {
    dac[3 * i] = uint8_t(i), dac[3 * i + 2] = uint8_t(63 - i);
    dac[3 * (64 + i) + 1] = uint8_t(i);
  }
  dac[3 * 200] = dac[3 * 200 + 1] = dac[3 * 200 + 2] = 63;
  bios_dac_set(0, 256, dac);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      uint8_t c = uint8_t(((x / 16 + y / 16) % 2) ? 64 + y % 64 : x % 64);
      if (x == y || x == 2 * y + 7 || x + y == 300) c = 200;
      if (x % 37 == 5 && y % 23 == 11) c = 0;
      M[0xA0000 + y * 320 + x] = c;
    }
}

// The goldens' picture: the same kinds of detail packed into the top-left 48 x 32 pixels of a flat
// screen, so that each filter's output stays a small PNG one can look at; the DAC is the test
// picture's.
void draw_small_picture() {
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      uint8_t c = 96;
      if (x < 48 && y < 32) {
        c = uint8_t(((x / 4 + y / 4) % 2) ? 64 + y * 2 : x);
        if (x == y || x == 2 * y + 3 || x + y == 40) c = 200;
        if (x % 11 == 5 && y % 7 == 3) c = 0;
      }
      M[0xA0000 + y * 320 + x] = c;
    }
}

struct Filters : Devices {
  SDL_Surface* surface = nullptr;
  SDL_Texture* target = nullptr;
  int keep_filter = display_filter, keep_square = display_square, keep_integer = display_integer;

  void SetUp() override {
    Devices::SetUp();
    draw_test_picture();
  }
  void TearDown() override {
    drop();
    display_filter = keep_filter, display_square = keep_square, display_integer = keep_integer;
  }
  void drop() {
    for (SDL_Texture** t : {&tex, &tex4, &tex_up, &target})
      if (*t) SDL_DestroyTexture(*t), *t = nullptr;
    up_k = 0;
    if (ren) SDL_DestroyRenderer(ren), ren = nullptr;
    if (surface) SDL_FreeSurface(surface), surface = nullptr;
  }
  // One frame of the filter at an output of w x h, read back from the target texture.
  std::vector<uint32_t> frame(int filter, int w, int h, int square) {
    drop();
    display_filter = filter, display_square = square, display_integer = 0;
    surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    ren = SDL_CreateSoftwareRenderer(surface);
    EXPECT_NE(ren, nullptr) << SDL_GetError();
    display_textures();
    target = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    SDL_SetRenderTarget(ren, target);
    compose_frame();
    std::vector<uint32_t> px(size_t(w) * h);
    EXPECT_EQ(SDL_RenderReadPixels(ren, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), w * 4), 0) << SDL_GetError();
    return px;
  }
};

std::vector<uint32_t> plain() {
  std::vector<uint32_t> p(64000);
  plain_picture(p.data());
  return p;
}

TEST_F(Filters, PlainPictureTakesTheDacAsArgb) {
  auto p = plain();
  EXPECT_EQ(p[1], 0xFF0400FAu);                // index 1: (1, 0, 62), each v * 255 / 63
  EXPECT_EQ(p[16], 0xFF000000u);               // index 64: green 0
  EXPECT_EQ(p[0], 0xFFFFFFFFu);                // the diagonal: index 200, white
  EXPECT_EQ(p[11 * 320 + 5], 0xFF0000FFu);     // a single pixel of index 0
  bios_video_set_mode(3);                      // a text mode: no picture, all black (alpha 0)
  for (uint32_t v : plain()) ASSERT_EQ(v, 0u);
}

// An exact 3x view (aspect square, 960 x 600): nearest is the plain picture in 3 x 3 blocks, and
// sharp (3x target scaled by 1) is the same picture.
TEST_F(Filters, NearestAndSharpAtAnExactScaleAreBlocks) {
  auto p = plain();
  auto n = frame(1, 960, 600, 1);
  auto sh = frame(0, 960, 600, 1);
  EXPECT_EQ(up_k, 3);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 960; ++x) {
      ASSERT_EQ(n[size_t(y) * 960 + x], p[size_t(y / 3) * 320 + x / 3]) << x << "," << y;
      ASSERT_EQ(sh[size_t(y) * 960 + x], n[size_t(y) * 960 + x]) << x << "," << y;
    }
}

// At 800 x 600 and 4:3 the picture is 2.5 x 3 times enlarged: each filter has its own look.
TEST_F(Filters, SharpNearestLinearGoldens) {
  draw_small_picture();
  struct Case {
    int filter;
    const char* golden;
  } cases[] = {{0, "filter_sharp.png"}, {1, "filter_nearest.png"}, {2, "filter_linear.png"}};
  std::vector<std::vector<uint32_t>> got;
  for (const Case& c : cases) {
    got.push_back(frame(c.filter, 800, 600, 0));
    for (uint32_t v : got.back()) ASSERT_EQ(v >> 24, 0xFFu);
    expect_golden(rgb_of(got.back().data(), got.back().size()), 800, 600, c.golden);
  }
  EXPECT_NE(got[0], got[1]);
  EXPECT_NE(got[1], got[2]);
  EXPECT_NE(got[0], got[2]);
}

TEST_F(Filters, MmpxGoldenAndItsTexture) {
  draw_small_picture();
  mmpx4.valid = false;
  render_mmpx();
  const std::vector<uint32_t> four(rgba4, rgba4 + 1280 * 800);
  expect_golden(rgb_of(four.data(), four.size()), 1280, 800, "filter_mmpx.png");
  // The compose path shows the same 4x picture: at 1280 x 800, square, the view is the texture 1:1.
  auto px = frame(3, 1280, 800, 1);
  ASSERT_NE(tex4, nullptr);
  EXPECT_EQ(px, four);
}

TEST_F(Filters, HrPixelWithTheRendererOffIsNearest4x) {
  render_hr();
  auto p = plain();
  for (int y = 0; y < 800; ++y)
    for (int x = 0; x < 1280; ++x) ASSERT_EQ(rgba4[size_t(y) * 1280 + x], p[size_t(y / 4) * 320 + x / 4]);
  // No picture mode: the last 4x picture stays.
  const std::vector<uint32_t> before(rgba4, rgba4 + 1280 * 800);
  bios_video_set_mode(3);
  render_hr();
  EXPECT_TRUE(std::equal(before.begin(), before.end(), rgba4));
  // ... while mmpx shows black.
  render_mmpx();
  EXPECT_EQ(rgba4[0], 0u);
  EXPECT_EQ(rgba4[1280 * 800 - 1], 0u);
}

TEST_F(Filters, MmpxAfterHrPixelRedrawsTheWholePicture) {
  // The 4x renderer overwrote rgba4 in between: a one-pixel change still gives the whole MMPX picture.
  draw_small_picture();
  render_mmpx();
  render_hr();
  M[0xA0000 + 5 * 320 + 7] ^= 0x0F;
  render_mmpx();
  auto p = plain();
  Mmpx4Cache fresh;
  std::vector<uint32_t> want(1280 * 800);
  mmpx_render(p.data(), want.data(), fresh);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), rgba4));
}

// The view arithmetic: output pixels and window points, aspect, integer scaling, the sharp factor.
TEST(Layout, Table) {
  struct Case {
    int w, h, wpt, hpt, square, integer;
    SDL_Rect view;
    int k;
  } cases[] = {
      {960, 720, 960, 720, 0, 0, {0, 0, 960, 720}, 4},      // 4:3 at scale 3
      {960, 600, 960, 600, 1, 0, {0, 0, 960, 600}, 3},      // square at scale 3
      {1000, 700, 1000, 700, 0, 1, {180, 110, 640, 480}, 3},  // integer: s 2, not 2.9166
      {1000, 700, 1000, 700, 0, 0, {33, 0, 933, 700}, 4},   // s 2.9166: 933.3 x 700
      {1000, 700, 1000, 700, 2, 0, {0, 0, 1000, 700}, 4},   // stretch: the whole output
      {1920, 1200, 960, 600, 1, 0, {0, 0, 1920, 1200}, 6},  // high-DPI: 2 pixels a point
      {300, 100, 300, 100, 0, 1, {83, 0, 133, 100}, 1},     // below 1 no integer rounding
      {5120, 3200, 5120, 3200, 1, 0, {0, 0, 5120, 3200}, 16},  // k stops at 16
      {0, 0, 0, 0, 0, 0, {0, 0, 1, 1}, 1},                  // never empty
  };
  for (const Case& c : cases) {
    layout_result r = layout_compute(c.w, c.h, c.wpt, c.hpt, c.square, c.integer);
    EXPECT_EQ(r.view.x, c.view.x) << c.w << "x" << c.h;
    EXPECT_EQ(r.view.y, c.view.y) << c.w << "x" << c.h;
    EXPECT_EQ(r.view.w, c.view.w) << c.w << "x" << c.h;
    EXPECT_EQ(r.view.h, c.view.h) << c.w << "x" << c.h;
    EXPECT_EQ(r.k, c.k) << c.w << "x" << c.h;
  }
  layout_result hi = layout_compute(1920, 1200, 960, 600, 0, 0);  // points are half the pixels
  EXPECT_FLOAT_EQ(hi.xpt, hi.view.x / 2.0f);
  EXPECT_FLOAT_EQ(hi.wpt, hi.view.w / 2.0f);
  EXPECT_FLOAT_EQ(hi.hpt, hi.view.h / 2.0f);
}

TEST(Layout, RefreshPeriod) {
  EXPECT_EQ(refresh_period_ns(60), 16666666u);
  EXPECT_EQ(refresh_period_ns(120), 14285714u);
  EXPECT_EQ(refresh_period_ns(70), 14285714u);
  EXPECT_EQ(refresh_period_ns(0), 14285714u);
  EXPECT_EQ(refresh_period_ns(50), 20000000u);
}

}  // namespace

namespace {

// The present grid on a fake clock: one present per period, up to 2 ms early, a late frame restarts
// the grid, and a present over half a period leaves out the next one.
struct PresentGrid : Filters {
  static uint64_t t, step;
  // The host's set with a clock that moves `step` at every look.
  static pace_io_set clock_io() {
    pace_io_set io = host_pace_io;
    io.now = [] { return t += step; };
    return io;
  }
  static inline const pace_io_set io = clock_io();
  void SetUp() override {
    Filters::SetUp();
    frame(1, 640, 480, 0);
    t = 1000000000, step = 0;
    present_due_ns = 0;
    present_period_ns = 14285714;
    audio_reset(io);
  }
  void TearDown() override {
    audio_reset();
    present_due_ns = 0;
    Filters::TearDown();
  }
  uint32_t presents_at(uint64_t at) {
    t = at;
    const uint32_t before = aw_min.presents;
    display_pace();
    return aw_min.presents - before;
  }
};
uint64_t PresentGrid::t, PresentGrid::step;

TEST_F(PresentGrid, OnePerPeriod) {
  const uint64_t t0 = 1000000000, p = 14285714, ms = 1000000;
  EXPECT_EQ(presents_at(t0), 1u);               // due 0: at once
  EXPECT_EQ(presents_at(t0 + 5 * ms), 0u);
  EXPECT_EQ(presents_at(t0 + p - 3 * ms), 0u);  // 3 ms early: too early
  EXPECT_EQ(presents_at(t0 + p - 1 * ms), 1u);  // 1 ms early: fine, the grid stays
  EXPECT_EQ(present_due_ns, t0 + 2 * p);
  EXPECT_EQ(presents_at(t0 + 10 * p), 1u);      // late: the grid restarts from now
  EXPECT_EQ(present_due_ns, t0 + 11 * p);
  step = 8 * ms;                                // this present takes 8 ms, over half a period
  EXPECT_EQ(presents_at(t0 + 11 * p), 1u);
  step = 0;
  EXPECT_EQ(aw_min.left_out_wait, 1u);
  EXPECT_EQ(presents_at(t0 + 12 * p), 0u);      // left out
  EXPECT_EQ(presents_at(t0 + 13 * p), 1u);
}

}  // namespace
