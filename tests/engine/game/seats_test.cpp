// The seat scheduler on stand-ins: turns, joins, the world kept across other seats' turns, the
// context switches and the questions about seats. A scheduler run ends only with the process (as
// the game's own exit does), so those runs happen in a forked child that reports what it saw.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/ds_map.h"
#include "seats_fixture.h"
#include "stubs/stub.h"
#include "core/routine_tables.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace seatfix;

constexpr uint16_t SEAT_WORD = 0x0638;   // inside the per-seat ranges
constexpr uint16_t SHARED_WORD = 0x7C00; // outside them

// What a joined seat does in each game frame (the stand-in game_frame calls it, then yields).
void (*seat_frame_fn)() = nullptr;

// Each routine is replaced at its segment and offset. The stub_run parameters have to match the
// lambda: one w for each 16-bit argument, then the width of the result in bits, 0 for none.
void plant_standins() {
  native_plant(rt::bitmap_alloc.seg, rt::bitmap_alloc.off, [] {  // bitmap_alloc
    stub_run<"ww", 32>(+[](uint16_t, uint16_t) -> uint32_t { return 0xB1000000u; });
  }, 1);
  native_plant(rt::bitmap_copy.seg, rt::bitmap_copy.off, [] { stub_run<"wwww", 0>(+[](uint16_t, uint16_t, uint16_t, uint16_t) {}); }, 1);
  native_plant(rt::clock_hour.seg, rt::clock_hour.off, [] { stub_run<"", 16>(+[]() -> uint16_t { return 5; }); }, 1);  // clock_hour
  native_plant(rt::res_cache_unpack.seg, rt::res_cache_unpack.off, [] {  // res_cache_unpack
    stub_run<"ww", 32>(+[](uint16_t, uint16_t) -> uint32_t { return 0xB2000000u; });
  }, 1);
  // What a human seat's start and room loop call besides the frame: nothing to do here.
  for (const char* name : {"ui_draw_money", "ui_draw_viewers", "ui_draw_vizar_meter", "ui_draw_player_icons",
                           "snd_room_music_start", "day_start_to_boss", "cursor_show", "door_check_entry",
                           "room_enter", "room_escape", "ui_on_left_click"}) {
    const uint32_t key = routine_key(name);
    native_plant(uint16_t(key >> 16), uint16_t(key), [] { stub_run<"", 16>(+[]() -> uint16_t { return 0; }); }, 1);
  }
  native_plant(rt::game_frame.seg, rt::game_frame.off, [] {  // game_frame
    stub_run<"", 16>(+[]() -> uint16_t {
      if (seat_frame_fn) seat_frame_fn();
      // Turns are cooperative: without this yield a joined seat would loop on its frames and the
      // world would not get its turn back.
      seat_yield();
      return 0;
    });
  }, 1);
}

struct Seats : SeatsFixture {
  void SetUp() override {
    SeatsFixture::SetUp();
    plant_standins();
    seat_frame_fn = nullptr;
    faults.clear();
  }
};


// The scheduler as the engine's start leaves it: the seats' hooks installed, then the run (in the
// child, so the hooks stay out of the tests after).
void run_seats(void (*entry)()) {
  seats_install();
  seats_run(entry);
}

// Seat 0 ends a frame of the game.
void world_frame(uint64_t frames = 1) {
  // The count moves before the yield, so a seat that takes its turn during it already sees the new
  // frame. With frames at 0 the world yields a second time within one frame; with 20 it makes a
  // long gap between the others' turns.
  frame_count += frames;
  seat_yield();
}

// ---- scheduler runs ----

struct turn {
  int seat;
  uint64_t frame;
};
// Both sides append here, seat 0 just before it yields and seat 1 from its callback, so the order
// of the entries is the order of the turns. It is a global because the callbacks are plain
// function pointers and cannot capture.
std::vector<turn> turns_seen;

