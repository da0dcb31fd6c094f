// The 4x layer's diagnostics: the sprite map written at the end (what was drawn over what, what the
// screen showed next to what) and the cell self-test's lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hr_cell_fixture.h"
#include "host/hooks.h"
#include "host/hr/hr.h"
#include "kit.h"

namespace {

constexpr uint16_t kBank = 0x6000;

kit::Pic solid(int w, int h, uint8_t v) { return kit::Pic{w, h, kit::Bytes(size_t(w) * size_t(h), v)}; }

struct HrDiag : ::testing::Test {
  kit::TempDir dir{"hr_diag"};
  void SetUp() override {
    fresh_machine();
    unsetenv("HR_KI");
    unsetenv("HR_RULES");
  }
  void TearDown() override {
    hr_shutdown();
    for (const char* v : {"HR_KIMAP", "HR_SELFTEST", "HR_WATCHPX"}) unsetenv(v);
  }
  // Unpacks a bank of resource res into memory, so that its bytes carry their origin tags.
  uint32_t bank(uint16_t seg, uint16_t res, const std::vector<kit::Pic>& pics) {
    const uint32_t b = bank_in_memory(seg, pics);
    cur_res = res;
    hr_bank_done(b);
    return b;
  }
  // Copies picture i of a bank to the screen at (x, y) as the blitters do: notes first, then bytes.
  void blit(uint32_t b, int i, const kit::Pic& p, int x, int y, bool transparent) {
    const uint16_t s = seg_of(b), e = uint16_t(off_of(b) + 2 + 8 * i);
    const uint16_t pseg = rw(s, uint16_t(e + 6)), poff = rw(s, uint16_t(e + 4)), stride = uint16_t(8 * rw(s, e));
    const uint16_t doff = uint16_t(320 * y + x);
    hr_ki_draw(pseg, poff, stride, uint16_t(p.w), uint16_t(p.h), 0xA000, doff, 320, transparent);
    for (int r = 0; r < p.h; ++r)
      for (int c = 0; c < p.w; ++c) {
        const uint16_t so = uint16_t(poff + r * stride + c), d = uint16_t(doff + r * 320 + c);
        if (transparent && rb(pseg, so) == 0) continue;
        wb(0xA000, d, rb(pseg, so));
        hr_copy(lin_addr(0xA000, d), lin_addr(pseg, so));
      }
  }
};

TEST_F(HrDiag, SpriteMapSaysWhatLayUnderWhat) {
  const std::string path = (dir.path / "map.txt").string();
  setenv("HR_KIMAP", path.c_str(), 1);
  ASSERT_EQ(hr_init(), 1);
  const kit::Pic back = solid(40, 20, 3), piece = solid(6, 4, 9);
  const uint32_t b1 = bank(0x6000, 101, {back}), b2 = bank(0x7000, 187, {piece, piece});
  blit(b1, 0, back, 10, 10, false);
  blit(b2, 1, piece, 15, 12, true);  // over the background, its corner at (5, 2) of it
  // The host's frame hook takes the look, whether or not the frame is shown.
  ASSERT_NE(hr_frame_hook, nullptr);
  hr_frame_hook();
  hr_shutdown();
  EXPECT_EQ(hr_frame_hook, nullptr);
  const kit::Bytes b = kit::read_file(path);
  const std::string map(b.begin(), b.end());
  EXPECT_EQ(map.rfind("# HR_KIMAP (src/hr): for every sprite drawn, what lay beneath its pixels; the looks at the screen\n", 0), 0u);
  EXPECT_NE(map.find("sprite 101 0 draws 1 pixels 800 places 1\n"), std::string::npos) << map;
  EXPECT_NE(map.find("sprite 187 1 draws 1 pixels 24 places 1\n"), std::string::npos) << map;
  EXPECT_NE(map.find("under 187 1 101 0 5 2 24\n"), std::string::npos) << map;
  EXPECT_NE(map.find("seen 101 0 776\nseen 187 1 24\n"), std::string::npos) << map;
  // The piece's corner lies at (5, 2) of the background's: every edge pixel pair says so.
  EXPECT_NE(map.find("beside 101 0 187 1 5 2 20 1\n"), std::string::npos) << map;
}

TEST_F(HrDiag, SelfTestFindsCellsThatAreNotFlat) {
  setenv("HR_SELFTEST", "1", 1);
  setenv("HR_WATCHPX", "3,0", 1);
  ASSERT_EQ(hr_init(), 1);
  for (uint32_t i = 0; i < 64000; ++i) hr_make_flat(hr_cells[0xA0000 + i], 0);
  hr_cells[0xA0000 + 3] = partial_cell(0x00FF, 7, 0);  // finer than its byte
  hr_cells[0xA0000 + 5].low = 44;                       // stale
  ASSERT_NE(hr_frame_hook, nullptr);
  testing::internal::CaptureStderr();
  hr_frame_hook();
  hr_frame_hook();
  hr_shutdown();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[hr] frame 1 pixel 3,0 M 00 base 000 mask 00FF px 07 07 07 07 07 07 07 07 00 00"), std::string::npos) << err;
  EXPECT_NE(err.find("[hr] selftest: frame 1 pixel 3,0 value 00: cell not flat\n"), std::string::npos) << err;
  EXPECT_NE(err.find("[hr] selftest: 2 frames, 2 cells not flat, 2 invalid pixel-frames\n"), std::string::npos) << err;
  // The watched cell did not change between the frames: it is printed once.
  EXPECT_EQ(err.find("[hr] frame 2 pixel"), std::string::npos);
}

}  // namespace
