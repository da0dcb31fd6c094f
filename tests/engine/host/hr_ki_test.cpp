// AI picture sets: the loader's checks and messages, attaching set pictures to unpacked bank
// pictures, pictures composed pixel by pixel, the switch and the set's own colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../devices/fixture.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/options.h"
#include "host/hr/hr.h"
#include "hr_cell_fixture.h"
#include "host/hr/ki_set.h"
#include "ki_set.h"

namespace {

constexpr uint16_t kBank = 0x6000;

// A picture of w x h with distinct pixels (never 0).
kit::Pic pic(int w, int h, int seed = 1) {
  kit::Pic p{w, h, kit::Bytes(size_t(w) * h)};
  for (size_t i = 0; i < p.pix.size(); ++i) p.pix[i] = uint8_t(1 + (i * 7 + seed) % 30);
  return p;
}

// A 4x picture of w x h where every subpixel is c except a transparent first column.
kit::Bytes big(int w, int h, uint8_t c) {
  kit::Bytes b(size_t(16) * w * h, c);
  for (int y = 0; y < 4 * h; ++y) b[size_t(y) * 4 * w] = 0;
  return b;
}

struct HrKi : ::testing::Test {
  kit::TempDir dir{"hr_ki"};
  void SetUp() override {
    fresh_machine();
    state_drop();
    unsetenv("HR_KI");
    unsetenv("HR_RULES");
    ai_pictures_path.clear();
    ASSERT_EQ(hr_init(), 1);
  }
  void TearDown() override {
    hr_shutdown();
    unsetenv("HR_KI");
    unsetenv("HR_RULES");
    ai_pictures_path.clear();
  }
  std::string write(const std::string& name, const kit::Bytes& b) {
    const std::string p = (dir.path / name).string();
    EXPECT_TRUE(kit::write_file(p, b));
    return p;
  }
  // Loads a set and answers what the loader printed.
  std::string load(const std::string& path) {
    testing::internal::CaptureStderr();
    hr_ki_load(path);
    return testing::internal::GetCapturedStderr();
  }
  // The renderer restarted with HR_KI / the setting as given; answers what it printed.
  std::string restart() {
    hr_shutdown();
    testing::internal::CaptureStderr();
    EXPECT_EQ(hr_init(), 1);
    return testing::internal::GetCapturedStderr();
  }
  uint32_t bank(const std::vector<kit::Pic>& pics) { return bank_in_memory(kBank, pics); }
  static hr_cell& cell_of(uint32_t b, int i, int x, int y) { return bank_pic_cell(b, i, x, y); }
};

TEST_F(HrKi, TheLoaderChecksTheFileInOrder) {
  const kit::Pic p = pic(8, 4);
  auto set_of = [&](std::vector<kit::KiPic> pics) {
    kit::KiSet s;
    s.pics = std::move(pics);
    return s;
  };
  kit::KiSet good = set_of({{100, 1, p, {}, {}}, {100, 2, p, {}, {}}, {101, 0, p, {}, {}}});
  const kit::Bytes whole = good.file();
  kit::Bytes bad_magic = whole;
  bad_magic[5] = 'X';
  kit::KiSet v1 = good, v3 = good;
  v1.version = 1, v3.version = 3;
  kit::Bytes long_text = whole;
  long_text[8] = 0xFF, long_text[9] = 0xFF, long_text[10] = 0xFF;
  kit::Bytes many = whole;
  const size_t n_at = 12 + good.description.size() + 768 + 4;
  many[n_at + 1] = 0x10;  // 4,099 entries, three written
  kit::KiSet same = set_of({{100, 1, p, {}, {}}, {100, 1, p, {}, {}}});
  kit::KiSet down = set_of({{100, 2, p, {}, {}}, {100, 1, p, {}, {}}});
  kit::KiSet wide = set_of({{100, 1, pic(321, 1), {}, {}}});
  kit::KiSet tall = set_of({{100, 1, pic(1, 256), {}, {}}});
  kit::KiSet empty_pic = set_of({{100, 1, kit::Pic{0, 3, {}}, {}, {}}});
  // The last picture's data ends at the file's end: one byte more is outside.
  kit::Bytes past = whole;
  const size_t last_len_at = n_at + 4 + 2 * 20 + 12;
  past[last_len_at] = uint8_t(past[last_len_at] + 1);
  kit::KiSet none = set_of({});
  kit::KiSet own = good;
  own.own_colours = true;
  struct Case {
    const char* name;
    kit::Bytes file;
    std::string said;  // after "[hr] PATH: "
    bool loads;
  } cases[] = {
      {"eleven bytes", kit::Bytes(whole.begin(), whole.begin() + 11), "not a picture set", false},
      {"other magic", bad_magic, "not a picture set", false},
      {"version 1", v1.file(), "a set of another version (make it again in the launcher)", false},
      {"version 3", v3.file(), "a set of another version (make it again in the launcher)", false},
      {"description past the end", long_text, "cut short", false},
      {"index past the end", many, "cut short", false},
      {"a pair twice", same.file(), "index not sorted", false},
      {"a picture number going down", down.file(), "index not sorted", false},
      {"width 321", wide.file(), "a picture of a size the game has none of", false},
      {"height 256", tall.file(), "a picture of a size the game has none of", false},
      {"width 0", empty_pic.file(), "a picture of a size the game has none of", false},
      {"one byte past the end", past, "a picture outside the file", false},
      {"ending at the end", whole, "AI pictures: %P (3 pictures)", true},
      {"no pictures", none.file(), "AI pictures: %P (0 pictures)", true},
      {"own colours", own.file(), "AI pictures: %P (3 pictures, own colours)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write("set.ki", c.file);
    std::string said = c.said;
    if (auto at = said.find("%P"); at != std::string::npos) said.replace(at, 2, path);
    const std::string out = load(path);
    EXPECT_EQ(out, c.loads ? "[hr] " + said + "\n" : "[hr] " + path + ": " + said + "\n");
    EXPECT_EQ(!ki_file.empty(), c.loads);
    EXPECT_EQ(ki_shown, c.loads ? 1 : 0);
    if (!c.loads) {
      EXPECT_EQ(ki_count, 0u);
    }
  }
  // Missing and empty files.
  EXPECT_EQ(load((dir.path / "none.ki").string()), "[hr] " + (dir.path / "none.ki").string() + ": no picture set there\n");
  EXPECT_EQ(load(write("empty.ki", {})), "");
  EXPECT_TRUE(ki_file.empty());
}

TEST_F(HrKi, TheSetComesFromHrKiOverTheSetting) {
  kit::KiSet s;
  s.pics = {{100, 1, pic(8, 2), {}, {}}};
  const std::string set = write("a.ki", s.file());
  ai_pictures_path = set;
  setenv("HR_KI", "", 1);
  EXPECT_EQ(restart(), "[hr] AI pictures: " + set + " (1 pictures)\n") << "an empty HR_KI falls back";
  const std::string missing = (dir.path / "b.ki").string();
  setenv("HR_KI", missing.c_str(), 1);
  EXPECT_EQ(restart(), "[hr] " + missing + ": no picture set there\n") << "and a missing one does not";
  EXPECT_EQ(hr_ki_toggle(), -1);
  unsetenv("HR_KI");
  setenv("HR_RULES", "nearest", 1);
  EXPECT_EQ(restart(), "[hr] AI pictures: " + set + " (1 pictures)\n");
  const uint32_t b = bank({pic(8, 2)});
  hr_bank_redo(100, b);
  EXPECT_EQ(cell_of(b, 0, 1, 1).over_valid, 0) << "nearest: loaded, never shown";
  EXPECT_EQ(hr_ki_picture(100, 1, pic(8, 2).pix.data(), 8, 2, 8), nullptr);
}

TEST_F(HrKi, BankPicturesGetTheirAiPictureWhenSizeAndPixelsMatch) {
  const kit::Pic p17 = pic(17, 3), p16 = pic(16, 3, 5), changed_from = pic(8, 2, 9);
  kit::Pic changed = changed_from;
  changed.pix[3] ^= 1;
  // Coded data that yields one byte less than the picture.
  kit::KiPic short_one{100, 4, pic(8, 2, 11), {}, {}};
  kit::Bytes cut = kit::ki_enlarge(short_one.low);
  cut.pop_back();
  short_one.coded = kit::ki_code(cut);
  kit::KiSet s;
  s.pics = {{100, 0, p17, big(17, 3, 40), {}},
            {100, 1, pic(17, 3, 5), {}, {}},  // width 17 against the bank's 16
            {100, 2, changed_from, {}, {}},
            {100, 3, pic(8, 2, 13), {}, {}},  // picture 3 of the bank is another size
            short_one,
            {150, 20, pic(8, 1), {}, {}}};   // a plain picture by the rule table
  ASSERT_NE(load(write("s.ki", s.file())).find("6 pictures"), std::string::npos);
  const uint32_t b = bank({p17, p16, changed, pic(8, 3, 13), short_one.low});
  hr_bank_redo(100, b);
  // Picture 0: every byte of the padded width carries the overlay; past the entry's width nothing.
  const hr_cell& c = cell_of(b, 0, 5, 1);
  EXPECT_EQ(c.over_valid, 1);
  EXPECT_EQ(c.over_mask, 0xFFFF);
  EXPECT_EQ(c.over[0], 40);
  EXPECT_EQ(c.low, p17.at(5, 1)) << "the base stays the game's picture";
  const hr_cell& edge = cell_of(b, 0, 0, 0);
  EXPECT_EQ(edge.over_mask, 0xEEEE) << "the transparent first column";
  EXPECT_EQ(cell_of(b, 0, 20, 2).over_valid, 1);
  EXPECT_EQ(cell_of(b, 0, 20, 2).over_mask, 0);
  for (int i : {1, 2, 3, 4}) EXPECT_EQ(cell_of(b, i, 0, 0).over_valid, 0) << "picture " << i;
  EXPECT_EQ(ki_used, 1u) << "the short picture is never counted";
  hr_bank_redo(100, b);
  EXPECT_EQ(ki_used, 2u);
  const kit::Bytes low8 = pic(8, 1).pix;
  EXPECT_EQ(cell_of(b, 0, 0, 0).over_valid, 1);
  // A plain picture by the rule table gets nothing when its bank is unpacked, but a composed
  // picture is looked up whatever the table says.
  std::vector<kit::Pic> res150(21, pic(8, 1, 3));
  res150[20] = pic(8, 1);
  const uint32_t plain = bank(res150);
  hr_bank_redo(150, plain);
  EXPECT_EQ(cell_of(plain, 20, 0, 0).over_valid, 0);
  EXPECT_NE(hr_ki_picture(150, 20, low8.data(), 8, 1, 8), nullptr);
}

TEST_F(HrKi, ComposedPicturesArePutPixelByPixel) {
  // A tape of 4 x 2: the AI picture's left half transparent in every 4x4 block.
  const kit::Pic tape = pic(4, 2);
  kit::Bytes b4(16 * 4 * 2, 50);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      if (x % 4 < 2) b4[size_t(y) * 16 + x] = 0;
  kit::KiSet s;
  s.pics = {{155, 101, tape, b4, {}}};
  load(write("t.ki", s.file()));
  EXPECT_EQ(hr_ki_picture(155, 101, tape.pix.data(), 4, 1, 4), nullptr) << "height differs";
  kit::Pic other = tape;
  other.pix[0] ^= 1;
  EXPECT_EQ(hr_ki_picture(155, 101, other.pix.data(), 4, 2, 4), nullptr) << "hash differs";
  const ki_entry* e = hr_ki_picture(155, 101, tape.pix.data(), 4, 2, 4);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(ki_used, 1u);
  // The target byte already shows an earlier overlay.
  const uint32_t lin = lin_addr(0x5000, 0x10);
  wb(0x5000, 0x10, 7);
  hr_cell& c = hr_cells[lin];
  hr_make_flat(c, 7);
  for (int i = 0; i < 16; ++i) c.over[i] = 60;
  c.over_mask = 0xFFFF, c.over_valid = 1;
  hr_ki_px(e, 1, 1, 0x5000, 0x10, tape.at(1, 1));
  wb(0x5000, 0x10, tape.at(1, 1));
  EXPECT_EQ(c.low, tape.at(1, 1));
  EXPECT_EQ(c.over_valid, 1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(c.over[i], i % 4 < 2 ? 60 : 50) << i;
  // A stale cell: the layer under is the byte's own flat block.
  wb(0x5000, 0x11, 9);
  hr_cells[lin + 1].low = 256;
  hr_ki_px(e, 0, 0, 0x5000, 0x11, 3);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(hr_cells[lin + 1].over[i], i % 4 < 2 ? 9 : 50) << i;
  // Outside the picture, or no entry: a flat block.
  hr_ki_px(e, 4, 0, 0x5000, 0x12, 8);
  hr_ki_px(nullptr, 0, 0, 0x5000, 0x13, 8);
  for (uint32_t k : {2u, 3u}) {
    EXPECT_EQ(hr_cells[lin + k].over_valid, 0);
    EXPECT_EQ(hr_cells[lin + k].base[5], 8);
  }
}

TEST_F(HrKi, TheSwitchAndTheOwnColours) {
  EXPECT_EQ(hr_ki_toggle(), -1) << "no set";
  kit::KiSet s;
  s.own_colours = true;
  s.palette[3 * 40] = 0x12, s.palette[3 * 40 + 1] = 0x34, s.palette[3 * 40 + 2] = 0x56;
  s.palette[3 * 5] = 0xFF;  // below 32: the game's colour stays
  const kit::Pic p = pic(8, 1);
  s.pics = {{100, 0, p, big(8, 1, 40), {}}};
  load(write("c.ki", s.file()));
  testing::internal::CaptureStderr();
  EXPECT_EQ(hr_ki_toggle(), 0);
  EXPECT_EQ(hr_ki_toggle(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[hr] AI pictures off (0 pictures taken from the set so far)\n"
            "[hr] AI pictures on (0 pictures taken from the set so far)\n");
  // Put the picture on the screen and compose it.
  const uint32_t b = bank({p});
  hr_bank_redo(100, b);
  const uint32_t src = lin_addr(kBank, rw(kBank, 6)), dst = 0xA0000;
  for (int x = 0; x < 8; ++x) {
    M[dst + x] = M[src + x];
    hr_copy(dst + x, src + x);
  }
  uint32_t game[256];
  for (int i = 0; i < 256; ++i) game[i] = 0xFF000000u | uint32_t(i);
  std::vector<uint32_t> out(1280 * 800);
  std::vector<uint8_t> stale(320 * 200);
  hr_render(out.data(), game, stale.data());
  EXPECT_EQ(out[1 * 4 + 1], 0xFF123456u) << "an overlay subpixel in the set's colour";
  hr_ki_toggle();
  hr_render(out.data(), game, stale.data());
  EXPECT_EQ(out[1 * 4 + 1], game[p.at(1, 0)]) << "hidden: the game's own picture";
}

}  // namespace
