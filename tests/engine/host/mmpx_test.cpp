// MMPX: the rules on small pictures, and the band cache against a full recomputation.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "host/mmpx.h"
#include "state_hash.h"

namespace {
constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kRed = 0xFFFF0000;

std::vector<uint32_t> scale2(const std::vector<uint32_t>& pic, int w, int h) {
  std::vector<uint32_t> b(size_t(w + 6) * (h + 6)), out(size_t(4) * w * h);
  pad3(pic.data(), w, h, b.data());
  mmpx2_rows(b.data(), w, 0, h, out.data());
  return out;
}

// A picture with flat areas, edges, diagonals and some noise, like a game screen.
std::vector<uint32_t> test_picture(uint32_t seed) {
  std::vector<uint32_t> p(320 * 200);
  std::mt19937 rng(seed);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      uint32_t c = 0xFF203040;
      if ((x / 16 + y / 16) % 2) c = 0xFF8090A0;
      if (x == y || x == 2 * y || x + y == 300) c = kBlack;
      if (x > 200 && y > 120 && (rng() & 7) == 0) c = 0xFF000000 | (rng() & 0xFFFFFF);
      p[size_t(y) * 320 + x] = c;
    }
  return p;
}

// A busy picture: blocks of six colours with two in five pixels changed, so that most groups of four
// pixels have three or four outside one-colour neighbourhoods.
inline std::vector<uint32_t> busy_picture(uint32_t seed) {
  const uint32_t pal[6] = {0xFF000000, 0xFFFFFFFF, 0xFF808080, 0xFF102030, 0xFF302010, 0xFF00FF00};
  std::vector<uint32_t> p(320 * 200);
  std::mt19937 rng(seed);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      p[size_t(y) * 320 + x] = rng() % 5 < 2 ? pal[rng() % 6] : pal[(x / 5 + y / 4) % 3];
  return p;
}
}  // namespace

TEST(Mmpx, Pad3RepeatsEdges) {
  std::vector<uint32_t> src = {1, 2, 3, 4, 5, 6};  // 3 x 2
  std::vector<uint32_t> out(9 * 8);
  pad3(src.data(), 3, 2, out.data());
  EXPECT_EQ(out[0], 1u);              // corner
  EXPECT_EQ(out[8], 3u);
  EXPECT_EQ(out[3 * 9 + 3], 1u);      // the picture itself
  EXPECT_EQ(out[4 * 9 + 5], 6u);
  EXPECT_EQ(out[7 * 9 + 0], 4u);      // last row repeats source row 1
  EXPECT_EQ(out[7 * 9 + 8], 6u);
}

TEST(Mmpx, FlatAndIsolatedPixelsStayBlocks) {
  std::vector<uint32_t> p(8 * 8, kWhite);
  p[3 * 8 + 4] = kRed;
  auto o = scale2(p, 8, 8);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(o[size_t(y) * 16 + x], p[size_t(y / 2) * 8 + x / 2]) << x << "," << y;
}

TEST(Mmpx, DiagonalIsSmoothed) {
  // A one-pixel black diagonal on white: the white pixel right of each line pixel takes black in its
  // lower-left quarter, so the 2x line has no staircase.
  const int n = 12;
  std::vector<uint32_t> p(n * n, kWhite);
  for (int k = 0; k < n; ++k) p[size_t(k) * n + k] = kBlack;
  auto o = scale2(p, n, n);
  for (int x = 3; x < 8; ++x) {
    EXPECT_EQ(o[size_t(2 * x + 1) * 2 * n + 2 * (x + 1)], kBlack) << x;      // L of (x+1, x)
    EXPECT_EQ(o[size_t(2 * x) * 2 * n + 2 * (x + 1) + 1], kWhite) << x;      // K stays white
  }
}

TEST(Mmpx, BandCacheEqualsFullRecomputation) {
  Mmpx4Cache cache, fresh;
  std::vector<uint32_t> out(1280 * 800), full(1280 * 800);
  auto pic = test_picture(1);
  mmpx_render(pic.data(), out.data(), cache);
  EXPECT_EQ(cache.last_c, 0);
  EXPECT_EQ(cache.last_d, 200);

  // Same frame again: the cached picture.
  mmpx_render(pic.data(), out.data(), cache);
  EXPECT_EQ(cache.last_c, -1);

  struct Case { int row; int c, d, c2, d2; };
  const Case cases[] = {{0, 0, 4, 0, 11}, {199, 196, 200, 389, 400}, {100, 97, 104, 191, 211}};
  for (const auto& k : cases) {
    pic[size_t(k.row) * 320 + 17] ^= 0x00FFFFFF;
    mmpx_render(pic.data(), out.data(), cache);
    EXPECT_EQ(cache.last_c, k.c);
    EXPECT_EQ(cache.last_d, k.d);
    EXPECT_EQ(cache.last_c2, k.c2);
    EXPECT_EQ(cache.last_d2, k.d2);
    fresh = Mmpx4Cache{};
    mmpx_render(pic.data(), full.data(), fresh);
    EXPECT_EQ(out, full) << "row " << k.row;
  }
  // Many random edits, edge columns included, into two outputs by turns (each must come out whole).
  std::mt19937 rng(7);
  std::vector<uint32_t> other(1280 * 800);
  for (int i = 0; i < 30; ++i) {
    int rows = 1 + int(rng() % 5), y0 = int(rng() % 200);
    for (int r = 0; r < rows && y0 + r < 200; ++r) {
      const int x = i % 5 == 0 ? 0 : i % 5 == 1 ? 319 : int(rng() % 320);
      pic[size_t(y0 + r) * 320 + x] = 0xFF000000 | (rng() & 0xFFFFFF);
    }
    auto& o = i % 3 == 2 ? other : out;
    mmpx_render(pic.data(), o.data(), cache);
    fresh = Mmpx4Cache{};
    mmpx_render(pic.data(), full.data(), fresh);
    ASSERT_EQ(o, full) << "edit " << i;
  }
}

// The hash of a picture's 4x rendering from a fresh cache.
static std::string render_hash(const std::vector<uint32_t>& pic) {
  std::vector<uint32_t> out(1280 * 800);
  Mmpx4Cache cache;
  mmpx_render(pic.data(), out.data(), cache);
  return zorbel::state_hash_hex(
      zorbel::state_hash(std::span(reinterpret_cast<const unsigned char*>(out.data()), out.size() * 4)));
}

TEST(Mmpx, GoldenPicture) {
  // Guards the rule set against accidental change: the hash of the 4x picture of a fixed test picture.
  EXPECT_EQ(render_hash(test_picture(1)), "2fe1813e4e312403");
}

TEST(Mmpx, GoldenBusyPicture) {
  // Most groups of four take the rules side by side here: the hash is the one the rules one pixel at
  // a time gave for this picture.
  EXPECT_EQ(render_hash(busy_picture(2)), "91186dc92fe54b87");
}
