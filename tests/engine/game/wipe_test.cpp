// The screen wipe ring by ring onto the emulated screen, and the cursor's bounds and shape stack.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/events.h"
#include "core/far.h"
#include "core/ds_map.h"
#include "../in_child.h"
#include "../scripted_host.h"
#include "driver_ticks.h"
#include "kit.h"
#include "recorder.h"
#include "res_fixture.h"

namespace {

struct Wipe : GameRes {
  static inline int x0 = 0, y0 = 0, pw = 0, ph = 0;
  // Frames the script takes shots at: more than the wipes below last.
  static constexpr uint64_t kFrames = 64;

  void SetUp() override {
    GameRes::SetUp();
    R.DS = DGROUP_SEG;
    dg_set_word(ds::screen_segment, 0xA000);  // as the start-up's video set-up leaves it
    std::memset(M + 0xA0000, 0, 320 * 200);
  }
  // A source bitmap of w x h whose pixels are never 0. The wipe's temporary bitmaps then take the
  // room of a freed block below a kept one, so that freeing them never gives memory back to DOS.
  static uint32_t source(uint16_t w, uint16_t h) {
    const uint32_t b = bitmap_alloc(w, h);
    const uint32_t spare = bitmap_alloc(320, 16);
    bitmap_alloc(8, 1);
    mem_free(off_of(spare), seg_of(spare));
    const uint32_t pix = far_far(b, 4);
    for (uint32_t i = 0; i < uint32_t(w) * h; ++i) far_set_byte(pix, uint16_t(i), uint8_t(1 + i % 251));
    return b;
  }
  static uint8_t screen(int x, int y) { return M[0xA0000 + y * 320 + x]; }
  // The region's pixels that a 320 x 200 picture shows (not 0).
  static size_t shown(const uint8_t* pic) {
    size_t n = 0;
    for (int y = y0; y < y0 + ph; ++y)
      for (int x = x0; x < x0 + pw; ++x) n += pic[y * 320 + x] != 0;
    return n;
  }
  static std::filesystem::path shot(const std::filesystem::path& dir, uint64_t frame) {
    return dir / ("frame" + std::to_string(frame) + ".ppm");
  }
};

TEST_F(Wipe, TheRegionEndsUpOnTheScreenAndNothingElse) {
  struct Case {
    uint16_t x, y, w, h, d;
  };
  for (const Case c : {Case{0, 0, 320, 120, 1}, Case{16, 40, 64, 32, 2}, Case{23, 7, 48, 20, 1}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
    std::memset(M + 0xA0000, 0, 320 * 200);
    const uint32_t b = source(c.w, c.h);
    const uint32_t pix = far_far(b, 4);
    screen_wipe(off_of(b), seg_of(b), c.x, c.y, c.w, c.h, c.d, 0);
    const int left = c.x / 8 * 8;
    // The rows one frame covers at top and bottom (h / columns) times the frames leave the middle
    // rows to the sides; every pixel of the rectangle is covered.
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const bool inside = x >= left && x < left + c.w && y >= c.y && y < c.y + c.h;
        const uint8_t want = inside ? far_byte(pix, uint16_t((y - c.y) * c.w + (x - left))) : 0;
        ASSERT_EQ(screen(x, y), want) << x << "," << y;
      }
  }
}

TEST_F(Wipe, RingsComeOnePerTimerStepInTheirDirection) {
  // The driver's timer moves the tick word: a tick (20 ms) lasts longer than a frame, so every
  // ring's screen is seen at one frame at least.
  ASSERT_TRUE(kitsnd::driver_ticking());
  x0 = 16, y0 = 40, pw = 64, ph = 32;
  for (uint16_t d : {1, 2}) {
    SCOPED_TRACE(d);
    const kit::TempDir tmp("wipe_rings");
    // In a child: the shipped headless host, its script taking a shot at each of the next frames.
    forked::in_child([&] {
      scripted::distinct_palette();
      std::memset(M + 0xA0000, 0, 320 * 200);
      const uint64_t f0 = frame_no();
      std::string lines;
      for (uint64_t f = f0 + 1; f <= f0 + kFrames; ++f)
        lines += std::to_string(f) + " shot " + shot(tmp.path, f).string() + "\n";
      scripted::start_host(tmp.path / "script.txt", lines, tmp.path / "out.txt");
      const uint32_t b = source(64, 32);
      screen_wipe(off_of(b), seg_of(b), 16, 40, 64, 32, d, 1);
      ASSERT_LT(frame_no(), f0 + kFrames) << "the script's shots end before the wipe";
      // What the region showed at each frame the host presented, then at the end.
      std::vector<size_t> drawn;
      int first_ring = 0;
      for (uint64_t f = f0 + 1; f <= frame_no(); ++f) {
        const std::vector<uint8_t> pic = scripted::shot_indices(shot(tmp.path, f));
        ASSERT_EQ(pic.size(), 320u * 200) << "frame " << f;
        drawn.push_back(shown(pic.data()));
        // After the first ring: outside in shows the outer columns, inside out the middle ones.
        if (!first_ring && drawn.back() > 0) first_ring = pic[size_t(y0 + ph / 2) * 320 + size_t(x0)] != 0 ? 1 : 2;
      }
      drawn.push_back(shown(M + 0xA0000));
      // Four rings (64 / 16), each after a step of the tick word: the screen shows nothing, then more
      // at each step (a present may also fall between a ring's parts).
      std::vector<size_t> steps;
      for (size_t n : drawn)
        if (steps.empty() || n != steps.back()) steps.push_back(n);
      ASSERT_GE(steps.size(), 5u);
      EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
      EXPECT_EQ(steps.front(), 0u);
      EXPECT_EQ(steps.back(), 64u * 32);
      EXPECT_EQ(first_ring, d == 1 ? 1 : 2);
    });
  }
}

TEST_F(Wipe, NarrowWidthsDrawNothing) {
  for (uint16_t w : {8, 15}) {
    const uint32_t b = source(16, 10);
    const uint64_t t0 = T;
    screen_wipe(off_of(b), seg_of(b), 0, 0, w, 10, 1, 5);
    EXPECT_EQ(T - t0, 51u + 3);  // the prologue and the first read of the timer
    x0 = 0, y0 = 0, pw = 320, ph = 200;
    EXPECT_EQ(shown(M + 0xA0000), 0u) << w;
  }
}

struct CursorBounds : GameRes {
  rec::Recorder r;
  void SetUp() override {
    GameRes::SetUp();
    r.install(standins_room_routines());
  }
  void TearDown() override {
    native_unplant_all();
    GameRes::TearDown();
  }
};

TEST_F(CursorBounds, BoundsOpenToTheScreenAndShapesComeBackInOrder) {
  mouse_bounds_full();
  const uint16_t bounds[4] = {0, 0, 303, 189};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dg_word(ds::mouse_bounds.at(i)), bounds[i]);

  dg_set_far(ds::drag_image, 0);
  dg_set_word(ds::cursor_shape_depth, 0);
  dg_set_word(ds::cursor_mode, 1);
  cursor_shape_push(3);
  cursor_shape_push(5);
  EXPECT_EQ(dg_word(ds::cursor_mode), 5);
  EXPECT_EQ(dg_word(ds::cursor_shape_depth), 2);
  cursor_shape_push(0);
  EXPECT_EQ(dg_word(ds::cursor_mode), 3);
  cursor_shape_push(0);
  EXPECT_EQ(dg_word(ds::cursor_mode), 1);
  EXPECT_EQ(dg_word(ds::cursor_shape_depth), 0);
  ASSERT_EQ(r.calls.size(), 8u);
  EXPECT_EQ(r.calls[1].name, "cursor_show");
  EXPECT_EQ(r.calls[1].ax, 3);  // the shape goes to cursor_show in AX
  // A dragged item's image keeps the cursor as it is.
  r.calls.clear();
  dg_set_far(ds::drag_image, 0x12340000u);
  EXPECT_NE(cursor_shape_push(4), 0);
  EXPECT_TRUE(r.calls.empty());
  EXPECT_EQ(dg_word(ds::cursor_mode), 1);
}

}  // namespace
