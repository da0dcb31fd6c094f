// The original screenplays: the unfinished screenplays, series and films filled after a load with
// the option on and put back with it off, the expected heads, and the built-in texts.
#include <algorithm>
#include <cstring>

#include "core/events.h"
#include "core/options.h"
#include "game/original_screenplays.h"
#include "game/savegame.h"
#include "origscripts.h"
#include "rules_fixture.h"

using namespace rulesfix;
using zorbel::origscripts_films, zorbel::origscripts_series, zorbel::origscripts_sp;

namespace {

struct OrigScripts : Rules {
  void SetUp() override {
    Rules::SetUp();
    origscripts_reset();
    orig_scripts_opt = 1;
    make_unfinished();
  }
  void TearDown() override {
    orig_scripts_opt = -1;
    difftest_on = 0;
    origscripts_reset();
    Rules::TearDown();
  }
  static uint8_t* sp(uint16_t n) { return gfix::record(ds::screenplays_ptr, 435, n); }
  // The 23 screenplays, their series and the two films as the game's data holds them: no price, roles,
  // shopping lists or episode data.
  static void make_unfinished() {
    for (const auto& e : origscripts_sp) {
      uint8_t* r = sp(e.number);
      std::memset(r, 0, 435);
      r[5] = 2;  // in the agency's pool
    }
    for (const auto& e : origscripts_series) {
      uint8_t* s = series(e.number);
      s[33] = e.genre, s[34] = e.episodes_orig, s[35] = 0, s[37] &= 0xE0;
      put_le32(s + 39, 0), put_le32(s + 43, 0);
      s[53] = s[54] = 0;
    }
    for (const auto& f : origscripts_films) film(f.number)[0] = 8, film(f.number)[7] = uint8_t(4 | (film(f.number)[7] & 3));
  }
  static int32_t get32(const uint8_t* p) { return int32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }
  static bool head_is(const uint8_t* r, const uint8_t* want) {
    for (int i = 0; i < 435; ++i)
      if ((i < 4 || (i >= 5 && i < 8) || i >= 358) && r[i] != want[i]) return false;
    return true;
  }
  static bool blocks_are(const uint8_t* r, const uint8_t* want) { return std::memcmp(r + 8, want + 8, 350) == 0; }
};

TEST_F(OrigScripts, OptionOnFillsScreenplaysSeriesAndFilms) {
  game_load(SAVE_RES_START, 0);  // the new game's start state, through the load's hook
  EXPECT_TRUE(origscripts_active());
  for (const auto& e : origscripts_sp) {
    SCOPED_TRACE(e.number);
    EXPECT_TRUE(head_is(sp(e.number), e.rec));
  }
  for (const auto& e : origscripts_series) {
    SCOPED_TRACE(e.number);
    const uint8_t* s = series(e.number);
    EXPECT_EQ(s[34], e.episodes);
    EXPECT_EQ(s[35], 1);
    EXPECT_EQ(s[37] & 0x1F, e.family);
    EXPECT_EQ(get32(s + 43), e.episode_price);  // the price comes from the start state
    EXPECT_EQ(s[53], e.critics);
    EXPECT_EQ(s[54], e.press);
  }
  for (const auto& f : origscripts_films) EXPECT_EQ(film(f.number)[7] & ~3, 12) << f.number;
  // The start state has no shopping lists for them: they get the built-in ones.
  EXPECT_TRUE(blocks_are(sp(37), origscripts_sp[9].rec));
}

// The test game as it is: its unfinished records, loaded by a new game with the option on, become
// exactly the built-in tables (the launcher's rule is made from the same source); the kit's own
// description of screenplay 37 stays, the empty texts take ours.
struct OrigScriptsKit : Rules {
  void SetUp() override {
    Rules::SetUp();
    origscripts_reset();
    orig_scripts_opt = 1;
  }
  void TearDown() override {
    orig_scripts_opt = -1;
    origscripts_reset();
    Rules::TearDown();
  }
  // Screenplay n's English text block in the test game.
  static kit::Bytes text_block(uint16_t n) {
    const kit::Bytes r = gfix::resource(250);
    return kit::Bytes(r.begin() + kit::get_u16(r, 2 * (n - 1)), r.begin() + kit::get_u16(r, 2 * n));
  }
};

TEST_F(OrigScriptsKit, TheTestGamesUnfinishedRecordsFillToTheBuiltInTables) {
  for (const auto& e : origscripts_sp) {
    const uint8_t* r = gfix::record(ds::screenplays_ptr, 435, e.number);
    EXPECT_EQ(r[0] | r[1] | r[2] | r[3], 0) << e.number;
    EXPECT_EQ(std::count(r + 360, r + 420, 0), 60) << e.number;
  }
  game_load(SAVE_RES_START, 0);
  ASSERT_TRUE(origscripts_active());
  for (const auto& e : origscripts_sp) {
    SCOPED_TRACE(e.number);
    const uint8_t* r = gfix::record(ds::screenplays_ptr, 435, e.number);
    EXPECT_EQ(r[4], 0);
    EXPECT_EQ(std::memcmp(r, e.rec, 4), 0);
    EXPECT_EQ(std::memcmp(r + 5, e.rec + 5, 435 - 5), 0);
  }
  for (const auto& e : origscripts_series) {
    SCOPED_TRACE(e.number);
    const uint8_t* s = series(e.number);
    EXPECT_EQ(s[33], e.genre);
    EXPECT_EQ(s[34], e.episodes);
    EXPECT_EQ(s[35], 1);
    EXPECT_EQ(s[37] & 0x1F, e.family);
    EXPECT_EQ(int32_t(s[39] | s[40] << 8 | s[41] << 16 | uint32_t(s[42]) << 24), e.price);
    EXPECT_EQ(int32_t(s[43] | s[44] << 8 | s[45] << 16 | uint32_t(s[46]) << 24), e.episode_price);
    EXPECT_EQ(s[53], e.critics);
    EXPECT_EQ(s[54], e.press);
  }
  for (const auto& f : origscripts_films) EXPECT_EQ(film(f.number)[7] & ~3, f.flags2) << f.number;

  dg_set_word(ds::text_language, 1);
  uint8_t out[4096];
  const kit::Bytes b37 = text_block(37), b38 = text_block(38);
  ASSERT_GT(origscripts_texts(37, b37.data(), uint16_t(b37.size()), out, sizeof out), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out) + 1, out[0]), "Screenplay 37: a story.");
  const char* role1 = zorbel::origscripts_txt[9][1][1];
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out) + 2 + out[0], out[1 + out[0]]), role1);
  ASSERT_GT(origscripts_texts(38, b38.data(), uint16_t(b38.size()), out, sizeof out), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out) + 1, out[0]), zorbel::origscripts_txt[10][1][0]);
}

