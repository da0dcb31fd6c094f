// The room assets over recording stand-ins at every routine they call: the frees and their order,
// the background's two halves, and per room the loads into the slots, the banks and the screen's
// steps in order, with the cases that hang on the hour, the wealth, the owner and the safe.
#include <string>
#include <vector>

#include "core/far.h"
#include "core/ds_map.h"
#include "core/options.h"
#include "game/loop.h"
#include "rules/cast_fit.h"
#include "rules/option_hooks.h"
#include "call_lines.h"
#include "res_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using calls::Callee;
constexpr Callee CALLEES[] = {
    {{"res_load", rt::res_load.seg, rt::res_load.off}, "w"},
    {{"res_load0", rt::res_load0.seg, rt::res_load0.off}, "w"},
    {{"res_load_raw", rt::res_load_raw.seg, rt::res_load_raw.off}, "w"},
    {{"res_disk_mode", rt::res_disk_mode.seg, rt::res_disk_mode.off}, ""},
    {{"disk_access_begin", rt::disk_access_begin.seg, rt::disk_access_begin.off}, "a"},
    {{"disk_access_end", rt::disk_access_end.seg, rt::disk_access_end.off}, ""},
    {{"res_exists", rt::res_exists.seg, rt::res_exists.off}, "w"},
    {{"mem_calloc", rt::mem_calloc.seg, rt::mem_calloc.off}, "ww"},
    {{"mem_free", rt::mem_free.seg, rt::mem_free.off}, "p"},
    {{"mem_free_ptr", rt::mem_free_ptr.seg, rt::mem_free_ptr.off}, "w"},
    {{"bitmap_alloc", rt::bitmap_alloc.seg, rt::bitmap_alloc.off}, "ww"},
    {{"txt_film_cache_load", rt::txt_film_cache_load.seg, rt::txt_film_cache_load.off}, "wwa"},
    {{"txt_series_cache_load", rt::txt_series_cache_load.seg, rt::txt_series_cache_load.off}, "wwa"},
    {{"txt_script_cache_load", rt::txt_script_cache_load.seg, rt::txt_script_cache_load.off}, "wwa"},
    {{"txt_news_cache_load", rt::txt_news_cache_load.seg, rt::txt_news_cache_load.off}, "w"},
    {{"clip_reset", rt::clip_reset.seg, rt::clip_reset.off}, ""},
    {{"bitmap_put_screen", rt::bitmap_put_screen.seg, rt::bitmap_put_screen.off}, "pww"},
    {{"ui_draw_studio_items", rt::ui_draw_studio_items.seg, rt::ui_draw_studio_items.off}, ""},
    {{"draw_sprite", rt::draw_sprite.seg, rt::draw_sprite.off}, "pww"},
    {{"grab_screen", rt::grab_screen.seg, rt::grab_screen.off}, "pww"},
    {{"dealer_draw_pose", rt::dealer_draw_pose.seg, rt::dealer_draw_pose.off}, ""},
    {{"clock_hour", rt::clock_hour.seg, rt::clock_hour.off}, ""},
    {{"office_draw_paper_pile", rt::office_draw_paper_pile.seg, rt::office_draw_paper_pile.off}, ""},
    {{"office_draw_letter", rt::office_draw_letter.seg, rt::office_draw_letter.off}, ""},
    {{"ui_draw_news_agencies", rt::ui_draw_news_agencies.seg, rt::ui_draw_news_agencies.off}, "w"},
    {{"room_boss_click", rt::room_boss_click.seg, rt::room_boss_click.off}, ""},
    {{"boss_dialog_draw", rt::boss_dialog_draw.seg, rt::boss_dialog_draw.off}, "ww"},
    {{"sched_mark_scheduled", rt::sched_mark_scheduled.seg, rt::sched_mark_scheduled.off}, ""},
    {{"ui_draw_bag", rt::ui_draw_bag.seg, rt::ui_draw_bag.off}, "wwa"},
    {{"ui_draw_studio", rt::ui_draw_studio.seg, rt::ui_draw_studio.off}, ""},
    {{"ui_draw_dealer_shelf", rt::ui_draw_dealer_shelf.seg, rt::ui_draw_dealer_shelf.off}, "w"},
    {{"scriptagency_draw_scripts", rt::scriptagency_draw_scripts.seg, rt::scriptagency_draw_scripts.off}, ""},
    {{"ui_draw_script_offers", rt::ui_draw_script_offers.seg, rt::ui_draw_script_offers.off}, ""},
    {{"estate_draw_wealth", rt::estate_draw_wealth.seg, rt::estate_draw_wealth.off}, ""},
    {{"ui_draw_ad_offers", rt::ui_draw_ad_offers.seg, rt::ui_draw_ad_offers.off}, ""},
    {{"ui_draw_info_board", rt::ui_draw_info_board.seg, rt::ui_draw_info_board.off}, ""},
    {{"ui_draw_vizar_office", rt::ui_draw_vizar_office.seg, rt::ui_draw_vizar_office.off}, ""},
    {{"text_dup", rt::text_dup.seg, rt::text_dup.off}, "w"},
    {{"vizar_say", rt::vizar_say.seg, rt::vizar_say.off}, "wp"},
    {{"master_key", rt::master_key.seg, rt::master_key.off}, "ww"},
    {{"coverage_build", rt::coverage_build.seg, rt::coverage_build.off}, "w"},
    {{"ui_draw_transmitter_map", rt::ui_draw_transmitter_map.seg, rt::ui_draw_transmitter_map.off}, "w"},
    {{"ui_draw_planner", rt::ui_draw_planner.seg, rt::ui_draw_planner.off}, "w"},
    {{"savegame_names_alloc", rt::savegame_names_alloc.seg, rt::savegame_names_alloc.off}, ""},
    {{"save_insert_disk_box", rt::save_insert_disk_box.seg, rt::save_insert_disk_box.off}, "w"},
    {{"save_not_found_box", rt::save_not_found_box.seg, rt::save_not_found_box.off}, "w"},
    {{"savegame_names_load", rt::savegame_names_load.seg, rt::savegame_names_load.off}, ""},
    {{"save_slots_draw", rt::save_slots_draw.seg, rt::save_slots_draw.off}, ""},
    {{"save_overlay_box", rt::save_overlay_box.seg, rt::save_overlay_box.off}, "w"},
    {{"game_clock_pause", rt::game_clock_pause.seg, rt::game_clock_pause.off}, ""},
    {{"ui_draw_building_plan", rt::ui_draw_building_plan.seg, rt::ui_draw_building_plan.off}, ""},
    {{"ui_draw_actor_card", rt::ui_draw_actor_card.seg, rt::ui_draw_actor_card.off}, ""},
    {{"ui_draw_shopping_lists", rt::ui_draw_shopping_lists.seg, rt::ui_draw_shopping_lists.off}, ""},
    {{"present_frame", rt::present_frame.seg, rt::present_frame.off}, ""},
    {{"room_draw_border", rt::room_draw_border.seg, rt::room_draw_border.off}, ""},
    {{"newgame_draw_setup", rt::newgame_draw_setup.seg, rt::newgame_draw_setup.off}, "wa"},
    {{"room_draw_background", rt::room_draw_background.seg, rt::room_draw_background.off}, "w"},
};

