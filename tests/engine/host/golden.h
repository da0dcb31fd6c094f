// Pictures against committed goldens: PNG files decoded with libpng. With ZORBEL_UPDATE_GOLDENS set
// a test writes its golden (compressed, by libpng) instead of comparing.
#pragma once
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

// Decodes a PNG with libpng into RGB bytes; empty on failure.
inline std::vector<uint8_t> png_rgb(const std::filesystem::path& p, int* w, int* h) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, p.c_str())) return {};
  img.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) return {};
  *w = int(img.width), *h = int(img.height);
  return px;
}

inline std::filesystem::path golden(const char* name) {
  return std::filesystem::path(ZORBEL_SOURCE_DIR) / "tests/engine/host/golden" / name;
}

// Writes RGB bytes as a PNG (compressed, by libpng).
inline bool write_png_rgb(const std::filesystem::path& p, const std::vector<uint8_t>& rgb, int w, int h) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = unsigned(w), img.height = unsigned(h), img.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&img, p.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// With ZORBEL_UPDATE_GOLDENS set the test writes the golden instead. A picture that differs is kept
// as NAME-actual.png in the tests' build folder (golden-actual/), to be looked at beside its golden.
inline void expect_golden(const std::vector<uint8_t>& rgb, int w, int h, const char* name) {
  if (std::getenv("ZORBEL_UPDATE_GOLDENS")) {
    ASSERT_TRUE(write_png_rgb(golden(name), rgb, w, h));
    return;
  }
  int gw = 0, gh = 0;
  std::vector<uint8_t> g = png_rgb(golden(name), &gw, &gh);
  if (gw == w && gh == h && g == rgb) return;
  const std::filesystem::path dir = std::filesystem::path(ZORBEL_TESTS_BINARY_DIR) / "golden-actual";
  const std::filesystem::path actual = dir / (std::filesystem::path(name).stem().string() + "-actual.png");
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const bool kept = write_png_rgb(actual, rgb, w, h);
  ADD_FAILURE() << name << " differs from its golden (" << w << "x" << h << ", golden " << gw << "x" << gh
                << "); " << (kept ? "the picture is in " + actual.string() : "could not write " + actual.string());
}
