// The PNG encoder: stored deflate blocks of at most 65,535 bytes, checksums that libpng accepts,
// and pixels that come back as they went in.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "golden.h"
#include "host/shot.h"
#include "kit.h"

namespace {

// The stored blocks of the IDAT stream: their lengths and final flags.
std::vector<std::pair<uint32_t, int>> stored_blocks(const kit::Bytes& png) {
  std::vector<std::pair<uint32_t, int>> out;
  size_t at = 8;
  while (at + 8 <= png.size()) {
    const uint32_t len = uint32_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    if (std::string(png.begin() + long(at + 4), png.begin() + long(at + 8)) == "IDAT") {
      size_t p = at + 8 + 2;
      while (p + 5 <= at + 8 + len - 4) {
        const uint32_t n = png[p + 1] | png[p + 2] << 8;
        EXPECT_EQ(uint16_t(~n), png[p + 3] | png[p + 4] << 8);
        out.push_back({n, png[p]});
        p += 5 + n;
      }
    }
    at += 12 + len;
  }
  return out;
}

TEST(Png, StoredBlocksAndPixelsThatLibpngReads) {
  struct Case {
    int w, h;
    size_t blocks;
    uint32_t last;
  } cases[] = {{320, 200, 3, 61130}, {1280, 800, 47, 58190}, {1, 1, 1, 4}};
  for (const Case& c : cases) {
    kit::TempDir dir("png");
    std::vector<uint32_t> px(size_t(c.w) * size_t(c.h));
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(0xFF000000u | (i * 2654435761u & 0xFFFFFF));
    auto path = dir.path / "p.png";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(write_png(f, px.data(), c.w, c.h));
    std::fclose(f);
    auto blocks = stored_blocks(kit::read_file(path));
    ASSERT_EQ(blocks.size(), c.blocks) << c.w;
    for (size_t i = 0; i + 1 < blocks.size(); ++i) EXPECT_EQ(blocks[i], (std::pair<uint32_t, int>{65535, 0}));
    EXPECT_EQ(blocks.back(), (std::pair<uint32_t, int>{c.last, 1}));
    int w = 0, h = 0;
    std::vector<uint8_t> rgb = png_rgb(path, &w, &h);
    ASSERT_EQ(w, c.w);
    ASSERT_EQ(h, c.h);
    for (size_t i = 0; i < px.size(); ++i)
      ASSERT_EQ(uint32_t(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]), px[i] & 0xFFFFFF) << i;
  }
}

TEST(Png, CrcOfTheIendChunk) {
  const uint8_t iend[4] = {'I', 'E', 'N', 'D'};
  EXPECT_EQ(png_crc(0, iend, 4), 0xAE426082u);
}

}  // namespace

// A shot that cannot be written in full is reported as failed, with the cause: no "[shot]" line and
// no count. /dev/full opens but takes no byte.
TEST(Shot, AWriteFailureIsReported) {
  const std::string path = "/dev/full";
  testing::internal::CaptureStderr();
  int n = save_png_or_ppm(path.c_str());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(n, 0);
  EXPECT_EQ(err.find("[shot]"), std::string::npos) << err;
  EXPECT_NE(err.find(path + ": "), std::string::npos) << err;
  testing::internal::CaptureStderr();
  n = save_png_4x(path.c_str(), 0);
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(n, 0);
  EXPECT_EQ(err.find("[shot]"), std::string::npos) << err;
  EXPECT_NE(err.find(path + ": "), std::string::npos) << err;
}
