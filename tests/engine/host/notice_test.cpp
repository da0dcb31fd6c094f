// Notices: the text rules (UTF-8 to Latin-1, two lines, 99 characters kept, 53 shown) and the band
// as the window shows it, over a game picture through SDL's software renderer, against goldens in
// English and German.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <vector>

#include "../devices/fixture.h"
#include "core/options.h"
#include "golden.h"
#include "host/display.h"
#include "host/hooks.h"
#include "host/notice.h"

namespace {

TEST(Notice, TextBecomesTwoLatin1Lines) {
  struct Case {
    const char* text;
    const char* line1;
    const char* line2;
  } cases[] = {
      {"plain", "plain", ""},
      {"Gr\xc3\xbc\xc3\x9f"
       "e\nzwei\ndrei",
       "Gr\xfc\xdf"
       "e",
       "zwei"},                                           // a third line is dropped
      {"\xce\xb1 und \xf0\x9f\x98\x80!", "? und !", ""},  // Greek alpha is "?", an emoji leaves no trace
      {"a\xc3(b\x80\x9f", "a(b", ""},                     // a lead byte without its second byte, stray bytes
  };
  for (const Case& c : cases) {
    host_notice_quiet(c.text, 1);
    EXPECT_STREQ(notice_text[0], c.line1) << c.text;
    EXPECT_STREQ(notice_text[1], c.line2) << c.text;
  }
  host_notice_quiet(std::string(120, 'x').c_str(), 1);
  EXPECT_EQ(std::strlen(notice_text[0]), 99u);
}

TEST(Notice, BandHeightAndCentring) {
  static uint32_t px[320 * 32];
  host_notice_quiet("one", 5);
  EXPECT_EQ(notice_band(px), 18);
  host_notice_quiet("one\ntwo", 5);
  EXPECT_EQ(notice_band(px), 32);
  // 60 characters: all kept, 53 shown from column 1 ((320 - 318) / 2).
  host_notice_quiet(std::string(60, '#').c_str(), 5);
  EXPECT_EQ(std::strlen(notice_text[0]), 60u);
  ASSERT_EQ(notice_band(px), 18);
  int first = 320, last = -1;
  for (int y = 3; y < 15; ++y)
    for (int x = 0; x < 320; ++x)
      if (px[y * 320 + x] == 0xFFFFF4D0u) first = std::min(first, x), last = std::max(last, x);
  EXPECT_GE(first, 1);
  EXPECT_LT(first, 7);
  EXPECT_LT(last, 1 + 53 * 6);
  EXPECT_GE(last, 1 + 52 * 6);
  host_notice_quiet("gone", 0);
  notice_until_ns = 1;  // long past
  EXPECT_EQ(notice_band(px), 0);
}

// The notice over a grey ramp, composed by the window's own path at 640 x 400 and read back.
std::vector<uint8_t> shown(const char* text) {
  bios_video_set_mode(0x13);
  for (int i = 0; i < 64000; ++i) M[0xA0000 + i] = uint8_t((i % 320) / 5);
  const int keep_filter = display_filter;
  display_filter = 1;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 640, 400, 32, SDL_PIXELFORMAT_ARGB8888);
  ren = SDL_CreateSoftwareRenderer(surface);
  EXPECT_NE(ren, nullptr) << SDL_GetError();
  display_square = 1;
  display_textures();
  notice_install();
  host_notice_quiet(text, 60);
  compose_frame();
  std::vector<uint32_t> px(640 * 400);
  EXPECT_EQ(SDL_RenderReadPixels(ren, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), 640 * 4), 0) << SDL_GetError();
  notice_release();
  for (SDL_Texture** t : {&tex, &tex4, &tex_up})
    if (*t) SDL_DestroyTexture(*t), *t = nullptr;
  SDL_DestroyRenderer(ren);
  ren = nullptr;
  SDL_FreeSurface(surface);
  display_filter = keep_filter, display_square = 0;
  notice_until_ns = 0;  // the band stays out of the pictures of the tests after this one
  std::vector<uint8_t> rgb;
  for (uint32_t c : px) rgb.push_back(uint8_t(c >> 16)), rgb.push_back(uint8_t(c >> 8)), rgb.push_back(uint8_t(c));
  return rgb;
}

struct NoticeShown : Devices {};

TEST_F(NoticeShown, BothLanguagesMatchTheirGoldens) {
  expect_golden(shown("Close once more to leave the network game.\nThe others play on without you."), 640, 400,
                "notice_en.png");
  expect_golden(shown("Noch einmal schlie\xc3\x9f"
                      "en beendet das Netzspiel f\xc3\xbc"
                      "r dich.\nDie anderen spielen ohne dich weiter."),
                640, 400, "notice_de.png");
  expect_golden(shown("KI-Upscaling an"), 640, 400, "notice_ki.png");
}

}  // namespace
