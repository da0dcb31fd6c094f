// The fired sequence: the slide down the facade and the fall, frame by frame, the station's exit
// with all it gives back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "game/records.h"
#include "huffbank.h"
#include "fired_standins.h"
#include "screens_fixture.h"
#include "stubs/stub.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace scrfix;

using firedfix::calls;
using firedfix::note;
// What one present showed: the camera at that moment and the manager's place, read back from the
// screen's pixels and not from the sequence's own variables.
struct shown {
  int16_t camera;
  int x, y;  // the manager's frame on the screen, -1 none
};
std::vector<shown> presents;
uint32_t resources[31];
uint8_t frame_base = 0;
// The manager's frame: the first pixel of its colours on the screen, row by row.
shown find_manager() {
  // The hit is the leftmost pixel of the topmost row with one of the eight colours frame_base + 1
  // to frame_base + 8. The x returned is one column left of it, which the positions expected below
  // count on.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if (screen(x, y) > frame_base && screen(x, y) <= frame_base + 8) return {dg_s16(ds::bld_camera), x - 1, y};
  return {dg_s16(ds::bld_camera), -1, -1};
}
void present_standin() {
  stub_run<"", 16>(+[]() -> uint16_t {
    presents.push_back(find_manager());
    return 0;
  });
}
// Stands in for both loaders. The number must stay below 31, and one that fire() has never filled
// gives a null far pointer.
void res_standin() {
  stub_run<"w", 32>(+[](uint16_t n) -> uint32_t {
    note("res " + std::to_string(n));
    return resources[n];
  });
}
constexpr char kUiBox[] = "ui_box", kRoomEnter[] = "room_enter";

constexpr uint8_t kFacade = 0x10, kSign = 0x20, kEnd = 0x30;  // facade tiles, sign, end pictures
// Indexed by station 1 to 3, entry 0 being padding. Bases 16 apart keep the eight colours searched
// for each station from overlapping.
constexpr uint8_t kFrames[4] = {0, 0x40, 0x50, 0x60};
constexpr uint16_t kPacked = 0x5A00;
// Each row holds five pairs of threshold and step, and the first threshold below x gives the step
// to the left. Station 2 goes from 165 to 130 by fives, then to 126, since 130 is not below 130. A
// closing 0, 0 pair holds x still.
constexpr uint8_t kPairs[3][10] = {{105, 5, 70, 4, 35, 3, 20, 2, 0, 0},
                                   {130, 5, 110, 4, 85, 3, 55, 2, 20, 1},
                                   {130, 4, 100, 3, 60, 2, 20, 1, 0, 0}};

struct Fired : Screens {
  void SetUp() override {
    Screens::SetUp();
    strip_bitmaps();
    // The recorders are globals and outlive a fixture, so each test has to empty them.
    firedfix::reset(), presents.clear();
    dg_set_far(ds::sign_bank, bank(0x4800, 18, 1, 8, 0x70));
    dg_set_far(ds::ground_bank, bank(0x4900, 16, 7, 22, 0x80));
    dg_set_far(ds::door_bank, bank(0x4E00, 30, 4, 33, 0x90));
    // The fills 0x5C and 0x5D lie between the colours searched for station 2 (0x51 to 0x58) and
    // station 3 (0x61 to 0x68), so find_manager() cannot take them for the manager.
    const kit::Bytes packed =
        kit::encode_bank({kit::Pic{56, 109, kit::Bytes(56 * 109, 0x5C)}, kit::Pic{56, 109, kit::Bytes(56 * 109, 0x5D)}});
    for (size_t i = 0; i < packed.size(); ++i) wb(kPacked, uint16_t(i), packed[i]);
    // Slots are six bytes apart, a far pointer and then a word. All three share the one packed
    // bank.
    for (uint16_t slot : {0, 1, 2}) {
      dg_set_far(uint16_t(ds::packed_banks + 6 * slot), far_make(kPacked, 0));
      dg_set_word(uint16_t(ds::packed_banks + 6 * slot + 4), 1024);
    }
    for (int p = 1; p <= 3; ++p)
      for (int i = 0; i < 10; ++i) dg_set_byte(uint16_t(ds::fired_path_table.at(p - 1) + i), kPairs[p - 1][i]);
    for (uint16_t t : {89, 245, 246, 301}) dg_set_far(ds::game_texts.at(t), heap_text("#s"));
    for (int p = 1; p <= 3; ++p) {
      dg_set_far(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, name)), heap_text("Ann"));
      dg_set_byte(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, out_of_play)), 0);
    }
    dg_set_word(ds::current_player, 1), dg_set_word(ds::current_room, 0), dg_set_word(ds::bld_camera, 0), dg_set_word(ds::elevator_speed, 3);
    dg_set_word(ds::bld_light, 1), dg_set_word(ds::tv_switch_mode, 0), dg_set_word(ds::song_loaded, 0);
    firedfix::plant_standins();
    plant_standin(rt::present_frame.seg, rt::present_frame.off, present_standin);
    plant_standin(rt::res_load0.seg, rt::res_load0.off, res_standin);
    plant_standin(rt::res_load.seg, rt::res_load.off, res_standin);
    plant_standin(rt::ui_box.seg, rt::ui_box.off, firedfix::plain_standin<kUiBox>);
    plant_standin(rt::room_enter.seg, rt::room_enter.off, firedfix::plain_standin<kRoomEnter>);
  }
  // Each sequence frees the pictures it loaded: fresh ones for each.
  static void fire(int p) {
    resources[28] = heap_bank(6, 5, 30, kFacade);  // 40 wide: the facade covers x 56..279
    resources[29] = heap_bank(2, 1, 8, kSign);
    resources[24 + p] = heap_bank(8, 2, 19, kFrames[p]);
    resources[30] = heap_bank(4, 1, 8, kEnd);
    // Must match the frames just loaded before the sequence runs, because every present searches
    // for these colours.
    frame_base = kFrames[p];
    dg_set_word(ds::fired_player, p);
    player_fired_sequence();
  }
  static bool called(const std::string& s) { return firedfix::called(s); }
  static long count(const std::string& prefix) { return firedfix::count(prefix); }
};

