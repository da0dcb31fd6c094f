/*
 * Checks the plat_* calls, through which game code reaches DOS, mouse, keyboard and screen. With
 * the DOS vector untouched a call is served directly and leaves the emulated registers alone. Once
 * a program has hooked INT 21h, the same call loads the registers and raises the interrupt, so
 * that the program's handler sees it. Both ways must return the same kind of result and count one
 * access.
 */
#include "core/plat.h"
#include "fixture.h"
#include "kit.h"

namespace {

struct Plat : Devices {
  kit::TempDir dir{"plat"};
  void SetUp() override {
    Devices::SetUp();
    dos_init(dir.path.c_str(), "QLM.EXE");
  }
};

TEST_F(Plat, DirectPathLeavesRegistersAndCountsOneAccess) {
  R.AX = 0x1111;
  R.BX = 0x2222;
  R.DS = 0x3333;
  R.DX = 0x4444;
  uint64_t io = clock_io_n;
  EXPECT_EQ(plat_open("missing.dat", 0), -2);
  EXPECT_EQ(clock_io_n, io + 1);
  EXPECT_EQ(R.AX, 0x1111);
  EXPECT_EQ(R.BX, 0x2222);
  EXPECT_EQ(R.DS, 0x3333);
  EXPECT_EQ(R.DX, 0x4444);

  // With logical time on, T is worked out from counters: 25 per entry, 10 per access and the extra
  // units. The open and this mouse read make two accesses.
  logical_time = 1;
  clock_entries_n = 2;
  clock_extra = 7;
  int x, y;
  plat_mouse_read(&x, &y);  // one access and the read's 50 units of extra time
  EXPECT_EQ(T, 25 * 2 + 10 * (io + 2) + 7 + 50);
  logical_time = 0;
}

TEST_F(Plat, HookedVectorRaisesTheInterruptThroughTheProgramsHandler) {
  // At 2000:0100: inc word [cs:0200]; jmp far F000:0021 (chains to the BIOS's DOS).
  const uint8_t handler[] = {0x2E, 0xFF, 0x06, 0x00, 0x02, 0xEA, 0x21, 0x00, 0x00, 0xF0};
  std::memcpy(M + 0x20100, handler, sizeof handler);
  dos_setvect(0x21, 0x2000, 0x0100);
  // The interrupt pushes its frame on the emulated stack, so it needs a valid SS:SP. SP must be
  // back at 1000 afterwards.
  R.SS = 0x3000;
  R.SP = 0x1000;
  std::strcpy(reinterpret_cast<char*>(M + 0x9000), "missing.dat");
  uint64_t io = clock_io_n;
  // The name has to lie in M, because the handler gets it as DS:DX, here 0900:0000.
  EXPECT_EQ(plat_open(reinterpret_cast<char*>(M + 0x9000), 0), -2);
  EXPECT_EQ(M[0x20200], 1);  // the handler saw the call
  EXPECT_EQ(R.AX, 2);       // and the registers carry the call and its result
  EXPECT_EQ(R.CF, 1);
  EXPECT_EQ(R.DS, 0x900);
  EXPECT_EQ(R.DX, 0);
  EXPECT_EQ(R.SP, 0x1000);
  EXPECT_EQ(clock_io_n, io + 1);  // counted once, where the BIOS served it

  std::strcpy(reinterpret_cast<char*>(M + 0x9010), "new.txt");
  int h = plat_create(reinterpret_cast<char*>(M + 0x9010));
  EXPECT_EQ(h, 5);
  std::memcpy(M + 0x9100, "data", 4);
  EXPECT_EQ(plat_write(h, M + 0x9100, 4), 4);
  int err = 0;
  EXPECT_EQ(plat_lseek(h, 1, 0, &err), 1);
  EXPECT_EQ(plat_read(h, M + 0x9200, 8), 3);
  EXPECT_EQ(std::memcmp(M + 0x9200, "ata", 3), 0);
  // The handler counted open, create, write, seek and read.
  EXPECT_EQ(M[0x20200], 5);
}

TEST_F(Plat, HookedDosWithAHostBufferOutsideMemoryHalts) {
  dos_setvect(0x21, 0x2000, 0x0100);
  // A host buffer has no segment:offset address to put into DS:DX, so the call halts instead of
  // reading.
  uint8_t host_buf[16];
  EXPECT_EXIT(plat_read(5, host_buf, 16), testing::ExitedWithCode(3),
              "platform: a hooked DOS service got a buffer outside the emulated memory");
}

TEST_F(Plat, ScreenOnlyInGraphicsModes) {
  uint8_t pic[64000], pal[768];
  vga_mode = 3;
  EXPECT_EQ(plat_screen(pic, pal), 0);
  plat_video_set_mode(0x13);
  M[0xA0000 + 5] = 9;
  EXPECT_EQ(plat_screen(pic, pal), 1);
  EXPECT_EQ(pic[5], 9);
  // The palette has three bytes per colour, so this is the first component of colour 17.
  EXPECT_EQ(pal[3 * 17], 4);  // the grey ramp
  plat_video_set_mode(0x0D);
  // A marker value, so that the 0 below proves that the call wrote the pixel.
  pic[0] = 0x55;
  EXPECT_EQ(plat_screen(pic, pal), 1);
  EXPECT_EQ(pic[0], 0);
}

TEST_F(Plat, DirectServices) {
  uint16_t k = 0;
  EXPECT_EQ(plat_key_peek(&k), 0);
  bios_key_push(0x3920);
  // Peeking leaves the key in the buffer, and the read below takes it out.
  EXPECT_EQ(plat_key_peek(&k), 1);
  EXPECT_EQ(k, 0x3920);
  EXPECT_EQ(plat_key_read(), 0x3920);
  int buttons = 0;
  EXPECT_TRUE(plat_mouse_reset(&buttons));
  EXPECT_EQ(buttons, 2);
  plat_mouse_range_x(10, 20);
  plat_mouse_set_pos(0, 0);
  // The position 0 is raised to the lower end of the range 10..20.
  EXPECT_EQ(mouse_x, 10);
  EXPECT_EQ(plat_dos_version(), 5);
  plat_setvect(0x60, 0x12345678);
  EXPECT_EQ(plat_getvect(0x60), 0x12345678u);
  uint16_t max = 0;
  // More than the 40544 paragraphs available gives error 8 and the limit through the pointer.
  EXPECT_EQ(plat_setblock(0x1A0, 50000, &max), 8);
  EXPECT_EQ(max, 40544);
  int h = plat_create("f.txt");
  EXPECT_EQ(h, 5);
  const uint8_t d[] = "xyz";
  EXPECT_EQ(plat_write(h, d, 3), 3);
  int err = 0;
  EXPECT_EQ(plat_lseek(h, 0, 0, &err), 0);
  uint8_t b[3];
  EXPECT_EQ(plat_read(h, b, 3), 3);
  EXPECT_EQ(plat_ioctl_info(h), 2);
  EXPECT_EQ(plat_close(h), 0);
  EXPECT_EQ(plat_findfirst("*.TXT"), 0);
  EXPECT_EQ(plat_findnext(), -18);
  uint16_t attr = 0;
  EXPECT_EQ(plat_chmod("F.TXT", 0, &attr), 0);
  EXPECT_EQ(attr, 0x20);
  EXPECT_EQ(plat_unlink("f.txt"), 0);
  EXPECT_EQ(plat_video_mode(), 0x03);
}

}  // namespace
