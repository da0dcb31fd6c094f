// The sound host on a small hand-made driver: a run leaves the world byte for byte as it was and
// moves only the driver's region, its timer and the seat chip; interrupts are heard two frames
// late and at most 50 a run; calls are forwarded with the heard seat's heap in place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "../devices/fixture.h"
#include "../in_child.h"
#include "core/host_mem.h"
#include "core/pit.h"
#include "core/ds_map.h"
#include "game/seats.h"
#include "rtl/sound_host.h"

namespace {

constexpr uint16_t DRV_SEG = 0x5000, IFACE = 0x38CE, SLOT_PLAY = 0x00B0;
constexpr uint16_t HANDLER = 0x0100, PLAY = 0x0140;
constexpr uint16_t TICKS = 0x10, ARG0 = 0x12, ARG1 = 0x14, WINDOW_BYTE = 0x16;
constexpr uint16_t NEW_RELOAD = 0x2E9C;  // the handler's own rate: 100 Hz

// The timer handler: counts, writes the count to register B0h, sets its own PIT rate, touches
// world memory beyond its region, acknowledges the interrupt.
const std::vector<uint8_t> kHandler = {
    0x50, 0x52,                          // push ax, dx
    0x2E, 0xFF, 0x06, TICKS, 0x00,       // inc word [cs:TICKS]
    0x2E, 0xFF, 0x06, 0x00, 0x20,        // inc word [cs:2000h]  (outside the region)
    0xBA, 0x88, 0x03, 0xB0, 0xB0, 0xEE,  // mov dx,388h; mov al,B0h; out dx,al
    0x42, 0x2E, 0xA0, TICKS, 0x00, 0xEE, // inc dx; mov al,[cs:TICKS]; out dx,al
    0xB0, 0x36, 0xE6, 0x43,              // PIT counter 0, mode 3
    0xB0, NEW_RELOAD & 0xFF, 0xE6, 0x40, 0xB0, NEW_RELOAD >> 8, 0xE6, 0x40,
    0xB0, 0x20, 0xE6, 0x20,              // EOI
    0x5A, 0x58, 0xCF,                    // pop dx, ax; iret
};
// Play (far, two words): keeps its arguments, writes the first to register A0h, keeps the byte at
// B000:0000 (the heard seat's heap), returns 0.
const std::vector<uint8_t> kPlay = {
    0x55, 0x89, 0xE5,                          // push bp; mov bp,sp
    0x8B, 0x46, 0x06, 0x2E, 0xA3, ARG0, 0x00,  // mov ax,[bp+6]; mov [cs:ARG0],ax
    0x8B, 0x46, 0x08, 0x2E, 0xA3, ARG1, 0x00,  // mov ax,[bp+8]; mov [cs:ARG1],ax
    0xBA, 0x88, 0x03, 0xB0, 0xA0, 0xEE,        // mov dx,388h; mov al,A0h; out dx,al
    0x42, 0x2E, 0xA0, ARG0, 0x00, 0xEE,        // inc dx; mov al,[cs:ARG0]; out dx,al
    0x1E, 0xB8, 0x00, 0xB0, 0x8E, 0xD8,        // push ds; mov ax,B000h; mov ds,ax
    0xA0, 0x00, 0x00, 0x2E, 0xA2, WINDOW_BYTE, 0x00, 0x1F,  // mov al,[0]; mov [cs:WB],al; pop ds
    0x31, 0xC0, 0x5D, 0xCB,                    // xor ax,ax; pop bp; retf
};

uint64_t units(double us) { return uint64_t(insns_per_us * us); }
double period_us(uint16_t reload) { return (reload ? reload : 65536.0) * 1000000.0 / 1193182.0; }
uint16_t drv_word(uint16_t off) { return uint16_t(sh_drv[off] | sh_drv[off + 1] << 8); }

struct Snapshot {
  std::vector<uint8_t> mem, hw;
  cpu_regs r;
  uint64_t t;
  static std::vector<uint8_t> hw_bytes() {
    state_block b[64];
    const int n = hw_state_blocks(b);
    std::vector<uint8_t> out;
    for (int i = 0; i < n; ++i) out.insert(out.end(), (uint8_t*)b[i].p, (uint8_t*)b[i].p + b[i].len);
    return out;
  }
  Snapshot() : mem(M, M + MEM_SIZE), hw(hw_bytes()), r(R), t(T) {}
};

// The driver linked at DRV_SEG with its timer handler hooked, the host not started.
void put_driver() {
  sh_reset();
  for (size_t i = 0; i < kHandler.size(); ++i) wb(DRV_SEG, uint16_t(HANDLER + i), kHandler[i]);
  for (size_t i = 0; i < kPlay.size(); ++i) wb(DRV_SEG, uint16_t(PLAY + i), kPlay[i]);
  ww(0, 0x20, HANDLER), ww(0, 0x22, DRV_SEG);
  wb(IFACE, SLOT_PLAY, 0xEA), ww(IFACE, SLOT_PLAY + 1, PLAY), ww(IFACE, SLOT_PLAY + 3, DRV_SEG);
  wb(IFACE, 0x62, 1);  // a driver is linked
  dg_set_far(ds::snd_driver_block, uint32_t(DRV_SEG) << 16);
  R.SS = 0x9000, R.SP = 0xFF00, R.AX = 0x1234, R.BX = 0x5678, R.IF = 1;
  T = 1000000;
}

// The seat scheduler as the engine's start installs it, with the human of station 2 in seat 1,
// whose view, and so whose sound, is chosen. before_join runs in the world's seat before its first
// frame end in the building, where the second human joins as a copy of the world with 5Ah first in
// its heap window; the world then writes A5h there in its own heap and after_join runs. The run
// never returns: it runs in a forked child, which ends it.
void (*before_join)() = nullptr;
void (*after_join)() = nullptr;
constexpr uint8_t SEAT1_HEAP = 0x5A, WORLD_HEAP = 0xA5;

void heard_seat_run() {
  seats_install();
  seats_n = 2, seats_humans = 2;
  seat_station[0] = 1, seat_station[1] = 2, seat_station[2] = 0;
  host_view_seat = 1;
  seats_run([] {
    if (before_join) before_join();
    dg_set_word(ds::game_state, 2), dg_set_word(ds::current_room, 0);
    M[SEAT_WINDOW_LIN] = SEAT1_HEAP;
    seat_yield();
    EXPECT_TRUE(seat_joined(1)) << "the second human did not join";
    M[SEAT_WINDOW_LIN] = WORLD_HEAP;
    if (!::testing::Test::HasFailure() && after_join) after_join();
    forked::child_end();
  });
  forked::child_end();
}

struct SoundHost : Devices {
  void SetUp() override {
    Devices::SetUp();
    state_drop();
    seats_reset();
    seat_station[0] = seat_station[1] = seat_station[2] = 0;
    host_view_seat = 0;
    before_join = after_join = nullptr;
    put_driver();
  }
  void TearDown() override {
    seats_reset();
    host_view_seat = 0;
    adlib_enabled = 1;
    sh_reset();
  }
};

TEST_F(SoundHost, ARunChangesOnlyTheDriverCopyItsTimerAndTheSeatChip) {
  after_join = [] {
    ASSERT_EQ(sh_start(), 1);
    // The start's forwarded stop reached the copy with the heard seat's heap in place.
    EXPECT_EQ(drv_word(ARG0), 2);
    EXPECT_EQ(drv_word(ARG1), 0);
    EXPECT_EQ(sh_drv[WINDOW_BYTE], SEAT1_HEAP) << "the heard seat's heap, not the world's";
    EXPECT_EQ(drv_word(TICKS), 1) << "the interrupt due at the start";
    EXPECT_EQ(sh_pit, NEW_RELOAD);

    T += units(3 * period_us(NEW_RELOAD));
    const uint64_t due = sh_next_irq;
    const std::vector<uint8_t> drv_before(sh_drv, sh_drv + SH_DRV_BYTES);
    const uint8_t world_b0 = opl[0].shadow[0xB0];
    const Snapshot before;
    sh_run(0, 0, nullptr);
    EXPECT_TRUE(before.mem == std::vector<uint8_t>(M, M + MEM_SIZE));
    EXPECT_EQ(M[SEAT_WINDOW_LIN], WORLD_HEAP);
    EXPECT_TRUE(before.hw == Snapshot::hw_bytes());
    EXPECT_EQ(std::memcmp(&before.r, &R, sizeof R), 0);
    EXPECT_EQ(before.t, T);
    EXPECT_EQ(drv_word(TICKS), 4);
    EXPECT_NE(std::vector<uint8_t>(sh_drv, sh_drv + SH_DRV_BYTES), drv_before);
    EXPECT_EQ(sh_next_irq, due + 3 * units(period_us(NEW_RELOAD)));
    EXPECT_EQ(opl[1].shadow[0xB0], 4);
    EXPECT_EQ(opl[0].shadow[0xB0], world_b0);
    // The last write, of the third interrupt, is heard two frames after that interrupt was due,
    // plus the handler's few instructions before it.
    const uint64_t heard = opl[1].next_write - units(28);
    const uint64_t third_due = due + 2 * units(period_us(NEW_RELOAD));
    EXPECT_GE(heard, third_due + units(28536));
    EXPECT_LE(heard, third_due + units(28536) + 20);
  };
  forked::in_child(heard_seat_run);
}

TEST_F(SoundHost, ALongPauseDeliversFiftyInterruptsAndDropsTheRest) {
  after_join = [] {
    ASSERT_EQ(sh_start(), 1);
    T += units(200 * period_us(NEW_RELOAD));
    const uint16_t ticks = drv_word(TICKS);
    sh_run(0, 0, nullptr);
    EXPECT_EQ(drv_word(TICKS), ticks + 50);
    // From the time the fiftieth interrupt's handler left: a little past the world's.
    EXPECT_GE(sh_next_irq, T + units(period_us(NEW_RELOAD)));
    EXPECT_LT(sh_next_irq, T + units(period_us(NEW_RELOAD)) + 50 * 100);
  };
  forked::in_child(heard_seat_run);
}

TEST_F(SoundHost, AForwardedCallReachesTheCopyAndItsChipOnly) {
  after_join = [] {
    ASSERT_EQ(sh_start(), 1);
    const uint8_t world_a0 = opl[0].shadow[0xA0];
    const uint16_t ticks = drv_word(TICKS);
    static constexpr uint16_t WORDS[2] = {7, 9};
    sh_run(SLOT_PLAY, 2, WORDS);
    EXPECT_EQ(drv_word(ARG0), 7);
    EXPECT_EQ(drv_word(ARG1), 9);
    EXPECT_EQ(drv_word(TICKS), ticks) << "no interrupt was due";
    EXPECT_EQ(sh_drv[WINDOW_BYTE], SEAT1_HEAP) << "the heard seat's heap, not the world's";
    EXPECT_EQ(opl[1].shadow[0xA0], 7);
    EXPECT_EQ(opl[0].shadow[0xA0], world_a0);
    EXPECT_EQ(rw(DRV_SEG, ARG0), 0) << "the world's driver region is untouched";
  };
  forked::in_child(heard_seat_run);
}

TEST_F(SoundHost, WritesOfTheCopyAreLoggedOnTheSeatChip) {
  // A fresh process: the log switch is read once.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  after_join = [] {
    setenv("OPL_LOG", "1", 1);
    sh_start();
    static constexpr uint16_t WORDS[2] = {0x33, 0};
    sh_run(SLOT_PLAY, 2, WORDS);
    // Ends here without the exit handlers: under the leak checker they would report what the
    // test framework's child still holds and end with status 1.
    std::fflush(nullptr);
    std::_Exit(0);
  };
  EXPECT_EXIT(heard_seat_run(), ::testing::ExitedWithCode(0), "OPL1 T=[0-9]+ A0=33 heard");
}

