// The TV picture and the TV family over recording stand-ins: the picture chosen by hour, minute
// and programme, the draw with its cache, overlay and skip rules, and the family's watchers,
// places, poses and sprite reloads.
#include <algorithm>
#include <string>
#include <vector>

#include "call_lines.h"
#include "core/far.h"
#include "game/day.h"
#include "core/ds_map.h"
#include "res_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using calls::Callee;

constexpr Callee CALLEES[] = {
    {{"clock_hour", rt::clock_hour.seg, rt::clock_hour.off}, ""},
    {{"sched_program_at", rt::sched_program_at.seg, rt::sched_program_at.off}, "ww"},
    {{"tv_show_picture", rt::tv_show_picture.seg, rt::tv_show_picture.off}, "w"},
    {{"cursor_shape_push", rt::cursor_shape_push.seg, rt::cursor_shape_push.off}, "w"},
    {{"disk_access_begin", rt::disk_access_begin.seg, rt::disk_access_begin.off}, ""},
    {{"disk_access_end", rt::disk_access_end.seg, rt::disk_access_end.off}, ""},
    {{"res_cache_unpack", rt::res_cache_unpack.seg, rt::res_cache_unpack.off}, "ww"},
    {{"res_load0", rt::res_load0.seg, rt::res_load0.off}, "w"},
    {{"res_load", rt::res_load.seg, rt::res_load.off}, "w"},
    {{"clip_panel", rt::clip_panel.seg, rt::clip_panel.off}, ""},
    {{"draw_sprite_to", rt::draw_sprite_to.seg, rt::draw_sprite_to.off}, "ppww"},
    {{"bitmap_put", rt::bitmap_put.seg, rt::bitmap_put.off}, "ppww"},
    {{"cursor_hide", rt::cursor_hide.seg, rt::cursor_hide.off}, ""},
    {{"cursor_show", rt::cursor_show.seg, rt::cursor_show.off}, "a"},
    {{"mem_free", rt::mem_free.seg, rt::mem_free.off}, "p"},
    {{"clip_reset", rt::clip_reset.seg, rt::clip_reset.off}, ""},
    {{"tvfam_draw_room", rt::tvfam_draw_room.seg, rt::tvfam_draw_room.off}, ""},
    {{"random_n", rt::random_n.seg, rt::random_n.off}, "ww"},
    {{"tv_family_load_sprite", rt::tv_family_load_sprite.seg, rt::tv_family_load_sprite.off}, "w"},
    {{"bank_mem_size", rt::bank_mem_size.seg, rt::bank_mem_size.off}, "p"},
    {{"far_memcpy", rt::far_memcpy.seg, rt::far_memcpy.off}, "ppw"},
    {{"sprite_bank_fixup", rt::sprite_bank_fixup.seg, rt::sprite_bank_fixup.off}, "p"},
    {{"tvfam_draw_viewer0", rt::tvfam_draw_viewer0.seg, rt::tvfam_draw_viewer0.off}, ""},
    {{"tvfam_draw_viewer1", rt::tvfam_draw_viewer1.seg, rt::tvfam_draw_viewer1.off}, ""},
    {{"tvfam_draw_viewer2", rt::tvfam_draw_viewer2.seg, rt::tvfam_draw_viewer2.off}, ""},
    {{"tvfam_draw_viewer3", rt::tvfam_draw_viewer3.seg, rt::tvfam_draw_viewer3.off}, ""},
    {{"tvfam_draw_viewer4", rt::tvfam_draw_viewer4.seg, rt::tvfam_draw_viewer4.off}, ""},
};

// A picture bank of three 8 x 2 pictures at BANK_SEG (pixels of picture k in colour 10k), the
// content tables at TABLE_SEG.
constexpr uint16_t BANK_SEG = 0x4C00, TABLE_SEG = 0x4D00, PANEL_SEG = 0x4E00;

struct Tv : GameRes {
  rec::Recorder r;
  calls::Lines fmt;
  // Hours count from 17:00, so 1 is 18:00, 3 is 20:00 and 6 is 23:00; 0 is the time before 18:00.
  int16_t hour = 3;
  uint16_t programme = 0, draws = 0;

