// The film dealer's auction board (ten lots in two columns: title, the next bid's amount, the
// highest bidder) and the archive's series information popup.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "game/records.h"
#include "game/strings.h"
#include "rules/offer_hooks.h"
#include "screens/screens.h"
#include "screens/natives.h"

namespace {

using scr::bank_entry;

// Draws two popups from game records, each opened with mode 0 and closed through a slot kept in
// the data segment. The auction board walks ten places in two columns, asks lot_at_place which lot
// belongs there and lets auction_place draw it. Optional hooks in scr_offers can shift the board,
// add a tab or change which lots are shown; without them the plain ten-lot board appears. The
// series popup formats its episode lines first, joins them into one column text, and frees them
// once the frame has been presented.
constexpr uint16_t kSeriesGenreNames = 292, kSeriesFacts = 361;
// The template of the left column has ten places for lines, so the two must change together.
constexpr int kEpisodeLines = 10;

uint32_t screen() { return dg_far(ds::screen_bitmap); }
void box(int x0, int y0, int x1, int y1, int style) {
  ui_tile_box(uint16_t(x0), uint16_t(y0), uint16_t(x1), uint16_t(y1), uint16_t(style));
}
void draw_free(int x, int y, uint32_t text) { text_draw_free(uint16_t(x), uint16_t(y), off_of(text), seg_of(text)); }
void band(int x, int y, int w, int h, int colour) {
  scr::call(rt::ui_band, uint16_t(x), uint16_t(y), uint16_t(w), uint16_t(h), uint16_t(colour));
}

// Places count 1 to 5 down the left column and 6 to 10 down the right. A hook may return another
// lot, or 0 to leave the place undrawn.
int lot_at_place(int q) { return scr_offers.auction_lot_at_place ? scr_offers.auction_lot_at_place(q) : q; }
int board_dx() { return scr_offers.auction_board_dx ? scr_offers.auction_board_dx() : 0; }
bool tab_shown() { return scr_offers.auction_tab_shown && scr_offers.auction_tab_shown(); }

// Columns are 142 pixels apart and rows 19: with dx 0, column 1, row 1 has its box from 162, 12 to
// 298, 30. An empty lot gets a box in style 1 and nothing else.
void auction_place(int g, int c, int i, int dx) {
  const int X = 142 * c + dx;
  const uint32_t lot = rec_lot(uint16_t(g));
  const int16_t id = int16_t(far_word(lot));
  box(20 + X, 19 * i - 7, 156 + X, 19 * i + 11, id == 0 ? 1 : 0);
  if (id == 0) return;
  draw_sprite(bank_entry(dg_far(ds::lot_marker_bank), 13), uint16_t(21 + X), uint16_t(19 * i - 6));
  const uint32_t title = id < 1000 ? movie_title(uint16_t(id)) : series_title(uint16_t(id - 1000));
  const uint16_t title_words[] = {off_of(title), seg_of(title)};
  draw_free(38 + X, 19 * i - 14, scr::format_literal("#*14s", title_words, 2));
  // The board shows what the next bid would cost, not the bid that stands: 100000 with a step of
  // 10000 shows 110000, or 120000 when bit 7 of the bidder is set.
  int32_t amount = int32_t(far_far(lot, REC_FIELD(ds::auction_lot_rec, bid))) +
                   int32_t(scr::call(rt::auction_increment, uint16_t(g)));
  int bidder = int8_t(far_byte(lot, REC_FIELD(ds::auction_lot_rec, bidder)));
  if (bidder & 0x80) {
    // A bid of the current player not yet committed: the next bid goes over it.
    bidder = dg_s16(ds::current_player);
    amount += int32_t(scr::call(rt::auction_increment, uint16_t(g)));
  }
  const uint32_t name = dg_far(REC_FIELD(ds::player_rec, second_name).of(ds::player_record.at(bidder)));
  const uint16_t words[] = {uint16_t(amount), uint16_t(uint32_t(amount) >> 16), off_of(name), seg_of(name)};
  draw_free(38 + X, 19 * i - 6, scr::format_literal("#_7l #*8s", words, 4));
}

}  // namespace

