// The music driver's interface, the driver set-up and the room music, with the kit's own driver,
// detection module and songs running interpreted on a fresh machine with the test game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../devices/fixture.h"
#include "../rtl/runtime_fixture.h"
#include "core/dos.h"
#include "core/host_mem.h"
#include "core/options.h"
#include "app/cmdline.h"
#include "state_hash.h"
#include "game/clock.h"
#include "core/ds_map.h"
#include "game/res.h"
#include "game/seats.h"
#include "kit.h"
#include "rtl/heap.h"
#include "rtl/rtl.h"
#include "rtl/snd.h"
#include "rtl/sound_host.h"
#include "app/natives.h"

namespace {

// Checks the sound code against a driver, a detection module and songs built by the kit, reading
// most results back from emulated memory: the interface segment, the driver's state bytes,
// interrupt vectors and data segment words. Snd::start builds a machine around a test game in a
// fixed order. After it a test either copies a module in with put and links it by hand, or lets
// snd_init link one and then plays songs. run_us moves emulated time on so the driver's timer can
// tick. SndCaller adds a machine-code caller, and SndRooms begins with snd_init done and a known
// player.
constexpr uint16_t MOD_A = 0x8000, MOD_B = 0x8200, CALLER = 0x8400;
constexpr uint16_t HEAP_SEG = 0x6000;
constexpr size_t kDrvStateEnd = 0x5B;  // the driver's state ends before its name text

// A slot is a five-byte far jump: opcode, offset word, segment word. The result has the segment in
// the upper half, so a slot without a driver gives 38CE00C4h.
uint32_t slot_target(int k) {
  return uint32_t(rw(SND_SEG, uint16_t(snd_slot_off(k) + 3))) << 16 | rw(SND_SEG, uint16_t(snd_slot_off(k) + 1));
}
bool all_slots_no_driver() {
  for (int k = 0; k < SND_SLOT_COUNT; ++k)
    if (slot_target(k) != (uint32_t(SND_SEG) << 16 | SND_NO_DRIVER)) return false;
  return true;
}
void put(uint16_t seg, const kit::Bytes& b) {
  for (size_t i = 0; i < b.size(); ++i) wb(seg, uint16_t(i), b[i]);
}
bool has(const kit::TestGame& g, int n) { return g.source1.res.count(n) || g.source2.res.count(n); }
// Resource 300 decides the sound mode; the intro's streams bring it, a stand-in otherwise.
kit::TestGame game_with_intro() {
  kit::TestGame g = kit::build_test_game();
  if (!has(g, 300)) g.source2.set(300, kit::Bytes{0});
  return g;
}

// Runs emulated time forward by us microseconds, polling as natives do.
void run_us(double us) {
  // T counts instructions, so the span is converted first. The loop stops at or after end, never
  // before it.
  const uint64_t end = T + uint64_t(us * insns_per_us);
  while (T < end) {
    clock_add_extra(200);  // under logical time too
    native_poll();
  }
}

struct Snd : ::testing::Test {
  std::unique_ptr<kit::TempDir> dir;
  kit::TestGame game = game_with_intro();