  void SetUp() override {
    GameRes::SetUp();
    R.DS = DGROUP_SEG;
    fmt.install(r, CALLEES);
    host_write16(BANK_SEG, 0, 3);
    for (int k = 1; k <= 3; ++k) {
      // The headers follow the count word, 8 bytes each: pictures 1, 2 and 3 at 2, 10 and 18.
      // Expected lines name them by these offsets, 0002, 000A and 0012.
      const uint16_t h = uint16_t(8 * k - 6), pix = uint16_t(0x100 * k);
      // The width of 1 is in units of 8 pixels and the height is 2 rows, hence the 16 pixel bytes
      // written below, followed by the far pointer to them.
      const uint16_t head[4] = {1, 2, pix, BANK_SEG};
      for (int i = 0; i < 4; ++i) host_write16(BANK_SEG, uint16_t(h + 2 * i), head[i]);
      for (int i = 0; i < 16; ++i) host_write8(BANK_SEG, uint16_t(pix + i), uint8_t(10 * k));
    }
    // Cache and loader hand out the same bank, so the log alone tells which of the two a picture
    // came from.
    const auto bank = [](const rec::Call&) { return far_make(BANK_SEG, 0); };
    r.act["res_cache_unpack"] = bank;
    r.act["res_load0"] = bank;
    r.act["res_load"] = [](const rec::Call& c) { return calls::res_ptr(c.w[0]); };
    // The answer is read from the fixture at the time of the call, so a test can change the hour
    // between calls. The cast to 16 bits keeps the upper word 0 for a negative hour.
    r.act["clock_hour"] = [this](const rec::Call&) { return uint32_t(uint16_t(hour)); };
    r.act["sched_program_at"] = [this](const rec::Call&) { return uint32_t(programme); };
    // The offset of the made-up pointer is the resource number, so a stored sprite pointer shows
    // which bank was asked for.
    r.act["tv_family_load_sprite"] = [](const rec::Call& c) { return far_make(0x7000, c.w[0]); };
    dg_set_far(ds::films_ptr, far_make(TABLE_SEG, 0));
    dg_set_far(ds::series_ptr, far_make(TABLE_SEG, 0x4000));
    dg_set_far(ds::panel_bank, far_make(PANEL_SEG, 0));
    // 0 lets the picture and the family be drawn; the tests write 30 to turn them off.
    dg_set_word(ds::tv_switch, 0), dg_set_word(ds::tvfam_switch, 0), dg_set_word(ds::tv_picture_last, 0);
    dg_set_word(ds::current_player, 1), dg_set_word(ds::tv_channel, 1);
    dg_set_word(ds::screen_segment, 0xA000);
  }
  void TearDown() override {
    native_unplant_all();
    GameRes::TearDown();
  }
  std::string lines() const { return fmt.of(r); }
  // Sets the three fields the picture and the family depend on and leaves the rest of the record
  // as it was.
  static void film(uint16_t id, uint16_t jingle, uint8_t genre, uint8_t flags) {
    const uint32_t f = day::film_at(id);
    far_set_word(f, offsetof(ds::film_rec, jingle), jingle);
    far_set_byte(f, offsetof(ds::film_rec, genre), genre);
    far_set_byte(f, offsetof(ds::film_rec, flags), flags);
  }
  static void series(uint16_t id, uint16_t jingle, uint8_t genre, uint8_t flags) {
    const uint32_t s = day::series_at(id);
    far_set_word(s, offsetof(ds::series_rec, jingle), jingle);
    far_set_byte(s, offsetof(ds::series_rec, genre), genre);
    far_set_byte(s, offsetof(ds::series_rec, flags), flags);
  }
  // Reads a word at a byte offset in a member's record: 4 is x, 6 the pose, 8 the state and 10 the
  // counter; the far pointer to the sprite bank is at 0.
  static uint16_t member(int i, int field) { return dg_word(uint16_t(ds::tvfam_member.at(i) + field)); }
};

