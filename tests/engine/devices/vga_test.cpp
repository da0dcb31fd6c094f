/*
 * Checks the planar VGA emulation from both ends: bytes that the CPU reads and writes through
 * segment A000h, and the 320 x 200 picture rendered from the planes. Each test starts with planar
 * mode switched on, pokes the register arrays directly, then looks at plane bytes or pixels. The
 * registers, planes and latches are global, so a setting made in a test holds for its later steps
 * until it is overwritten.
 */
#include "fixture.h"

namespace {

struct Vga : Devices {
  void SetUp() override {
    Devices::SetUp();
    vga_set_planar(1);
  }
  static void gc(uint8_t i, uint8_t v) { vga_gc[i] = v; }
  // The four 64 KiB planes lie one after another, so plane 2 offset 40 is byte 131112.
  static uint8_t plane(int p, uint32_t off) { return vga_planes[p * 65536 + off]; }
};

TEST_F(Vga, SwitchingOnResetsPlanesAndRegisters) {
  EXPECT_EQ(vga_gc[8], 0xFF);
  EXPECT_EQ(vga_seq[2], 0x0F);
  EXPECT_EQ(vga_crtc[0x13], 20);
  EXPECT_EQ(vga_attr[6], 0x14);
  EXPECT_EQ(vga_attr[0x10], 0x01);
  EXPECT_EQ(vga_attr[0x12], 0x0F);
  uint8_t pic[64000];
  // A nonzero fill, so the zeros below prove that the renderer wrote all 64000 pixels.
  std::memset(pic, 0x55, sizeof pic);
  vga_render_planar(pic);
  for (uint8_t b : pic) ASSERT_EQ(b, 0);
}

TEST_F(Vga, WindowAccessesGoThroughThePlanes) {
  wb(0xA000, 0, 0xFF);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(plane(p, 0), 0xFF);
  EXPECT_EQ(M[0xA0000], 0);  // M is not touched
  gc(4, 2);
  EXPECT_EQ(rb(0xA000, 0), 0xFF);

  vga_seq[2] = 0x01;  // only plane 0 changes
  wb(0xA000, 1, 0x3C);
  EXPECT_EQ(plane(0, 1), 0x3C);
  for (int p = 1; p < 4; ++p) EXPECT_EQ(plane(p, 1), 0);
  vga_seq[2] = 0x0F;

  // Write mode 1 copies the latches of an earlier read from another address.
  vga_planes[0 * 65536 + 100] = 1;
  vga_planes[1 * 65536 + 100] = 2;
  vga_planes[2 * 65536 + 100] = 3;
  vga_planes[3 * 65536 + 100] = 4;
  // The read is made only to load the four latches; its value is dropped.
  rb(0xA000, 100);
  gc(5, 1);
  wb(0xA000, 200, 0x99);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(plane(p, 200), p + 1);
}

TEST_F(Vga, WriteModesAndLogic) {
  // Bits clear in the mask come from the latch: (0x0A & 0x0F) | (0xF0 & 0xF0) = 0xFA. In the last
  // row the mask is 0xFF & 0x0F, giving 0x0F | 0x10 = 0x1F; an applied XOR would give 0x1E.
  struct Case {
    const char* what;
    uint8_t mode, rotate_func, set_reset, enable_sr, mask, latch_fill, value;
    uint8_t want[4];
  } cases[] = {
      {"mode 0 replace", 0, 0x00, 0, 0, 0xFF, 0x00, 0xA5, {0xA5, 0xA5, 0xA5, 0xA5}},
      {"mode 0 rotate 4", 0, 0x04, 0, 0, 0xFF, 0x00, 0x12, {0x21, 0x21, 0x21, 0x21}},
      {"mode 0 set/reset on planes 0,2", 0, 0x00, 0x05, 0x0F, 0xFF, 0x00, 0x00, {0xFF, 0x00, 0xFF, 0x00}},
      {"mode 0 bit mask keeps latch", 0, 0x00, 0, 0, 0x0F, 0xF0, 0x0A, {0xFA, 0xFA, 0xFA, 0xFA}},
      {"mode 0 AND", 0, 0x08, 0, 0, 0xFF, 0x3C, 0x0F, {0x0C, 0x0C, 0x0C, 0x0C}},
      {"mode 0 OR", 0, 0x10, 0, 0, 0xFF, 0x3C, 0x0F, {0x3F, 0x3F, 0x3F, 0x3F}},
      {"mode 0 XOR", 0, 0x18, 0, 0, 0xFF, 0x3C, 0x0F, {0x33, 0x33, 0x33, 0x33}},
      {"mode 2 colour 5", 2, 0x00, 0, 0, 0xFF, 0x00, 0x05, {0xFF, 0x00, 0xFF, 0x00}},
      {"mode 2 under mask", 2, 0x00, 0, 0, 0x80, 0x00, 0x03, {0x80, 0x80, 0x00, 0x00}},
      {"mode 3 set/reset 6, data as mask", 3, 0x00, 0x06, 0, 0xFF, 0x00, 0xF0, {0x00, 0xF0, 0xF0, 0x00}},
      {"mode 3 no logic function", 3, 0x18, 0x0F, 0, 0x0F, 0x11, 0xFF, {0x1F, 0x1F, 0x1F, 0x1F}},
  };
  // Registers keep the previous row's values, so each row sets all five it depends on. The fill
  // bypasses the latches, hence the read before the write.
  for (const Case& c : cases) {
    for (int p = 0; p < 4; ++p) vga_planes[p * 65536 + 50] = c.latch_fill;
    gc(5, 0);
    rb(0xA000, 50);  // load the latches
    gc(5, c.mode);
    gc(3, c.rotate_func);
    gc(0, c.set_reset);
    gc(1, c.enable_sr);
    gc(8, c.mask);
    wb(0xA000, 50, c.value);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(plane(p, 50), c.want[p]) << c.what << " plane " << p;
  }
}

TEST_F(Vga, ColourCompareReadMode) {
  // Pixel bits 7..0 have the colours 0..7 across the planes.
  for (int p = 0; p < 4; ++p) {
    uint8_t b = 0;
    // Planes 0 to 3 get 0x55, 0x33, 0x0F and 0x00.
    for (int x = 0; x < 8; ++x)
      if ((x >> p) & 1) b |= 0x80 >> x;
    vga_planes[p * 65536 + 7] = b;
  }
  gc(5, 0x08);
  gc(2, 5);
  gc(7, 0x0F);
  EXPECT_EQ(rb(0xA000, 7), 0x80 >> 5);
  gc(7, 0x01);  // only plane 0 matters: odd colours
  EXPECT_EQ(rb(0xA000, 7), 0x55);
  // With no plane compared, every pixel matches.
  gc(7, 0x00);
  EXPECT_EQ(rb(0xA000, 7), 0xFF);
}

TEST_F(Vga, PictureFollowsPaletteStartAndOffset) {
  vga_planes[0 * 65536 + 0] = 0x80;  // pixel (0,0) colour 1
  vga_planes[2 * 65536 + 40] = 0x01; // pixel (7,1) colour 4 at the default offset of 20 words
  uint8_t pic[64000];
  vga_render_planar(pic);
  EXPECT_EQ(pic[0], 0x01);
  EXPECT_EQ(pic[320 + 7], 0x04);
  EXPECT_EQ(pic[1], 0x00);

  vga_attr[1] = 0x2B;
  vga_attr[0x14] = 0x0C;  // colour select: bits 3..2 go to bits 7..6
  vga_render_planar(pic);
  EXPECT_EQ(pic[0], 0xC0 | 0x2B);
  vga_attr[0x10] |= 0x80;  // bits 3..0 of colour select go to bits 7..4
  vga_render_planar(pic);
  // Palette bits 5..4 are now replaced as well: 0x2B keeps only 0x0B, and 0x0C supplies 0xC0.
  EXPECT_EQ(pic[0], 0xC0 | 0x0B);

  vga_attr[0x10] = 0x01;
  vga_attr[0x14] = 0;
  vga_attr[0x12] = 0x0E;  // plane 0 disabled: colour 1 shows as 0
  vga_render_planar(pic);
  EXPECT_EQ(pic[0], 0);
  vga_attr[0x12] = 0x0F;

  vga_crtc[0x0C] = 0x00;  // start address 40 bytes in: row 1 becomes row 0
  vga_crtc[0x0D] = 40;
  vga_render_planar(pic);
  EXPECT_EQ(pic[7], 0x04);
}

TEST_F(Vga, PlanarOffLeavesTheWindowToMemory) {
  vga_set_planar(0);
  wb(0xA000, 5, 0x42);
  EXPECT_EQ(M[0xA0005], 0x42);
  EXPECT_EQ(rb(0xA000, 5), 0x42);
  EXPECT_EQ(plane(0, 5), 0);
}

TEST_F(Vga, StateBlocks) {
  state_block b[16];
  EXPECT_EQ(vga_state_blocks(b), 9);
  // The whole plane memory, 4 x 65536 bytes.
  EXPECT_EQ(b[1].len, 262144u);
  EXPECT_EQ(vga_seat_blocks(b), 8);
  // The seat list has one block fewer and must leave the planes out.
  for (int i = 0; i < 8; ++i) EXPECT_NE(b[i].p, vga_planes);
}

}  // namespace
