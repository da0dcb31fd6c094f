#include <filesystem>

#include "core/wav.h"
#include "fixture.h"
#include "host/audio.h"
#include "host/host.h"
#include "kit.h"

namespace {

using Adlib = Devices;

void reg(uint8_t r, uint8_t v) {
  port_out8(0x388, r);
  port_out8(0x389, v);
}
uint8_t status() { return port_in8(0x388); }

// The sound device as the pacing sees it: a queue that takes everything and counts its bytes.
uint32_t queued_bytes = 0;
const pace_io_set counting_device{host_pace_io.now, host_pace_io.sleep, [] { return uint32_t(0); },
                                  [](const void*, uint32_t n) {
                                    queued_bytes += n;
                                    return 0;
                                  },
                                  [] {}};

// In a child: the host as the engine's start installs it, in front of a device that counts what
// it is given; body runs, then the frames the device got are reported and the child ends.
template <class F>
[[noreturn]] void with_host(F body) {
  host_init(1, 1);
  host_install();
  audio_dev = 1;  // the headless host opens none: the counting device stands where it would be
  audio_reset(counting_device);
  body();
  std::fprintf(stderr, "the device got %u frames\n", queued_bytes / 4);
  std::_Exit(0);
}

TEST_F(Adlib, TimerOneExpiresAfterItsPresetAndIsClearedByResetWrite) {
  reg(0x04, 0x60);
  reg(0x04, 0x80);
  EXPECT_EQ(status(), 0x06);
  reg(0x02, 0xFF);
  reg(0x04, 0x21);
  T += 79 * 10;
  EXPECT_EQ(status(), 0x06);
  T += 10;  // 80 microseconds after the start
  EXPECT_EQ(status(), 0xC6);
  T += 100000;
  EXPECT_EQ(status(), 0xC6);  // stays set, no restart
  reg(0x04, 0x80);
  EXPECT_EQ(opl[0].status, 0);
  reg(0x04, 0x60);  // stopped and cleared, as drivers end their detection
  reg(0x04, 0x80);
  EXPECT_EQ(status(), 0x06);
}

TEST_F(Adlib, TimerTwoAndMasks) {
  reg(0x03, 0xFE);  // 2 x 320 microseconds
  reg(0x04, 0x02);
  T += 639 * 10;
  EXPECT_EQ(status(), 0x06);
  T += 10;
  EXPECT_EQ(status(), 0xA6);
  reg(0x04, 0x80);
  reg(0x02, 0x00);
  reg(0x04, 0x41);  // timer 1 runs but is masked
  T += 30000 * 10;
  EXPECT_EQ(status(), 0x06);
  EXPECT_EQ(adlib_read(0x389), 0xFF);
}

TEST_F(Adlib, WritesInOneInstantAreHeardTwentyEightMicrosecondsApart) {
  T = 1000000;
  testing::internal::CaptureStderr();
  reg(0x20, 0x01);
  reg(0x40, 0x10);
  reg(0x60, 0xF0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(opl[0].next_write, T + 3 * 280);
  EXPECT_EQ(opl[0].shadow[0x40], 0x10);
  // The samples up to the third write's moment are rendered: 2 x 28 us at 44.1 kHz.
  uint64_t f0 = static_cast<uint64_t>(1000000 / 10.0 * 44100 / 1e6);
  uint64_t f2 = static_cast<uint64_t>((1000000 + 560) / 10.0 * 44100 / 1e6);
  EXPECT_EQ(opl[0].rendered, f2);
  EXPECT_GE(adlib_buffered(), 2 * (f2 - f0));
}

TEST_F(Adlib, AClockJumpOfTenSecondsRendersOneSecond) {
  adlib_flush();
  T = 10ull * 1000000 * 10;
  adlib_sync();
  EXPECT_EQ(adlib_buffered(), 2u * 44100);
  EXPECT_EQ(opl[0].rendered, 10u * 44100);
  adlib_flush();
  EXPECT_EQ(adlib_buffered(), 0u);
}

TEST_F(Adlib, FlushHandsFramesToTheHostQueue) {
  EXPECT_EXIT(with_host([] {
                T = 50000;  // one host step: 5 ms
                adlib_flush();
              }),
              ::testing::ExitedWithCode(0), "the device got 220 frames\n");
}

TEST_F(Adlib, NothingRendersWithSoundOffOrDuringADifferentialTest) {
  adlib_enabled = 0;
  T = 100000;
  reg(0x20, 0x01);
  adlib_sync();
  EXPECT_EQ(adlib_buffered(), 0u);
  EXPECT_EQ(opl[0].shadow[0x20], 0x01);
  adlib_enabled = 1;
  difftest_active = 1;
  adlib_sync();
  EXPECT_EQ(adlib_buffered(), 0u);
  difftest_active = 0;
}

TEST_F(Adlib, SeatChipTakesOverTheSound) {
  reg(0xA0, 0x98);
  reg(0x04, 0x21);
  T = 441000;  // 44.1 ms: frame 1944
  adlib_seat_start();
  EXPECT_EQ(opl[1].shadow[0xA0], 0x98);
  EXPECT_EQ(opl[1].shadow[0x04], 0);  // timer registers are not copied
  EXPECT_EQ(opl[1].rendered, 1944u);
  size_t before = adlib_buffered();
  reg(0xB0, 0x31);  // still the world chip: shadow and timers, no sound
  EXPECT_EQ(opl[0].shadow[0xB0], 0x31);
  EXPECT_EQ(adlib_buffered(), before);
  T += 100000;
  adlib_sync();
  EXPECT_GT(adlib_buffered(), before);
  EXPECT_GT(opl[1].rendered, 1944u);
  adlib_select(1);
  reg(0x40, 0x3F);
  EXPECT_EQ(opl[1].shadow[0x40], 0x3F);
  adlib_select(0);
}

TEST_F(Adlib, StateBlocksCoverTheWorldChip) {
  state_block b[16];
  ASSERT_EQ(adlib_state_blocks(b), 11);
  EXPECT_EQ(b[0].p, &opl[0].chip);
  EXPECT_EQ(b[10].len, 256u);
}

TEST(Wav, HeaderBytes) {
  uint8_t h[44];
  wav_header_bytes(h, 1000);
  const uint8_t want[44] = {'R', 'I', 'F', 'F', 0x0C, 0x04, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                            16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02, 0,
                            4, 0, 16, 0, 'd', 'a', 't', 'a', 0xE8, 0x03, 0, 0};
  EXPECT_EQ(0, std::memcmp(h, want, 44));
}

TEST_F(Adlib, WavRecordingGetsItsSizeAtClose) {
  // With a WAV file the host gets nothing.
  EXPECT_EXIT(with_host([] {
                adlib_wav_open("/dev/null");
                T = 100000;
                adlib_flush();
                wav_close();
              }),
              ::testing::ExitedWithCode(0), "the device got 0 frames\n");
  kit::TempDir dir("wav");
  auto path = dir.path / "out.wav";
  adlib_wav_open(path.c_str());
  EXPECT_EQ(std::filesystem::file_size(path), 44u);
  T = 100000;  // 10 ms: 441 frames
  adlib_flush();
  wav_close();
  kit::Bytes b = kit::read_file(path);
  ASSERT_EQ(b.size(), 44u + 441 * 4);
  EXPECT_EQ(kit::get_u32(b, 40), 441u * 4);
  EXPECT_EQ(kit::get_u32(b, 4), 441u * 4 + 36);
}

TEST_F(Adlib, UnwritableWavPathIsReportedAndSoundGoesOn) {
  EXPECT_EXIT(with_host([] {
                adlib_wav_open("/nonexistent-dir/x.wav");
                T = 50000;
                adlib_flush();
              }),
              ::testing::ExitedWithCode(0), "/nonexistent-dir/x.wav: No such file or directory.*the device got 220 frames\n");
}

}  // namespace
