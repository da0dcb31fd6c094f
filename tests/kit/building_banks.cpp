// The building view's banks and tables: doors and decorations (6), sky, walls and cabin (7), ground
// pieces, plate, shaft marks and label icons (11), the roof (12), logos, signs, sides, bubbles and
// the explosion (13), the side scenery by day (5) and night (14); the fired sequence's manager
// frames (25-27), facade (28), sign (29) and end pictures (30); the small font (152). Each entry
// has the sizes the screens draw it with, is filled with a colour telling its bank and number and
// ends with its bank's mark; pictures drawn transparent have a clear top-left pixel.
#include "building_banks.h"

#include <map>
#include <utility>

#include "huffbank.h"

namespace kit {

namespace {

using Sizes = std::map<int, std::pair<int, int>>;

Pic entry_pic(int bank, int k, int w, int h) {
  Pic p{w, h, Bytes(static_cast<size_t>(w * h), building_colour(bank, k))};
  p.pix.front() = 0;
  p.pix.back() = building_mark(bank);
  return p;
}

// n entries of the default size but those listed.
Bytes sized_bank(int bank, int n, std::pair<int, int> plain, const Sizes& sizes) {
  std::vector<Pic> pics;
  for (int k = 1; k <= n; ++k) {
    const auto [w, h] = sizes.contains(k) ? sizes.at(k) : plain;
    pics.push_back(entry_pic(bank, k, w, h));
  }
  return encode_bank(pics);
}

// The roof: a gable over the five bands' width, clear outside it so the sky shows.
Pic roof() {
  Pic p = entry_pic(12, 1, 208, 37);
  for (int y = 0; y < 37; ++y)
    for (int x = 0; x < 208; ++x)
      if (y < 17 && (x < 104 - 6 * y || x > 104 + 6 * y)) p.pix[static_cast<size_t>(y * 208 + x)] = 0;
  return p;
}

// The shaft marks (11: 16): one coloured column after the clear one, so the mark stands at 97 + floor.
Pic floor_mark() {
  Pic p{8, 2, Bytes(16, 0)};
  p.pix[1] = p.pix[9] = building_colour(11, 16);
  return p;
}

// The small font: the game font's letters in their own ink, one row shorter (its lines are 7 apart).
Bytes small_font() {
  std::vector<Pic> glyphs = test_font_glyphs();
  for (Pic& g : glyphs) {
    for (uint8_t& v : g.pix)
      if (v == kInk) v = kSmallInk;
    if (g.h > 7) g.h = 7, g.pix.resize(static_cast<size_t>(g.w * 7));
  }
  return encode_bank(glyphs);
}

// The data image's tables: door kinds, the floor number and label templates, the fired path and
// its blank status texts; the day pictures shown from the start (the switch turns 1 and 2 into each
// other, so any other value would switch in every frame).
void put_tables(DataImage& d) {
  d.set_u16(ds::bld_light, 1);
  for (int kind = 1; kind <= 12; ++kind)
    for (int i = 0; i < 3; ++i)
      d.set_u8(ds::door_kind_table.at(kind) + static_cast<size_t>(i), kDoorKinds[kind - 1][i]);
  d.set_bytes(ds::floor_number_tpl.off, bytes_of(std::string_view("#d\0", 3)));
  d.set_bytes(ds::label_tpl_office.off, bytes_of(std::string_view("#s #s\0", 6)));
  d.set_bytes(ds::label_tpl_room.off, bytes_of(std::string_view("#s #s \0", 7)));
  d.set_bytes(ds::label_tpl_studio.off, bytes_of(std::string_view("#s #s \0", 7)));
  d.set_bytes(ds::fired_blank_1.off, bytes_of(std::string_view("  \0", 3)));
  d.set_bytes(ds::fired_blank_2.off, bytes_of(std::string_view("  \0", 3)));
  for (int p = 1; p <= 3; ++p)
    for (int i = 0; i < 10; ++i) d.set_u8(ds::fired_path_table.at(p - 1) + static_cast<size_t>(i), kFiredPath[p - 1][i]);
}

}  // namespace

uint8_t building_colour(int bank, int k) {
  int base = 0;
  switch (bank) {
    case 6: base = 32; break;
    case 7: base = 72; break;
    case 11: base = 112; break;
    case 12: base = 139; break;
    case 13: base = 150; break;
    case 5: base = 230; break;
    case 14: base = 234; break;
    case 25: case 26: case 27: base = 176 + 8 * (bank - 25); break;
    case 28: base = 200; break;
    case 29: base = 207; break;
    case 30: base = 211; break;
    default: base = 0;
  }
  return static_cast<uint8_t>(base + k);
}

uint8_t building_mark(int bank) { return static_cast<uint8_t>(bank < 16 ? 240 + bank : 193 + bank); }

void add_building_banks(TestGame& g) {
  Rsc& r = g.source1;
  // 6: closed and open doors of kinds 1-3 (9..14), the decorations at their table sizes, the shaft
  // with the cabin (15) and without (30), the elevator doors half open (17) and closed (18), the
  // ground piece (27).
  Sizes doors{{15, {24, 24}}, {17, {8, 20}}, {18, {16, 20}}, {27, {32, 33}}, {30, {24, 24}}};
  for (int kind = 1; kind <= 11; ++kind) {
    const auto [e, w, h] = kDoorKinds[kind - 1];
    doors[e] = {w, h};
    if (kind <= 3) doors[e + 1] = {w, h};
  }
  r.set(6, sized_bank(6, kBuildingEntries, {8, 8}, doors));
  // 7: sky and wall tiles 8 x 8 (the frames' bands take theirs from 14 on), the edge, the floor
  // line, the cabin.
  r.set(7, sized_bank(7, kBuildingEntries, {8, 8}, {{7, {16, 13}}, {8, {8, 3}}, {10, {16, 20}}}));
  // 11: the ground pieces, the right elevator door, the floor plate, the label icons (6..14, with
  // the lot marker 13), the shaft frame and the floor mark.
  Sizes ground{{2, {56, 22}}, {3, {56, 11}}, {4, {8, 20}}, {5, {16, 12}}, {15, {16, 2}}};
  for (int k = 6; k <= 14; ++k) ground[k] = {16, 12};
  std::vector<Pic> g11;
  for (int k = 1; k <= 20; ++k) {
    const auto [w, h] = ground.contains(k) ? ground.at(k) : std::pair{8, 8};
    g11.push_back(k == 16 ? floor_mark() : entry_pic(11, k, w, h));
  }
  r.set(11, encode_bank(g11));
  r.set(12, encode_bank({roof()}));
  // 13: logos 1-3 and the studio sign 4, kind 12 by day (6) and night (7), the bubbles 8, 9, 16,
  // 17, the side tiles 10-15 one row high (drawn on every row), the explosion 18.
  Sizes signs{{1, {16, 8}}, {2, {16, 8}}, {3, {16, 8}}, {4, {16, 8}}, {6, {8, 4}}, {7, {8, 10}},
              {8, {16, 12}}, {9, {16, 12}}, {16, {16, 12}}, {17, {16, 12}}, {18, {16, 16}}};
  for (int k = 10; k <= 15; ++k) signs[k] = {8, 1};
  r.set(13, sized_bank(13, 18, {8, 8}, signs));
  r.set(5, sized_bank(5, 2, {56, 109}, {}));
  r.set(14, sized_bank(14, 2, {56, 109}, {}));
  // The fired sequence: eight frames per manager, the facade's tiles (the middle one, the left and
  // right edge; the ground row's three after them), the sign and the sign post, four end pictures.
  for (int p = 1; p <= 3; ++p) r.set(24 + p, sized_bank(24 + p, 8, {16, 24}, {}));
  r.set(28, sized_bank(28, 6, {40, 30}, {{2, {24, 30}}, {5, {24, 30}}}));
  r.set(29, sized_bank(29, 2, {16, 16}, {{2, {48, 24}}}));
  r.set(30, sized_bank(30, 4, {48, 40}, {}));
  r.set(kSmallFontBank, small_font());
  put_tables(g.data);
}

}  // namespace kit