  void SetUp() override { start(game); }
  void TearDown() override {
    close_files();
    state_drop();
    options_reset();
    seats_n = 0, seat_cur = 0;
  }
  static void close_files() {
    for (int h = 5; h < 64; ++h) dos_close(h);
  }
  void start(const kit::TestGame& g) {
    // Files opened by an earlier start belong to the directory that is about to be replaced.
    close_files();
    dir = std::make_unique<kit::TempDir>("snd");
    ASSERT_TRUE(kit::write_test_game(g, dir->path));
    fresh_machine();
    clock_init();
    state_drop();
    options_reset();
    seat_cur = 0, seats_n = 0, seats_humans = 0;
    // Has to precede res_init_2 below, which is handed the disk words inside this data image.
    std::memcpy(M + DGROUP_LIN, g.data.bytes.data(), kit::kDgroupSize);
    state_activate();
    rtl_heap_install();
    dos_init(dir->path.c_str(), "QLM_U.EXE");
    heap_as_started(HEAP_SEG, 0x90000000u);
    R.SS = 0x9000, R.SP = 0xFF00;
    // With the interrupt flag clear the timer interrupt could not reach the driver's handler.
    R.IF = 1;
    res_init_2(dg_ptr(ds::disk_words));
    snd_code_init(0);
  }
  // Reads the segment that linking stored in the interface, so drv() means something only while a
  // driver is linked.
  static uint16_t linked_seg() { return rw(SND_SEG, SND_DRIVER_SEG); }
  static uint8_t drv(uint16_t off) { return rb(linked_seg(), off); }
  static uint16_t link_at(uint16_t seg, uint16_t port = 0x388) {
    return rtl_snd_drv_link_w(0, seg, port, 0, 50, 0);
  }
};

// ---- the interface segment ----

TEST_F(Snd, CodeInitWritesTheInterfaceBytes) {
  machine_init();
  snd_code_init(0);
  // The code bytes hold zeros, so their length is passed explicitly; a plain C string would stop
  // at the first one.
  const std::string detect = std::string("MERIDOSK-PSMDETECT\r\n$\x1A") + '\0' +
                             std::string("\xBA\x00\x01\xB4\x09\xCD\x21\xB8\xFF\x4C\xCD\x21\x90", 13);
  const std::string driver = std::string("MERIDOSK-PSM\r\n\x1A$\x90") +
                             std::string("\xBA\x00\x01\xB4\x09\xCD\x21\xB8\xFF\x4C\xCD\x21\x90\x0D\x00", 15);
  ASSERT_EQ(detect.size(), 36u);
  ASSERT_EQ(driver.size(), 32u);
  for (size_t i = 0; i < 36; ++i) EXPECT_EQ(rb(SND_SEG, uint16_t(i)), uint8_t(detect[i])) << "detect byte " << i;
  for (size_t i = 0; i < 32; ++i) EXPECT_EQ(rb(SND_SEG, uint16_t(0x63 + i)), uint8_t(driver[i])) << "driver byte " << i;
  for (int k = 0; k < 13; ++k) {
    // Thirteen slots of five bytes from 83h end at 83h + 65 = C4h, where the answer for a missing
    // driver begins.
    const uint16_t at = uint16_t(0x83 + 5 * k);
    EXPECT_EQ(rb(SND_SEG, at), 0xEA);
    EXPECT_EQ(rw(SND_SEG, uint16_t(at + 1)), 0x00C4);
    EXPECT_EQ(rw(SND_SEG, uint16_t(at + 3)), 0x38CE);
  }
  const uint8_t no_driver[5] = {0xB8, 0xFF, 0xFF, 0x99, 0xCB};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rb(SND_SEG, uint16_t(0xC4 + i)), no_driver[i]);
}

TEST_F(Snd, WithoutDriverEveryFunctionAnswersMinusOne) {
  // Compared after the three calls, which take different numbers of arguments: together they must
  // leave the stack balanced.
  const uint16_t sp = R.SP;
  EXPECT_EQ(rtl_snd_drv_status(), 0xFFFFFFFFu);
  EXPECT_EQ(rtl_snd_drv_play(4, 0), 0xFFFFFFFFu);
  EXPECT_EQ(rtl_snd_drv_init(0x388, 0, 50, 0), 0xFFFFFFFFu);
  EXPECT_EQ(R.SP, sp);
}

