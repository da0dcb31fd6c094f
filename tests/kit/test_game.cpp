// The test game folder. Its content is made up; later builders add tables, texts, pictures and music.
#include "huffbank.h"
#include "intro.h"
#include "kit.h"

namespace kit {

namespace {
// A few resources that show the overlay: 1 and 2 only in SOURCE1 (2 becomes a bank later), 3 in both (SOURCE2 wins), 4 only
// in SOURCE2.
void base_resources(TestGame& g) {
  g.source1.set(1, "TEST GAME RESOURCE ONE");
  g.source1.set(2, Bytes{0, 1, 2, 3, 254, 255});
  g.source1.set(3, "old three");
  g.source2.set(3, "new three");
  g.source2.set(4, Bytes{});
}
}  // namespace

TestGame build_test_game() {
  TestGame g;
  base_resources(g);
  // Builders of later fixtures go here, in a fixed order.
  add_test_pictures(g);  // palette 1, font bank 3 and its tables, picture banks 4, 16, 50, 66, 100, 116, 160, 182
  add_screen_banks(g);   // cursors and frame glyphs 2, the panel's banks 9 and 15
  add_game_texts(g);      // game texts 199 and 253, figure banks 17-24
  add_content_tables(g);  // tables 201-206 and 48 with their texts, 43, 208
  add_news_story(g);      // story 3 from node 38: a loop, "#n" headlines
  add_start_savegame(g);  // the stations in 43: current station, cash, manager names
  add_building(g);        // the start savegame's walking figures
  add_day_content(g);     // trends, news stories and templates, live films, transmitters in 43; 208
  add_rules_books(g);     // the stations' ad contracts and news subscriptions in 43
  add_save_slots(g);      // the safe: slot names 209, the game's own save in slot 1 (210)
  add_startup_data(g);    // start-up messages, stack size, hooks, clean-up pointers
  add_game_tables(g);     // initialised tables of the data segment
  add_runtime_data(g);    // runtime variables: error map, open flags, seed, character classes
  add_intro(g);           // title banks 307-309, scene banks and streams 300-337, the scene table
  add_sound(g);           // detection module 99, drivers 98 and 95, the songs
  add_start_banks(g);     // start-up banks 2, 5-7, 9-15, palette 299, TV pictures, map 164
  add_day_map(g);         // a class-3 block on map 164
  add_tx_sites(g);        // a thinly settled corner of map 164: sites below 250000
  add_tx_totals(g);       // every station's transmitter totals in 43 and 210 (before slot 10 copies 43)
  add_room_assets(g);     // prompt 41, office/boss/new-game banks, TV family 176-180, key table
  add_maker_banks(g);     // the picture-set maker's rooms 103, 106, 107, pieces 185, 187, bank 230
  add_start_credit(g);    // the local station's credit
  add_screens_slot(g);    // slot 10 (219): the building in motion
  add_screens_state(g);   // slot 10's plans, lots, inbox and shopping lists
  add_loop_rooms(g);      // the porter's room; slots 1 and 10 as a save in the safe leaves them
  add_dealer_tapes(g);    // the film dealer's tapes 155
  add_room_banks(g);      // last: the rooms' backgrounds and banks not made above, the ending's
  return g;
}

bool write_test_game(const TestGame& g, const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return write_file(dir / "SOURCE1.RSC", g.source1.image()) && write_file(dir / "SOURCE2.RSC", g.source2.image()) &&
         write_file(dir / "QLM_U.EXE", make_game_exe(g.data));
}

}  // namespace kit