// Mode 0 opens and draws, 2 redraws the open board, 1 closes it, and 100 + n draws lot n alone
// without repainting the board. Modes 3 to 100 draw nothing.
void ui_draw_auction_board(uint16_t mode) {
  native_prologue_a("ui_draw_auction_board", 64);
  clip_reset();
  if (mode == 1) {
    popup_close(dg_word(ds::auction_popup_slot), R.AX);
    return;
  }
  if (mode != 0 && mode != 2 && mode <= 100) return;
  const int dx = board_dx();
  if (mode == 0) {
    // Must come before the first lot_at_place, so that a newly opened board shows the reset page;
    // mode 2 skips this and keeps the page.
    if (scr_offers.auction_page_reset) scr_offers.auction_page_reset();
    dg_set_word(ds::auction_popup_slot, popup_open(tab_shown() ? 0 : 2, 1, 37, 13, 0, 0, 3));
  }
  if (mode <= 100) {
    box(16 + dx, 8, 304 + dx, 112, 0);
    if (scr_offers.auction_tab_draw) scr_offers.auction_tab_draw();
  }
  for (int c = 0; c <= 1; ++c) {
    loop_charge(216);
    for (int i = 1; i <= 5; ++i) {
      loop_charge(211);
      const int g = lot_at_place(5 * c + i);
      // In mode 107 without a hook, just column 1, row 2 passes, since 5 * 1 + 2 = 7.
      if (g == 0 || (mode > 100 && g != mode - 100)) continue;
      auction_place(g, c, i, dx);
    }
  }
}

uint16_t ui_series_info(uint16_t mode) {
  native_prologue_a("ui_series_info", 227);
  clip_reset();
  if (mode != 0) return popup_close(dg_word(ds::series_popup_slot), R.AX);
  const uint16_t S = dg_word(ds::archive_series_shown);
  const uint32_t rec = rec_series(S);
  auto field = [&](size_t f) { return int8_t(far_byte(rec, uint16_t(f))); };
  uint32_t lines[kEpisodeLines] = {};
  // A pack may claim more episodes than a series holds: ten lines at most.
  const int episodes = field(REC_FIELD(ds::series_rec, episodes));
  for (int i = 0; i < episodes && i < kEpisodeLines; ++i) {
    loop_charge(25);
    const uint32_t title = series_episode_title(S, uint16_t(i + 1));
    const uint16_t words[] = {uint16_t(i + 1), off_of(title), seg_of(title)};
    lines[i] = scr::format_literal("#_2d. #*15s", words, 3);
  }
  dg_set_word(ds::series_popup_slot, popup_open(1, 1, 38, 13, 0, 0, 3));
  const uint32_t s = screen();
  ui_frame(1, 1, 38, 13, off_of(s), seg_of(s), 1);
  // The bands fit edge to edge: the right side's heights 56 + 16 + 17 make 89, the height of the
  // left band, so resizing one means moving its neighbours.
  band(1, 11, 37, 9, 3);
  band(1, 20, 18, 89, 1);
  const uint32_t title = series_title(S);
  uint16_t words[2 + 2 * kEpisodeLines] = {off_of(title), seg_of(title)};
  // Two words for the title and two for each of ten lines make the 22 the template reads; lines
  // without an episode go in as zeros.
  for (int i = 0; i < kEpisodeLines; ++i) words[2 + 2 * i] = off_of(lines[i]), words[3 + 2 * i] = seg_of(lines[i]);
  const uint32_t left = scr::format_literal("#*16s:~#s~#s~#s~#s~#s~#s~#s~#s~#s~#s", words, 22);
  text_draw_to_free(12, 4, off_of(left), seg_of(left), off_of(s), seg_of(s));
  band(19, 20, 19, 56, 2);
  band(19, 76, 19, 16, 1);
  band(19, 92, 19, 17, 2);
  text_draw_full(156, 12, series_description(S), 18, 1, off_of(s), seg_of(s), 7);
  const uint32_t genre = scr::game_text(uint16_t(kSeriesGenreNames + field(REC_FIELD(ds::series_rec, genre))));
  // The genre pointer takes two of the five words. Both ratings appear at four times the stored
  // byte, so 20 is shown as 80.
  const uint16_t facts[] = {uint16_t(int16_t(field(REC_FIELD(ds::series_rec, blocks)))), off_of(genre), seg_of(genre),
                            uint16_t(4 * field(REC_FIELD(ds::series_rec, critics))),
                            uint16_t(4 * field(REC_FIELD(ds::series_rec, press)))};
  draw_free(156, 68, str_format_words(scr::game_text(kSeriesFacts), facts, 5));
  scr::call(rt::present_frame);
  for (uint32_t line : lines) {
    if (line == 0) continue;
    loop_charge(20);
    mem_free(off_of(line), seg_of(line));
  }
  return R.AX;
}