TEST_F(Snd, LinkEdgeCases) {
  struct Case {
    const char* name;
    uint16_t off, seg, port;
    void (*patch)(kit::Bytes&);
    uint16_t result;
    bool linked;
  };
  // Offset 0010h with segment 7FFFh is the same address as 8000:0000, so that link succeeds with
  // the slots in segment 8000h. Offset 0008h is not a whole number of paragraphs and is refused.
  // Byte 31 is the last of the 32 signature bytes, and the word at 20h is the init slot's offset,
  // which the refusing case swaps for a routine that answers -1.
  const Case cases[] = {
      {"a linkable driver", 0, MOD_A, 0x388, nullptr, 0, true},
      {"pointer offset 0008h", 0x0008, 0xA000, 0x388, nullptr, 0xFFFE, false},
      {"segment 0", 0, 0, 0x388, nullptr, 0xFFFE, false},
      {"offset 0010h folds into the segment", 0x0010, MOD_A - 1, 0x388, nullptr, 0, true},
      {"last signature byte differs", 0, MOD_A, 0x388, [](kit::Bytes& b) { b[31] ^= 1; }, 0xFFFE, false},
      {"init refuses (-1)", 0, MOD_A, 0x388,
       [](kit::Bytes& b) { kit::put_u16(b, 0x20, kit::kDriverRefuseInit); }, 0xFFFF, false},
      {"init refuses a wrong port", 0, MOD_A, 0x220, nullptr, 0xFFFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(game);
    kit::Bytes mod = kit::snd_driver_module();
    if (c.patch) c.patch(mod);
    put(MOD_A, mod);
    // The planar window: a refused pointer there must not be read at all, and a read there loads
    // the latches from the planes.
    std::memset(vga_planes, 0x5A, sizeof vga_planes);
    std::memset(latch, 0xA5, sizeof latch);
    vga_planar = 1;
    const uint16_t sp = R.SP;
    const uint16_t r = rtl_snd_drv_link_w(c.off, c.seg, c.port, 0, 50, 0);
    vga_planar = 0;
    std::memset(vga_planes, 0, sizeof vga_planes);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(R.SP, sp);
    EXPECT_EQ(rb(SND_SEG, SND_LINKED), c.linked ? 1 : 0);
    EXPECT_EQ(all_slots_no_driver(), !c.linked);
    if (c.seg == 0xA000) {
      for (int p = 0; p < 4; ++p) EXPECT_EQ(latch[p], 0xA5) << "plane " << p;
    }
    if (c.linked) {
      // The module's table of 16-bit offsets follows its 32-byte signature: slot k takes the word
      // at 20h + 2k, so slot 1 takes the one at 22h. The segment is the folded one, also for
      // 7FFF:0010.
      for (int k = 0; k < SND_SLOT_COUNT; ++k)
        EXPECT_EQ(slot_target(k), uint32_t(MOD_A) << 16 | kit::get_u16(mod, size_t(0x20 + 2 * k))) << "slot " << k;
      EXPECT_EQ(rb(MOD_A, kit::kDrvHooked), 1);
    }
  }
}

TEST_F(Snd, SecondLinkShutsTheFirstDriverDownBeforeTheNewInit) {
  // Interrupt 8's vector lies at 8 * 4 = 20h in segment 0, offset word first and segment at 22h.
  const uint32_t bios8 = uint32_t(rw(0, 0x22)) << 16 | rw(0, 0x20);
  put(MOD_A, kit::snd_driver_module());
  put(MOD_B, kit::snd_driver_module());
  ASSERT_EQ(link_at(MOD_A), 0);
  EXPECT_EQ(rw(0, 0x22), MOD_A);
  ASSERT_EQ(link_at(MOD_B), 0);
  EXPECT_EQ(rb(MOD_A, kit::kDrvHooked), 0) << "the first driver's shutdown ran";
  // Had the new init run first, it would have saved the first driver's handler as the old vector.
  EXPECT_EQ(uint32_t(rw(MOD_B, uint16_t(kit::kDrvOld8 + 2))) << 16 | rw(MOD_B, kit::kDrvOld8), bios8);
  EXPECT_EQ(rw(0, 0x22), MOD_B);
  EXPECT_EQ(linked_seg(), MOD_B);

  // Unlinking has to put back the handler the second driver saved, which is the one from before
  // either link.
  EXPECT_EQ(rtl_snd_drv_unlink(), 0u);
  EXPECT_EQ(rb(SND_SEG, SND_LINKED), 0);
  EXPECT_TRUE(all_slots_no_driver());
  EXPECT_EQ(uint32_t(rw(0, 0x22)) << 16 | rw(0, 0x20), bios8);
}

TEST_F(Snd, ResetAndNoDriverThroughTheirStubs) {
  put(MOD_A, kit::snd_driver_module());
  ASSERT_EQ(link_at(MOD_A), 0);
  // Near routine: SP += 2, AX = 38CEh, DX = 00C4h.
  push16(0x1234);
  const uint16_t sp = R.SP;
  f_371E_00C9();
  EXPECT_EQ(R.SP, uint16_t(sp + 2));
  EXPECT_EQ(R.AX, 0x38CE);
  EXPECT_EQ(R.DX, 0x00C4);
  EXPECT_EQ(rb(SND_SEG, SND_LINKED), 0);
  EXPECT_TRUE(all_slots_no_driver());
  // A far return address this time. SP stands at sp + 2, drops to sp - 2 with the two pushes and
  // is back at sp + 2 after the far return.
  push16(0), push16(0);
  f_371E_00C4();
  EXPECT_EQ(R.SP, sp + 2);
  EXPECT_EQ(R.AX, 0xFFFF);
  EXPECT_EQ(R.DX, 0xFFFF);
}

// ---- interpreted callers ----

struct SndCaller : Snd {
  void SetUp() override {
    Snd::SetUp();
    put(CALLER, kit::snd_caller_program());
    exe_code_loaded = 0;
  }
  // The program's code counts as loaded again for the suites after this one.
  void TearDown() override {
    exe_code_loaded = 1;
    Snd::TearDown();
  }
  static void call(uint16_t off, uint16_t cx, uint16_t bx) {
    R.CX = cx, R.BX = bx;
    call_far_addr(uint32_t(CALLER) << 16 | off, 0);
  }
};

TEST_F(SndCaller, DetectReturnsThroughTheModulesOwnReturn) {
  put(MOD_A, kit::snd_detect_module());
  const uint16_t sp = R.SP, ds = R.DS, bp = R.BP;
  call(kit::kCallDetect, MOD_A, 0);
  EXPECT_EQ(R.DX, MOD_A);
  EXPECT_EQ(rw(MOD_A, R.AX), 1) << "the device table's first entry";
  EXPECT_EQ(R.SP, sp);
  EXPECT_EQ(R.DS, ds);
  EXPECT_EQ(R.BP, bp);
  const uint16_t seen = kit::kCallSeen;
  // The caller stores its registers here after the call; the four patterns show that detection
  // preserved them.
  EXPECT_EQ(rw(CALLER, seen), 0x1111);
  EXPECT_EQ(rw(CALLER, uint16_t(seen + 2)), 0x2222);
  EXPECT_EQ(rw(CALLER, uint16_t(seen + 4)), 0x3333);
  EXPECT_EQ(rw(CALLER, uint16_t(seen + 6)), 0x4444);

  // A module without the signature: 0, and the caller's registers kept all the same.
  put(MOD_B, kit::snd_driver_module());
  call(kit::kCallDetect, MOD_B, 0);
  EXPECT_EQ(R.AX, 0);
  EXPECT_EQ(R.DX, 0);
  EXPECT_EQ(R.SP, sp);
  EXPECT_EQ(rw(CALLER, seen), 0x1111);
  EXPECT_EQ(rw(CALLER, uint16_t(seen + 6)), 0x4444);
}

TEST_F(SndCaller, SlotReachesTheDriverWithTheCallersFrame) {
  put(MOD_A, kit::snd_driver_module());
  ASSERT_EQ(link_at(MOD_A), 0);
  const uint16_t sp = R.SP;
  // CX is the segment and BX the offset of the tick block, here 1357:2468; the driver stores the
  // offset word first.
  call(kit::kCallTicks, 0x1357, 0x2468);
  EXPECT_EQ(rw(MOD_A, kit::kDrvTickBlock), 0x2468);
  EXPECT_EQ(rw(MOD_A, uint16_t(kit::kDrvTickBlock + 2)), 0x1357);
  EXPECT_EQ(R.SP, sp);
  call(kit::kCallStatus, 0, 0);
  EXPECT_EQ(R.AX, 0) << "not playing";
  rtl_snd_drv_unlink();
  call(kit::kCallStatus, 0, 0);
  EXPECT_EQ(R.AX, 0xFFFF);
  EXPECT_EQ(R.DX, 0xFFFF);
  EXPECT_EQ(R.SP, sp);
}

// ---- driver set-up ----

TEST_F(Snd, InitOnTheTestGameLinksTheFmDriver) {
  snd_init();
  EXPECT_EQ(dg_word(ds::sound_mode), 1);
  EXPECT_EQ(rb(SND_SEG, SND_LINKED), 1);
  const uint32_t drvp = dg_far(ds::snd_driver);
  EXPECT_EQ(linked_seg(), seg_of(drvp));
  EXPECT_EQ(off_of(drvp) & 15, 0);
  const kit::Bytes mod = kit::snd_driver_module();
  for (size_t i = 0; i < 0x40; ++i) ASSERT_EQ(rb(seg_of(drvp), uint16_t(off_of(drvp) + i)), mod[i]) << i;
  EXPECT_EQ(drv(kit::kDrvOutput), 0) << "output off";
  const uint32_t block = dg_far(ds::snd_driver_block);
  EXPECT_EQ(drvp, far_make(uint16_t(seg_of(block) + 1), uint16_t(off_of(block) & 0xFFF0)));
}

TEST_F(Snd, InitFixturesGiveModeZero) {
  struct Case {
    const char* name;
    bool fm;
    bool intro;
    int linked_res;
  };
  // Sound mode 0 still goes with a linked driver: without an FM device resource 95 is used, and
  // with one but no resource 300 it is 98.
  const Case cases[] = {{"no FM device", false, true, 95}, {"no intro", true, false, 98}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit::TestGame g = c.intro ? game_with_intro() : kit::build_test_game();
    g.source1.res.erase(300), g.source2.res.erase(300);
    if (c.intro) g.source2.set(300, kit::Bytes{0});
    g.source1.set(99, kit::snd_detect_module(c.fm));
    // Tell the two drivers apart by their name text.
    kit::Bytes other = kit::snd_driver_module();
    for (size_t i = 0; i + 2 < other.size(); ++i)
      if (std::memcmp(&other[i], "FM ", 3) == 0) other[i] = 'X';
    g.source1.set(95, other);
    start(g);
    snd_init();
    EXPECT_EQ(dg_word(ds::sound_mode), 0);
    EXPECT_EQ(rb(SND_SEG, SND_LINKED), 1);
    const kit::Bytes want = c.linked_res == 95 ? other : kit::snd_driver_module();
    const uint32_t drvp = dg_far(ds::snd_driver);
    kit::Bytes got(want.size());
    for (size_t i = 0; i < got.size(); ++i) got[i] = rb(seg_of(drvp), uint16_t(off_of(drvp) + i));
    // The code and the name text, not the driver's state, which its init changed.
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 0x40, want.begin()));
    EXPECT_TRUE(std::equal(got.begin() + kDrvStateEnd, got.end(), want.begin() + kDrvStateEnd));
  }
}