// The frame's call starts the host only for a joined heard seat above 0, outside another seat's
// turn and interpreted code, with sound on; the start needs a linked driver inside memory. The
// heard seat is the viewed one; seat 1 is not joined before the world's first frame end.
struct start_row {
  const char* name;
  int heard, joined, frozen, sound, linked;
  uint32_t driver;
  int starts;
};
constexpr start_row kStartRows[] = {
    {"heard seat 1", 1, 1, 0, 1, 1, uint32_t(DRV_SEG) << 16, 1},
    {"heard seat 0", 0, 1, 0, 1, 1, uint32_t(DRV_SEG) << 16, 0},
    {"not joined", 1, 0, 0, 1, 1, uint32_t(DRV_SEG) << 16, 0},
    {"another seat's turn", 1, 1, 1, 1, 1, uint32_t(DRV_SEG) << 16, 0},
    {"sound off", 1, 1, 0, 0, 1, uint32_t(DRV_SEG) << 16, 0},
    {"no driver linked", 1, 1, 0, 1, 0, uint32_t(DRV_SEG) << 16, 0},
    {"no driver buffer", 1, 1, 0, 1, 1, 0, 0},
    {"driver past the end", 1, 1, 0, 1, 1, 0xFFFFF000u, 0},
};

void frame_start_rows(int joined) {
  for (const start_row& r : kStartRows) {
    if (r.joined != joined) continue;
    SCOPED_TRACE(r.name);
    put_driver();
    host_view_seat = r.heard, seat_frozen = r.frozen, adlib_enabled = r.sound;
    wb(IFACE, 0x62, uint8_t(r.linked));
    dg_set_far(ds::snd_driver_block, r.driver);
    const Snapshot before;
    seat_sound_frame();
    EXPECT_EQ(sh_on, r.starts);
    if (!r.starts) {
      EXPECT_TRUE(before.mem == std::vector<uint8_t>(M, M + MEM_SIZE));
    }
    host_view_seat = 1, seat_frozen = 0, adlib_enabled = 1;
  }
}

TEST_F(SoundHost, TheFrameStartsTheHostOnlyWhenItMay) {
  before_join = [] { frame_start_rows(0); };
  after_join = [] { frame_start_rows(1); };
  forked::in_child(heard_seat_run);
}

}  // namespace
