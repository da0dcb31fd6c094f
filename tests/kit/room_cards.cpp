// The tooltip cards' share of the test game: the game texts the cards format, with the argument
// fields the cards hand them (both languages), and the constant texts and layout strings the cards
// read from the data image, the gift catalogue's price template
// the statistics chart's number templates and the production shop's card templates.
#include <cstddef>
#include <utility>

#include "../../src/core/ds_map.h"
#include "kit.h"

namespace kit {

// Returns the literal for game text i, German when de is set. The fields are filled by position,
// so both languages carry the same fields and ~ marks in the same order. A translation that moved
// a #s past a #d would take the wrong argument.
const char* card_text(int i, bool de) {
  switch (i) {
    // The planner's and the programme titles' texts: no programme, a series' title, a completed ad.
    case 92: return de ? "(nichts)" : "(nothing)";
    case 93: return de ? "#s (Serie)" : "#s (series)";
    case 284: return de ? "#*7s~fertig" : "#*7s~done";
    case 39: return de ? "Geplant" : "Scheduled";
    case 40: return de ? "Genug davon" : "Plenty of these";
    case 77: return de ? "Nicht: #s" : "Not: #s";
    case 78: return de ? "Nur: #s" : "Only: #s";
    // The trailing space belongs to the text: whatever is joined after the "and" would otherwise
    // run into it.
    case 80: return de ? "#s und " : "#s and ";
    case 206: return de ? "heute" : "today";
    case 207: return de ? "morgen" : "tomorrow";
    // The production start's day word past tomorrow (the message 242 takes it as its #s).
    case 274: return de ? "an einem sp\x84teren Tag" : "on a later day";
    case 362: return de ? "(ok)" : "(ok)";
    // The shop's shopping list title: a film's (film, screenplay) or a series episode's (series,
    // episode number, its title, its text).
    case 373: return de ? "#s~nach #s" : "#s~from #s";
    case 374: return de ? "#s, Folge #d~#s~#s" : "#s, episode #d~#s~#s";
    case 376: return de ? "Kritik #d Presse #d" : "Critics #d press #d";
    case 377: return de ? "#d Folgen je #d Std.~Folge #d: #s" : "#d episodes of #d h~Episode #d: #s";
    // Money goes through #l and counts through #d in all these texts, so a field's letter has to
    // match the width of the argument handed over.
    case 378: return de ? "Neu: #s~$ #l" : "New: #s~$ #l";
    case 379: return de ? "Sender: #s~$ #l" : "Site: #s~$ #l";
    // 380 takes two strings before its amount and 381 only one, so the two numbers can't be
    // swapped without also changing the arguments.
    case 380: return de ? "Satellit: #s~neu #s~$ #l" : "Satellite: #s~new #s~$ #l";
    case 381: return de ? "Satellit: #s~$ #l" : "Satellite: #s~$ #l";
    case 382: return de ? "$ #l/$ #l~#s #d%" : "$ #l/$ #l~#s #d%";
    case 383: return de ? "#d/#d Spots, #d Tage" : "#d/#d spots, #d days";
    case 384: return de ? "Kein Vertrag" : "No contract";
    case 385: return de ? "#d Spots in #d Tagen" : "#d spots in #d days";
    case 386: return de ? "Gedreht: #d" : "Shot: #d";
    case 387: return de ? "Folge #d von #d" : "Episode #d of #d";
    case 388: return de ? "#d Folgen" : "#d episodes";
    case 389: return de ? "#d Szenen, #d Std." : "#d scenes, #d h";
    case 390: return de ? "Teile fertig: #d" : "Parts done: #d";
    case 391: return de ? "Folgen #d von #d" : "Episodes #d of #d";
    case 392: return de ? "(frei)" : "(open)";
    case 393: return de ? "$ #l" : "$ #l";
    case 394: return de ? "#s: $ #l" : "#s: $ #l";
    // 395 and 396 are separate numbers with identical texts; an edit to one doesn't reach the
    // other.
    case 395: return de ? "#s Std. #d/#d~#s (#d%)" : "#s hour #d/#d~#s (#d%)";
    case 396: return de ? "#s Std. #d/#d~#s (#d%)" : "#s hour #d/#d~#s (#d%)";
    case 397: return de ? "#s~$ #l~Stufe #d" : "#s~$ #l~level #d";
    case 398: return de ? "Geld $ #l~Kredit $ #l" : "Money $ #l~credit $ #l";
    case 399: return de ? "Jetzt #s (#d%)" : "Now #s (#d%)";
    case 400: return de ? "---" : "---";
    case 401: return de ? "Werbung ab #s (#d%)" : "Ad from #s (#d%)";
    case 402: return de ? "Keine Werbung" : "No ad";
    case 403: return de ? "Reichweite #s~#s~#s" : "Reach #s~#s~#s";
    // The 19 is literal, so the argument is only the year's last two digits: 85 gives 1985.
    case 412: return de ? "#s 19#02d~Regie #d Spiel #d" : "#s 19#02d~direction #d acting #d";
    case 413: return de ? "#s 19#02d~Fakten #d Bild #d" : "#s 19#02d~facts #d picture #d";
    case 414: return de ? "Spannung #d Humor #d" : "Suspense #d humour #d";
    case 415: return de ? "#d/#d" : "#d/#d";
    case 416: return de ? "In #d Tagen #s" : "In #d days #s";
    case 417: return de ? "Aktuell #d" : "Topical #d";
    case 418: return de ? "#d Std." : "#d h";
    case 419: return de ? "Ab 18" : "Adults";
    // Unlike 383, this text and 424 have no field for the days left. The word for today or
    // tomorrow is part of the text, and only the two spot counts are passed.
    case 423: return de ? "#d/#d Spots, heute!" : "#d/#d spots, today!";
    case 424: return de ? "#d/#d Spots, morgen" : "#d/#d spots, tomorrow";
    case 425: return de ? "#s #d Uhr #s" : "#s at #d #s";
    // Null tells the caller that the number has no card text. The gaps inside the range, such as
    // 375, 404 to 411 and 420 to 422, end here too.
    default: return nullptr;
  }
}

// Writes each text, with its closing zero, at its own fixed offset in the data image. Nothing here
// checks the room at that offset, so a longer text would run into whatever lies behind it.
void put_card_texts(DataImage& d) {
  const std::pair<uint16_t, const char*> texts[] = {
      {ds::tooltip_layout_day, "-01"},
      {ds::tooltip_layout_door, "107 --- 1-- --- 1-- --- 1--"},
      {ds::tooltip_layout_vizar, "303 1-- 1--"},
      {ds::tooltip_layout_agency, "302 2--"},
      {ds::card_blank_series, " "},
      {ds::card_series_price, "$ #l"},
      {ds::card_site_layout, "204 1-- 2-- 1--"},
      {ds::card_slot_layout, "204 1-- 2-- 1--"},
      {ds::card_ad_layout, "311 223 2-- 2-- 133 1-- 2-- 141 203 2-- 2--"},
      {ds::card_blank_script, " "},
      {ds::card_script_price, "$ #l"},
      {ds::card_mark_parts, "(---)"},
      {ds::card_empty_film, ""},
      {ds::card_mark_film, "(---)"},
      {ds::card_mark_series, "(---)"},
      {ds::card_actor_layout, "107 1-- 1-- 1-- 1-- 1-- 1--"},
      {ds::card_blank_audience, " "},
      {ds::card_empty_genre, ""},
      {ds::card_blank_year, " "},
      {ds::card_blank_counter, " "},
      {ds::card_blank_live, " "},
      {ds::gift_price_tpl, "#_6l"},
      {ds::chart_pct_tpl, "#d%"},
      {ds::chart_label_tpl, "#_3d"},
      {ds::chart_label_pct_tpl, "#_3d%"},
      {ds::chart_hour_tpl, "#02d"},
      {ds::shop_actor_tpl, "$ #l~#32f~#32f~#32f"},
      {ds::shop_name_tpl, "#s"},
      {ds::shop_price_tpl, "#l"},
  };
  // The test looks at the character just written, so the loop stops after copying the zero, not
  // before it: "-01" writes four bytes. The i == 0 part keeps text[-1] from being read and lets an
  // empty text still write its zero.
  for (const auto& [at, text] : texts)
    for (size_t i = 0; i == 0 || text[i - 1]; ++i) d.set_u8(at + i, uint8_t(text[i]));
}

// Each table's at(k) gives the offset of entry k, counted from 0 here, so the spacing between
// entries comes from ds_map.h. This code adds only the offset inside an entry: 2 * i where the
// values are words, i where they are bytes.
void put_decor_tables(DataImage& d) {
  const uint16_t pile[31][2] = {{155, 72}, {164, 78}, {147, 75}, {186, 80}, {180, 73}, {168, 68}, {205, 84}, {202, 78},
                                {195, 71}, {179, 64}, {219, 83}, {208, 73}, {197, 65}, {234, 92}, {232, 83}, {214, 90},
                                {222, 75}, {192, 58}, {192, 87}, {245, 81}, {238, 71}, {217, 66}, {253, 93}, {211, 56},
                                {224, 62}, {206, 51}, {223, 56}, {217, 45}, {236, 59}, {172, 60}, {176, 54}};
  // For k = 3 this puts 186 at the entry's start and 80 two bytes further on. The bound 31 must
  // follow the array's length.
  for (int k = 0; k < 31; ++k)
    for (int i = 0; i < 2; ++i) d.set_u16(ds::paper_pile_places.at(k) + 2 * i, pile[k][i]);
  // The source values are signed words; the cast keeps the bit pattern, so a negative value could
  // be entered here as it stands.
  const int16_t small[5][3] = {{6, 5, 3}, {14, 2, 4}, {0, 1, 5}, {14, 4, 6}, {7, 0, 3}};
  for (int k = 0; k < 5; ++k)
    for (int i = 0; i < 3; ++i) d.set_u16(ds::paper_small_pile.at(k) + 2 * i, uint16_t(small[k][i]));
  // These three tables are unsigned because they hold values above 127, such as 213, 178 and 221,
  // which a signed byte can't represent.
  const uint8_t rows[4][2] = {{197, 115}, {213, 109}, {185, 104}, {198, 99}};
  const uint8_t columns[8][2] = {{173, 91}, {166, 95}, {177, 95}, {171, 99}, {161, 101}, {168, 106}, {178, 103}, {156, 107}};
  const uint8_t pictures[4][2] = {{221, 28}, {221, 25}, {221, 29}, {216, 26}};
  // The outer loop picks the first or second byte of a pair for all three tables. They differ in
  // length (4, 8 and 4), so each needs its own inner loop and bound.
  for (int i = 0; i < 2; ++i) {
    for (int k = 0; k < 4; ++k) d.set_u8(ds::wealth_stack_rows.at(k) + i, rows[k][i]);
    for (int k = 0; k < 8; ++k) d.set_u8(ds::wealth_columns.at(k) + i, columns[k][i]);
    for (int k = 0; k < 4; ++k) d.set_u8(ds::wealth_picture_places.at(k) + i, pictures[k][i]);
  }
}

// The room animations' position tables and the ending's frame table.
void put_anim_tables(DataImage& d) {
  // Three bytes per entry. The tables up to the agency's are declared signed and cast on writing,
  // which stores a negative value as its two's complement byte.
  const int8_t studio[4][3] = {{2, 4, 49}, {3, 4, 49}, {4, 7, 0}, {5, 7, 1}};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 3; ++i) d.set_u8(ds::studio_box_steps.at(k) + i, uint8_t(studio[k][i]));
  const int8_t packs[3][2] = {{29, 11}, {30, 6}, {32, 4}};
  const int8_t walk[7][2] = {{6, 0}, {5, 0}, {5, 0}, {5, 0}, {5, 0}, {6, 0}, {6, 1}};
  const int8_t estate[4][2] = {{3, 0}, {2, 0}, {2, 1}, {2, 1}};
  // As with the wealth tables, one pass writes the first bytes and the next the second bytes, over
  // tables of 3, 7 and 4 entries.
  for (int i = 0; i < 2; ++i) {
    for (int k = 0; k < 3; ++k) d.set_u8(ds::market_pack_places.at(k) + i, uint8_t(packs[k][i]));
    for (int k = 0; k < 7; ++k) d.set_u8(ds::market_walk_places.at(k) + i, uint8_t(walk[k][i]));
    for (int k = 0; k < 4; ++k) d.set_u8(ds::estate_anim_places.at(k) + i, uint8_t(estate[k][i]));
  }
  // The last two rows repeat row 3, {9, 24, 12}, and the middle value is 24 in all eight.
  const int8_t thr[8][3] = {{4, 24, 18},  {7, 24, 18},  {8, 24, 17}, {9, 24, 12},
                            {26, 24, 17}, {27, 24, 21}, {9, 24, 12}, {9, 24, 12}};
  for (int k = 0; k < 8; ++k)
    for (int i = 0; i < 3; ++i) d.set_u8(ds::agency_throw_steps.at(k) + i, uint8_t(thr[k][i]));
  // The only word written in this function: both bytes become 0xFF, which reads as -1 if taken as
  // signed.
  d.set_u16(ds::news_picture, 0xFFFF);
  // Four bytes per row. The first value climbs by 2 from 90 to 100 and the second counts from 2 to
  // 6; the last row sets only its first value and leaves the other three at 0.
  const uint8_t ending[6][4] = {{90, 2, 127, 69}, {92, 3, 142, 87}, {94, 4, 152, 97},
                                {96, 5, 156, 104}, {98, 6, 158, 104}, {100, 0, 0, 0}};
  for (int k = 0; k < 6; ++k)
    for (int i = 0; i < 4; ++i) d.set_u8(ds::ending_frames.at(k) + i, ending[k][i]);
}

}  // namespace kit
