// Picture banks, palette and PNG pictures, against the kit's bank writer and the test game.
#include "content/sprites.h"

#include <gtest/gtest.h>

#include <random>

#include "content_test_util.h"
#include "huffbank.h"
#include "kit.h"
#include "pictures_test_util.h"

using namespace content;

namespace {

void expectSame(const Bank& got, const std::vector<kit::Pic>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].w, want[i].w) << i;
    EXPECT_EQ(got[i].h, want[i].h) << i;
    EXPECT_EQ(got[i].pix, want[i].pix) << i;
  }
}

std::string errorOf(ByteView b) {
  auto r = decodeBank(b);
  return r ? "" : r.error().what();
}

// 257 single-leaf trees: each is the escape alone, so every pixel is 8 literal bits.
Bytes allLiteralBank(const std::vector<std::pair<int, int>>& sizes, const Bytes& pixels, uint16_t limit = 0) {
  Bytes b = kit::bank_header(sizes, limit, uint32_t(pixels.size()));
  kit::BitWriter w;
  for (int i = 0; i < 257; ++i) w.bit(1);
  for (uint8_t p : pixels) w.byte(p);
  b.insert(b.end(), w.out.begin(), w.out.end());
  return b;
}

}  // namespace

TEST(SpriteBanks, TestGameBanksDecodeToTheKitsPixels) {
  kit::TestGame g = kit::build_test_game();
  Resources res = ctest::testGameResources(g);
  struct Case {
    int bank;
    std::vector<kit::Pic> want;
  } cases[] = {
      {kit::kFontBank, kit::test_font_glyphs()},   {kit::kFrameBank, kit::test_frame_pics()},
      {kit::kSpriteBank, kit::test_sprite_pics()}, {kit::kPlanBank, kit::test_plan_pics()},
      {kit::kTestRoom, {kit::test_room_left()}},   {kit::kTestRoom - 50, {kit::test_room_right()}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.bank);
    auto raw = res.get(c.bank);
    ASSERT_TRUE(raw);
    auto bank = decodeBank(*raw);
    ASSERT_TRUE(bank) << bank.error().what();
    expectSame(*bank, c.want);
  }
}

TEST(SpriteBanks, EncoderVariantsRoundTrip) {
  std::mt19937 rng(7);
  std::vector<kit::Pic> pics;
  for (auto [w, h] : {std::pair{255, 3}, std::pair{1, 1}, std::pair{17, 40}, std::pair{0, 5}}) {
    kit::Pic p{w, h, Bytes(size_t(w * h))};
    // Runs of a few colours with some noise, so trees, escapes and literals all occur.
    uint8_t cur = 0;
    for (auto& v : p.pix) {
      if (rng() % 5 == 0) cur = uint8_t(rng() % 7 == 0 ? rng() : rng() % 12);
      v = cur;
    }
    pics.push_back(p);
  }
  const kit::BankOptions variants[] = {{12, 24, 0}, {0, 0, 0}, {0, 256, 0}, {256, 256, 0}, {1, 1, 0}, {12, 24, 500}};
  for (auto& o : variants) {
    SCOPED_TRACE(::testing::Message() << o.context_symbols << "/" << o.fallback_symbols);
    Bytes b = kit::encode_bank(pics, o);
    auto bank = decodeBank(b);
    ASSERT_TRUE(bank) << bank.error().what();
    expectSame(*bank, pics);
  }
}