TEST_F(Tv, ThePictureFollowsTheHourMinuteAndProgramme) {
  struct Case {
    int16_t hour, minute;
    uint16_t channel, ad, programme, picture;
    const char* what;
  };
  film(5, 0, 3, 0), film(6, 245, 3, 0), series(3, 0, 3, 0), series(4, 251, 2, 0);
  // The minute splits the hour: 4 still shows the news, 5 and 54 the programme, 55 the ad picture
  // or the test picture. Without a jingle the picture is 220 plus the genre for a film and 230
  // plus the genre for a series, so genre 3 gives 223 and 233; a jingle other than 0 is the
  // picture itself. Programmes from 1000 up are series: 1003 is series 3.
  const Case cases[] = {
      {0, 30, 1, 0, 5, 220, "before 18:00"},
      {3, 0, 1, 0, 5, 236, "the news"},
      {3, 4, 2, 0, 5, 236, "the news"},
      {3, 55, 2, 1007, 5, 237, "an ad booked"},
      {3, 59, 2, 0, 5, 238, "no ad"},
      {3, 30, 1, 0, 0, 238, "nothing on air"},
      {3, 30, 1, 0, 5, 223, "a film by its genre"},
      {3, 5, 3, 0, 6, 245, "a film's jingle"},
      {3, 54, 1, 0, 1003, 233, "a series by its genre"},
      {3, 30, 1, 0, 1004, 251, "a series' jingle"},
      {3, -1, 1, 0, 5, 223, "a negative minute"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    r.calls.clear();
    hour = c.hour, programme = c.programme;
    dg_set_word(ds::game_minute, uint16_t(c.minute)), dg_set_word(ds::tv_channel, uint16_t(c.channel));
    // The other two channels get a booked ad, so reading the wrong one would give 237 in the case
    // that expects 238.
    for (uint16_t ch = 1; ch <= 3; ++ch) dg_set_word(day::sched_at(ch, 2, 3), uint16_t(ch == c.channel ? c.ad : 9));
    tv_update_picture();
    EXPECT_EQ(r.calls.back().name, "tv_show_picture");
    EXPECT_EQ(r.calls.back().w[0], c.picture);
    // The programme is not asked for in every case; when it is, the channel and the hour must be
    // handed on.
    if (const rec::Call* s = r.find("sched_program_at")) {
      EXPECT_EQ((std::vector<uint16_t>{s->w[0], s->w[1]}), (std::vector<uint16_t>{c.channel, 3}));
    }
  }
}

TEST_F(Tv, ThePictureIsDrawnFromTheCacheOrLoadedAndSkippedWhenShown) {
  // A picture is drawn when it differs from the last one and the switch is 0. Two cases break this
  // rule: 238 is drawn again although it was the last, and 220 is drawn although the switch is 30.
  struct Case {
    uint16_t picture, tv_switch, last, channel;
  };
  // Offset 0002 is picture 1 of the bank, drawn into the panel. Channels 2 and 3 lay picture 2
  // (000A) or 3 (0012) over it; channel 1 adds nothing.
  const std::string tail =
      " clip_panel draw_sprite_to(4E00:0002,4C00:0002,5,5)";
  const std::string end = " cursor_hide mem_free(4C00:0000) cursor_show(ax0) clip_reset";
  const std::string cached236 = "cursor_shape_push(3) disk_access_begin res_cache_unpack(9,0) disk_access_end cursor_shape_push(0)";
  const std::string cached238 = "cursor_shape_push(3) disk_access_begin res_cache_unpack(11,0) disk_access_end cursor_shape_push(0)";
  const std::string loaded = "disk_access_begin cursor_shape_push(3) res_load0(245) cursor_shape_push(0) disk_access_end";
  // The calls expected; none: not drawn.
  const std::vector<std::pair<Case, std::string>> cases = {
      {{236, 0, 0, 1}, cached236 + tail + end},
      {{245, 0, 0, 1}, loaded + tail + end},
      {{236, 0, 236, 1}, ""},
      {{236, 30, 0, 1}, ""},
      {{220, 30, 0, 1}, "cursor_shape_push(3) disk_access_begin res_cache_unpack(14,0) disk_access_end cursor_shape_push(0)" + tail + end},
      {{238, 0, 238, 1}, cached238 + tail + end},
      {{238, 0, 0, 3}, cached238 + tail + " bitmap_put(4C00:0012,4C00:0002,16,27)" + end},
      {{238, 0, 0, 2}, cached238 + tail + " bitmap_put(4C00:000A,4C00:0002,16,27)" + end},
  };
  for (const auto& [c, want] : cases) {
    SCOPED_TRACE(std::to_string(c.picture) + " switch " + std::to_string(c.tv_switch) + " last " + std::to_string(c.last));
    r.calls.clear();
    dg_set_word(ds::tv_switch, uint16_t(c.tv_switch)), dg_set_word(ds::tv_picture_last, uint16_t(c.last)), dg_set_word(ds::tv_channel, uint16_t(c.channel));
    // Clears the pixel to be checked, so colour left there by the case before cannot pass for a
    // new draw.
    host_write8(0xA000, uint16_t(124 * 320 + 8), 0);
    const uint64_t t0 = T;
    tv_show_picture(c.picture);
    EXPECT_EQ(lines(), want);
    // The number is stored even when nothing is drawn: 236 with the switch at 30 becomes the last
    // picture all the same.
    EXPECT_EQ(dg_word(ds::tv_picture_last), c.picture);
    // Picture 1 of the bank at column 1, row 124; five lookups when the picture is not cached.
    EXPECT_EQ(host_read8(0xA000, uint16_t(124 * 320 + 8)), want.empty() ? 0 : 10);
    if (c.picture == 245) {
      // A lower bound of 133 + 110 = 243, since drawing adds its own charge on top.
      EXPECT_GE(T - t0, 133u + 5 * 22);
    }
  }
}

// A human seat starts with an empty cache: the test picture shown again is loaded again, not taken
// from the slot the word after the last picture happens to name.
TEST_F(Tv, AnEmptyCacheLoadsTheTestPictureAgain) {
  // Both words of all four entries are cleared, as is the word behind the last picture. In the
  // test above 238 came from the cache; here it must go through the loader.
  for (int i = 0; i < 4; ++i) dg_set_word(ds::tv_picture_cache.at(i), 0), dg_set_word(uint16_t(ds::tv_picture_cache.at(i) + 2), 0);
  dg_set_word(uint16_t(ds::tv_picture_last + 2), 0);
  dg_set_word(ds::tv_switch, 0), dg_set_word(ds::tv_picture_last, 238), dg_set_word(ds::tv_channel, 1);
  r.calls.clear();
  tv_show_picture(238);
  EXPECT_EQ(lines(),
            "disk_access_begin cursor_shape_push(3) res_load0(238) cursor_shape_push(0) disk_access_end clip_panel "
            "draw_sprite_to(4E00:0002,4C00:0002,5,5) cursor_hide mem_free(4C00:0000) cursor_show(ax0) clip_reset");
}

TEST_F(Tv, TheFamilyWatchesTheOwnProgrammeThreeAtMost) {
  struct Case {
    uint16_t on_air;   // row 0 of the hour's slot
    uint8_t flags;     // the programme's watcher bits
    int16_t hour, t;
    uint16_t mode;
    std::vector<int> placed;  // members drawn, in order
    bool reload;
    uint16_t x[5];  // x of the placed members
  };
  // Members are taken in the order 0 to 4 until three are placed: 0x1F marks all five, so 0, 1 and
  // 2 appear. 0x1C sets bits 2, 3 and 4, which are members 2, 4 and 3. The x depends on the
  // company: member 0 sits at 13 alone but at 34 beside member 1.
  const Case cases[] = {
      // Bits 1, 0, 2, 4, 3 for members 0..4.
      {5, 0x02, 3, 25, 0, {0}, true, {13}},
      {5, 0x01, 3, 25, 0, {1}, true, {6}},
      {5, 0x03, 3, 25, 0, {0, 1}, true, {34, 6}},
      {5, 0x1F, 3, 25, 1, {0, 1, 2}, true, {34, 6, 60}},
      {5, 0x1C, 3, 25, 1, {2, 3, 4}, true, {13, 39, 64}},
      {5, 0x1C, 6, 25, 1, {2, 3}, true, {13, 39}},  // 23:00: member 4 sleeps
      {9999, 0x1C, 3, 25, 0, {2, 3, 4}, false, {13, 39, 64}},  // goes on from the hour before
      {9999, 0x1C, 3, 25, 2, {2, 3, 4}, true, {13, 39, 64}},
      {0, 0x1F, 3, 25, 0, {}, false, {}},
  };
  film(5, 0, 4, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.on_air) + " flags " + std::to_string(c.flags) + " mode " + std::to_string(c.mode));
    r.calls.clear();
    film(5, 0, 4, c.flags);
    programme = 5, hour = c.hour;
    dg_set_word(day::sched_at(1, 0, uint16_t(c.hour)), uint16_t(c.on_air));
    dg_set_word(ds::onair_topicality, uint16_t(c.t));
    dg_set_word(ds::tvfam_fill, 77);
    dg_set_word(ds::tv_switch_frames, 0), dg_set_word(ds::tv_switch_mode, 0);
    // The state starts at 9, so a member who is not watching must really be set to 0 and not
    // merely be left alone.
    for (int i = 0; i < 5; ++i) dg_set_word(uint16_t(ds::tvfam_member.at(i) + 8), 9);
    tv_family_update(c.mode);
    std::vector<int> drawn;
    for (const rec::Call& k : r.calls)
      if (k.name.rfind("tvfam_draw_viewer", 0) == 0) drawn.push_back(k.name.back() - '0');
    EXPECT_EQ(drawn, c.placed);
    for (int i = 0; i < 5; ++i) {
      const bool placed = std::find(c.placed.begin(), c.placed.end(), i) != c.placed.end();
      if (!placed) {
        EXPECT_EQ(member(i, 8), 0) << i;
      }
    }
    for (size_t k = 0; k < c.placed.size(); ++k) EXPECT_EQ(member(c.placed[k], 4), c.x[k]) << c.placed[k];
    const int loads = int(std::count_if(r.calls.begin(), r.calls.end(),
                                        [](const rec::Call& k) { return k.name == "tv_family_load_sprite"; }));
    // A reload loads one bank for each placed member. Row 9999 carries on the hour before and
    // needs none in mode 0, while mode 2 reloads regardless.
    EXPECT_EQ(loads, c.reload ? int(c.placed.size()) : 0);
    EXPECT_EQ(dg_word(ds::tvfam_fill), c.reload ? 0 : 77);
    if (c.reload && !c.placed.empty()) {
      // Indexed by member: the resource numbers do not follow the order of the members, as member
      // 1 has 180.
      static constexpr uint16_t BANK[5] = {176, 180, 177, 178, 179};
      EXPECT_EQ(r.find("tv_family_load_sprite")->w[0], BANK[c.placed[0]]);
      EXPECT_EQ(dg_far(ds::tvfam_member.at(c.placed[0])), far_make(0x7000, BANK[c.placed[0]]));
    }
    // Modes 0 and 1 set the switch timing to 7 and 2; mode 2 leaves both words at the 0 written
    // before the call.
    EXPECT_EQ(dg_word(ds::tv_switch_frames), c.mode == 2 ? 0 : 7);
    EXPECT_EQ(dg_word(ds::tv_switch_mode), c.mode == 2 ? 0 : 2);
    // The pointer shape is changed before any other call and set back to 0 after the last one,
    // even when nobody is placed.
    EXPECT_EQ(r.calls.front().name, "cursor_shape_push");
    EXPECT_EQ(r.calls.back().name, "cursor_shape_push");
    EXPECT_EQ(r.calls.back().w[0], 0);
  }
  // The switch off: nothing.
  r.calls.clear();
  dg_set_word(ds::tvfam_switch, 30);
  tv_family_update(1);
  // With the switch off the routine returns before its first call, so not even the pointer shape
  // changes.
  EXPECT_TRUE(r.calls.empty());
}

