// The building plan picture over the test game's banks, font and a made-up start savegame.
#include "content/plan.h"

#include <gtest/gtest.h>

#include "content_test_util.h"
#include "core/messages.h"
#include "huffbank.h"
#include "kit.h"
#include "pictures_test_util.h"

using namespace content;

namespace {

struct Fixture {
  kit::TestGame g = kit::build_test_game();
  Bytes save = Bytes(kSaveStudiosAt + kStudioBytes, 0);

  void door(int floor, int slot, int xcode, int kind, int studio, int owner) {
    size_t f = kSaveFloorsAt + kFloorLen * size_t(floor);
    save[f + size_t(slot)] = uint8_t(xcode);
    save[f + 20 + size_t(slot)] = uint8_t(kind);
    save[f + 70 + size_t(slot)] = uint8_t(owner);
    save[f + 110 + size_t(slot)] = uint8_t(studio);
  }
  void studio(int s, int renter, int byte15) {
    save[kSaveStudiosAt + 16 * size_t(s) + 3] = uint8_t(renter);
    save[kSaveStudiosAt + 16 * size_t(s) + 15] = uint8_t(byte15);
  }
  Resources resources() {
    g.source1.set(43, save);
    return ctest::testGameResources(g);
  }
  // A launcher root whose build folder holds the test game's program (the font's data segment).
  void root(const std::filesystem::path& p) {
    std::filesystem::create_directories(p / "build");
    ASSERT_TRUE(kit::write_file(p / "build" / "QLM_U.EXE", kit::make_game_exe(g.data)));
  }
};

}  // namespace

TEST(Plan, DoorPlaces) {
  EXPECT_EQ(doorPlace(1, 80), (std::pair{198, 99}));
  EXPECT_EQ(doorPlace(7, 216), (std::pair{289, 9}));
  EXPECT_EQ(doorPlace(8, 116), (std::pair{61, 99}));
  EXPECT_EQ(doorPlace(13, 180), (std::pair{106, 24}));
  EXPECT_EQ(doorPlace(13, 5), (std::pair{0, 24}));
}

TEST(Plan, DrawsFrameFloorsAndDoors) {
  Fixture fx;
  fx.door(1, 0, 80, 1, 0, 2);    // a station's own room: picture 2 + 4 - 1
  fx.door(1, 1, 116, 0, 0, 1);   // kind 0 ends the floor
  fx.door(1, 2, 180, 1, 0, 1);   // never drawn
  fx.door(8, 0, 216, 2, 5, 0);   // studio 5, byte 15 = 2: picture 12 + 2 - 1
  fx.door(8, 1, 80, 3, 6, 0);    // studio 6 rented by station 3: picture 3
  fx.door(13, 0, 180, 1, 7, 0);  // studio 7, no renter: picture 11
  fx.studio(5, 1, 2);
  fx.studio(6, 3, 0);
  ctest::TempDir root("plan");
  fx.root(root.path);
  Pictures pics(fx.resources());
  auto png = planPNG(pics, {{}, root.path, root.path / "build/bin/qlm-dec"});
  ASSERT_TRUE(png) << png.error().what();
  auto img = ctest::decodePng(*png);
  ASSERT_TRUE(img);
  ASSERT_EQ(img->w, 320);
  ASSERT_EQ(img->h, 120);

  auto pal = kit::test_palette();
  auto idx = [&](int x, int y) {
    const uint8_t* p = img->at(x, y);
    for (int i = 255; i >= 0; --i) {
      auto c = kit::palette_rgb8(pal[size_t(i)]);
      if (c[0] == p[0] && c[1] == p[1] && c[2] == p[2]) return i;
    }
    return -1;
  };
  // Frame corners (bank 4, opaque): picture 9 at (0, 0) has its border colour 40 + 9.
  EXPECT_EQ(idx(0, 0), 49);
  EXPECT_EQ(idx(319, 119), 42);
  // Doors: the picture's (1, 0), since (0, 0) is transparent.
  EXPECT_EQ(idx(199, 99), 100 + 5);
  EXPECT_EQ(idx(130, 99), 100 + 13);
  EXPECT_EQ(idx(39, 99), 100 + 3);
  EXPECT_EQ(idx(107, 24), 100 + 11);
  EXPECT_NE(idx(267, 99), 100 + 4);  // floor 1 slot 2, after the end of its doors

  // Floor numbers in the game font, ink at the glyphs' pixels: "13" from x 11 and "9" one advance
  // of "0" plus one further right (x 17); the right half's "1" from 172 + 5.
  std::vector<kit::Pic> glyphs = kit::test_font_glyphs();
  auto expectGlyph = [&](char ch, int x0, int y0) {
    const kit::Pic& g = glyphs[kit::test_font_glyph(uint8_t(ch)) - 1];
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 5; ++x)
        if (g.at(x, y)) {
          EXPECT_EQ(idx(x0 + x, y0 + y), kit::kInk) << ch << " " << x << "," << y;
        }
  };
  expectGlyph('1', 11, 25);
  expectGlyph('3', 17, 25);
  expectGlyph('9', 17, 85);
  expectGlyph('1', 177, 100);
  expectGlyph('7', 177, 10);

  // Cached: the loader is not asked again.
  int loads = 0;
  auto again = planPNG(pics, {}, {}, [&]() -> Result<GameFont> {
    ++loads;
    return fail("unused");
  });
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *png);
  EXPECT_EQ(loads, 0);
}

TEST(Plan, Faults) {
  Fixture fx;
  fx.save.resize(kSaveStudiosAt + kStudioBytes - 1);
  Pictures shortSave(fx.resources());
  auto r = planPNG(shortSave, {{}, "/nonexistent", "/nonexistent/qlm-dec"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().key(), "no such thing");

  // A font that cannot be loaded is answered and not cached.
  Fixture ok;
  Pictures pics(ok.resources());
  int loads = 0;
  auto failing = [&]() -> Result<GameFont> {
    ++loads;
    return fail("no font");
  };
  for (int i = 0; i < 2; ++i) {
    auto e = planPNG(pics, {}, {}, failing);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().what(), "no font");
  }
  EXPECT_EQ(loads, 2);
}