TEST_F(Fired, SlideAndFallFrameByFrame) {
  struct {
    int p;
    // The camera drops by 3 a frame from 90 * p to 0, which takes 30 * p + 1 frames: 180 to 0 is
    // 61 for station 2.
    size_t slide;
  } cases[] = {{2, 61}, {3, 91}, {1, 31}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.p);
    // The fired station is never the current one here, so each case opens with the warning box,
    // whose present is dropped below.
    dg_set_word(ds::current_player, c.p == 1 ? 2 : 1);
    presents.clear();
    fire(c.p);
    presents.erase(presents.begin());  // the warning box's
    // Twelve fall frames follow the slide, then one more present that is counted but not examined.
    ASSERT_EQ(presents.size(), c.slide + 12 + 1);
    int x = 165;
    for (size_t i = 0; i < c.slide; ++i) {
      EXPECT_EQ(presents[i].camera, 90 * c.p - 3 * int(i));
      EXPECT_EQ(presents[i].x, x) << "slide frame " << i;
      EXPECT_EQ(presents[i].y, 62);
      // Stepping after the checks makes frame 0 stand at 165. The break matters, as the lower
      // thresholds further on would match too.
      for (int k = 0; k < 5; ++k)
        if (kPairs[c.p - 1][2 * k] < x) {
          x -= kPairs[c.p - 1][2 * k + 1];
          break;
        }
    }
    // The fall goes on from the x the slide's last step left. Station 2 starts it at 29, reaches
    // 20 in the tenth frame and stays there.
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(presents[c.slide + i].camera, 0);
      EXPECT_EQ(presents[c.slide + i].y, 59 + 3 * i) << "fall frame " << i;
      EXPECT_EQ(presents[c.slide + i].x, x) << "fall frame " << i;
      if (x > 20) --x;
    }
    EXPECT_EQ(dg_s16(ds::fired_player), 0);
  }
}