constexpr uint16_t RES_SEG = calls::RES_SEG, BITMAP_SEG = calls::BITMAP_SEG, SCREEN_SEG = 0x5400;
using calls::pointer;

struct RoomAssets : GameRes {
  rec::Recorder r;
  calls::Lines fmt;
  int bitmaps = 0;
  uint16_t hour = 0, exists_209 = 1, disk_mode = 2, key_bit = 1;

  void SetUp() override {
    GameRes::SetUp();
    R.DS = DGROUP_SEG;
    fmt.install(r, CALLEES);
    // The answer carries the resource number in its segment. Resource 181 comes back as RES_SEG +
    // 181 with offset 0, so later draws, frees and slot contents can be traced to the load they
    // came from.
    const auto res = [](const rec::Call& c) { return far_make(uint16_t(RES_SEG + c.w[0]), 0); };
    for (const char* n : {"res_load", "res_load0", "res_load_raw"}) r.act[n] = res;
    r.act["text_dup"] = res;
    // The counter is raised before use, so the first bitmap of a room is b1. The number tells
    // bitmaps of equal size apart, such as the two of 24 x 10 in room 2.
    r.act["bitmap_alloc"] = [this](const rec::Call&) { return far_make(uint16_t(BITMAP_SEG + ++bitmaps), 0); };
    // The requested size becomes the offset of the returned pointer, so the slot text shows it
    // too: 14984 bytes give 4000:3A88, as 14984 is 0x3A88.
    r.act["mem_calloc"] = [](const rec::Call& c) { return far_make(0x4000, c.w[0]); };
    r.act["clock_hour"] = [this](const rec::Call&) { return uint32_t(hour); };
    // Answers by the flag alone and does not look at the resource number. 0xFFFF means absent, any
    // other value present.
    r.act["res_exists"] = [this](const rec::Call&) { return exists_209 ? 0x40u : 0xFFFFu; };
    r.act["res_disk_mode"] = [this](const rec::Call&) { return uint32_t(disk_mode); };
    // A second argument of 0 asks for the key and gets key_bit. Other values are treated as
    // commands and get 0, so the recorded line is what shows that the key was taken.
    r.act["master_key"] = [this](const rec::Call& c) { return c.w[1] == 0 ? uint32_t(key_bit) : 0u; };
    // An unmistakable value, so that a test can tell that a room's result was handed on from the
    // clock pause.
    r.act["game_clock_pause"] = [](const rec::Call&) { return 0x4321u; };
    seats_humans = 0;
    // A 320 x 120 screen bitmap of colour 7 (the new-game screen clears it).
    const uint16_t head[4] = {40, 120, 0x10, SCREEN_SEG};
    // The header words are the width in columns of 8 pixels (40 x 8 = 320), the height, then the
    // offset and segment of the pixels.
    for (int i = 0; i < 4; ++i) host_write16(SCREEN_SEG, uint16_t(2 * i), head[i]);
    // The pixels run from offset 0x10 to 0x960F, so the block fits in one segment and ends at
    // linear 0x5D610, below segment 0x6000 that the fixture gives to the heap.
    for (uint16_t i = 0; i < 320 * 120; ++i) host_write8(SCREEN_SEG, uint16_t(0x10 + i), 7);
    dg_set_far(ds::screen_bitmap, far_make(SCREEN_SEG, 0));
    // Player and owner are equal by default, so rooms that treat their owner differently take the
    // owner's path unless a test changes one of the two words.
    dg_set_word(ds::current_player, 1);
    dg_set_word(ds::room_owner, 1);
  }
  void TearDown() override {
    native_unplant_all();
    seats_humans = 0;
    GameRes::TearDown();
  }

