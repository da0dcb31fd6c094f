// The ending: the tables freed, the music, the three pictures, 105 frames of which six change the
// animation area, the wait for a key already queued, the black wipe and the exit with code 0. The
// ending never returns, so it runs in a child process that reports what it saw when it exits.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/bios.h"
#include "fired_standins.h"
#include "room_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace roomfix;

int frame = 0, polls = 0;
std::vector<uint8_t> last, strip, strip4;
uint32_t banks[241];

// The calls, in order, and the frames that changed the animation area.
using firedfix::note;
std::vector<uint8_t> rgb_of(const std::vector<uint8_t>& px) {
  std::vector<uint8_t> rgb;
  for (uint8_t c : px) put_rgb(rgb, c);
  return rgb;
}
// The animation area of the display (the rectangle put goes to the video segment itself).
std::vector<uint8_t> area() {
  std::vector<uint8_t> a;
  for (int y = 35; y < 35 + 142; ++y)
    for (int x = 96; x < 96 + 128; ++x) a.push_back(rb(0xA000, uint16_t(y * 320 + x)));
  return a;
}
// The strip of the area at frames 90, 92, ..., 100, side by side; with the cells on also at 4x.
constexpr int kStrip4W = 6 * 512;
void keep_frame(int f) {
  if (f < 90 || f > 100 || f % 2) return;
  const std::vector<uint8_t> a = area();
  const int k = (f - 90) / 2;
  for (int y = 0; y < 142; ++y)
    for (int x = 0; x < 128; ++x) strip[size_t(y * 768 + k * 128 + x)] = a[size_t(y * 128 + x)];
  if (!hr_on) return;
  uint32_t pal[256];
  for (int c = 0; c < 256; ++c) {
    std::vector<uint8_t> rgb;
    put_rgb(rgb, uint8_t(c));
    pal[c] = 0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
  }
  std::vector<uint32_t> argb(size_t(512) * 568);
  if (!hr_picture_4x(0xA000, uint16_t(35 * 320 + 96), 320, 128, 142, argb.data(), pal)) return;
  for (int y = 0; y < 568; ++y)
    for (int x = 0; x < 512; ++x) {
      const uint32_t v = argb[size_t(y * 512 + x)];
      uint8_t* o = &strip4[3 * (size_t(y) * kStrip4W + size_t(k) * 512 + size_t(x))];
      o[0] = uint8_t(v >> 16), o[1] = uint8_t(v >> 8), o[2] = uint8_t(v);
    }
}
void timer_start_standin() {
  stub_run<"w", 16>(+[](uint16_t) -> uint16_t {
    const std::vector<uint8_t> a = area();
    if (frame > 0 && a != last) note("changed " + std::to_string(frame));
    keep_frame(frame);
    last = a;
    ++frame, polls = 0;
    return 0;
  });
}
void timer_read_standin() {
  stub_run<"", 16>(+[]() -> uint16_t { return uint16_t(++polls); });
}
void res_standin() {
  stub_run<"w", 32>(+[](uint16_t n) -> uint32_t {
    note("res " + std::to_string(n));
    return banks[n];
  });
}
void wipe_standin() {
  stub_run<"wwwwwwww", 16>(+[](uint16_t, uint16_t, uint16_t, uint16_t, uint16_t w, uint16_t h, uint16_t mode,
                                uint16_t step) -> uint16_t {
    note("wipe " + std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(mode) + "," +
         std::to_string(step));
    return 0;
  });
}
void music_standin() {
  stub_run<"ww", 16>(+[](uint16_t room, uint16_t) -> uint16_t {
    note("music " + std::to_string(room));
    return 0;
  });
}
// The exit: what was seen, then the process ends with the code asked.
void exit_standin() {
  stub_run<"w", 0>(+[](uint16_t code) {
    const uint32_t s = dg_far(ds::screen_bitmap);
    bool black = true;
    for (int i = 0; i < 64000; i += 97) black = black && bpx(s, i % 320, i / 320) == 0;
    note(black ? "black" : "not black");
    for (uint16_t at : {ds::screenplays_ptr.off, ds::series_ptr.off, ds::films_ptr.off})
      if (dg_far(at) != 0) note("table kept");
    if (std::getenv("ZORBEL_UPDATE_GOLDENS")) {
      expect_golden(rgb_of(strip), 768, 142, "screens_ending_frames.png");
    } else {
      int gw = 0, gh = 0;
      note(png_rgb(golden("screens_ending_frames.png"), &gw, &gh) == rgb_of(strip) ? "golden same"
                                                                                             : "golden differs");
    }
    if (hr_on) {
      if (std::getenv("ZORBEL_UPDATE_GOLDENS")) {
        expect_golden(strip4, kStrip4W, 568, "screens_ending_frames_4x.png");
      } else {
        int gw = 0, gh = 0;
        note(png_rgb(golden("screens_ending_frames_4x.png"), &gw, &gh) == strip4 ? "4x same" : "4x differs");
      }
    }
    std::string seen;
    for (const std::string& c : firedfix::calls) seen += c + ";";
    std::fprintf(stderr, "[ending] %s\n", seen.c_str());
    std::fflush(stderr);
    std::_Exit(code);
  });
}
constexpr char kFree[] = "room_free_assets";

