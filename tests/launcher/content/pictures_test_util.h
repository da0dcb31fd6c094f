// Helpers of the picture tests: PNG files decoded with libpng, the test game's resources in memory.
#pragma once
#include <png.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "content/rsc.h"
#include "content_test_util.h"
#include "kit.h"

namespace ctest {

struct Rgba8 {
  int w = 0, h = 0;
  std::vector<uint8_t> px;  // RGBA, 4 bytes a pixel
  const uint8_t* at(int x, int y) const { return &px[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
};

inline std::optional<Rgba8> decodePng(const std::vector<uint8_t>& bytes) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) return std::nullopt;
  img.format = PNG_FORMAT_RGBA;
  Rgba8 out;
  out.w = int(img.width);
  out.h = int(img.height);
  out.px.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, out.px.data(), 0, nullptr)) {
    png_image_free(&img);
    return std::nullopt;
  }
  return out;
}

}  // namespace ctest