TEST_F(OrigScripts, OffPutsBackHeadsKeepsBlocksAndSeriesPrice) {
  uint8_t before[435], series_before[57];
  std::memcpy(before, sp(44), 435);
  std::memcpy(series_before, series(44), 57);
  origscripts_after_load();
  ASSERT_TRUE(origscripts_active());
  orig_scripts_opt = 0;
  // A savegame of a plain game: its screenplays' blocks are the game's (empty).
  for (const auto& e : origscripts_sp) std::memset(sp(e.number) + 8, 0, 350);
  origscripts_after_load();
  EXPECT_FALSE(origscripts_active());
  EXPECT_EQ(std::memcmp(sp(44), before, 435), 0);
  const uint8_t* s = series(44);
  EXPECT_EQ(s[34], series_before[34]);  // 0 episodes again
  EXPECT_EQ(s[35], 0);
  EXPECT_EQ(get32(s + 39), origscripts_series[7].price);  // the price stays
  EXPECT_EQ(get32(s + 43), 0);
  for (const auto& f : origscripts_films) EXPECT_EQ(film(f.number)[7] & ~3, 4) << f.number;
}

TEST_F(OrigScripts, OffKeepsFillingForASavegameThatCarriesTheBuiltInBlocks) {
  origscripts_after_load();
  orig_scripts_opt = 0;
  sp(38)[4] = 4;  // played with the screenplays: one of them on the agency's shelf
  origscripts_after_load();
  EXPECT_TRUE(origscripts_active());
  EXPECT_TRUE(head_is(sp(38), origscripts_sp[10].rec));
  // Put back, then a later load whose records still carry the first built-in block fills again.
  for (const auto& e : origscripts_sp) std::memset(sp(e.number) + 8, 0, 350);
  origscripts_after_load();
  ASSERT_FALSE(origscripts_active());
  std::memcpy(sp(30) + 8, origscripts_sp[5].rec + 8, 35);
  origscripts_after_load();
  EXPECT_TRUE(origscripts_active());
  EXPECT_TRUE(head_is(sp(30), origscripts_sp[5].rec));
}

