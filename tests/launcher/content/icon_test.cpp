// Application icons: drawing steps, tiles, the icon files and the icons command.
#include "content/icon.h"

#include <gtest/gtest.h>

#include "content_test_util.h"
#include "core/commands.h"
#include "pictures_test_util.h"

using namespace content;

namespace {

// Checks the icon code from single drawing steps up to finished files. Small pictures with results
// worked out by hand test lines, discs and scaling, then tiles are probed at pixels on either side
// of their margins. Last, the icons command writes a folder whose ICO and ICNS containers are
// walked entry by entry, with each embedded PNG decoded. The two readers here differ because ICO
// stores numbers with the low byte first and ICNS with the high byte first.
uint32_t le32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }
uint32_t be32(const Bytes& b, size_t at) { return uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]; }

// Offset and length come from the file under test, so a range past its end gives nullopt instead
// of a read out of bounds. An ICNS length below 8 wraps to about four billion when the caller
// subtracts the header, and is turned away here too.
std::optional<ctest::Rgba8> pngAt(const Bytes& b, size_t at, size_t len) {
  if (at + len > b.size()) return std::nullopt;
  return ctest::decodePng(Bytes(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + len)));
}

}  // namespace

TEST(Icons, DrawingSteps) {
  Picture p(5, 3);
  const Rgba c{9, 9, 9, 255};
  // The pen stays on row 0 up to x = 3 and then steps down to (3, 1), so five pixels are set.
  line(p, 0, 0, 3, 1, 1, c);
  std::string got;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) got += p.get(x, y).a ? '#' : '.';
  EXPECT_EQ(got, "####." "...#." ".....");

  Picture d(7, 7);
  disc(d, 3, 3, c, 1.5);
  int n = 0;
  // The colour channels are 9, so only alpha bytes can be 255 and n counts pixels.
  for (auto v : d.px) n += v == 255;
  EXPECT_EQ(n, 9);  // i*i + j*j <= 2.25: the 3 x 3 square

  // Averaging weighs colour by alpha: a transparent neighbour does not darken.
  Picture s(2, 1);
  s.set(0, 0, {200, 100, 0, 255});
  Picture one = shrink(s, 1, 1);
  // Colour is (200 * 255 + 0 * 0) / 255 = 200, while alpha is the plain mean of 255 and 0, 127.5,
  // rounded up to 128.
  EXPECT_EQ(one.get(0, 0), (Rgba{200, 100, 0, 128}));
  Picture big = scaleUp(s, 3);
  EXPECT_EQ(big.w, 6);
  // Source pixel 0 fills x = 0 to 2 and pixel 1 fills x = 3 to 5, so these two probes sit on
  // either side of the seam.
  EXPECT_EQ(big.get(2, 2), (Rgba{200, 100, 0, 255}));
  EXPECT_EQ(big.get(3, 0).a, 0);

  Picture tv = iconPicture();
  EXPECT_EQ(tv.w, 120);
  EXPECT_EQ(tv.h, 78);
  EXPECT_EQ(tv.get(3 * 7 + 1, 3 * 11 + 1), (Rgba{245, 217, 10, 255}));  // Q's first cell is empty
  EXPECT_EQ(tv.get(3 * 8, 3 * 11), (Rgba{20, 19, 6, 255}));
  Picture art = iconSet();
  EXPECT_EQ(art.w, 120);
  EXPECT_EQ(art.h, 115);
}

TEST(Icons, TileGeometry) {
  Picture art = iconSet();
  Picture t = iconTile(art, 256, false);
  EXPECT_EQ(t.get(3, 128).a, 0);     // margin 6
  EXPECT_EQ(t.get(7, 128).a, 255);   // inside the tile
  EXPECT_EQ(t.get(10, 10).a, 0);     // the rounded corner
  // The drawing lands as 224 x 215 at (16, 20): the pixels that differ from the bare tile.
  Picture bare = iconTile(Picture(120, 115), 256, false);
  // The box starts inside out, so the first differing pixel sets all four edges.
  int x0 = 256, y0 = 256, x1 = -1, y1 = -1;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      if (t.get(x, y) != bare.get(x, y)) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  // At 224 wide, the 120 x 115 drawing is 224 * 115 / 120 = 214.7 high, so 215. The free space is
  // 32 across and 41 down, and half of each gives 16 and 20.
  EXPECT_EQ(std::vector<int>({x0, y0, x1, y1}), std::vector<int>({16, 20, 16 + 223, 20 + 214}));
  Picture small = iconTile(art, 16, false);
  EXPECT_GT(small.get(0, 8).a, 0);  // below 32 pixels there is no margin
  Picture ios = iconTileWith(art, 1024, 0, 0.8, 0);
  // Starting at byte 3 in steps of 4 visits the alpha bytes, and i / 4 in the message is the
  // pixel's index. With no margin and no corner radius, no pixel may be transparent.
  for (size_t i = 3; i < ios.px.size(); i += 4) ASSERT_EQ(ios.px[i], 255) << i / 4;
  Picture apple = iconTile(art, 256, true);
  EXPECT_EQ(apple.get(20, 128).a, 0);  // Apple margin: 25 pixels
  EXPECT_TRUE(iconPNG(0, false).empty());
}