TEST_F(Fired, AComputerStationLeavesTheGame) {
  const int p = 2;
  dg_set_word(ds::contract_count.at(p), 2);
  // Contract entries are seven bytes apart, so the second one's ad number is at + 7.
  dg_set_word(ds::contract_slot.at(p), 3), dg_set_word(uint16_t(ds::contract_slot.at(p) + 7), 55);
  const uint32_t ad3 = rec_ad(3) + offsetof(ds::ad_rec, holder), ad55 = rec_ad(55) + offsetof(ds::ad_rec, holder);
  host_write8(seg_of(ad3), off_of(ad3), 2), host_write8(seg_of(ad55), off_of(ad55), 2);
  const uint32_t films = mem_calloc(23 * 20, 1), series = mem_calloc(57 * 10, 1);
  dg_set_dword(ds::films_ptr, films), dg_set_dword(ds::series_ptr, series);
  const uint16_t lists = ds::library_lists.at(p);
  // List k starts at byte 8 * k: list 2 at 16 holds films 7 and 9, list 11 at 88 holds series 4.
  dg_set_byte(uint16_t(lists + offsetof(ds::library_rec, count) + 2), 2);
  dg_set_word(uint16_t(lists + 16), 7), dg_set_word(uint16_t(lists + 18), 9);
  dg_set_byte(uint16_t(lists + offsetof(ds::library_rec, count) + 11), 1);
  dg_set_word(uint16_t(lists + 88), 4);
  for (uint32_t rec : {rec_film(7) + offsetof(ds::film_rec, owner), rec_film(9) + offsetof(ds::film_rec, owner),
                       rec_film(8) + offsetof(ds::film_rec, owner), rec_series(4) + offsetof(ds::series_rec, owner)})
    host_write8(seg_of(rec), off_of(rec), 2);
  // Studio 6 differs only in its renter, station 3, and must come through untouched.
  for (int j : {5, 6}) {
    const uint16_t st = ds::studios.at(j);
    dg_set_word(st, 77);
    dg_set_byte(uint16_t(st + offsetof(ds::studio_rec, renter)), uint8_t(j == 5 ? p : 3));
    dg_set_byte(uint16_t(st + offsetof(ds::studio_rec, running)), 1);
  }
  dg_set_word(ds::tv_channel, p);
  dg_set_word(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, vizar_points)), 40);
  dg_set_dword(uint16_t(ds::budget_plan.at(p) + 20), 123456);
  dg_set_word(uint16_t(ds::figures.at(p - 1) + offsetof(ds::figure_rec, floor)), 4);
  // Figures count from 0, so station 2's is figure 1, queued here behind figure 3.
  dg_set_word(uint16_t(ds::elevator_queue.off), 3), dg_set_word(uint16_t(ds::elevator_queue.off + 2), 1);
  dg_set_word(ds::elevator_queue_count, 2);

  fire(p);
  EXPECT_EQ(dg_byte(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, out_of_play))), 1);
  EXPECT_EQ(dg_far(uint16_t(ds::budget_plan.at(p) + 20)), 0u);
  EXPECT_EQ(host_read8(seg_of(ad3), off_of(ad3)), 0);
  EXPECT_EQ(host_read8(seg_of(ad55), off_of(ad55)), 0);
  EXPECT_EQ(dg_s16(ds::contract_count.at(p)), 0);
  EXPECT_EQ(dg_s16(ds::tv_channel), 1);
  // The plain offsets 5 and 36 must agree with the owner fields written above through offsetof.
  const uint32_t f7 = rec_film(7) + 5, f8 = rec_film(8) + 5, s4 = rec_series(4) + 36;
  EXPECT_EQ(host_read8(seg_of(f7), off_of(f7)), 0);
  EXPECT_EQ(host_read8(seg_of(f8), off_of(f8)), 2);  // not in the station's lists
  EXPECT_EQ(host_read8(seg_of(s4), off_of(s4)), 0);
  EXPECT_EQ(dg_s16(uint16_t(ds::player_record.at(p) + offsetof(ds::player_rec, vizar_points))), 0);
  EXPECT_EQ(dg_word(ds::studios.at(5)), 0);
  EXPECT_EQ(dg_byte(uint16_t(ds::studios.at(5) + offsetof(ds::studio_rec, renter))), 0xFF);
  EXPECT_EQ(dg_byte(uint16_t(ds::studios.at(5) + offsetof(ds::studio_rec, running))), 0);
  EXPECT_EQ(dg_word(ds::studios.at(6)), 77);
  EXPECT_EQ(count("studio_give_back 5"), 1);
  // Without a number the prefix counts every studio's return, so this rules out one for studio 6.
  EXPECT_EQ(count("studio_give_back"), 1);
  EXPECT_EQ(dg_s16(uint16_t(ds::figures.at(p - 1) + offsetof(ds::figure_rec, floor))), 0);
  EXPECT_EQ(dg_s16(uint16_t(ds::figures.at(p - 1) + offsetof(ds::figure_rec, target_door))), -1);
  EXPECT_EQ(dg_s16(ds::elevator_queue_count), 1);
  EXPECT_EQ(dg_s16(ds::elevator_queue.off), 3);
  // The rival's news first: a warning, frames until a click, the room left.
  EXPECT_EQ(calls.front(), "pause");
  EXPECT_TRUE(called("ui_box"));
  EXPECT_TRUE(called("room_escape"));
  EXPECT_EQ(count("tv_show_picture"), 0);
  // The end pictures are not loaded when a rival is fired.
  EXPECT_FALSE(called("res 30"));
  EXPECT_EQ(count("room_draw_background 105 "), 1);
  EXPECT_EQ(calls.back(), "resume");
  std::vector<std::string> transitions;
  for (const auto& s : calls)
    if (s.starts_with("transition")) transitions.push_back(s);
  // Comparing the whole list also rules out a second "transition 2,1".
  EXPECT_EQ(transitions, (std::vector<std::string>{"transition 2,1", "transition 1,1"}));
}

}  // namespace