  std::string lines() const { return fmt.of(r); }
  // The non-null room slots as "sK=pointer", space-separated.
  static std::string slots() {
    // Slots are listed by index, not by the order in which they were filled, so this text pins
    // where each load was stored while lines() pins when it was made.
    std::string s;
    for (int k = 0; k < 10; ++k) {
      const uint32_t p = dg_far(ds::room_slots.at(k));
      if (p == 0) continue;
      if (!s.empty()) s += ' ';
      s += "s" + std::to_string(k) + "=" + pointer(off_of(p), seg_of(p));
    }
    return s;
  }
  // Room entered: the room's loads and screen from empty slots, with AX 0x1234 at the call.
  uint16_t enter(int16_t room) {
    // Each entry starts from an empty record, a bitmap count of 0 and null slots. Without this a
    // second room in the same test would number its bitmaps from the previous one and show that
    // room's pointers in slots it never fills.
    r.calls.clear();
    bitmaps = 0;
    for (int k = 0; k < 10; ++k) dg_set_far(ds::room_slots.at(k), 0);
    // The loads go by the argument and the screen by this word, so both must name the same room
    // for an ordinary entry.
    dg_set_word(ds::current_room, uint16_t(room));
    // The second argument stands for AX at the call. It reaches the opening of the disk bracket
    // unchanged, which is why the expected lines start with disk_access_begin(ax4660): 0x1234 is
    // 4660.
    return room_load_assets(uint16_t(room), 0x1234);
  }
};

// A pointer that is null is skipped, and the rest are freed in a fixed order: the pointers outside
// the slots first, then the slots upwards. Slot k lies at 256 + 4 * k, so the expected 256, 284
// and 292 are slots 0, 7 and 9.
TEST_F(RoomAssets, FreeReleasesEveryHeldBlockInOrder) {
  for (bool slot9 : {true, false}) {
    SCOPED_TRACE(slot9);
    r.calls.clear();
    // Answers with the address of the freed variable, which lets the result of room_free_assets be
    // traced to one particular free. Unlike the real routine it does not zero the variable, so the
    // loop sets every pointer again on each pass.
    r.act["mem_free_ptr"] = [](const rec::Call& c) { return uint32_t(c.w[0]); };
    dg_set_far(ds::view_bitmap, 0x12340000u);
    dg_set_far(ds::status_window_bitmap, 0);
    dg_set_far(ds::bld_pictures_2, 0x00000001u);  // one word non-zero is held
    dg_set_far(ds::bld_pictures, 0x55550000u);
    for (int k = 0; k < 10; ++k) dg_set_far(ds::room_slots.at(k), 0);
    dg_set_far(ds::room_slots.at(0), 0x11110000u);
    dg_set_far(ds::room_slots.at(7), 0x77770000u);
    if (slot9) dg_set_far(ds::room_slots.at(9), 0x99990000u);
    // The result belongs to slot 9 and not to the last free made. With slot 9 empty the last free
    // is that of slot 7, which answered 284, and yet 0 is expected.
    EXPECT_EQ(room_free_assets(), slot9 ? ds::room_slots.at(9) : 0);
    std::string want = "mem_free_ptr(36570) mem_free_ptr(252) mem_free_ptr(244) mem_free_ptr(256) mem_free_ptr(284)";
    if (slot9) want += " mem_free_ptr(292)";
    EXPECT_EQ(lines(), want);
    // The routine receives a far pointer to the variable. The printed line holds just its offset,
    // so the segment half is checked here.
    for (const rec::Call& c : r.calls) EXPECT_EQ(c.w[1], DGROUP_SEG);
  }
}

