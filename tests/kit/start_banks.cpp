// The banks, palettes and tables the game's start-up loads beside the screens' pictures: the
// cursor and frame-glyph bank (2), the second palette (299), the panel's banks (9, 10, 15), the
// packed TV pictures (220, 236-238) and the population map (164), small made-up patterns of which
// the start-up needs that each loads and unpacks; and the building's banks (building_banks.cpp).
#include "building_banks.h"
#include "huffbank.h"
#include "kit.h"

namespace kit {

namespace {

// The panel's tile bank (10): the panel draws its entries 1-4 unclipped at (201, 2), (201, 58),
// (201, 11) and (305, 11) of its 320 x 80 bitmap, so each fits there: two bars and two posts.
Bytes panel_tiles() {
  return encode_bank({stripes(119, 9, 140), stripes(119, 9, 142), stripes(8, 47, 144), stripes(8, 47, 146)});
}

}  // namespace

// A w x h picture of stripes in colour c and c + 1 (never 0 at its corner, so it shows).
Pic stripes(int w, int h, uint8_t c) {
  Pic p{w, h, Bytes(static_cast<size_t>(w * h))};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.pix[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>(c + ((x + y) / 2) % 2);
  return p;
}

Bytes bank_of(int count, int w, int h, uint8_t c) {
  std::vector<Pic> pics;
  for (int i = 0; i < count; ++i) pics.push_back(stripes(w, h, static_cast<uint8_t>(c + 2 * i)));
  return encode_bank(pics);
}

void add_start_banks(TestGame& g) {
  // The screens' own banks (2, 9, 15: cursors and frame glyphs, the panel) are kept where they are
  // already made; these plain ones stand in only when they are not. 2 needs 13 headers at least (the
  // start-up points at headers 1-4 and 13).
  const auto keep = [&](int n) { return g.source1.res.count(n) != 0; };
  if (!keep(2)) g.source1.set(2, bank_of(kStartBank2Pictures, 16, 11, 20));
  g.source1.set(kStartPalette, palette_resource(test_palette()));
  for (int n : {9, 15})
    if (!keep(n)) g.source1.set(n, bank_of(16, 16, 8, static_cast<uint8_t>(60 + 2 * n)));
  if (!keep(10)) g.source1.set(10, panel_tiles());
  // The TV draws the panel's picture 1 (24 x 16) into every picture's entry 1 at (5, 5), unclipped
  // but for the panel's 320 x 80, so entry 1 holds it: 40 x 28 (a 24 x 16 one wrote its last rows
  // past its pixels, over the next entry and the heap block after the bank).
  const auto tv_bank = [](int n) {
    const auto c = static_cast<uint8_t>(n - 120);
    return encode_bank({stripes(40, 28, c), stripes(24, 16, static_cast<uint8_t>(c + 2)),
                        stripes(24, 16, static_cast<uint8_t>(c + 4))});
  };
  for (int n : {220, 236, 237}) g.source1.set(n, tv_bank(n));
  // The test picture: the TV also puts the channel's picture (2 or 3) into picture 1 at x 16 (the
  // blit's 8-pixel unit 2), row 27, unclipped, so picture 1 holds it (a smaller one had stations 2
  // and 3 overwrite the heap). It is put on the screen at (8, 124) whole: no wider than the TV's
  // corner left of the clock panel (x 120), which a 160-wide one covered.
  g.source1.set(238, encode_bank({stripes(104, 48, 118), stripes(24, 16, 120), stripes(24, 16, 122)}));
  // The TV's genre pictures: films 221..229 (220 + genre), series 231..235 (230 + genre); 230 is the
  // picture maker's bank (series genre 0, which no series of the kit has).
  for (int n = 221; n <= 235; ++n)
    if (n != kMakerLoose && !keep(n)) g.source1.set(n, tv_bank(n));
  Bytes map(kPopulationMapBytes);
  for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint8_t>(i * 7 % 251);
  g.source1.set(164, map);
  add_building_banks(g);
}

}  // namespace kit
