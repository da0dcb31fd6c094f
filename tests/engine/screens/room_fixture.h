// What the room screens' tests share: the room's first bank holding pictures and tile-box tiles
// alike (120 entries of 8 x 2, entry k in colour 0x10 + k, tile-box style s from entry 40 + 9s), the small font as
// the room's font, a counting stand-in for present_frame, programme titles in the text caches, the
// market options' services as the start-up installs them (the game's ten offers and lots in force
// until a test asks for more), the kit's dealer tapes, and helpers that read boxes and text lines
// back from the screen bitmap.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "core/host_mem.h"
#include "core/options.h"
#include "game/records.h"
#include "huffbank.h"
#include "rtl/heap.h"
#include "rtl/rtl.h"
#include "rules/auction_lots.h"
#include "rules/film_offers.h"
#include "rules/offer_hooks.h"
#include "rules/option_hooks.h"
#include "screens_fixture.h"
#include "stubs/stub.h"
#include "stubs/routine_addrs.h"

namespace roomfix {

using namespace scrfix;

inline int presents = 0;
inline void present_standin() {
  stub_run<"", 0>(+[] { ++presents; });
}

// door_board_pos as a stand-in: door k of floor f at (30k + 20, 100 - 10f); each ask recorded.
inline std::vector<std::vector<uint16_t>> door_positions;
inline void board_pos_standin() {
  stub_run<"wwpp", 0>(+[](uint16_t f, uint16_t k, uint8_t* x, uint8_t* y) {
    door_positions.push_back({f, k});
    const int px = 30 * k + 20, py = 100 - 10 * f;
    x[0] = uint8_t(px), x[1] = uint8_t(px >> 8), y[0] = uint8_t(py), y[1] = uint8_t(py >> 8);
  });
}

constexpr uint16_t kBank = 0x4800, kFilms = 0x4B00, kSeries = 0x4C00;

// A bank of n entries of cols x h at seg:0000 (entry k in colour base + k but for its transparent
// top-left pixel), its pixels behind all n headers.
inline uint32_t big_bank(uint16_t seg, int n, uint16_t cols, uint16_t h, uint8_t base) {
  ww(seg, 0, uint16_t(n));
  const int size = cols * 8 * h, first = 8 * n + 8;
  for (int k = 1; k <= n; ++k) {
    const uint16_t pix = uint16_t(first + size * (k - 1));
    header(seg, uint16_t(8 * k - 6), cols, h, pix);
    for (int i = 0; i < size; ++i) wb(seg, uint16_t(pix + i), i == 0 ? 0 : uint8_t(base + k));
  }
  return far_make(seg, 0);
}
constexpr uint8_t kBankBase = 0x10;
constexpr int kStyleFirst = 40;

// The counts of offers and lots in force: the options set and the data rows sized to them.
inline void offer_counts(int ads, int films, int lots) {
  ad_offers_opt = ads, film_offers_opt = films, auction_lots_opt = lots;
  tables_offers_init();
}

// The kit's ten dealer tapes (its bank 155) unpacked by the game's own routine into the room's
// fourth slot, with `films` film offers in force: the dealer's first drawing makes the further
// tapes from them.
inline void tape_bank(int films) {
  offer_counts(ad_offers_opt, films, auction_lots_opt);
  rtl_heap_install();  // the bank unpacks into the game's heap
  const kit::Bytes packed = kit::encode_bank(kit::test_dealer_tape_pics());
  const uint32_t at = mem_calloc(uint16_t(packed.size()), 1);
  for (size_t i = 0; i < packed.size(); ++i) far_set_byte(at, uint16_t(i), packed[i]);
  huff_unpack_bank_alloc(at);
  dg_set_dword(ds::room_slots.at(3), uint32_t(dg_s32(ds::huff_bank)));
}

// Film offer n on the dealer's shelf: its programme and the days it stays.
inline void dealer_offer(int n, uint16_t id, uint8_t days_left) {
  const uint32_t o = rec_dealer_offer(uint16_t(n));
  far_set_word(o, 0, id);
  far_set_byte(o, offsetof(ds::dealer_offer_rec, days_left), days_left);
}

// Made tape k (1..7) as the option makes it from the kit's ten, and its top-left corner on the
// screen: offer 10 + k's shelf rectangle once the tapes are made.
struct made_tape_pic {
  int x = 0, y = 0, w = 0, h = 0;
  std::vector<uint8_t> px;
  uint8_t at(int c, int r) const { return px[size_t(r * w + c)]; }
};
inline made_tape_pic made_tape(int k) {
  const std::vector<kit::Pic> pics = kit::test_dealer_tape_pics();
  const uint8_t* packed[10];
  for (int p = 0; p < 10; ++p) packed[p] = pics[size_t(p)].pix.data();
  made_tape_pic t;
  t.px.resize(64 * 64);
  EXPECT_TRUE(filmoffers_tape(packed, k, t.px.data(), &t.w, &t.h)) << "tape " << k;
  const uint32_t r = filmshelf_rect_at(uint16_t(10 + k));
  t.x = far_s16(r, 4) - t.w + 1, t.y = far_s16(r, 2);
  return t;
}

// How many of made tape t's pixels a picture lacks, of those falling inside its area of w x h at
// (ox, oy) on the screen above row 113 and right of x 3; `at` reads the picture at a screen point.
// -1 when none falls inside.
template <class F>
int tape_misses(const made_tape_pic& t, int ox, int oy, int w, int h, F at) {
  int inside = 0, misses = 0;
  for (int r = 0; r < t.h; ++r)
    for (int c = 0; c < t.w; ++c) {
      const int sx = t.x + c, sy = t.y + r;
      if (t.at(c, r) == 0 || sy > 112 || sx <= 3 || sx < ox || sy < oy || sx >= ox + w || sy >= oy + h) continue;
      ++inside;
      if (at(sx, sy) != t.at(c, r)) ++misses;
    }
  return inside ? misses : -1;
}

struct RoomScreens : Screens {
  int saved_counts[3] = {};
  void SetUp() override {
    Screens::SetUp();
    presents = 0;
    door_positions.clear();
    saved_counts[0] = ad_offers_opt, saved_counts[1] = film_offers_opt, saved_counts[2] = auction_lots_opt;
    offer_counts(10, 10, 10);
    tapes_state = 0;
    auction_pages_clear();
    rules_options_install();
    plant_standin(rt::present_frame.seg, rt::present_frame.off, present_standin);
    dg_set_far(ds::room_slots.at(0), big_bank(kBank, 120, 1, 2, kBankBase));
    dg_set_far(ds::font1_bank, far_make(kFont, 0));
    for (int s = 0; s < 8; ++s)
      dg_set_byte(uint16_t(ds::tile_box_styles + s), uint8_t(kStyleFirst + 9 * s));
    dg_set_far(ds::films_ptr, far_make(kFilms, 0));
    dg_set_far(ds::series_ptr, far_make(kSeries, 0));
    bank(0x4F00, 9, 1, 8, 0x60);
    dg_set_far(ds::frame_glyphs_1, far_make(0x4F00, 2));
    dg_set_far(ds::frame_glyphs, far_make(0x4F00, 2));
  }
  void TearDown() override {
    offer_counts(saved_counts[0], saved_counts[1], saved_counts[2]);
    tapes_state = 0;
    auction_pages_clear();
    Screens::TearDown();
  }
  static void cache(uint16_t at, uint16_t id, std::vector<const char*> texts) {
    dg_set_word(at, id);
    for (size_t k = 0; k < texts.size(); ++k) dg_set_far(uint16_t(at + 2 + 4 * k), heap_text(texts[k]));
  }
  static void texts(std::initializer_list<std::pair<int, const char*>> list) {
    for (const auto& [n, t] : list) dg_set_far(ds::game_texts.at(n), heap_text(t));
  }
  // The style of the tile box whose top-left corner is at (x, y), from its corner tile; -1 none.
  static int style_at(int x, int y) {
    const int k = screen(x + 1, y) - kBankBase;
    return k >= kStyleFirst && (k - kStyleFirst) % 9 == 0 ? (k - kStyleFirst) / 9 : -1;
  }
  // The glyphs of a text line: the colours of the glyphs' marked pixels on row y from x0 to x1.
  static std::vector<uint8_t> row_glyphs(int x0, int x1, int y) {
    std::vector<uint8_t> v;
    for (int x = x0; x <= x1; ++x)
      if (screen(x, y) > 0xC0 && screen(x, y) <= 0xD8) v.push_back(screen(x, y));
    return v;
  }
  static std::vector<uint8_t> glyphs(const char* s) {
    std::vector<uint8_t> v;
    for (; *s; ++s)
      if (*s != ' ') v.push_back(glyph_colour(*s));
    return v;
  }
  // A heap text read and freed.
  static std::string str(uint32_t p) {
    std::string s;
    for (uint16_t o = off_of(p); rb(seg_of(p), o); ++o) s += char(rb(seg_of(p), o));
    mem_free(off_of(p), seg_of(p));
    return s;
  }
};

}  // namespace roomfix