TEST(SpriteBanks, HeaderAndStreamFaults) {
  Bytes good = allLiteralBank({{3, 2}, {1, 1}}, {1, 2, 3, 4, 5, 6, 7});
  auto bank = decodeBank(good);
  ASSERT_TRUE(bank) << bank.error().what();
  ASSERT_EQ(bank->size(), 2u);
  EXPECT_EQ((*bank)[0].pix, (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ((*bank)[1].pix, (Bytes{7}));

  // A total of 8 is refused before any tree is read (the stream here is empty).
  EXPECT_EQ(errorOf(kit::bank_header({{3, 2}, {1, 1}}, 0, 8)), "pixel count mismatch");
  EXPECT_EQ(errorOf(Bytes{}), "damaged sprite bank");
  EXPECT_EQ(errorOf(Bytes{0, 1, 1, 0, 0, 0, 0, 0, 1}), "empty bank");
  EXPECT_EQ(errorOf(Bytes{2, 3, 2, 1, 1, 0, 0, 0}), "damaged sprite bank");  // header cut short
  // Every cut of a good bank inside its stream fails cleanly.
  for (size_t n = 1; n < good.size(); ++n) EXPECT_EQ(errorOf(ByteView(good).first(n)), "damaged sprite bank") << n;
}

TEST(SpriteBanks, FirstLeafIsTheEscapeAndNodeLimitCounts) {
  // Fallback tree: inner(escape, literal 0x41); then 256 escape-only context trees. The first
  // leaf's marker is followed straight by the next marker: the escape carries no value bits.
  auto bank = [](uint16_t limit, std::vector<int> pixelBits) {
    Bytes b = kit::bank_header({{2, 1}}, limit, 2);
    kit::BitWriter w;
    w.bit(0), w.bit(1), w.bit(1), w.byte(0x41);
    for (int i = 0; i < 256; ++i) w.bit(1);
    for (int x : pixelBits) x < 0 ? w.byte(unsigned(-x)) : w.bit(unsigned(x));
    b.insert(b.end(), w.out.begin(), w.out.end());
    return b;
  };
  // Pixel 1: fallback bit 1 -> 0x41. Pixel 2: context escape, fallback bit 0 -> escape, literal 0x99.
  auto ok = decodeBank(bank(1, {1, 0, -0x99}));
  ASSERT_TRUE(ok) << ok.error().what();
  EXPECT_EQ((*ok)[0].pix, (Bytes{0x41, 0x99}));
  EXPECT_EQ(errorOf(bank(0, {1, 0, -0x99})), "tree too large");

  // The kit writes the exact number of inner nodes as the limit; one fewer is too few.
  Bytes exact = kit::encode_bank(kit::test_sprite_pics());
  ASSERT_TRUE(decodeBank(exact));
  size_t at = 2 * exact[0] + 1;
  uint16_t limit = uint16_t(exact[at] << 8 | exact[at + 1]);
  ASSERT_GT(limit, 0);
  exact[at] = uint8_t((limit - 1) >> 8), exact[at + 1] = uint8_t(limit - 1);
  EXPECT_EQ(errorOf(exact), "tree too large");
}

TEST(SpriteBanks, DeepTreeNeedsNoRecursion) {
  // A fallback tree that is one left-leaning chain of 60,000 inner nodes (escape at the bottom),
  // then literal leaves on the way back up.
  const int depth = 60000;
  Bytes b = kit::bank_header({{1, 1}}, uint16_t(depth), 1);
  kit::BitWriter w;
  for (int i = 0; i < depth; ++i) w.bit(0);
  w.bit(1);
  for (int i = 0; i < depth; ++i) w.bit(1), w.byte(uint8_t(i));
  for (int i = 0; i < 256; ++i) w.bit(1);
  w.bit(1);  // first pixel: the root's 1-branch, the last literal written
  b.insert(b.end(), w.out.begin(), w.out.end());
  auto r = decodeBank(b);
  ASSERT_TRUE(r) << r.error().what();
  EXPECT_EQ((*r)[0].pix, (Bytes{uint8_t(depth - 1)}));
}

TEST(Palette, SixBitColours) {
  Bytes res = kit::palette_resource(std::vector<std::array<uint8_t, 3>>(16, {63, 32, 0}));
  auto p = palette(res);
  ASSERT_TRUE(p);
  EXPECT_EQ((*p)[15], (Rgba{255, 129, 0, 255}));
  EXPECT_EQ((*p)[16], (Rgba{0, 0, 0, 255}));
  EXPECT_EQ((*p)[255], (Rgba{0, 0, 0, 255}));
  // A count larger than the data takes only whole entries present.
  res = kit::palette_resource({{1, 2, 3}, {4, 5, 6}});
  res[0] = 200;
  res.pop_back();
  p = palette(res);
  ASSERT_TRUE(p);
  EXPECT_EQ((*p)[0], (Rgba{4, 8, 12, 255}));
  EXPECT_EQ((*p)[1], (Rgba{0, 0, 0, 255}));
  EXPECT_FALSE(palette(Bytes{5}));
}

TEST(PicturesCache, SpritesAsPng) {
  kit::TestGame g = kit::build_test_game();
  Pictures pics(ctest::testGameResources(g));
  auto pal = kit::test_palette();
  std::vector<kit::Pic> src = kit::test_sprite_pics();

  for (bool transparent : {true, false}) {
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(::testing::Message() << i << " " << transparent);
      auto png = pics.spritePNG(kit::kSpriteBank, i, transparent);
      ASSERT_TRUE(png) << png.error().what();
      auto img = ctest::decodePng(*png);
      ASSERT_TRUE(img);
      ASSERT_EQ(img->w, src[size_t(i)].w);
      ASSERT_EQ(img->h, src[size_t(i)].h);
      for (int y = 0; y < img->h; ++y)
        for (int x = 0; x < img->w; ++x) {
          uint8_t idx = src[size_t(i)].at(x, y);
          auto want = kit::palette_rgb8(pal[idx]);
          const uint8_t* got = img->at(x, y);
          ASSERT_EQ(got[3], transparent && idx == 0 ? 0 : 255) << x << "," << y;
          if (got[3]) {
            ASSERT_TRUE(got[0] == want[0] && got[1] == want[1] && got[2] == want[2]) << x << "," << y;
          }
        }
    }
  }
  // Cached per key: the same bytes again; the opaque form is another key.
  EXPECT_EQ(*pics.spritePNG(kit::kSpriteBank, 0, true), *pics.spritePNG(kit::kSpriteBank, 0, true));
  EXPECT_NE(*pics.spritePNG(kit::kSpriteBank, 0, true), *pics.spritePNG(kit::kSpriteBank, 0, false));

  auto err = [&](int bank, int picture) {
    auto r = pics.spritePNG(bank, picture, true);
    return r ? "" : r.error().what();
  };
  EXPECT_EQ(err(kit::kSpriteBank, 3), "no such sprite");
  EXPECT_EQ(err(kit::kSpriteBank, -1), "no such sprite");
  EXPECT_EQ(err(597, 0), "resource 597");  // a number the test game leaves empty
}

TEST(PicturesCache, RoomBackground) {
  kit::TestGame g = kit::build_test_game();
  Pictures pics(ctest::testGameResources(g));
  auto png = pics.roomPNG(kit::kTestRoom);
  ASSERT_TRUE(png) << png.error().what();
  auto img = ctest::decodePng(*png);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->w, 320);
  EXPECT_EQ(img->h, 100);  // the higher of the two halves
  kit::Pic left = kit::test_room_left(), right = kit::test_room_right();
  auto pal = kit::test_palette();
  auto check = [&](int x, int y, uint8_t idx) {
    auto want = kit::palette_rgb8(pal[idx]);
    const uint8_t* p = img->at(x, y);
    EXPECT_TRUE(p[0] == want[0] && p[1] == want[1] && p[2] == want[2] && p[3] == 255) << x << "," << y;
  };
  check(0, 0, left.at(0, 0));
  check(159, 99, left.at(159, 99));
  check(160, 0, right.at(0, 0));
  check(319, 89, right.at(159, 89));
  EXPECT_EQ(img->at(200, 95)[3], 0);  // below the shorter right half: transparent

  // A left half wider than 160 is overwritten by the right half; a missing right bank fails.
  kit::Rsc f;
  f.set(1, kit::palette_resource(pal));
  f.set(70, kit::encode_bank({kit::Pic{200, 2, Bytes(400, 5)}}));
  f.set(20, kit::encode_bank({kit::Pic{10, 1, Bytes(10, 6)}}));
  f.set(71, kit::encode_bank({kit::Pic{1, 1, Bytes{1}}}));
  Resources r;
  r.files.push_back(*parseRsc(f.image(), "F.RSC"));
  Pictures wide(r);
  img = ctest::decodePng(*wide.roomPNG(70));
  ASSERT_TRUE(img);
  EXPECT_EQ(img->w, 170);
  EXPECT_EQ(img->h, 2);
  EXPECT_EQ(img->at(165, 0)[0], kit::palette_rgb8(pal[6])[0]);
  EXPECT_EQ(img->at(165, 1)[0], kit::palette_rgb8(pal[5])[0]);  // the left half shows below the right one
  EXPECT_EQ(img->at(159, 1)[0], kit::palette_rgb8(pal[5])[0]);
  auto miss = wide.roomPNG(71);
  ASSERT_FALSE(miss);
  EXPECT_EQ(miss.error().what(), "resource 21");
}