TEST_F(Seats, TurnOrderOneTurnAFrameAndTheLongestWait) {
  const auto scenario = [&] {
        // EXPECT_EXIT matches its pattern against stderr only, so stdout is sent there for the
        // printed gap lines to be seen.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        setenv("SEAT_GAPS", "1", 1);
        seats_n = 2;  // the world and a spectator
        seat_frame_fn = [] { turns_seen.push_back({seat_cur, frame_no()}); };
        run_seats([] {
          dg_set_word(ds::game_state, 3);
          dg_set_word(ds::current_room, 4);
          world_frame();
          want(!seat_joined(1), "joined inside a room");
          dg_set_word(ds::current_room, 0);
          seat_pass();  // a mid-sequence yield is no frame end
          want(!seat_joined(1), "joined at a mid-sequence yield");
          world_frame();
          want(seat_joined(1), "no join at a frame end in the building");
          turns_seen.clear();
          for (int i = 0; i < 3; ++i) turns_seen.push_back({0, frame_no() + 1}), world_frame();
          turns_seen.push_back({0, frame_no()}), world_frame(0);  // same frame again
          turns_seen.push_back({0, frame_no() + 20}), world_frame(20);
          turns_seen.push_back({0, frame_no() + 1}), world_frame();
          const uint64_t f = frame_no();
          // With s the frame at the clear, the world yields at s+1, s+2, s+3, s+3 again, s+23 and
          // s+24, and f is s+24. So f-23 is s+1, and the second {0, f-21} has no seat 1 entry
          // after it because that seat already had its turn in that frame.
          const std::vector<turn> expect = {{0, f - 23}, {1, f - 23}, {0, f - 22}, {1, f - 22}, {0, f - 21},
                                            {1, f - 21}, {0, f - 21}, {0, f - 1}, {1, f - 1}, {0, f}, {1, f}};
          want(turns_seen.size() == expect.size(), "turn count " + std::to_string(turns_seen.size()));
          for (size_t i = 0; i < expect.size() && i < turns_seen.size(); ++i)
            want(turns_seen[i].seat == expect[i].seat && turns_seen[i].frame == expect[i].frame,
                 "turn " + std::to_string(i) + ": seat " + std::to_string(turns_seen[i].seat) + " frame " +
                     std::to_string(turns_seen[i].frame));
          // Seat 1's turns at f-21 and f-1 lie 20 frames apart; the repeated yield in frame f-21
          // does not shorten the wait.
          want(seat_gap_max[1] == 20 && seat_gap_at[1] == f - 1, "gap_max " + std::to_string(seat_gap_max[1]));
          want(seat_world_gap == 20 && seat_world_gap_at == f - 1, "world gap " + std::to_string(seat_world_gap));
          testing::internal::CaptureStdout();
          seat_stats();
          const std::string stats = testing::internal::GetCapturedStdout();
          want(stats.find("[seats] seat 1 waited at most 20 frames for a turn (until frame " + std::to_string(f - 1) +
                          ")\n") != std::string::npos &&
                   stats.find("[seats] the world stood at most 20 frames") != std::string::npos,
               stats);
          finish();
        });
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "\\[gap\\] [0-9]+\\.\\.[0-9]+ \\(20\\)");
}