TEST_F(RoomAssets, BackgroundPutsTheRightHalfThenTheLeft) {
  // Turns the freed segment back into the resource number: the second free gets RES_SEG + 105 and
  // answers 105, the result expected below.
  r.act["mem_free"] = [](const rec::Call& c) { return uint32_t(c.w[1] - RES_SEG); };
  EXPECT_EQ(room_draw_background(105), 105);
  // Each half is loaded, put on the screen and freed before the next is loaded, so the two are not
  // held at the same time. Resource 55 goes to x 160 and the room's own picture to x 0.
  EXPECT_EQ(lines(),
            "clip_reset res_load0(55) bitmap_put_screen(r55.h1,160,4) mem_free(r55) "
            "res_load0(105) bitmap_put_screen(r105.h1,0,4) mem_free(r105)");
  // The temporary pointer still holds the second picture after its free, because mem_free gets the
  // pointer's value and not the variable's address.
  EXPECT_EQ(dg_far(ds::background_tmp), far_make(RES_SEG + 105, 0));
}

// One room and what entering it must produce. The number is signed because the table also enters
// room -5; an empty slots text means that the room leaves all ten slots null.
struct RoomRow {
  int16_t room;
  const char* calls;  // between disk_access_begin and game_clock_pause or the end
  const char* slots;
};