TEST_F(Snd, DriverTicksTheTimerWordFiftyTimesASecond) {
  snd_init();
  timer_start(0);
  EXPECT_EQ(rw(linked_seg(), kit::kDrvTickBlock), ds::timer_window.off);
  run_us(1'000'000);
  // One second at 50 ticks a second; a tick falling just before or after the span is allowed for.
  const uint16_t ticks = rw(DGROUP_SEG, ds::timer_ticks);
  EXPECT_GE(ticks, 49);
  EXPECT_LE(ticks, 51);
}

// ---- songs ----

TEST_F(Snd, LoadSongUnpacksIntoTheAlignedBufferAndHandsItToTheDriver) {
  snd_init();
  const uint16_t sp = R.SP;
  rtl_snd_load_song(97);
  EXPECT_EQ(R.SP, sp);
  const uint32_t songp = dg_far(ds::snd_song);
  const kit::Bytes want = kit::song_bytes(97);
  const uint32_t block = dg_far(ds::snd_song_block);
  EXPECT_EQ(songp, far_make(uint16_t(seg_of(block) + 1), uint16_t(off_of(block) & 0xFFF0)));
  kit::Bytes got(want.size());
  for (size_t i = 0; i < got.size(); ++i) got[i] = rb(seg_of(songp), uint16_t(off_of(songp) + i));
  EXPECT_EQ(got, want);
  // The driver keeps the far pointer it was given, offset word first, so it plays from the aligned
  // buffer and not from the block's start.
  EXPECT_EQ(uint32_t(rw(linked_seg(), uint16_t(kit::kDrvSong + 2))) << 16 | rw(linked_seg(), kit::kDrvSong), songp);
  EXPECT_EQ(rw(linked_seg(), kit::kDrvSongLen), want.size());
}