TEST_F(OrigScripts, BusyScreenplaysKeepTheirBlocks) {
  sp(25)[4] = 4;            // in production / on offer
  sp(39)[8 + 35 * 2 + 4] = 17;  // a shopping-list row already set
  uint8_t b25[350], b39[350];
  std::memcpy(b25, sp(25) + 8, 350);
  std::memcpy(b39, sp(39) + 8, 350);
  origscripts_after_load();
  EXPECT_TRUE(head_is(sp(25), origscripts_sp[0].rec));
  EXPECT_EQ(std::memcmp(sp(25) + 8, b25, 350), 0);
  EXPECT_EQ(std::memcmp(sp(39) + 8, b39, 350), 0);
  EXPECT_TRUE(blocks_are(sp(26), origscripts_sp[1].rec));
}

TEST_F(OrigScripts, RecordsThatDoNotFitAreLeftAlone) {
  // A priced screenplay (another edition, or one a pack finished) never gets filled, even later.
  sp(27)[0] = 1;
  // Series 41 changed, and empty: its screenplay stays unfilled. Series 42 changed but playable: its
  // screenplay is filled over it.
  series(41)[33] = 5, series(41)[34] = 0;
  series(42)[53] = 1, series(42)[34] = 4, series(42)[35] = 1;
  uint8_t before27[435], before41[435];
  std::memcpy(before27, sp(27), 435);
  std::memcpy(before41, sp(41), 435);
  origscripts_after_load();
  EXPECT_EQ(std::memcmp(sp(27), before27, 435), 0);
  EXPECT_EQ(std::memcmp(sp(41), before41, 435), 0);
  EXPECT_EQ(series(41)[34], 0);
  EXPECT_EQ(series(42)[34], 4);
  EXPECT_TRUE(head_is(sp(42), origscripts_sp[14].rec));
  sp(27)[0] = 0;
  before27[0] = 0;
  origscripts_after_load();
  EXPECT_EQ(std::memcmp(sp(27), before27, 435), 0);
}

TEST_F(OrigScripts, DifferentialTesterLeavesTheGamesRecords) {
  difftest_on = 1;
  uint8_t before[435];
  std::memcpy(before, sp(33), 435);
  origscripts_after_load();
  EXPECT_FALSE(origscripts_on());
  EXPECT_FALSE(origscripts_active());
  EXPECT_EQ(std::memcmp(sp(33), before, 435), 0);
  EXPECT_EQ(series(37)[35], 0);
}

TEST_F(OrigScripts, TextsFillOnlyTheGamesEmptySlots) {
  // Screenplay 37's game block: a description of its own, the first role empty, the others missing,
  // and two bytes after the 16th text that must come through.
  std::vector<uint8_t> game = {4, 'O', 'w', 'n', '!', 0};
  for (int k = 2; k < 16; ++k) game.push_back(0);
  game.push_back(0xAB), game.push_back(0xCD);
  uint8_t out[4096];
  origscripts_after_load();
  for (int lang : {0, 1}) {
    dg_set_word(ds::text_language, uint16_t(lang));
    const uint16_t n = origscripts_texts(37, game.data(), uint16_t(game.size()), out, sizeof out);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), std::string("\4Own!"));
    const char* role1 = zorbel::origscripts_txt[9][lang][1];
    ASSERT_EQ(out[5], std::strlen(role1));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out) + 6, out[5]), role1);
    EXPECT_EQ(out[n - 2], 0xAB);
    EXPECT_EQ(out[n - 1], 0xCD);
  }
  // The description the show 25 has only in English: German keeps it empty.
  dg_set_word(ds::text_language, 0);
  const uint8_t empty[16] = {};
  ASSERT_EQ(origscripts_texts(25, empty, 16, out, sizeof out), 16);
  EXPECT_EQ(out[0], 0);
  // Too small a destination, a screenplay that is not one of them or not filled: the game's block.
  EXPECT_EQ(origscripts_texts(37, game.data(), uint16_t(game.size()), out, 40), 0);
  EXPECT_EQ(origscripts_texts(24, empty, 16, out, sizeof out), 0);
  origscripts_reset();
  EXPECT_EQ(origscripts_texts(37, empty, 16, out, sizeof out), 0);
}

}  // namespace