TEST(Icons, FilesAndCommand) {
  ctest::TempDir tmp("icons");
  // Neither folder is made here, so the command has to create both levels.
  auto dir = tmp.path / "a" / "b";
  testing::internal::CaptureStdout();
  EXPECT_EQ(iconsCommand({dir.string()}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), dir.string() + "\n");

  auto png = ctest::decodePng(ctest::readFile(dir / "icon.png"));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->w, 256);
  auto ios = ctest::decodePng(ctest::readFile(dir / "icon-ios.png"));
  ASSERT_TRUE(ios);
  EXPECT_EQ(ios->w, 1024);

  Bytes ico = ctest::readFile(dir / "icon.ico");
  // The header takes 6 bytes and the seven entries 16 each: 6 + 7 * 16 = 118, which is also where
  // the first image starts.
  ASSERT_GT(ico.size(), 118u);
  EXPECT_EQ(ico[2] | ico[3] << 8, 1);
  EXPECT_EQ(ico[4] | ico[5] << 8, 7);
  const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
  size_t expectAt = 118;
  for (int i = 0; i < 7; ++i) {
    size_t e = 6 + 16 * size_t(i);
    // A size is stored in one byte, which can't hold 256, so the format writes 0 for it.
    EXPECT_EQ(ico[e], sizes[i] == 256 ? 0 : sizes[i]);
    EXPECT_EQ(ico[e + 1], sizes[i] == 256 ? 0 : sizes[i]);
    EXPECT_EQ(ico[e + 6] | ico[e + 7] << 8, 32);
    uint32_t len = le32(ico, e + 8), at = le32(ico, e + 12);
    EXPECT_EQ(at, expectAt);
    expectAt += len;
    auto img = pngAt(ico, at, len);
    ASSERT_TRUE(img) << sizes[i];
    EXPECT_EQ(img->w, sizes[i]);
    EXPECT_EQ(img->h, sizes[i]);
    // In a PNG the colour type is byte 25, after the signature (8), the chunk's length and name
    // (8), width and height (8) and the bit depth (1). It is read raw because the decoded picture
    // would not show it.
    EXPECT_EQ(ico[at + 25], 6) << sizes[i];  // RGBA, as the 32 bits a pixel say
  }
  EXPECT_EQ(expectAt, ico.size());

  Bytes icns = ctest::readFile(dir / "icon.icns");
  ASSERT_GT(icns.size(), 8u);
  EXPECT_EQ(std::string(icns.begin(), icns.begin() + 4), "icns");
  EXPECT_EQ(be32(icns, 4), icns.size());
  const std::pair<std::string, int> want[] = {{"icp4", 16},  {"icp5", 32},   {"ic07", 128}, {"ic08", 256}, {"ic09", 512},
                                              {"ic10", 1024}, {"ic11", 32}, {"ic12", 64},  {"ic13", 256}, {"ic14", 512}};
  size_t at = 8;
  for (auto& [type, size] : want) {
    ASSERT_LE(at + 8, icns.size());
    EXPECT_EQ(std::string(icns.begin() + std::ptrdiff_t(at), icns.begin() + std::ptrdiff_t(at + 4)), type);
    // The length counts the entry's own 8 bytes of type and length, so the PNG is len - 8 long and
    // at + len is the next entry.
    uint32_t len = be32(icns, at + 4);
    auto img = pngAt(icns, at + 8, len - 8);
    ASSERT_TRUE(img) << type;
    EXPECT_EQ(img->w, size) << type;
    at += len;
  }
  EXPECT_EQ(at, icns.size());

  // Usage errors, and a folder that cannot be made.
  for (const Args& a : {Args{}, Args{"a", "b"}, Args{"-x"}, Args{""}}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(iconsCommand(a), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "tarvisk icons DIR\n");
  }
  testing::internal::CaptureStderr();
  // icon.png is a file, so no folder can be made beneath it. This failure gives 1, apart from the
  // 2 for wrong usage.
  EXPECT_EQ(iconsCommand({(dir / "icon.png" / "x").string()}), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("icons: ", 0), 0u);
}
