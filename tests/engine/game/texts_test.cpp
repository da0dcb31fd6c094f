// The init data, the game texts, the content tables and the text caches of the test game, loaded
// through the natives.
#include "core/fixes.h"
#include "res_fixture.h"

namespace {


struct InitData : GameRes {
  void SetUp() override {
    GameRes::SetUp();
    // A fatal failure in the base fixture leaves this function running, so it has to be asked for
    // before the resources are opened.
    if (HasFatalFailure()) return;
    res_init();
  }
};

TEST_F(InitData, BlocksTextsAndManagerNamesInEachLanguage) {
  const auto r208 = resource(208);
  // The game is started afresh for each language, so nothing loaded in the first pass can satisfy
  // the checks of the second.
  for (uint16_t lang : {uint16_t(0), uint16_t(1)}) {
    start(game);
    res_init();
    set_language(lang);
    mem_zero(dg_ptr(ds::film_text_cache), 10);
    dg_set_word(ds::film_text_cache.at(0), 0x1234);  // film cache slot 0: cleared by the load
    game_load_init_data(0);
    // Each block of resource 208 at its place.
    const struct {
      // The offset in the resource, the length and the offset in the data segment. The first two
      // blocks adjoin (0 + 8 = 8), but the third starts at 308 while the second ends at 216; the
      // bytes between are not compared here.
      uint16_t at, bytes, dest;
    } blocks[] = {{0, 8, 0x1D00}, {8, 208, 0x6165}, {308, 1344, 0x5013}, {2132, 1848, 0x1D09},
                  {4068, 180, 0x7B42}, {4248, 1708, 0x7C82}, {5956, 128, 0x7160}};
    for (auto& b : blocks)
      EXPECT_EQ(bytes_at(dg_ptr(b.dest), b.bytes),
                std::vector<uint8_t>(r208.begin() + b.at, r208.begin() + b.at + b.bytes)) << b.dest;
    // All 430 texts, the last one ending the resource.
    const auto texts = kit::game_texts_resource(lang == 0);
    // The texts lie one after another, each ended by a zero, so the start of the next is the
    // length of this one plus 1 further on. The pointer table has one 4-byte far pointer per text.
    size_t at = 0;
    for (int i = 0; i < kit::kGameTexts; ++i) {
      const std::string want(reinterpret_cast<const char*>(texts.data() + at));
      // A wrong pointer makes the later ones meaningless too, so the first mismatch ends the test.
      ASSERT_EQ(str_at(dg_far(uint16_t(ds::game_texts + 4 * i))), want) << i;
      at += want.size() + 1;
    }
    EXPECT_EQ(at, texts.size());
    const uint16_t last_len = uint16_t(str_at(dg_far(ds::game_texts + 4 * 429)).size());
    // The last text starts its own length plus the zero before the end: with 4 letters it would
    // start 5 bytes before it.
    EXPECT_EQ(dg_far(ds::game_texts + 4 * 429), far_plus(dg_far(ds::game_texts_buf), uint16_t(texts.size() - last_len - 1)));
    // Default manager names: first 7, 6 and 10 bytes of texts 63, 67, 69 in zeroed 41-byte blocks.
    const char* names[3] = {"Marlene", "Jasper", "Konstantin"};
    const uint16_t long_texts[3] = {71, 76, 145};
    for (int p = 1; p <= 3; ++p) {
      // Player records are 23 bytes long and numbered from 1; the name pointer is at 0 and the
      // pointer to the long text at 4.
      const uint16_t rec = uint16_t(ds::player_record + 23 * p);
      EXPECT_EQ(str_at(dg_far(rec)), names[p - 1]);
      // The longest of the three names has 10 bytes, so bytes 10 to 40 of the 41-byte block must
      // be zero for every player.
      EXPECT_EQ(bytes_at(far_plus(dg_far(rec), 10), 31), std::vector<uint8_t>(31, 0));
      // The pointers themselves are compared: the record shares the text in the game's text buffer
      // and has no copy of its own.
      EXPECT_EQ(dg_far(uint16_t(rec + 4)), dg_far(uint16_t(ds::game_texts + 4 * long_texts[p - 1])));
    }
    EXPECT_EQ(dg_word(ds::film_text_cache.at(0)), 0);
    EXPECT_EQ(dg_word(ds::game_speed), 30);
    EXPECT_EQ(dg_word(ds::disk_idle), 0);
  }
}

TEST_F(InitData, TextDupCopiesIntoA500ByteBlock) {
  // The language is set before the init data is loaded, as in the other tests here, because the
  // load brings in the texts of the language chosen.
  set_language(1);
  game_load_init_data(0);
  const uint32_t p = text_dup(246);
  EXPECT_EQ(str_at(p), "Start");
}

struct ContentTables : InitData {};

// Ad texts of two groups (names, slogans), each 51 lengths and the texts; ad 7 has no name.
kit::Bytes ad_texts_without_name_7() {
  kit::Bytes out;
  for (const char* f : {"N%d", "S%d"}) {
    // Entry 0 stays empty because ads are numbered from 1; its length of 0 is still written, which
    // gives 51 lengths for 50 texts.
    std::vector<std::string> t(51);
    for (int i = 1; i <= 50; ++i) {
      char b[16];
      std::snprintf(b, sizeof b, f, i);
      t[size_t(i)] = f[0] == 'N' && i == 7 ? "" : b;
    }
    // Lengths are two bytes, low byte first, and the high byte is 0 since these texts are short:
    // "N1" gives 02 00. The texts follow without terminators, so the lengths alone tell where one
    // ends.
    for (auto& x : t) out.push_back(uint8_t(x.size())), out.push_back(0);
    for (auto& x : t) out.insert(out.end(), x.begin(), x.end());
  }
  return out;
}

TEST_F(ContentTables, TablesTextsAndSharedEpisodeBlocks) {
  set_language(0);
  game_load_init_data(0);
  const uint32_t films = mem_calloc(201 * 23, 1), series = mem_calloc(51 * 57, 1), scripts = mem_calloc(22185, 1);
  // The load writes through these three pointers, so the blocks must be set before it. Their sizes
  // are records times record length: 201 * 23 for films, 51 * 57 for series, and 22185 = 51 * 435
  // for screenplays.
  dg_set_far(ds::films_ptr, films), dg_set_far(ds::series_ptr, series), dg_set_far(ds::screenplays_ptr, scripts);
  data_load_tables();
  EXPECT_EQ(bytes_at(films, 201 * 23), resource(201));
  EXPECT_EQ(bytes_at(series, 51 * 57), resource(202));
  EXPECT_EQ(bytes_at(dg_ptr(ds::news_nodes), 4010), resource(205));
  EXPECT_EQ(bytes_at(dg_ptr(ds::news_templates), 714), resource(48));
  // Ad names and slogans point into the pool; topic phrases too.
  EXPECT_EQ(str_at(dg_far(ds::ads + 24 * 1)), "Firma 1");
  EXPECT_EQ(str_at(dg_far(ds::ads + 24 * 50 + 4)), "Kaufen Sie Nummer 50!");
  // Phrases are counted from 0 behind the 4 bytes at the start of a 56-byte topic, so index 0 of
  // topic 3 is "Phrase 3.1".
  EXPECT_EQ(str_at(dg_far(ds::news_topics + 56 * 3 + 4 + 4 * 0)), "Phrase 3.1");
  EXPECT_EQ(str_at(dg_far(ds::news_topics + 56 * 50 + 4 + 4 * 9)), "Phrase 50.10");
  // Every text read, and its terminator: 100 ad texts, 500 topic phrases (not the one at length
  // number 511, which is never read).
  const size_t ad_bytes = resource(46).size() - 2 * 2 * 51;
  const size_t phrase_bytes = resource(44).size() - 1122 - std::string("Sonderphrase").size();
  // The resources hold no terminators, but the pool does: "Firma 1" takes 7 bytes there and 8
  // here. The lengths in front of the texts never reach the pool and were taken off above.
  EXPECT_EQ(dg_word(ds::text_pool_used), ad_bytes + 100 + phrase_bytes + 500);
}

TEST_F(ContentTables, AnEmptyAdNameKeepsItsStoredPointer) {
  // A changed copy of the test game is started in place of the one the fixture started, so the
  // resources have to be opened again.
  kit::TestGame g = game;
  g.source2.set(46, ad_texts_without_name_7());
  start(g);
  res_init();
  set_language(0);
  game_load_init_data(0);
  dg_set_far(ds::films_ptr, mem_calloc(201 * 23, 1)), dg_set_far(ds::series_ptr, mem_calloc(51 * 57, 1));
  dg_set_far(ds::screenplays_ptr, mem_calloc(22185, 1));
  data_load_tables();
  // An empty text leaves the far pointer as the ad record brought it from the resource. The checks
  // after it show that ad 7's slogan and ad 8's name are still found, so the gap shifts no other
  // text.
  EXPECT_EQ(dg_far(ds::ads + 24 * 7), 0x12340007u);
  EXPECT_EQ(str_at(dg_far(ds::ads + 24 * 7 + 4)), "S7");
  EXPECT_EQ(str_at(dg_far(ds::ads + 24 * 8)), "N8");
}

TEST_F(ContentTables, SharedEpisodeBlocks) {
  set_language(0);
  game_load_init_data(0);
  const uint32_t scripts = mem_calloc(22185, 1);
  dg_set_far(ds::films_ptr, mem_calloc(201 * 23, 1)), dg_set_far(ds::series_ptr, mem_calloc(51 * 57, 1));
  dg_set_far(ds::screenplays_ptr, scripts);
  data_load_tables();
  // Screenplays with flags bit 2 set and bit 0 clear: blocks 1-9 copies of block 0.
  const auto raw = resource(203);
  for (int s : {4, 8, 5, 6}) {
    const uint32_t rec = far_plus(scripts, uint16_t(435 * s));
    // The mask 5 covers bits 0 and 2: flags 4 or 6 mean shared, 5 or 1 do not. The flags come from
    // the resource, while the blocks compared are those in memory after the load.
    const bool shared = (raw[435 * s + 5] & 5) == 4;
    const auto b0 = bytes_at(far_plus(rec, 8), 35);
    // Blocks of 35 bytes start at byte 8, so block 9 is at 8 + 315 = 323. Comparing the last block
    // with block 0 in both directions also catches a record that was overwritten although its
    // flags forbid it.
    EXPECT_EQ(bytes_at(far_plus(rec, 8 + 35 * 9), 35) == b0, shared) << s;
  }
}

struct TextCaches : InitData {
  void SetUp() override {
    InitData::SetUp();
    if (HasFatalFailure()) return;
    set_language(1);
    game_load_init_data(0);
  }
  // A film slot is 10 bytes: the film number, then two far pointers, the title (0) and the
  // description (1).
  static uint32_t film_ptr(int slot, int k) { return dg_far(uint16_t(ds::film_text_cache + 10 * slot + 2 + 4 * k)); }
  // A series slot is 90 bytes: the number and 22 far pointers, 2 + 22 * 4.
  static uint32_t series_ptr(int slot, int k) { return dg_far(uint16_t(ds::series_text_cache + 90 * slot + 2 + 4 * k)); }
};

TEST_F(TextCaches, FilmLoadFindAndFree) {
  txt_film_cache_load(0, 42, 0);
  EXPECT_EQ(dg_word(ds::film_text_cache.at(0)), 42);
  EXPECT_EQ(str_at(film_ptr(0, 0)), "Film title 42");
  EXPECT_EQ(str_at(movie_description(42)), "Description of film 42.");
  // A hit in slot 0 costs only the prologue; a miss one charge per slot.
  EXPECT_EQ(cost([] { EXPECT_EQ(txt_film_cache_find(42), 0xFFFF); }), 15u);
  EXPECT_EQ(cost([] { EXPECT_EQ(txt_film_cache_find(43), 0); }), 15u + 49 * 13);
  EXPECT_EQ(cost([] { EXPECT_EQ(movie_title(43), 0u); }), 26u + 50 * 13);
  EXPECT_EQ(cost([] { EXPECT_NE(movie_title(42), 0u); }), 26u);
  txt_film_cache_free(1);
  EXPECT_EQ(dg_word(ds::film_text_cache.at(0)), 0);
  EXPECT_EQ(film_ptr(0, 0), 0u);
  EXPECT_EQ(film_ptr(0, 1), 0u);
}

TEST_F(TextCaches, Film200TakesTheRepairedTextsOnlyWithItsFix) {
  for (bool on : {false, true}) {
    fix_respec(on ? "film-200" : nullptr);
    txt_film_cache_load(0, 200, 0);
    // Without the fix the title is "xxx". With it, any other title passes, while the description
    // must be the same both times.
    EXPECT_EQ(str_at(film_ptr(0, 0)) == "xxx", !on);
    EXPECT_EQ(str_at(film_ptr(0, 1)), "A film nobody has described yet.");
    // Slot 0 is emptied so that the second pass loads the texts again under the other setting.
    txt_film_cache_free(1);
  }
  fix_respec(nullptr);
}

// The archive of a station with a full case and full genre lists: 50 films from slot 3, four more
// than the data segment's cache holds.
TEST_F(TextCaches, ArchiveBeyondTheCacheNeedsTheTitleCache) {
  const uint16_t p = 1;
  dg_set_word(ds::current_player, p);
  dg_set_word(ds::case_count, 10);
  for (int i = 0; i < 10; ++i) dg_set_word(uint16_t(ds::case_items + 2 * i), uint16_t(1 + i));
  for (int l = 1; l <= 10; ++l) {
    dg_host(uint16_t(ds::library_lists.at(p) + offsetof(ds::library_rec, count) + l))[0] = 4;
    // With the case holding films 1 to 10, list l holds 7 + 4l to 10 + 4l: list 1 gives 11 to 14
    // and list 10 gives 47 to 50. All 50 numbers differ, so each film needs a slot of its own.
    for (int i = 0; i < 4; ++i) dg_set_word(uint16_t(ds::library_lists + 108 * p + 8 * l + 2 * i), uint16_t(7 + 4 * l + i));
  }
  // Film 50 is the last, in slot 52: extra entry 3 with the fix, nowhere without it.
  for (bool on : {false, true}) {
    fix_respec(on ? "title-cache" : nullptr);
    txt_film_cache_load(4, p, 0);
    // Slots 3 to 48 hold 46 films, so film 46 is in the last slot of the data segment and films 47
    // to 50 find no room there.
    EXPECT_EQ(dg_word(uint16_t(ds::film_text_cache + 10 * 48)), 46);
    EXPECT_EQ(txt_film_cache_find(50), on ? 0xFFFF : 0);
    // The charge is that of a full miss in both passes, even when the fix supplies the title.
    EXPECT_EQ(cost([] { movie_title(50); }), 26u + 50 * 13);
    EXPECT_EQ(str_at(movie_title(50)), on ? "Film title 50" : "");
    EXPECT_EQ(str_at(movie_description(49)), on ? "Description of film 49." : "");
    txt_film_cache_free(0);
    EXPECT_EQ(movie_title(50), 0u);
    // Freeing must empty the extra entries as well, or film 50 would still be found with the fix
    // on.
    EXPECT_EQ(txt_film_cache_find(50), 0);
    EXPECT_EQ(dg_word(uint16_t(ds::film_text_cache + 10 * 3)), 0);
  }
  fix_respec(nullptr);
}

TEST_F(TextCaches, SeriesStringsInBankOrderAndTheFreeCharges) {
  txt_series_cache_load(0, 7, 0);  // series 7: 8 episodes
  EXPECT_EQ(str_at(series_title(7)), "Series 7");
  EXPECT_EQ(str_at(series_episode_title(7, 3)), "Episode 7.3");
  EXPECT_EQ(str_at(series_episode_description(7, 3)), "Plot of episode 7.3");
  EXPECT_EQ(series_episode_description(7, 3), series_ptr(0, 14));
  EXPECT_EQ(series_episode_title(7, 9), 0u) << "an episode the series lacks is an empty string";
  const uint64_t frees = cost([] { EXPECT_EQ(txt_series_cache_free(0), 15); });
  // 21 + 91 + 12 * 313 = 3868: the free charges for twelve slots with 22 pointers each, although a
  // single series was loaded.
  EXPECT_EQ(frees, 21u + 13 * 7 + 12 * (27 + 22 * 13));
}

TEST_F(TextCaches, ScreenplayAgencyAndFreeKeepsTheIndex) {
  dg_set_word(ds::current_player, 1);
  const uint32_t scripts = mem_calloc(22185, 1);
  dg_set_far(ds::screenplays_ptr, scripts);
  txt_script_cache_load(9, 0, 0);
  EXPECT_EQ(dg_word(ds::script_text_cache.at(0)), 34);
  EXPECT_EQ(str_at(script_title(34)), "Screenplay 34: a story.");
  EXPECT_EQ(str_at(script_role_name(34, 0)), "Role 1");
  EXPECT_EQ(str_at(script_role_name(34, 14)), "Role 15");
  txt_script_cache_free_all(0);
  // Unlike the film cache, this one keeps the number when freed and drops the pointers, so the
  // search still finds slot 0 but the title comes back null.
  EXPECT_EQ(dg_word(ds::script_text_cache.at(0)), 34);
  EXPECT_EQ(script_title(34), 0u);
  // A screenplay in none of the slots: the search ends after the last slot.
  EXPECT_EQ(cost([] { EXPECT_EQ(script_title(33), 0u); }), 21u + 10 * 11);
}

TEST_F(TextCaches, NewsroomFillsEverySlot) {
  const uint16_t p = 2;
  dg_set_word(uint16_t(ds::news_inbox_count + 2 * p), 20);
  for (int i = 0; i < 20; ++i) dg_set_word(uint16_t(ds::news_inbox + 600 * p + 30 * i), uint16_t(10 + i));
  for (int s = 1; s <= 3; ++s) dg_set_word(uint16_t(ds::news_slots + 120 * p + 30 * s), uint16_t(100 + s));
  dg_set_word(ds::current_room, 2), dg_set_word(ds::room_mode, 2), dg_set_word(ds::news_carried.at(0), 400);
  txt_news_cache_load(p, 0);
  // Slots are 6 bytes, a number and a far pointer. The 20 inbox items take slots 0 to 19, the
  // three news slots 20 to 22, and the carried item 23, which fills all 24.
  EXPECT_EQ(dg_word(ds::news_text_cache + 6 * 0), 10);
  EXPECT_EQ(str_at(dg_far(ds::news_text_cache + 6 * 0 + 2)), "Headline 10: %1 meets %2.");
  EXPECT_EQ(dg_word(ds::news_text_cache + 6 * 22), 103);
  EXPECT_EQ(str_at(dg_far(ds::news_text_cache + 6 * 23 + 2)), "Headline 400: %1 meets %2.");
  txt_news_cache_free(0);
  for (int s = 0; s < 24; ++s) EXPECT_EQ(dg_far(uint16_t(ds::news_text_cache + 6 * s + 2)), 0u) << s;
  EXPECT_EQ(dg_word(ds::news_text_cache + 6 * 22), 103) << "the node words stay";
}

// Schedules of all stations: kind 99 from slot 3, kind 100 after the occupied slots; yesterday's
// only from day 2.
TEST_F(TextCaches, ProgrammesOfAllStations) {
  for (uint16_t p = 1; p <= 3; ++p) {
    dg_set_word(uint16_t(ds::day_schedule + 90 * p + 2 * 1), uint16_t(100 + p));
    dg_set_word(uint16_t(ds::day_schedule + 90 * p + 2 * 2), 9999);  // continues the hour
    dg_set_word(uint16_t(ds::day_schedule_yesterday + 90 * p + 2 * 7), uint16_t(110 + p));
  }
  // Station 2 repeats the programme that station 1 shows; the list read below must hold 101 once.
  dg_set_word(uint16_t(ds::day_schedule + 90 * 2 + 2 * 3), 101);  // cached already: not twice
  auto ids = [] {
    std::vector<uint16_t> v;
    // Collects the numbers from slot 3 up to the first empty slot, so the order of loading shows
    // in the result.
    for (int s = 3; s < 49 && dg_word(uint16_t(ds::film_text_cache + 10 * s)) != 0; ++s) v.push_back(dg_word(uint16_t(ds::film_text_cache + 10 * s)));
    return v;
  };
  dg_set_word(ds::game_day, 1);
  txt_film_cache_load(99, 0, 0);
  EXPECT_EQ(ids(), (std::vector<uint16_t>{101, 102, 103}));
  dg_set_word(ds::game_day, 2);
  txt_film_cache_load(100, 0, 0);
  // Today's programmes are still cached from the load before, so kind 100 adds yesterday's three
  // behind them.
  EXPECT_EQ(ids(), (std::vector<uint16_t>{101, 102, 103, 111, 112, 113}));
  txt_film_cache_free(0);
  txt_film_cache_load(99, 0, 0);
  // After a full free on day 2, yesterday's programmes take the first slots and today's follow.
  EXPECT_EQ(ids(), (std::vector<uint16_t>{111, 112, 113, 101, 102, 103}));
  // A single programme goes to slot 0 even when a room slot holds it.
  txt_film_cache_load(0, 101, 0);
  EXPECT_EQ(dg_word(ds::film_text_cache.at(0)), 101);
  EXPECT_EQ(str_at(movie_title(101)), "Film title 101");
}

}  // namespace
