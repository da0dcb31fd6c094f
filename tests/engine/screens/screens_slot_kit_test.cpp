// The safe's slot 10 drawn by the rooms that show its state: the planner with station 1's plan, the
// newsroom's inbox, the dealer's auction board and the shop's shopping lists, each entered as the
// game enters it (its banks, text caches and screen) on the test game's own files. A save of that
// state through the game's own save routine into another slot and a load of it draw the same frames.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "../host/golden.h"
#include "game/savegame.h"
#include "core/adlib.h"
#include "core/far.h"
#include "huffbank.h"
#include "kit_building.h"
#include "stubs/routine_addrs.h"

namespace {

constexpr uint16_t kSaveSlot = 213;
constexpr int kW = 320, kH = 200;

struct Screen {
  const char* name;
  int room;
  void (*draw)(uint16_t mode);  // what a click in the room opens after entering it (mode 0), closed by mode 1
};
const Screen kScreens[] = {
    {"planner", 31, nullptr},
    {"inbox", 2, [](uint16_t mode) { ui_draw_news_inbox(mode); }},
    {"auction_board", 8, [](uint16_t mode) { ui_draw_auction_board(mode); }},
    {"shopping_lists", 63, nullptr},
};

// The words the frame loop sets around a room: station 1 in its own rooms at 19:30 on a clean screen.
void enter(int room) {
  dg_set_word(ds::game_hour, 19), dg_set_word(ds::game_minute, 30);
  dg_set_word(ds::current_player, 1), dg_set_word(ds::room_owner, 1), dg_set_word(ds::room_mode, 0);
  dg_set_word(ds::current_room, uint16_t(room));
  dg_set_word(ds::cursor_show_count, 0);
  const uint32_t screen = dg_far(ds::screen_bitmap);
  std::memset(host_addr(uint16_t(screen >> 16), uint16_t(uint16_t(screen) + 8)), 0, 320 * 120);
  std::memset(M + 0xA0000, 0, kW * kH);
}

// The VGA's picture of a room: entered, drawn, shown; the room's assets given back after it.
std::vector<uint8_t> frame(const Screen& s) {
  enter(s.room);
  room_load_assets(uint16_t(s.room), 0);
  if (s.draw) s.draw(0);
  kitbld::present();
  std::vector<uint8_t> px(M + 0xA0000, M + 0xA0000 + kW * kH);
  if (s.draw) s.draw(1);
  room_free_assets();
  return px;
}

std::vector<uint8_t> rgb(const std::vector<uint8_t>& px) {
  const auto pal = kit::test_palette();
  std::vector<uint8_t> out;
  for (uint8_t c : px)
    for (int k = 0; k < 3; ++k) out.push_back(uint8_t(pal[c][size_t(k)] * 255 / 63));
  return out;
}

struct ScreensSlot : ::testing::Test {
  int keep_sound = adlib_enabled;
  // The start-up's part the rooms draw with: the font, the arrows' bank with the frame glyphs, the
  // lots' markers, the screen bitmap, the VGA with the game's palette; the frame shown as the
  // building's tests show it.
  void SetUp() override {
    gfix::setup_game();
    rtl_heap_install();
    adlib_enabled = 0;  // nothing to hear
    native_plant(rt::present_frame.seg, rt::present_frame.off, kitbld::present_standin, 1);
    dg_set_far(ds::font0_bank, res_load(3));
    dg_set_far(ds::lot_marker_bank, res_load(11));
    kitbld::screen_setup();
  }
  void TearDown() override {
    adlib_enabled = keep_sound;
    native_unplant_all();
    gfix::teardown_game();
  }
};

TEST_F(ScreensSlot, RoomsDrawTheSlotAndASaveOfIt) {
  game_load(kit::kScreensSlotRes, 0);
  ASSERT_EQ(load_refused, 0);
  // The slot's state in its places.
  const uint16_t plan = ds::day_schedule.at(1);
  EXPECT_EQ(dg_word(uint16_t(plan + 2 * 1)), 2);
  EXPECT_EQ(dg_word(uint16_t(plan + 2 * 3)), 9999);
  EXPECT_EQ(dg_word(uint16_t(plan + offsetof(ds::day_schedule_rec, episode) + 2 * 5)), 2);
  EXPECT_EQ(dg_word(uint16_t(plan + offsetof(ds::day_schedule_rec, ad) + 2 * 6)), 14);
  EXPECT_EQ(dg_word(uint16_t(ds::day_schedule.at(3) + 2 * 2)), 18);
  EXPECT_EQ(dg_s8(uint16_t(ds::library_lists.at(1) + offsetof(ds::library_rec, count) + 6)), 1);
  EXPECT_EQ(dg_word(ds::auction_lot.at(4)), 1005);
  EXPECT_EQ(dg_far(uint16_t(ds::auction_lot.at(4) + offsetof(ds::auction_lot_rec, bid))), 125000u);
  EXPECT_EQ(dg_word(ds::news_inbox_count.at(1)), 3);
  EXPECT_EQ(dg_word(uint16_t(ds::news_inbox.at(1) + 30 * 1)), 15);
  EXPECT_EQ(dg_word(ds::shopping_list_count.at(1)), 2);
  EXPECT_EQ(dg_word(uint16_t(ds::shopping_list.at(1) + 15)), 10);
  EXPECT_EQ(dg_word(ds::studios.at(1)), 2);
  EXPECT_EQ(dg_word(ds::shop_list), 1);

  std::vector<std::vector<uint8_t>> shown;
  for (const Screen& s : kScreens) {
    shown.push_back(frame(s));
    expect_golden(rgb(shown.back()), kW, kH, (std::string("slot10_") + s.name + ".png").c_str());
  }
  game_load(kit::kScreensSlotRes, 0);
  game_save(kSaveSlot, 0);
  ASSERT_EQ(save_refused, 0);
  game_load(SAVE_RES_START, 0);
  EXPECT_EQ(dg_word(ds::news_inbox_count.at(1)), 0);
  game_load(kSaveSlot, 0);
  ASSERT_EQ(load_refused, 0);
  for (size_t i = 0; i < std::size(kScreens); ++i) EXPECT_EQ(frame(kScreens[i]), shown[i]) << kScreens[i].name;
}

}  // namespace