TEST(PicturesCache, FailuresAreNotCached) {
  // A bank cut inside its last pixel fails; the same cache answers once the data is whole.
  kit::Rsc f;
  f.set(1, kit::palette_resource(kit::test_palette()));
  Bytes whole = kit::encode_bank(kit::test_sprite_pics());
  f.set(16, Bytes(whole.begin(), whole.end() - 1));
  Resources r;
  r.files.push_back(*parseRsc(f.image(), "A.RSC"));
  Pictures pics(r);
  auto bad = pics.spritePNG(16, 0, true);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().what(), "damaged sprite bank");
  EXPECT_EQ(pics.spritePNG(16, 0, true).error().what(), "damaged sprite bank");
}

TEST(Png, EncoderErrorsAndAlpha) {
  EXPECT_FALSE(encodePNG(Picture(0, 5)));
  Picture p(2, 1);
  p.set(0, 0, {1, 2, 3, 255});
  p.set(1, 0, {4, 5, 6, 128});
  auto png = encodePNG(p);
  ASSERT_TRUE(png);
  auto img = ctest::decodePng(*png);
  ASSERT_TRUE(img);
  EXPECT_EQ(std::vector<uint8_t>(img->px.begin(), img->px.end()), (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 128}));

  // Indexed up to 256 colours, true colour beyond: both read back exactly.
  for (int colours : {256, 257, 300}) {
    Picture q(colours, 2);
    for (int x = 0; x < colours; ++x) {
      q.set(x, 0, {uint8_t(x), uint8_t(x >> 8), 7, uint8_t(x % 3 ? 255 : x)});
      q.set(x, 1, {uint8_t(x), uint8_t(x >> 8), 7, uint8_t(x % 3 ? 255 : x)});
    }
    auto back = ctest::decodePng(*encodePNG(q));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->px, q.px) << colours;
  }
}