// Both columns matter, since load order and slot order can differ: room 63 loads 167, 172, 168,
// 169 but keeps 172 in slot 3, behind 168 and 169. Slots may also stay empty in between, as 0 and
// 4 do in room 4. Numbers without assets, such as 0, 7, 66 and -5, still open and close the disk
// bracket. Rooms whose calls depend on more state have tests of their own below.
TEST_F(RoomAssets, EachRoomLoadsItsBanksAndDrawsItsScreen) {
  const RoomRow rows[] = {
      {1, "room_draw_background(104) res_load(181) disk_access_end office_draw_paper_pile office_draw_letter",
       "s0=r181"},
      {2,
       "room_draw_background(110) res_load(150) res_load(162) res_load(186) txt_news_cache_load(1) disk_access_end "
       "bitmap_alloc(24,10) bitmap_alloc(24,10) grab_screen(b1,232,49) ui_draw_news_agencies(1)",
       "s0=r150 s1=r162 s2=r186 s3=b1 s4=b2"},
      {3, "room_draw_background(105) res_load(182) disk_access_end boss_dialog_draw(0,0)", "s0=r182"},
      {4,
       "room_draw_background(101) res_load(157) res_load(154) res_load(166) txt_film_cache_load(4,1,ax4) "
       "txt_series_cache_load(4,1,ax4) disk_access_end sched_mark_scheduled ui_draw_bag(0,1,ax0) "
       "bitmap_alloc(56,45) grab_screen(b1,232,12)",
       "s1=r157 s2=r154 s3=r166 s5=b1"},
      {9,
       "room_draw_background(103) res_load(165) res_load(154) res_load(185) txt_film_cache_load(9,0,ax9) "
       "txt_series_cache_load(9,0,ax9) txt_script_cache_load(9,0,ax9) disk_access_end bitmap_alloc(48,40) "
       "bitmap_alloc(48,40) bitmap_alloc(24,12) bitmap_alloc(32,20) grab_screen(b1,208,32) "
       "draw_sprite(r185.h3,232,60) draw_sprite(r185.h4,232,50) scriptagency_draw_scripts ui_draw_script_offers "
       "ui_draw_bag(0,4,ax0)",
       "s1=r165 s2=r154 s3=r185 s5=b1 s6=b2 s7=b3 s8=b4"},
      {11, "room_draw_background(111) res_load(156) res_load(154) disk_access_end ui_draw_ad_offers ui_draw_bag(0,3,ax0)",
       "s1=r156 s2=r154"},
      {12,
       "room_draw_background(109) res_load0(171) res_load(174) res_load(154) res_load0(151) res_load(197) "
       "disk_access_end bitmap_alloc(48,94) bitmap_alloc(48,94) grab_screen(b1,0,20) draw_sprite(r197.h1,12,74) "
       "draw_sprite(r197.h2,6,21)",
       "s0=r171 s1=r174 s2=r154 s3=r151 s4=r197 s5=b1 s6=b2"},
      {13, "res_load(161) res_load(152) disk_access_end ui_draw_info_board", "s0=r161 s2=r152"},
      {61, "res_load(161) res_load(152) disk_access_end ui_draw_info_board", "s0=r161 s2=r152"},
      {16, "room_draw_background(120) disk_access_end", ""},
      {20, "room_draw_background(123) disk_access_end", ""},
      {24, "room_draw_background(121) disk_access_end", ""},
      {25,
       "res_load0(163) res_load(153) disk_access_end coverage_build(1) ui_draw_transmitter_map(0)",
       "s0=r163 s1=r153"},
      {31,
       "res_load(150) res_load(158) res_load(152) res_load(175) txt_film_cache_load(31,1,ax31) "
       "txt_series_cache_load(31,1,ax31) disk_access_end bitmap_alloc(96,10) mem_calloc(14984,1) ui_draw_planner(1)",
       "s0=r150 s1=r158 s2=r152 s3=r175 s4=b1 s9=4000:3A88"},
      {62, "res_load(160) res_load(157) disk_access_end ui_draw_building_plan", "s1=r160 s2=r157"},
      {63,
       "res_load0(167) res_load0(172) res_load0(168) res_load(169) txt_film_cache_load(12,0,ax12) "
       "txt_series_cache_load(12,0,ax12) txt_script_cache_load(12,0,ax12) res_load_raw(42) disk_access_end "
       "ui_draw_actor_card ui_draw_shopping_lists present_frame",
       "s0=r167 s1=r168 s2=r169 s3=r172 s4=r42"},
      {64, "room_draw_background(124) disk_access_end", ""},
      {0, "disk_access_end", ""},
      {66, "disk_access_end", ""},
      {-5, "disk_access_end", ""},
      {7, "disk_access_end", ""},
      // Last: it clears the screen bitmap.
      {65, "res_load(150) disk_access_end room_draw_border newgame_draw_setup(0,ax0)", "s0=r150"},
  };
  for (const RoomRow& row : rows) {
    SCOPED_TRACE(row.room);
    // These words pick the plain variants of rooms 1 and 3. A positive pile would add two bitmaps
    // and a grab to room 1, and a talk state of 1 would end room 3 with room_boss_click instead of
    // the dialog.
    dg_set_word(ds::boss_talk_state, 0);
    dg_set_word(ds::office_paper_pile, 0);
    dg_set_word(ds::room_mode, 9);
    enter(row.room);
    EXPECT_EQ(lines(), std::string("disk_access_begin(ax4660) ") + row.calls);
    EXPECT_EQ(slots(), row.slots);
    EXPECT_EQ(dg_far(ds::background_tmp), 0u) << "no background drawn here: the stand-in holds none";
    // Looks at the last pixel of the bitmap, offset 38399 from its first. Room 65 must have
    // cleared as far as that, while the other rooms must leave the colour 7 from the set-up. The
    // bitmap is not refilled between rows, which is why 65 has to stay last.
    EXPECT_EQ(host_read8(SCREEN_SEG, 0x10 + 320 * 119 + 319), row.room == 65 ? 0 : 7);
  }
}

TEST_F(RoomAssets, RoomWordsSetOnEntering) {
  struct Case {
    int16_t room;
    uint16_t place;
    uint16_t before, after;
  };
  // Player 2 differs from the room owner, still 1 from the set-up, so the 2 expected in
  // shown_station and chart_station shows that they follow the player and not the owner.
  dg_set_word(ds::current_player, 2);
  const Case cases[] = {
      {2, ds::newsroom_warn, 1, 0},        {4, ds::located_list, 5, 0},       {4, ds::room_mode, 3, 0},
      {25, ds::shown_station, 0, 2},       {31, ds::room_mode, 3, 0},         {31, ds::audience_chart_day, 2, 0},
      {31, ds::chart_station, 0, 2},       {31, ds::planner_chart_kind, 1, 0}, {31, ds::planner_day_offset, 4, 0},
      {63, ds::room_mode, 0, 2},           {3, ds::boss_dialog_step, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.room) + " at " + std::to_string(c.place));
    // The starting value differs from the expected one in every case, so a room that left the word
    // alone would fail.
    dg_set_word(c.place, uint16_t(c.before));
    enter(c.room);
    EXPECT_EQ(dg_word(c.place), c.after);
  }
}