TEST_F(Tv, TheFamilysPosesFollowTheTopicalityAndGenre) {
  struct Case {
    int member;
    int16_t hour, t;
    uint8_t genre;
    bool series;
    uint16_t state, pose, counter;
  };
  // A 99 in the pose or counter column means the routine left that word alone, since 99 is written
  // there first. For member 0 the topicality picks the pose up to a point (5 gives 4, 15 gives 5,
  // 25 gives 0), while at 40 the genre decides, and film and series differ: genre 4 gives 6 for a
  // film but 3 for a series.
  const Case cases[] = {
      {0, 3, 5, 1, false, 1, 4, 1},   {0, 3, 15, 1, false, 1, 5, 1},  {0, 3, 25, 1, false, 1, 0, 1},
      {0, 3, 40, 4, false, 1, 6, 1},  {0, 3, 40, 5, false, 1, 2, 1},  {0, 3, 40, 4, true, 1, 3, 1},
      {1, 3, 15, 1, false, 1, 2, 1},  {1, 6, 40, 1, false, 1, 5, 1},  {1, 6, 15, 1, false, 2, 99, 1},
      {2, 3, 5, 1, false, 2, 99, 0},  {2, 3, 9, 1, false, 1, 12, 0},  {2, 3, 40, 4, false, 1, 11, 0},
      {2, 3, 40, 3, false, 1, 14, 0}, {2, 5, 3, 1, false, 3, 99, 0},  {3, 3, 3, 1, false, 1, 7, 99},
      {3, 3, 8, 1, false, 1, 6, 99},  {3, 3, 30, 1, false, 1, 8, 99}, {3, 3, 31, 1, false, 1, 9, 99},
      {4, 3, 5, 1, false, 1, 12, 0},  {4, 3, 21, 1, false, 2, 13, 0}, {4, 3, 15, 1, false, 1, 0, 0},
  };
  // The flag bit for each member, in member order; members 0 and 1 are swapped, as are 3 and 4.
  static constexpr int BIT[5] = {1, 0, 2, 4, 3};
  // A fixed draw makes the poses and member 0's counter repeatable.
  r.act["random_n"] = [](const rec::Call&) { return 1u; };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.member) + " hour " + std::to_string(c.hour) + " t " + std::to_string(c.t));
    // One bit is set, so the member under test watches alone and no other takes one of the three
    // places.
    const uint8_t flags = uint8_t(1 << BIT[c.member]);
    if (c.series) series(2, 0, c.genre, flags), programme = 1002;
    else film(5, 0, c.genre, flags), programme = 5;
    hour = c.hour;
    dg_set_word(day::sched_at(1, 0, uint16_t(c.hour)), 5);
    dg_set_word(ds::onair_topicality, uint16_t(c.t));
    for (int f : {6, 8, 10}) dg_set_word(uint16_t(ds::tvfam_member.at(c.member) + f), 99);
    // Must come after the loop above, which has just written 99 here when member 0 is the one
    // tested.
    dg_set_word(uint16_t(ds::tvfam_member.at(0) + 10), 7);
    tv_family_update(1);
    EXPECT_EQ(member(c.member, 8), c.state);
    EXPECT_EQ(member(c.member, 6), c.pose);
    // Member 0's counter goes on when the draw says 1, and wraps from 8 to 1.
    EXPECT_EQ(member(c.member, 10), c.member == 0 ? 1 : c.counter);
  }
}

