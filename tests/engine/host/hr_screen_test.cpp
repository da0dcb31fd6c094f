// The hr-pixel filter with the renderer on: a small screen composed from its cells through the real
// compose path (SDL's software renderer), and the carried item drawn by the host at 4x.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "../devices/fixture.h"
#include "core/options.h"
#include "host/arrow.h"
#include "host/display.h"
#include "host/hooks.h"
#include "host/hr/hr.h"
#include "host/input.h"
#include "huffbank.h"
#include "net_peer.h"

namespace {

constexpr uint16_t kBank = 0x6000;
constexpr uint8_t kBack = 3, kChanged = 7;

struct HrScreen : Devices {
  SDL_Surface* surface = nullptr;
  SDL_Texture* target = nullptr;
  uint32_t pal[256];

  void SetUp() override {
    Devices::SetUp();
    bios_video_set_mode(0x13);
    uint8_t dac[768];
    for (int i = 0; i < 256; ++i) dac[3 * i] = uint8_t(i % 64), dac[3 * i + 1] = uint8_t(i / 4 % 64), dac[3 * i + 2] = uint8_t(63 - i % 64);
    bios_dac_set(0, 256, dac);
    palette_argb(dac, pal);
    ASSERT_EQ(hr_init(), 1);
    for (int i = 0; i < 64000; ++i) M[0xA0000 + i] = kBack, hr_fill(0xA0000 + i, kBack);
  }
  void TearDown() override {
    arrow_reset();
    mouse_system = mouse_free = 0;
    input_reset();
    for (SDL_Texture** t : {&tex, &tex4, &tex_up, &target})
      if (*t) SDL_DestroyTexture(*t), *t = nullptr;
    if (ren) SDL_DestroyRenderer(ren), ren = nullptr;
    if (surface) SDL_FreeSurface(surface), surface = nullptr;
    hr_shutdown();
    display_filter = 0;
  }
  // A renderer drawing into a 1280 x 800 target, the hr-pixel filter chosen.
  void open_renderer() {
    display_filter = 4, display_square = 1, display_integer = 0;
    surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 800, 32, SDL_PIXELFORMAT_ARGB8888);
    ren = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(ren, nullptr) << SDL_GetError();
    display_textures();
    target = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 1280, 800);
    SDL_SetRenderTarget(ren, target);
  }
  std::vector<uint32_t> frame() {
    compose_frame();
    std::vector<uint32_t> px(size_t(1280) * 800);
    EXPECT_EQ(SDL_RenderReadPixels(ren, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), 1280 * 4), 0) << SDL_GetError();
    return px;
  }
  // The test game's font glyph 0 in a one-picture bank of resource 3, blitted transparently at (x, y).
  void glyph_at(int x, int y) {
    const kit::Pic g = kit::test_font_glyphs()[0];
    ww(kBank, 0, 1), ww(kBank, 2, 1), ww(kBank, 4, 8), ww(kBank, 6, 16), ww(kBank, 8, kBank);
    for (int i = 0; i < 64; ++i) wb(kBank, uint16_t(16 + i), g.pix[size_t(i)]);
    hr_bank_redo(3, uint32_t(kBank) << 16);
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) {
        const uint16_t d = uint16_t((y + r) * 320 + x + c), s = uint16_t(16 + r * 8 + c);
        const uint8_t v = rb(kBank, s);
        hr_tput(kBank, s, 0xA000, d, v);
        if (v) M[0xA0000 + d] = v;
      }
  }
};

TEST_F(HrScreen, TheScreenAt4xFromItsCells) {
  open_renderer();
  glyph_at(16, 8);
  M[0xA0000 + 190 * 320 + 300] = kChanged;  // written with no cell: left to the filter
  const std::vector<uint32_t> px = frame();
  auto block = [&](int x, int y, int s) { return px[size_t(4 * y + s / 4) * 1280 + 4 * x + s % 4]; };
  for (int s = 0; s < 16; ++s) {
    EXPECT_EQ(block(0, 0, s), pal[kBack]);
    EXPECT_EQ(block(300, 190, s), pal[kChanged]);
  }
  // The glyph's '0': ink at (17, 8); the corner pixel (16, 8) is blank but the smooth outline of
  // the round corner reaches into it, while its far subpixel stays background.
  EXPECT_EQ(block(18, 8, 5), pal[kit::kInk]);
  EXPECT_EQ(block(16, 8, 0), pal[kBack]);
  int ink = 0;
  for (int s = 0; s < 16; ++s) ink += block(16, 8, s) == pal[kit::kInk];
  EXPECT_GT(ink, 0);
  EXPECT_LT(ink, 16);
  // The ink pixel's diagonal neighbour inside the '0' is drawn neither fully nor not at all.
  int edge = 0;
  for (int s = 0; s < 16; ++s) edge += block(17, 9, s) == pal[kit::kInk];
  EXPECT_LT(edge, 16);
}

TEST_F(HrScreen, TheCarriedItemAt4xAtThePointer) {
  open_renderer();
  // An 8 x 2 item at 2400:0010; pixel (x, y) = 40 + x + 8y, the top-left one transparent.
  const uint16_t ds = uint16_t(LOADSEG + 0x39D4);
  ww(0x2400, 0, 1), ww(0x2400, 2, 2), ww(0x2400, 4, 16), ww(0x2400, 6, 0x2400);
  for (int i = 0; i < 16; ++i) {
    const uint8_t v = i == 0 ? 0 : uint8_t(40 + i);
    wb(0x2400, uint16_t(16 + i), v);
    hr_fill(lin_addr(0x2400, uint16_t(16 + i)), v);
  }
  ww(ds, 0x390, 0), ww(ds, 0x392, 0x2400), ww(ds, 0x394, 8), ww(ds, 0x396, 2), ww(ds, 0x398, 0), ww(ds, 0x39A, 0);
  ww(ds, 0x79D2, 2), ww(ds, 0x8ACC, 1), ww(ds, 0x79F0, 303), ww(ds, 0x79F2, 189);
  mouse_system = mouse_free = 1;
  sys_ptr_x = 0, sys_ptr_y = 0;
  net_peer server;  // a network game: the engine's client connected to a server
  ASSERT_TRUE(server.join());
  arrow_install();
  display_layout();
  host_hooks.system_pointer();  // the present's pointer decision: state 3, the host takes the item
  EXPECT_TRUE(host_drag_ok);
  SDL_Rect r;
  ASSERT_TRUE(drag_rect(400, 200, &r));
  EXPECT_EQ(r.x, 400);
  EXPECT_EQ(r.y, 200);
  EXPECT_EQ(r.w, 32);
  EXPECT_EQ(r.h, 8);
  ASSERT_TRUE(drag_rect(400, 790, &r));  // kept in the top 120 rows
  EXPECT_EQ(r.y, 118 * 4);
  // Drawn over the picture at the pointer (0, 0): 4 x 4 blocks, the transparent pixel showing
  // the screen under it.
  const std::vector<uint32_t> px = frame();
  EXPECT_EQ(px[0], pal[kBack]);
  EXPECT_EQ(px[4], pal[41]);
  EXPECT_EQ(px[size_t(7) * 1280 + 31], pal[55]);
  EXPECT_EQ(px[size_t(8) * 1280], pal[kBack]);
  // Out of the network game the game draws it and the host shows nothing.
  net_client_reset();
  host_hooks.system_pointer();
  EXPECT_FALSE(host_drag_ok);
  EXPECT_FALSE(drag_rect(400, 200, &r));
}

}  // namespace