TEST_F(Seats, AForeignTurnLeavesTheWorldAsItWas) {
  char path[] = "/tmp/seats_world_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "0123456789", 10), 10);
  unlink(path);
  const auto scenario = [&] {
        seats_n = 2;
        handles[7] = fd;
        seat_frame_fn = [] {
          T += 12345, frame_count += 3, pit0_next_T += 99;
          opl[0].latch = uint8_t(opl[0].latch + 1);
          lseek(handles[7], 3, SEEK_SET);
        };
        run_seats([] {
          dg_set_word(ds::game_state, 3);
          world_frame();
          want(seat_joined(1), "no join");
          lseek(handles[7], 7, SEEK_SET);
          for (int i = 0; i < 3; ++i) {
            state_block b[64];
            int n = hw_world_blocks(b);
            n += adlib_state_blocks(b + n);
            std::vector<uint8_t> before;
            for (int j = 0; j < n; ++j)
              before.insert(before.end(), static_cast<uint8_t*>(b[j].p), static_cast<uint8_t*>(b[j].p) + b[j].len);
            const uint64_t t = T;
            seat_yield();  // seat 1's turn runs here
            std::vector<uint8_t> after;
            for (int j = 0; j < n; ++j)
              after.insert(after.end(), static_cast<uint8_t*>(b[j].p), static_cast<uint8_t*>(b[j].p) + b[j].len);
            want(after == before, "world blocks changed");
            want(T == t, "T changed");
            want(lseek(handles[7], 0, SEEK_CUR) == 7, "file position changed");
            // A seat gets one turn a frame, so the frame must move on for seat 1 to run in the
            // next round.
            frame_count += 1;
          }
          // Guards against an empty pass: if seat 1 never ran, the comparisons above would hold
          // trivially.
          want(seat_turns[1] >= 3, "seat 1 had no turns");
          finish();
        });
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
  close(fd);
}

TEST_F(Seats, AHumanJoinsAsACopyOfTheWorldAndIsEnteredByTheRules) {
  const auto scenario = [&] {
        seats_n = 2, seats_humans = 2;
        seat_station[0] = 1, seat_station[1] = 2;
        seat_frame_fn = [] {
          // Counts seat 1's frames. The first call compares the copy and leaves n at 1, the second
          // leaves it at 2 and checks nothing, and the third finds n at 3 and looks for the value
          // written through mp_enter_player.
          static int n = 0;
          if (n++ == 0) {
            want(M[0xA0007] == 0x5A && M[0xB8000] == 0x6B, "the joining seat's memory is not the world's");
            want(dg_word(SEAT_WORD) == 0x1234, "the joining seat's view is not the world's");
            want(dg_word(ds::current_player) == 2, "the joining seat plays another station");
            dg_set_word(SEAT_WORD, 0x2222);
          } else if (n == 3) {
            want(dg_word(SEAT_WORD) == 0x7777, "a change made inside the seat was lost");
          }
        };
        run_seats([] {
          dg_set_word(ds::game_state, 2);
          dg_set_word(ds::current_player, 1);
          dg_set_word(SEAT_WORD, 0x1234);
          M[0xA0007] = 0x5A, M[0xB8000] = 0x6B;
          world_frame();
          want(seat_joined(1), "no join");
          world_frame();  // seat 1's first turn
          want(dg_word(SEAT_WORD) == 0x1234 && M[0xB8000] == 0x6B, "the world's view changed");
          // The argument is a station, not a seat: 1 is seat 0's own, 3 belongs to no seat, and 2
          // leads to seat 1.
          want(!mp_enter_player(1), "entered the caller's own state");
          want(!mp_enter_player(3), "entered a station nobody plays");
          want(mp_enter_player(2), "could not enter seat 1");
          want(seat_cur == 1 && dg_word(SEAT_WORD) == 0x2222 && dg_word(ds::current_player) == 2, "not inside seat 1");
          want(!mp_enter_player(2), "entered twice");
          dg_set_word(SEAT_WORD, 0x7777);
          mp_leave();
          want(seat_cur == 0 && dg_word(SEAT_WORD) == 0x1234 && dg_word(ds::current_player) == 1, "not back in seat 0");
          // Two more frames give seat 1 its second and third turns, and the third makes the check
          // for 0x7777.
          world_frame();
          world_frame();
          finish();
        });
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Seats, SeatCheckReportsMemoryAnotherSeatChanged) {
  const auto scenario = [&] {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        setenv("SEAT_CHECK", "1", 1);
        seats_n = 2;
        // The bytes at 50000 and 50002 are reported as one range across the unchanged byte between
        // them, while the one at 50010 lies outside it. The values in the message are those of the
        // range's first byte.
        seat_frame_fn = [] { M[0x50000] = 0x5A, M[0x50002] = 0x01, M[0x50010] = 0x02; };
        run_seats([] {
          dg_set_word(ds::game_state, 3);
          world_frame();
          world_frame();
          std::fflush(stdout);
          finish();
        });
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "\\[seat check\\] frame [0-9]+: 50000\\.\\.50002 changed by another seat \\(was 00, now 5A\\)");
}

TEST_F(Seats, WithOneSeatOnlyTheFrameEndYields) {
  const auto scenario = [&] {
        seats_n = 1;
        run_seats([] {
          for (int i = 0; i < 4; ++i) seat_pass(), seat_disk_pass(), world_frame();
          // seat_pass and seat_disk_pass must not yield here: the four frame ends make four
          // rounds, and with the turn seat 0 started on that gives 5 turns.
          want(seat_turns[0] == 5 && seat_rounds() == 4, "turns " + std::to_string(seat_turns[0]));
          finish();
        });
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Seats, TheWorldPassesOnceAFrameInsideADiskAccess) {
  const auto scenario = [&] {
        seats_n = 2;
        run_seats([] {
          dg_set_word(ds::game_state, 3);
          world_frame();
          world_frame();
          want(seat_joined(1), "no join");
          const auto passes = [](const char* what, bool yields) {
            const uint64_t r = seat_rounds();
            seat_disk_pass();
            want((seat_rounds() != r) == yields, what);
          };
          passes("no disk access", false);
          seat_disk_depth[0] = 1, seat_busy_update();
          // Only the count moves, without a yield, so the new frame still has its one pass to
          // spend.
          frame_count += 1;
          passes("inside a disk access", true);
          passes("twice in one frame", false);
          const uint64_t r = seat_rounds();
          seat_pass();
          want(seat_rounds() == r, "a retrace pass in a frame the world passed already");
          frame_count += 1;
          seat_res_depth = 1;
          passes("opening the resource files", false);
          seat_res_depth = 0;
          // The refused disk pass did not use up this frame, so the retrace pass can still yield
          // in it.
          seat_pass();
          want(seat_rounds() != r, "no retrace pass in a new frame");
          finish();
        });
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// ---- contexts ----

void fill(uint8_t seed) {
  for (uint32_t a = 0xA0000; a < 0xA0000 + 0x10000; a += 97) M[a] = uint8_t(seed + a);
  for (uint32_t a = 0x45F70; a < 0x47F70; a += 31) M[a] = uint8_t(seed ^ a);
  for (uint32_t a = SEAT_WINDOW_LIN; a < SEAT_WINDOW_LIN + SEAT_WINDOW_BYTES; a += 101) M[a] = uint8_t(seed * a);
  R.AX = seed, R.SP = uint16_t(0x1000 + seed);
  // Comes after the loops, so none of them can overwrite it; seed 1 leaves 3 here and seed 2
  // leaves 6.
  dg_set_word(SEAT_WORD, uint16_t(seed * 3));
  vga_dac[5] = seed;
  mouse_x = seed;
}

TEST_F(Seats, ContextAndViewRoundTrips) {
  seats_n = 2;
  fill(1);
  // Set once before both snapshots. It lies outside the per-seat ranges, and its equal value in
  // both lets the test compare all of M.
  dg_set_word(SHARED_WORD, 0x4444);
  const std::vector<uint8_t> one(M, M + MEM_SIZE);
  ctx_save(1);
  fill(2);
  ctx_save(0);
  const std::vector<uint8_t> two(M, M + MEM_SIZE);
  const cpu_regs r2 = R;

  ctx_load(1);
  EXPECT_EQ(std::memcmp(M, one.data(), MEM_SIZE), 0) << "seat 1's memory";
  EXPECT_EQ(R.AX, 1);
  EXPECT_EQ(vga_dac[5], 1);
  EXPECT_EQ(mouse_x, 1);

  ctx_load(0);
  EXPECT_EQ(std::memcmp(M, two.data(), MEM_SIZE), 0);
  static uint16_t seen_word;
  static int seen_in_memory;
  ASSERT_TRUE(seat_view(1, [](void*) { seen_word = dg_word(SEAT_WORD), seen_in_memory = seat_in_memory(); }, nullptr));
  EXPECT_EQ(seen_word, 3);
  EXPECT_EQ(seen_in_memory, 1);
  EXPECT_EQ(std::memcmp(M, two.data(), MEM_SIZE), 0) << "the loaded seat's memory after a view";
  EXPECT_EQ(std::memcmp(&R, &r2, sizeof R), 0);
  EXPECT_EQ(mouse_x, 2);

  ASSERT_TRUE(seat_view(0, [](void*) { seen_word = dg_word(SEAT_WORD); }, nullptr));
  EXPECT_EQ(seen_word, 6);
  EXPECT_FALSE(seat_view(2, [](void*) {}, nullptr)) << "no context";
  EXPECT_FALSE(seat_view(3, [](void*) {}, nullptr));

  // Starts at 1 so that the 0 below proves the call writes the size even when it returns null.
  uint32_t size = 1;
  EXPECT_EQ(seat_saved_block(0, &size), nullptr) << "the seat in memory";
  EXPECT_EQ(size, 0u);
  ASSERT_NE(seat_saved_block(1, &size), nullptr);
  EXPECT_EQ(size, seat_game_size());
  EXPECT_EQ(seat_window_of(1), nullptr) << "a seat without a coroutine";
}

// ---- questions ----

TEST_F(Seats, WorldNowAndPausesByOthers) {
  EXPECT_TRUE(world_now()) << "without seats";
  EXPECT_FALSE(seat_paused_by_other());
  seats_n = 2, seat_cur = 0;
  seat_paused[1] = 1;
  EXPECT_TRUE(world_now()) << "without human seats";
  seats_humans = 2;
  EXPECT_FALSE(world_now());
  EXPECT_TRUE(seat_paused_by_other());
  seat_cur = 1;
  EXPECT_FALSE(world_now()) << "another seat's turn";
  EXPECT_FALSE(seat_paused_by_other()) << "its own pause";
  seat_cur = 0;
  frame_count = 100;
  seat_mark_gone(1);
  // The pause of a seat marked gone at frame 100 still holds after 700 frames, at 800, and lets go
  // at 801.
  struct {
    uint64_t frame;
    bool now;
  } cases[] = {{100, false}, {800, false}, {801, true}, {5000, true}};
  for (const auto& c : cases) {
    frame_count = c.frame;
    EXPECT_EQ(world_now(), c.now) << "frame " << c.frame;
    EXPECT_EQ(seat_paused_by_other(), !c.now) << "frame " << c.frame;
  }
  frame_count = 200;
  seat_mark_gone(1);
  EXPECT_EQ(seat_gone_at[1], 100u) << "marked once";
  seat_gone[1] = 0, seat_out[1] = 1;
  EXPECT_TRUE(world_now()) << "an out player holds nothing";
}

TEST_F(Seats, WhenEveryHumanIsOutTheGameEnds) {
  seats_n = 2, seats_humans = 2;
  seat_station[0] = 1, seat_station[1] = 3;
  seat_cur = 1;
  testing::internal::CaptureStdout();
  mp_seat_out();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[seats] seat 1 (station 3) is out of the game, frame 0\n");
  EXPECT_TRUE(seat_out[1] && seat_spectator[1]);
  seat_cur = 0;
  // Seat 1 is out already, so with seat 0 no human is left and the call ends the process; that is
  // why it runs under EXPECT_EXIT, whose child inherits seat 1's state.
  EXPECT_EXIT(mp_seat_out(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Seats, SeatNamesAndTheHeardSeat) {
  seat_station[0] = 2, seat_station[1] = 1;
  std::memcpy(new_game_names[1], "Anna", 5);
  char buf[16];
  EXPECT_STREQ(seat_name(0, buf, sizeof buf), "Anna");
  // The fallback number is the seat plus one, not the station: seat 1 has station 1 yet becomes
  // Player 2.
  EXPECT_STREQ(seat_name(1, buf, sizeof buf), "Player 2") << "no name for station 1";
  EXPECT_STREQ(seat_name(2, buf, sizeof buf), "Player 3") << "no station";
  notice_german = 1;
  EXPECT_STREQ(seat_name(2, buf, sizeof buf), "Spieler 3");
  notice_german = 0;
  std::memset(new_game_names, 0, sizeof new_game_names);
  host_view_seat = 1;
  EXPECT_EQ(seat_sound_seat(), 1);
  // With net_active set, net_seat takes precedence over host_view_seat, which is still 1.
  net_active = 1, net_seat = 2;
  EXPECT_EQ(seat_sound_seat(), 2);
}

}  // namespace