struct Ending : RoomScreens {
  void SetUp() override {
    RoomScreens::SetUp();
    firedfix::reset(), frame = 0, polls = 0, last.clear();
    strip.assign(size_t(768) * 142, 0);
    strip4.assign(size_t(kStrip4W) * 568 * 3, 0);
    banks[125] = heap_bank(1, 14, 119, 0x20);
    banks[75] = heap_bank(1, 14, 119, 0x30);
    banks[239] = heap_bank(1, 12, 119, 0x40);
    banks[240] = heap_bank(6, 4, 40, 0x50);
    dg_set_far(ds::screen_bitmap, bitmap_alloc2(320, 200));
    for (uint16_t at : {ds::screenplays_ptr.off, ds::series_ptr.off, ds::films_ptr.off}) dg_set_far(at, mem_calloc(16, 1));
    plant_standin(rt::timer_start.seg, rt::timer_start.off, timer_start_standin);
    plant_standin(rt::timer_read.seg, rt::timer_read.off, timer_read_standin);
    plant_standin(rt::res_load0.seg, rt::res_load0.off, res_standin);
    plant_standin(rt::res_load.seg, rt::res_load.off, res_standin);
    plant_standin(rt::screen_wipe.seg, rt::screen_wipe.off, wipe_standin);
    plant_standin(rt::room_free_assets.seg, rt::room_free_assets.off, firedfix::plain_standin<kFree>);
    plant_standin(rt::snd_room_music_start.seg, rt::snd_room_music_start.off, music_standin);
    plant_standin(rt::rtl_exit.seg, rt::rtl_exit.off, exit_standin);
  }
};

TEST_F(Ending, FramesThenTheQueuedKeyThenExitZero) {
  bios_key_push(0x1C0D);
  EXPECT_EXIT(ending_play(), ::testing::ExitedWithCode(0),
              "\\[ending\\] room_free_assets;music 66;res 125;res 75;res 239;res 240;wipe 320x200 2,1;"
              "changed 90;changed 92;changed 94;changed 96;changed 98;changed 100;"
              "wipe 320x200 1,1;black;golden same;\n");
}

// The same frames at 4x: the cells of the three pictures and the animation's frames travel with
// their bytes to the display.
TEST_F(Ending, FramesAt4x) {
  cells_on_marked();
  bios_key_push(0x1C0D);
  EXPECT_EXIT(ending_play(), ::testing::ExitedWithCode(0),
              "\\[ending\\] room_free_assets;music 66;res 125;res 75;res 239;res 240;wipe 320x200 2,1;"
              "changed 90;changed 92;changed 94;changed 96;changed 98;changed 100;"
              "wipe 320x200 1,1;black;golden same;4x same;\n");
}

}  // namespace