// The pile needs both an owner who is the current player and a count above zero. The count is
// signed: -1 behaves like 0, and neither allocates the two bitmaps. The letter is drawn in all
// four cases, for a foreign owner too.
TEST_F(RoomAssets, TheOfficeDrawsThePileOnlyForItsOwner) {
  struct Case {
    uint16_t owner;
    int16_t pile;
    const char* screen;
  };
  const Case cases[] = {
      {1, 2,
       "office_draw_paper_pile office_draw_letter bitmap_alloc(40,16) bitmap_alloc(40,16) grab_screen(b1,120,69)"},
      {1, 0, "office_draw_paper_pile office_draw_letter"},
      {1, -1, "office_draw_paper_pile office_draw_letter"},
      {2, 3, "office_draw_letter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.owner) + " pile " + std::to_string(c.pile));
    dg_set_word(ds::room_owner, uint16_t(c.owner));
    dg_set_word(ds::office_paper_pile, uint16_t(c.pile));
    enter(1);
    EXPECT_EQ(lines(), std::string("disk_access_begin(ax4660) room_draw_background(104) res_load(181) disk_access_end ") +
                           c.screen);
  }
  // Foreign rooms: the archive and the studio keep the bag closed.
  dg_set_word(ds::room_owner, 3);
  // Player 1 enters a room owned by 3. The same room in the table above, with owner 1, does record
  // ui_draw_bag(0,1,ax0), so the missing call comes from the ownership.
  enter(4);
  EXPECT_EQ(r.find("ui_draw_bag"), nullptr);
}

// The talk state is copied into room_mode whatever its value, but just the value 1 goes straight
// to the click handler; 0 and 2 both end with the dialog being drawn.
TEST_F(RoomAssets, TheBossTalksAtOnceOrShowsTheDialog) {
  for (uint16_t talk : {0, 1, 2}) {
    SCOPED_TRACE(talk);
    dg_set_word(ds::boss_talk_state, uint16_t(talk));
    enter(3);
    EXPECT_EQ(dg_word(ds::room_mode), talk);
    EXPECT_EQ(r.calls.back().name, talk == 1 ? "room_boss_click" : "boss_dialog_draw");
  }
}

TEST_F(RoomAssets, TheStudioTakesTheTargetDoorsStudioAndSize) {
  // The own figure targets door 4 of floor 6, studio 3 of size 2.
  const uint16_t fig = ds::figures.at(dg_word(ds::own_figure));
  // The studio is found in steps: the own figure's record gives floor and target door, the floor's
  // record has one studio byte per door, and byte 2 of that studio's record is its size. With
  // floor 6, door 4 and studio 3 each index is different, so mixing them up would show.
  dg_set_word(uint16_t(fig + offsetof(ds::figure_rec, floor)), 6);
  dg_set_word(uint16_t(fig + offsetof(ds::figure_rec, target_door)), 4);
  dg_set_byte(uint16_t(ds::floors.at(6) + offsetof(ds::floor_rec, studio) + 4), 3);
  // The size is a signed byte added to 112, giving background 114 for 2 and 111 for -1. Read as
  // unsigned, the stored 0xFF would ask for resource 367.
  for (int8_t size : {2, -1}) {
    SCOPED_TRACE(size);
    dg_set_byte(uint16_t(ds::studios.at(3) + 2), uint8_t(size));
    enter(5);
    EXPECT_EQ(dg_word(ds::current_studio), 3);
    const std::string bg = "room_draw_background(" + std::to_string(112 + size) + ")";
    // Several banks are needed for drawing alone and are freed again while the room is still
    // loading, which keeps them from taking heap together. mem_free_ptr(260) is slot 1, at 256 +
    // 4, freed through its variable after r62 has been drawn.
    EXPECT_EQ(lines(), "disk_access_begin(ax4660) clip_reset " + bg +
                           " res_load(170) res_load0(168) ui_draw_studio_items mem_free(r168) res_load(112) "
                           "draw_sprite(r112.h1,4,4) mem_free(r112) res_load(62) draw_sprite(r62.h1,160,4) "
                           "mem_free_ptr(260) res_load(192) res_load(154) bitmap_alloc(16,29) res_load(157) "
                           "txt_film_cache_load(5,3,ax5) txt_series_cache_load(5,3,ax5) "
                           "txt_script_cache_load(5,3,ax5) grab_screen(b1,248,83) disk_access_end "
                           "bitmap_alloc(80,83) bitmap_alloc(80,83) grab_screen(b2,0,30) ui_draw_studio "
                           "ui_draw_bag(0,5,ax0)");
    // The freed banks' pointers stay in slot 1 until the next load (the stand-in frees nothing).
    EXPECT_EQ(slots(), "s0=r170 s1=r62 s2=r154 s3=b1 s4=r192 s5=b2 s6=b3 s7=r157");
  }
}

// Hours 0 to 7 choose a pose from 188 to 191 whatever the previous one was; hours 8 and 12 keep
// the previous pose. When there are human seats, a kept pose of 0 or 192 becomes 191 while 190
// stays. Without them the 0 is kept and even loaded as resource 0.
TEST_F(RoomAssets, TheDealersPoseFollowsTheHour) {
  struct Case {
    uint16_t hour, before;
    int seats;
    uint16_t pose;
  };
  const Case cases[] = {
      {0, 190, 0, 188},  // 17:00
      {1, 190, 0, 188}, {2, 188, 0, 189}, {5, 188, 0, 190},
      {6, 188, 0, 191},  // 23:30
      {7, 188, 0, 191},
      {8, 189, 0, 189},  // 01:30: the last visit's pose
      {12, 0, 0, 0},     {12, 0, 1, 191}, {12, 192, 1, 191}, {12, 190, 1, 190},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hour) + " from " + std::to_string(c.before));
    hour = c.hour;
    seats_humans = c.seats;
    dg_set_word(ds::dealer_pose, uint16_t(c.before));
    enter(8);
    EXPECT_EQ(dg_word(ds::dealer_pose), c.pose);
    const std::string p = std::to_string(c.pose);
    // The pose bank is loaded, drawn and freed before the room's lasting banks are loaded, so it
    // appears in the calls but in none of the slots.
    EXPECT_EQ(lines(), "disk_access_begin(ax4660) room_draw_background(106) clock_hour res_load(" + p +
                           ") dealer_draw_pose mem_free(r" + p +
                           ") res_load(187) res_load(150) res_load(155) res_load(157) res_load(154) "
                           "txt_film_cache_load(8,0,ax8) txt_series_cache_load(8,0,ax8) disk_access_end "
                           "bitmap_alloc(72,53) bitmap_alloc(72,53) grab_screen(b1,16,18) ui_draw_dealer_shelf(0) "
                           "ui_draw_bag(0,2,ax0)");
    EXPECT_EQ(slots(), "s0=r150 s1=r157 s2=r154 s3=r155 s4=r187 s5=b1 s6=b2");
  }
}