TEST_F(Tv, ASpriteBankIsCopiedIntoTheAreaAndTheStopResetsTheTiming) {
  dg_set_far(ds::tvfam_sprite_area, far_make(0x4400, 0x20));
  dg_set_word(ds::tvfam_fill, 0x100);
  // The second word of a far pointer is its segment, so the copy in the sprite area reports 96
  // bytes and the loaded bank 100. The different sizes show which one is used for what: 100 bytes
  // are copied, but the area fills by 96.
  r.act["bank_mem_size"] = [](const rec::Call& c) { return c.w[1] == 0x4400 ? 96u : 100u; };
  // The bank goes to the start of the area plus what is already filled: 0x20 + 0x100 = 0x120.
  EXPECT_EQ(tv_family_load_sprite(177), far_make(0x4400, 0x120));
  // The loaded bank is freed after its bytes are copied and the copy is fixed up; the size that
  // moves the fill mark is then taken from the copy.
  EXPECT_EQ(lines(),
            "res_load(177) bank_mem_size(r177) far_memcpy(4400:0120,r177,100) sprite_bank_fixup(4400:0120) "
            "mem_free(r177) bank_mem_size(4400:0120)");
  EXPECT_EQ(dg_word(ds::tvfam_fill), 0x100 + 96);

  dg_set_word(ds::tv_switch_frames, 7), dg_set_word(ds::tv_switch_mode, 2);
  tv_family_stop();
  EXPECT_EQ(dg_word(ds::tv_switch_frames), 0);
  // The stop sets the mode to 1, not back to the 0 it has before a family update.
  EXPECT_EQ(dg_word(ds::tv_switch_mode), 1);
}

}  // namespace
