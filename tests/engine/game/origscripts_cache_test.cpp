// The screenplay text cache with the original screenplays filled: the game's texts where they are
// not empty, the built-in ones in the empty and missing places.
#include "core/options.h"
#include "game/original_screenplays.h"
#include "origscripts.h"
#include "res_fixture.h"

namespace {


// An indexed text bank (u16 end offsets, the first the start of item 1) with item i replaced.
kit::Bytes with_item(const kit::Bytes& bank, int i, const kit::Bytes& item) {
  auto u16 = [&](size_t at) { return size_t(bank[at] | bank[at + 1] << 8); };
  const size_t n = u16(0) / 2 - 1;
  std::vector<kit::Bytes> items;
  for (size_t k = 0; k < n; ++k) items.emplace_back(bank.begin() + long(u16(2 * k)), bank.begin() + long(u16(2 * k + 2)));
  items.at(size_t(i - 1)) = item;
  kit::Bytes out(2 * n + 2, 0);
  size_t o = out.size();
  for (size_t k = 0; k <= n; ++k) {
    out[2 * k] = uint8_t(o), out[2 * k + 1] = uint8_t(o >> 8);
    if (k < n) o += items[k].size();
  }
  for (auto& it : items) out.insert(out.end(), it.begin(), it.end());
  out.insert(out.end(), bank.begin() + long(u16(2 * n)), bank.end());
  return out;
}

struct OrigScriptsCache : GameRes {
  void SetUp() override {
    kit::TestGame g = kit::build_test_game();
    // Screenplay 37's English texts: no description, no first role, a second role of its own; the
    // other thirteen missing.
    const kit::Bytes own = {0, 0, 11, 'O', 'w', 'n', ' ', 's', 'h', 'e', 'r', 'i', 'f', 'f'};
    g.source1.set(250, with_item(g.source1.res.at(250), 37, own));
    start(g);
    if (HasFatalFailure()) return;
    res_init();
    set_language(1);
    game_load_init_data(0);
    dg_set_word(ds::current_player, 1);
    // Blank tables: screenplay 37 and its series 37 as the game's data holds them, unfinished.
    dg_set_far(ds::screenplays_ptr, mem_calloc(51 * 435, 1));
    dg_set_far(ds::films_ptr, mem_calloc(201 * 23, 1));
    const uint32_t series = mem_calloc(51 * 57, 1);
    dg_set_far(ds::series_ptr, series);
    host_write8(uint16_t(series >> 16), uint16_t(series + 57 * 37 + 33), 3);
    host_write8(uint16_t(series >> 16), uint16_t(series + 57 * 37 + 34), 9);
    dg_set_word(uint16_t(ds::script_offer + 9), 37);  // the agency's first offer
    origscripts_reset();
  }
  void TearDown() override {
    origscripts_reset();
    GameRes::TearDown();
  }
};

TEST_F(OrigScriptsCache, BuiltInTextsOnlyWhereTheGamesAreEmpty) {
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    orig_scripts_opt = on ? 1 : 0;
    origscripts_after_load();
    ASSERT_EQ(origscripts_active(), on);
    txt_script_cache_load(9, 0, 0);
    EXPECT_EQ(str_at(script_title(37)), on ? zorbel::origscripts_txt[9][1][0] : "");
    EXPECT_EQ(str_at(script_role_name(37, 0)), on ? zorbel::origscripts_txt[9][1][1] : "");
    EXPECT_EQ(str_at(script_role_name(37, 1)), "Own sheriff");
    EXPECT_EQ(str_at(script_role_name(37, 2)), on ? zorbel::origscripts_txt[9][1][3] : "");
    EXPECT_EQ(str_at(script_title(34)), "Screenplay 34: a story.");  // not one of them
    txt_script_cache_free_all(0);
  }
}

}  // namespace