// The cases sit at the edges of the steps: up to 2 gives 194, 3 and 4 give 195, 5 to 7 give 196, 8
// to 10 give 198. The numbers skip 197, a bank that room 12 loads. Values beyond 10, and 0xFFFF,
// keep the decor of the visit before.
TEST_F(RoomAssets, TheEstateAgentsDecorFollowsTheWealth) {
  struct Case {
    uint16_t wealth, before, decor;
  };
  const Case cases[] = {{0, 0, 194}, {2, 0, 194}, {3, 0, 195}, {4, 0, 195}, {5, 0, 196}, {7, 0, 196},
                        {8, 0, 198}, {9, 0, 198}, {10, 0, 198}, {11, 195, 195}, {12, 196, 196}, {0xFFFF, 194, 194}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wealth);
    dg_set_word(ds::estate_wealth, uint16_t(c.wealth));
    dg_set_word(ds::estate_decor, uint16_t(c.before));
    enter(10);
    EXPECT_EQ(dg_word(ds::estate_decor), c.decor);
    const std::string d = std::to_string(c.decor);
    EXPECT_EQ(lines(), "disk_access_begin(ax4660) room_draw_background(108) res_load(193) res_load(" + d +
                           ") disk_access_end estate_draw_wealth bitmap_alloc(32,10) grab_screen(b1,248,40) "
                           "bitmap_alloc(32,10)");
    EXPECT_EQ(slots(), "s0=r193 s1=r" + d + " s2=b1 s3=b2");
  }
}

// When resource 209 exists, the names are loaded and the slots drawn, and game state 3 adds the
// overlay box and changes the mode from 4 to 2. When it is absent, no names are loaded: disk mode
// 1 leads to the insert-disk box and disk mode 2 to the not-found box.
TEST_F(RoomAssets, TheSaveRoomShowsTheSlotsOrWhyThereAreNone) {
  struct Case {
    uint16_t exists, disk_mode, state;
    const char* screen;
    uint16_t mode;
  };
  const Case cases[] = {
      {1, 2, 1, "disk_access_end savegame_names_load save_slots_draw", 4},
      {1, 2, 3, "disk_access_end savegame_names_load save_slots_draw save_overlay_box(0)", 2},
      {0, 1, 3, "disk_access_end res_disk_mode save_insert_disk_box(0)", 5},
      {0, 2, 1, "disk_access_end res_disk_mode save_not_found_box(0)", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.exists) + " " + std::to_string(c.disk_mode) + " " + std::to_string(c.state));
    exists_209 = c.exists, disk_mode = c.disk_mode;
    dg_set_word(ds::game_state, uint16_t(c.state));
    // The clock pause is the last call on every path of this room, so its value comes back as the
    // result.
    EXPECT_EQ(enter(58), 0x4321) << "the clock pause's result";
    // The room uses two disk brackets. The first ends before the name memory is allocated, and a
    // second is opened around the test for resource 209 and closed whether or not it was found.
    EXPECT_EQ(lines(), std::string("disk_access_begin(ax4660) room_draw_background(116) res_load(182) disk_access_end "
                                   "savegame_names_alloc disk_access_begin(ax0) res_exists(209) ") +
                           c.screen + " game_clock_pause");
    EXPECT_EQ(dg_word(ds::room_mode), c.mode);
  }
}