TEST_F(Snd, PlayAndStopSample) {
  snd_init();
  rtl_snd_load_song(97);
  snd_play_sample();
  EXPECT_EQ(drv(kit::kDrvPlaying), 1);
  EXPECT_EQ(drv(kit::kDrvOutput), 1);
  EXPECT_EQ(uint16_t(rtl_snd_drv_status()), 1);
  snd_stop_sample();
  EXPECT_EQ(drv(kit::kDrvPlaying), 0);
  EXPECT_EQ(drv(kit::kDrvOutput), 0);
  // Bit 20h of registers B0h to B8h is the chip's key-on bit, one register for each of the nine
  // voices.
  for (int v = 0; v < 9; ++v) EXPECT_EQ(opl[0].shadow[0xB0 + v] & 0x20, 0) << "voice " << v << " keyed off";
}

// With the sound host and the seats installed as the engine's start installs them, and the view
// (so the sound) on seat 2, seat 1's call reaches neither the world's driver nor the host's copy.
// In a forked child: the installers leave their hooks behind.
TEST_F(Snd, AnotherSeatsLoadSongNeverReachesTheWorldsDriver) {
  snd_init();
  auto scenario = [] {
    std::string faults;
    // Checks are gathered as text and turned into the exit code, because a gtest expectation
    // failing in the child would not reach the parent.
    auto want = [&](bool ok, const char* what) {
      if (!ok) faults += std::string(what) + "\n";
    };
    sound_host_install();
    seats_install();
    host_view_seat = 2;
    uint8_t shadow[256];
    std::memcpy(shadow, opl[0].shadow, 256);
    const uint32_t song_before = rw(linked_seg(), kit::kDrvSong);
    seats_n = 3, seat_cur = 1;
    const uint16_t sp = R.SP;
    want(rtl_snd_drv_load_song_w(0x0000, 0x7000, 30) == 0, "seat 1's call returns 0");
    want(R.SP == sp, "the stack is as before");
    want(rw(linked_seg(), kit::kDrvSong) == song_before, "the world's driver keeps its song");
    want(std::memcmp(shadow, opl[0].shadow, 256) == 0, "the world's chip is untouched");
    want(sh_on == 0, "the sound host did not start for a seat not heard");
    // Seat 0 is the world, so the same call now reaches the driver and its song segment becomes
    // 7000h.
    seat_cur = 0;
    want(rtl_snd_drv_load_song_w(0x0000, 0x7000, 30) == 0, "seat 0's call returns 0");
    want(rw(linked_seg(), uint16_t(kit::kDrvSong + 2)) == 0x7000, "seat 0 reaches the driver");
    std::fputs(faults.c_str(), stderr);
    std::fflush(stderr);
    // Leaves without static destructors or exit handlers, so stderr is flushed by hand first.
    std::_Exit(faults.empty() ? 0 : 1);
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// ---- sound out ----

// The writes that the kit driver's init and then its output switch make: wave select, melodic
// mode, all keys off; and keys off again when snd_init switches the output off.
std::vector<std::pair<int, int>> init_writes() {
  std::vector<std::pair<int, int>> w = {{0x01, 0x20}, {0xBD, 0x00}};
  for (int round = 0; round < 2; ++round)
    for (int v = 0; v < 9; ++v) w.push_back({0xB0 + v, 0});
  return w;
}

// Plays song 97 for two seconds of emulated time: snd_init, load, play.
void play_97(double us) {
  snd_init();
  rtl_snd_load_song(97);
  snd_play_sample();
  // The length is the caller's: 2,000,000 for the log test and 500,000 for the repeatability test.
  run_us(us);
}

TEST_F(Snd, OplLogShowsTheInitWritesThenTheTuneInOrder) {
  // OPL_LOG is read once per process: the logging run is this test in a child process.
  if (std::getenv("SND_OPL_LOG_CHILD")) {
    play_97(2'000'000);
    return;
  }
  if (std::getenv("OPL_LOG")) GTEST_SKIP() << "the parent runs without OPL_LOG";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // The child runs this one test whichever ctest shard the parent belongs to.
  const std::string cmd = "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX OPL_LOG=1 SND_OPL_LOG_CHILD=1 '" + self +
                          "' --gtest_filter=Snd.OplLogShowsTheInitWritesThenTheTuneInOrder 2>&1";
  FILE* f = popen(cmd.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::vector<std::pair<int, int>> got;
  unsigned long long last_heard = 0;
  bool fell = false;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    unsigned chip, reg, val;
    unsigned long long t, heard;
    // Lines that do not give all five fields, such as gtest's own output, are skipped. Register
    // and value are in hexadecimal.
    if (std::sscanf(line, "OPL%u T=%llu %X=%X heard T=%llu", &chip, &t, &reg, &val, &heard) != 5) continue;
    EXPECT_EQ(chip, 0u);
    fell |= heard < last_heard;
    last_heard = heard;
    got.push_back({int(reg), int(val)});
  }
  ASSERT_EQ(pclose(f), 0);
  std::vector<std::pair<int, int>> want = init_writes();
  for (const kit::SongEvent& e : kit::song_tune(97)) want.push_back({e.reg, e.value});
  EXPECT_EQ(got, want);
  EXPECT_FALSE(fell) << "heard times never fall";
}

// Mean absolute sample of a stretch of a WAV file's data.
double loudness(const kit::Bytes& wav, double from_s, double to_s) {
  // The header takes 44 bytes and a second takes 44100 frames of 4 bytes, two 16-bit channels, so
  // 1.0 s starts at 44 + 176400 = 176444. The end is cut to the file's size, and an empty stretch
  // gives 0.
  const size_t a = 44 + size_t(from_s * 44100) * 4, b = std::min(wav.size(), 44 + size_t(to_s * 44100) * 4);
  double sum = 0;
  size_t n = 0;
  for (size_t i = a; i + 1 < b; i += 2, ++n) sum += std::abs(int16_t(wav[i] | wav[i + 1] << 8));
  return n ? sum / double(n) : 0;
}

TEST_F(Snd, WavIsLoudWhilePlayingAndQuietAfterStop) {
  const std::string path = (dir->path / "out.wav").string();
  adlib_wav_open(path.c_str());
  auto run_flushed = [](double us) {
    for (double done = 0; done < us; done += 5000) {
      run_us(5000);
      adlib_flush();
    }
  };
  snd_init();
  rtl_snd_drv_repeat_w(1, 0, 0);
  rtl_snd_load_song(97);
  snd_play_sample();
  const double t_play = double(T) / insns_per_us / 1e6;
  run_flushed(1'000'000);
  snd_stop_sample();
  const double t_stop = double(T) / insns_per_us / 1e6;
  run_flushed(1'000'000);
  wav_close();
  const kit::Bytes wav = kit::read_file(path);
  ASSERT_GT(wav.size(), 44u);
  const double playing = loudness(wav, t_play, t_stop);
  // Starts half a second after the stop, so that notes still fading out do not count.
  const double after = loudness(wav, t_stop + 0.5, t_stop + 1.0);
  EXPECT_GT(playing, 100.0);
  EXPECT_LT(after, playing / 50);
}

TEST_F(Snd, LogicalTimeRunsAreRepeatable) {
  auto run = [&] {
    start(game);
    logical_time = 1;
    play_97(500'000);
    logical_time = 0;
    // The hash reads M alone, so the export has to come first.
    state_export();
    return zorbel::state_hash(std::span<const unsigned char>(M, MEM_SIZE));
  };
  const uint64_t first = run();
  EXPECT_EQ(run(), first);
}

TEST(SndAlign, PtrAlignPara) {
  fresh_machine();
  // 1234:0010 is already aligned yet still moves a full 16 bytes to 1235:0010, while 1234:0008
  // moves 8 to 1235:0000. The address rises by 1 to 16 bytes, never 0, so a block needs 16 spare
  // bytes for its aligned buffer.
  EXPECT_EQ(ptr_align_para(0x0010, 0x1234), 0x12350010u);
  EXPECT_EQ(ptr_align_para(0x0008, 0x1234), 0x12350000u);
}

// ---- room music ----

struct SndRooms : Snd {
  static constexpr uint16_t ME = 2, OTHER = 3;
  void SetUp() override {
    Snd::SetUp();
    snd_init();
    dg_set_word(ds::current_player, ME);
  }
  // The last note's frequency byte of the song in the buffer: the song's number.
  static uint8_t song_in_buffer() {
    const uint32_t p = dg_far(ds::snd_song);
    // Skips 15 records of 3 bytes and reads the third byte of the sixteenth, offset 47. The caller
    // compares in 8 bits, which holds song numbers up to 255.
    return rb(seg_of(p), uint16_t(off_of(p) + 3 * 15 + 2));
  }
  static uint16_t enter(uint16_t room, uint16_t owner, uint16_t seen) {
    // seen is the room requested before this one, on which several rules depend. song_loaded is
    // cleared so that a number found there afterwards comes from this call.
    dg_set_word(ds::song_requested, seen);
    dg_set_word(ds::song_loaded, 0);
    return snd_room_music_start(room, owner, 0x5A5A);
  }
};

TEST_F(SndRooms, EveryRoomOfTheTableAndTheOwnerRules) {
  struct Case {
    uint16_t room, owner, seen, song;
  };
  // Columns are room, owner, previously requested room and expected song. The owner matters as
  // well as the room: room 10 plays 94 without an owner but 93 when it belongs to another player.
  // Room 0 plays 255 with either owner listed.
  std::vector<Case> cases = {
      {8, 0, 0, 79},   {9, 0, 0, 147},  {10, 0, 0, 94},  {11, 0, 0, 88},   {12, 0, 0, 81},   {14, 0, 0, 92},
      {16, 0, 0, 80},  {17, 0, 0, 254}, {18, 0, 0, 89},  {19, 0, 0, 90},   {20, 0, 0, 85},   {21, 0, 0, 84},
      {22, 0, 0, 148}, {23, 0, 0, 83},  {24, 0, 0, 91},  {66, 0, 0, 86},   {500, 0, 0, 149}, {1, ME, 31, 97},
      {1, ME, 0, 97},  {2, ME, 0, 87},  {3, ME, 0, 96},  {4, ME, 0, 82},   {5, ME, 9, 78},   {7, OTHER, 0, 93},
      {10, OTHER, 0, 93}, {0, 0, 0, 255}, {0, ME, 5, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "room " << c.room << " owner " << c.owner << " after " << c.seen);
    enter(c.room, c.owner, c.seen);
    EXPECT_EQ(dg_word(ds::song_loaded), c.song);
    EXPECT_EQ(dg_word(ds::song_requested), c.room);
    EXPECT_EQ(song_in_buffer(), uint8_t(c.song));
    EXPECT_EQ(drv(kit::kDrvPlaying), 1);
    // Without this the next case would start with the last song still playing and its buffer still
    // held.
    snd_stop_sample();
    snd_free_sample();
  }
}

TEST_F(SndRooms, RoomsThatOnlyRemember) {
  struct Case {
    const char* why;
    uint16_t room, owner, seen;
    uint16_t music_off = 0;
  };
  // In these cases the request is recorded but no song is loaded. The previous room can decide it:
  // room 10 after room 8 stays silent, whereas after 0 it starts, as the test above shows.
  const Case cases[] = {
      {"own room 1 again", 1, ME, 1},
      {"own 25", 25, ME, 0},
      {"own 58", 58, ME, 0},
      {"62 never starts", 62, 0, 0},
      {"62 of another player", 62, OTHER, 0},
      {"13, 61, 64", 61, ME, 0},
      {"room 10 after a room", 10, 0, 8},
      {"another's room while a room's music runs", 7, OTHER, 4},
      {"room 0 after 13", 0, 0, 13},
      {"music off", 8, 0, 0, 1},
      {"own room without a song", 6, ME, 0},
      {"an unowned room without a song", 30, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    dg_set_word(ds::music_switch, c.music_off);
    EXPECT_EQ(enter(c.room, c.owner, c.seen), 0x5A5A) << "the third argument comes back";
    EXPECT_EQ(dg_word(ds::song_loaded), 0);
    EXPECT_EQ(dg_word(ds::song_requested), c.room);
    EXPECT_EQ(drv(kit::kDrvPlaying), 0);
  }
  dg_set_word(ds::music_switch, 0);
}

TEST_F(SndRooms, ModeZeroStartsNothing) {
  dg_set_word(ds::sound_mode, 0);
  enter(8, 0, 0);
  EXPECT_EQ(dg_word(ds::song_loaded), 0);
  EXPECT_EQ(dg_word(ds::song_requested), 8);
  EXPECT_EQ(drv(kit::kDrvPlaying), 0);
}

TEST_F(SndRooms, StopRules) {
  struct Case {
    uint16_t room, owner, cur;
    bool keeps;
  };
  // cur is the room noted in music_room_seen before the call, and keeps tells whether the song
  // goes on. The player's own room 1 keeps it after room 5 but not after 31 or 0; room 10 keeps it
  // after 8 but not after 0; room 0 keeps it after 13 or 61 but not after 8.
  const Case cases[] = {
      {58, ME, 0, true},   {25, ME, 0, true},    {1, ME, 5, true},     {1, ME, 31, false}, {1, ME, 0, false},
      {62, 0, 0, true},    {61, OTHER, 0, true}, {13, ME, 0, true},    {64, 0, 0, true},   {10, 0, 8, true},
      {10, 0, 0, false},   {7, OTHER, 3, true},  {7, OTHER, 0, false}, {0, 0, 61, true},   {0, 0, 13, true},
      {0, 0, 8, false},    {5, ME, 3, false},    {8, 0, 9, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "room " << c.room << " owner " << c.owner << " cur " << c.cur);
    enter(8, 0, 0);
    ASSERT_EQ(dg_word(ds::song_loaded), 79);
    dg_set_word(ds::music_room_seen, c.cur);
    const uint16_t sp = R.SP;
    rtl_snd_room_music_stop(c.room, c.owner);
    EXPECT_EQ(R.SP, sp);
    // The room is noted whether or not the song stops, ready for the next comparison.
    EXPECT_EQ(dg_word(ds::music_room_seen), c.room);
    EXPECT_EQ(dg_word(ds::song_loaded), c.keeps ? 79 : 0);
    EXPECT_EQ(drv(kit::kDrvPlaying), c.keeps ? 1 : 0);
    // When the rule stopped the song, the call has already cleared it; a kept one must be ended
    // here before the next case.
    if (c.keeps) {
      snd_stop_sample();
      snd_free_sample();
    }
  }
}

}  // namespace