// Below 20 points the key is asked for, and a non-zero answer brings text 350, the speech and
// master_key(2,2). With 19 points and no key the sequence stops after the question; with 20 the
// question is not asked at all. Points are signed, so -5 counts as below the limit.
TEST_F(RoomAssets, VizarTakesTheMasterKeyBackAtNineteenPoints) {
  struct Case {
    int16_t points;
    uint16_t bit;
    uint8_t present;
    const char* screen;
  };
  const Case cases[] = {
      {19, 1, 0, "ui_draw_vizar_office master_key(2,0) text_dup(350) vizar_say(0,r350) master_key(2,2)"},
      {-5, 1, 1,
       "ui_draw_vizar_office ui_draw_bag(0,7,ax0) master_key(2,0) text_dup(350) vizar_say(0,r350) master_key(2,2)"},
      {19, 0, 0, "ui_draw_vizar_office master_key(2,0)"},
      {20, 1, 0, "ui_draw_vizar_office"},
  };
  dg_set_word(ds::current_player, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    key_bit = c.bit;
    dg_set_word(uint16_t(ds::player_record.at(2) + offsetof(ds::player_rec, vizar_points)), uint16_t(c.points));
    dg_set_byte(ds::present_carried.at(2), c.present);
    // Player 1 carries a present in every case while player 2 is current, so the bag may appear
    // just in the row that sets player 2's own byte.
    dg_set_byte(ds::present_carried.at(1), 1);  // another's present is not ours
    enter(14);
    EXPECT_EQ(lines(), std::string("disk_access_begin(ax4660) room_draw_background(102) res_load0(151) res_load(159) "
                                   "res_load(154) disk_access_end ") +
                           c.screen);
  }
}

// Both options are switched together, so the test pins their joint effect. With them off the
// planner asks for the same 14984 bytes as in the room table, which shows that the installed hooks
// change nothing there by themselves.
TEST_F(RoomAssets, TheRulesHooksSizeThePlannerAndKeepTheShopsStrip) {
  // The options' hooks as the engine's start-up installs them.
  rules_options_install();
  struct {
    int on;
    uint16_t window;
  } cases[] = {{0, 14984}, {1, 17288}};
  for (auto& c : cases) {
    series_top_opt = c.on, cast_fit_opt = c.on;
    // Clears what the previous pass saved, so that castfit_bg_saved tells about this entry into
    // room 63 and not an earlier one.
    castfit_reset();
    r.calls.clear();
    enter(31);
    EXPECT_EQ(r.find("mem_calloc")->w[0], c.window) << c.on;
    enter(63);
    EXPECT_EQ(castfit_bg_saved(), c.on == 1);
    // Saving the strip must not add a recorded call after the frame is presented, with the option
    // on or off.
    EXPECT_EQ(r.calls.back().name, "present_frame");
  }
  // The options are globals that outlive the fixture, so they are put back for the tests that
  // follow.
  series_top_opt = 0, cast_fit_opt = 0;
  castfit_reset();
}

// The argument and the current room differ here on purpose, so enter(), which sets both alike,
// cannot be used. Room 62's banks 160 and 157 are loaded, then room 13's info board is drawn, and
// the board's 0x66 is returned.
TEST_F(RoomAssets, TheScreenFollowsTheShownRoomAndTheResultIsTheLastCalls) {
  // Loads by the argument, screen by the room shown.
  r.calls.clear();
  dg_set_word(ds::current_room, 13);
  r.act["ui_draw_info_board"] = [](const rec::Call&) { return 0x66u; };
  EXPECT_EQ(room_load_assets(62, 0), 0x66);
  EXPECT_EQ(lines(), "disk_access_begin(ax0) res_load(160) res_load(157) disk_access_end ui_draw_info_board");
}

}  // namespace
