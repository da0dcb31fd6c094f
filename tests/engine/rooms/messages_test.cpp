// The message queue's oldest message in each of its fourteen formats and the queue moving up, the
// office's event text, and the finance report's 32-bit sums with the open bids of today.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/far.h"
#include "core/options.h"
#include "game/records.h"
#include "game/strings.h"
#include "rooms_fixture.h"
#include "stubs/routine_addrs.h"

namespace {

using namespace roomfix;

// Checks the text and the drawing calls of the message queue, the office's event text and the
// finance report. The drawers are recorded, and the fixture copies each string they are handed
// into drawn, so a test compares finished texts in the order they were drawn. Messages, ledgers
// and auction lots are written straight into game memory before the call. Titles pass through the
// text caches, whose recorded loads and frees fill and empty slot 0 while the real lookups read
// it. The last test compares clock costs and so needs the same heap state before each measured
// call.
constexpr rec::Routine kMessageNeighbours[] = {
    {"ui_frame", rt::ui_frame.seg, rt::ui_frame.off},       {"ui_frame_px", rt::ui_frame_px.seg, rt::ui_frame_px.off},          {"text_draw_wrap_free", rt::text_draw_wrap_free.seg, rt::text_draw_wrap_free.off},
    {"text_draw_ex_free", rt::text_draw_ex_free.seg, rt::text_draw_ex_free.off}, {"text_draw", rt::text_draw.seg, rt::text_draw.off},       {"ui_draw_hline", rt::ui_draw_hline.seg, rt::ui_draw_hline.off},
    {"txt_film_cache_load", rt::txt_film_cache_load.seg, rt::txt_film_cache_load.off}, {"txt_film_cache_free", rt::txt_film_cache_free.seg, rt::txt_film_cache_free.off},
    {"txt_series_cache_load", rt::txt_series_cache_load.seg, rt::txt_series_cache_load.off}, {"txt_series_cache_free", rt::txt_series_cache_free.seg, rt::txt_series_cache_free.off},
    {"bitmap_alloc", rt::bitmap_alloc.seg, rt::bitmap_alloc.off},   {"rtl_vga_get_bitmap_w", rt::rtl_vga_get_bitmap_w.seg, rt::rtl_vga_get_bitmap_w.off}, {"rtl_vga_put_bitmap_w", rt::rtl_vga_put_bitmap_w.seg, rt::rtl_vga_put_bitmap_w.off},
    {"cursor_hide", rt::cursor_hide.seg, rt::cursor_hide.off},    {"cursor_show", rt::cursor_show.seg, rt::cursor_show.off},          {"mem_free", rt::mem_free.seg, rt::mem_free.off},
};

using V = std::vector<std::string>;
uint16_t entry(int k) { return ds::player_message.at(k); }
// An entry is a type word followed by five 32-bit arguments, 22 bytes in all. Arguments not given
// are written as zero, so nothing of an earlier message in that entry shows through. The queue's
// count is left alone; the caller sets msg_count.
void post(int k, int type, std::vector<int32_t> a) {
  dg_set_word(entry(k), uint16_t(type));
  for (int i = 0; i < 5; ++i) dg_set_dword(uint16_t(entry(k) + 2 + 4 * i), uint32_t(i < int(a.size()) ? a[i] : 0));
}
void text(int n, const char* s) { dg_set_far(ds::game_texts.at(n), heap_text(s)); }
// A drawn text of up to 200 characters (the report's nine amount lines are longer than 80).
std::string drawn_text(uint16_t off, uint16_t seg) {
  std::string s;
  for (uint16_t i = 0; i < 200 && rb(seg, uint16_t(off + i)); ++i) s += char(rb(seg, uint16_t(off + i)));
  return s;
}

// Tests index drawn by drawing order, so one that shows a second message or report must clear it
// first.
struct MessageQueue : RoomClicks {
  std::vector<std::string> drawn;  // the texts drawn, in order
  void SetUp() override {
    RoomClicks::SetUp();
    also(kMessageNeighbours);
    // The argument is the position of the text's offset word, with the segment word behind it. The
    // characters are copied during the call, so later use of the heap cannot change what the test
    // compares.
    const auto keep = [this](int at) {
      return [this, at](const rec::Call& c) {
        drawn.push_back(drawn_text(c.w[at], c.w[at + 1]));
        return 0u;
      };
    };
    r.act["text_draw_wrap_free"] = keep(2);
    r.act["text_draw_ex_free"] = keep(2);
    r.act["text_draw_free"] = keep(2);
    // The caches' loads of one programme (kind 0) fill slot 0 as the bank would; the frees of
    // slots 0 to 2 empty it. The titles come from the real lookups.
    r.act["txt_film_cache_load"] = [](const rec::Call& c) {
      if (c.w[0] != 0) return 0u;
      dg_set_word(ds::film_text_cache.at(0), c.w[1]);
      dg_set_far(uint16_t(ds::film_text_cache.at(0) + 2), heap_text(c.w[1] == 4 ? "Film4" : "Film"));
      return 0u;
    };
    r.act["txt_series_cache_load"] = [](const rec::Call& c) {
      if (c.w[0] != 0) return 0u;
      dg_set_word(ds::series_text_cache.at(0), c.w[1]);
      dg_set_far(uint16_t(ds::series_text_cache.at(0) + 2), heap_text("Ser"));
      // Pointer 0 of the slot is the series name, and an episode's title lies one pointer further
      // than its number. Episode 3 is therefore pointer 4, the one that message argument 3 must
      // find.
      dg_set_far(uint16_t(ds::series_text_cache.at(0) + 2 + 4 * (1 + 3)), heap_text("Three"));
      return 0u;
    };
    // Builds the action for a free: kind 0 leaves the slot alone, any other kind clears its number
    // and its text pointers. A film slot has 2 pointers and a series slot 22, so the count must
    // match the slot or the writes run into the memory behind it.
    const auto empty_slot = [](uint16_t at, int texts) {
      return [at, texts](const rec::Call& c) {
        if (c.w[0] == 0) return 0u;
        dg_set_word(at, 0);
        for (int k = 0; k < texts; ++k) dg_set_dword(uint16_t(at + 2 + 4 * k), 0);
        return 0u;
      };
    };
    r.act["txt_film_cache_free"] = empty_slot(ds::film_text_cache.at(0), 2);
    r.act["txt_series_cache_free"] = empty_slot(ds::series_text_cache.at(0), 22);
    // Runs the two frees once by hand, so each test starts with slot 0 empty whatever the memory
    // held before.
    rec::Call free_all;
    free_all.w[0] = 1;
    empty_slot(ds::film_text_cache.at(0), 2)(free_all);
    empty_slot(ds::series_text_cache.at(0), 22)(free_all);
    r.act["bitmap_alloc"] = [](const rec::Call&) { return 0x65000000u; };
    dg_set_far(ds::player_record.at(1), heap_text("Mgr1"));
    dg_set_far(ds::player_record.at(2), heap_text("Mgr2"));
    text(364, "For #s");
    dg_set_word(ds::text_language, 1);
    // At -1 the bomb message keeps the amount written in its own text; a set value replaces it.
    terror_damage_opt = -1;
  }
  void TearDown() override {
    // The option is a global and not part of the game memory, so it has to be put back for the
    // tests that follow.
    terror_damage_opt = -1;
    RoomClicks::TearDown();
  }
};

// The cases run through one loop with the same three messages waiting behind, so each format is
// also checked for removing exactly one entry. The arguments are numbers, and the expected strings
// show which table each number is looked up in.
TEST_F(MessageQueue, EachTypeHasItsFormatAndTheQueueMovesUp) {
  const uint32_t plays = mem_calloc(uint16_t(435 * 3), 1);
  dg_set_dword(ds::screenplays_ptr, plays);
  // Screenplay 1 makes series 9, screenplay 2 film 4.
  far_set_byte(plays, 435 + offsetof(ds::screenplay_rec, flags), 1);
  // Screenplay records are 435 bytes long, so number 1 starts at 435 and number 2 at 870. The flag
  // decides whether the target is a series or a film; number 2 keeps the zero from mem_calloc and
  // is a film.
  far_set_word(plays, 435 + offsetof(ds::screenplay_rec, target), 9);
  far_set_word(plays, 870 + offsetof(ds::screenplay_rec, target), 4);
  dg_set_far(uint16_t(ds::ads.at(12) + offsetof(ds::ad_rec, name)), heap_text("Soap"));
  // Argument 1 of message 43 selects text 340 and argument 2 of message 344 selects text 341, so
  // the lookup is 339 plus the number.
  text(43, "T43 #s"), text(340, "Comedy"), text(341, "Drama");
  text(270, "#d: #s! #d"), text(365, "ep.");
  text(271, "#s pays #l"), text(272, "#s fines #l"), text(275, "seized #s");
  text(307, "#d days"), text(310, "#d left"), text(338, "#s quits"), text(291, "Agency2");
  text(344, "#s to #s"), text(345, "#s wins #s"), text(347, "#s: #s");
  // Category names are not in one run: 1 and 3 are texts 27 and 29 (26 plus the number), while 11
  // is text 293.
  text(351, "#s/#s/#s"), text(29, "Cat3"), text(293, "Cat11"), text(27, "Cat1");
  text(100, "Plain text"), text(309, "Bomb $50.000 damage");
  // The programme's titles are in the text caches only for the message: loaded into slot 0 and
  // freed with slots 0 to 2 before the text is drawn.
  const V film_cache{"txt_film_cache_load 0 4", "txt_film_cache_free 1"};
  const V series_cache{"txt_series_cache_load 0 9", "txt_series_cache_free 1"};
  struct Case {
    int type;
    std::vector<int32_t> args;
    std::string want;
    V caches = {};
  } cases[] = {
      {43, {1}, "T43 Comedy"},
      {270, {7, 1, 3, 12}, "7: Ser ep. Three! 12", series_cache},
      {270, {7, 2, 3, 12}, "7: Film4  ! 12", film_cache},
      {271, {12, 70000}, "Soap pays 70000"},
      {272, {12, 5}, "Soap fines 5"},
      {275, {4}, "seized Film4", film_cache},
      {307, {5}, "5 days"},
      {310, {65538}, "2 left"},
      {338, {2}, "Agency2 quits"},
      {344, {2, 2}, "Drama to Mgr2"},
      {347, {4}, "Mgr1: Film4", film_cache},
      {351, {3, 11, 1}, "Cat3/Cat11/Cat1"},
      {100, {}, "Plain text"},
      {309, {}, "Bomb $50.000 damage"},
  };
  // Two arguments test the width of the numbers: 70000 in message 271 must survive as 32 bits,
  // while 65538 in message 310 is cut to its low word and prints as 2.
  for (const Case& c : cases) {
    // The message at the front with three behind it.
    post(0, c.type, c.args);
    // The waiting messages carry the types 1001 to 1003, so after the call entries 0 to 2 must
    // hold exactly these in the same order, with the count down from 4 to 3.
    for (int k = 1; k <= 3; ++k) post(k, 1000 + k, {k});
    dg_set_byte(ds::msg_count, 4);
    drawn.clear(), r.calls.clear();
    msg_show_next(1);
    // An assertion that stops the test, since the next lines index drawn and would read past its
    // end if a text were missing.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0], "For Mgr1");
    EXPECT_EQ(drawn[1], c.want) << c.type;
    V caches;
    // Keeps only the cache calls, written as the name and the kind, plus the programme number for
    // a load. A message without a programme title must leave this list empty.
    for (const rec::Call& k : r.calls)
      if (k.name.rfind("txt_", 0) == 0) caches.push_back(k.name + " " + std::to_string(k.w[0]) + (k.name.ends_with("load") ? " " + std::to_string(k.w[1]) : ""));
    EXPECT_EQ(caches, c.caches) << c.type;
    EXPECT_EQ(dg_word(ds::film_text_cache.at(0)), 0) << c.type;
    EXPECT_EQ(dg_word(ds::series_text_cache.at(0)), 0) << c.type;
    EXPECT_EQ(dg_byte(ds::msg_count), 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(dg_word(entry(k)), 1001 + k);
    EXPECT_EQ(calls().front(), "ui_frame");
    EXPECT_EQ(calls().back(), "present_frame");
  }
  // The calls are cleared at the start of each round, so these positions are those of the last
  // message in the table.
  const rec::Call* f = r.find("ui_frame");
  EXPECT_EQ(std::vector<uint16_t>(f->w, f->w + 4), (std::vector<uint16_t>{5, 2, 34, 12}));
  EXPECT_EQ(f->w[6], 1);
  const rec::Call* head = r.find("text_draw_wrap_free");
  EXPECT_EQ(std::vector<uint16_t>({head->w[0], head->w[1], head->w[4]}), (std::vector<uint16_t>{44, 12, 19}));
  const rec::Call* body = r.find("text_draw_wrap_free", 1);
  EXPECT_EQ(std::vector<uint16_t>({body->w[0], body->w[1], body->w[4]}), (std::vector<uint16_t>{44, 28, 29}));
}

TEST_F(MessageQueue, TheAwardAndTheBombTextsTakeTheirAmounts) {
  text(345, "#s wins #s"), text(341, "Drama"), text(309, "Bomb $50.000 damage");
  post(0, 345, {2, 25000});
  dg_set_byte(ds::msg_count, 1);
  msg_show_next(1);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[1].rfind("Mgr1 wins Drama", 0), 0u) << drawn[1];
  // The amount is searched for rather than compared whole, because the formatted number may carry
  // padding.
  EXPECT_NE(drawn[1].find("25.000"), std::string::npos) << drawn[1];
  EXPECT_EQ(dg_byte(ds::msg_count), 0);
  // With the option set, $50.000 in the text gives way to $80.000, with the same grouping by
  // points.
  terror_damage_opt = 80000;
  post(0, 309, {});
  dg_set_byte(ds::msg_count, 1);
  drawn.clear();
  msg_show_next(1);
  EXPECT_EQ(drawn[1], "Bomb $80.000 damage");
}

// The picture under the text is fetched into a bitmap, the frame and the text are drawn into that
// bitmap, and it is put back in one piece with the cursor hidden around the put. No present_frame
// is expected, because the result is already on the display.
TEST_F(MessageQueue, TheEventTextGoesStraightToTheScreenWithTheManagersName) {
  text(120, "Dear #s, come");
  dg_set_word(ds::event_pending.at(1), 120);
  ui_player_event_text(1);
  EXPECT_EQ(calls(), (V{"bitmap_alloc", "rtl_vga_get_bitmap_w", "ui_frame", "text_draw_ex_free", "cursor_hide",
                        "rtl_vga_put_bitmap_w", "cursor_show", "mem_free"}));
  EXPECT_EQ(drawn, V{"Dear Mgr1, come"});
  const rec::Call* a = r.find("bitmap_alloc");
  EXPECT_EQ(std::vector<uint16_t>(a->w, a->w + 2), (std::vector<uint16_t>{240, 88}));
  for (const char* n : {"rtl_vga_get_bitmap_w", "rtl_vga_put_bitmap_w"}) {
    const rec::Call* v = r.find(n);
    EXPECT_EQ(std::vector<uint16_t>(v->w, v->w + 4), (std::vector<uint16_t>{0, 0x6500, 5, 16})) << n;
  }
  const rec::Call* t = r.find("text_draw_ex_free");
  // The last two words are the bitmap's address, so the position (4, 4) counts from the bitmap's
  // corner. With the bitmap at (5, 16) the text starts at (9, 20) on the screen.
  EXPECT_EQ(std::vector<uint16_t>({t->w[0], t->w[1], t->w[4], t->w[6], t->w[7]}), (std::vector<uint16_t>{4, 4, 29, 0, 0x6500}));
}

struct FinanceReport : MessageQueue {
  uint16_t saved_lots = 0;
  void SetUp() override {
    MessageQueue::SetUp();
    saved_lots = g_nlots;
    // Clears the first word of each of the twelve lots, so that lots written by an earlier test do
    // not count in this one.
    for (uint16_t l = 1; l <= 12; ++l) far_set_word(rec_lot(l), 0, 0);
  }
  void TearDown() override {
    // The number of lots is a global that outlives the test, like the options.
    g_nlots = saved_lots;
    MessageQueue::TearDown();
  }
  // The bid is stored as a full 32-bit value, which the 70000 of lot 11 needs.
  static void lot(uint16_t l, int programme, int32_t bid, int bidder) {
    const uint32_t at = rec_lot(l);
    far_set_word(at, offsetof(ds::auction_lot_rec, programme), uint16_t(programme));
    far_set_far(at, offsetof(ds::auction_lot_rec, bid), uint32_t(bid));
    far_set_byte(at, offsetof(ds::auction_lot_rec, bidder), uint8_t(bidder));
  }
  // The first of the 21 dwords is the opening balance, and category c follows at dword c + 1, so c
  // may run from 0 to 19. All of them are zeroed first, so a category not named counts as 0.
  static void ledger(uint16_t base, int32_t start, std::vector<std::pair<int, int32_t>> cats) {
    for (int e = 0; e < 21; ++e) dg_set_dword(uint16_t(base + 4 * e), 0);
    dg_set_dword(base, uint32_t(start));
    for (auto [c, v] : cats) dg_set_dword(uint16_t(base + 4 + 4 * c), uint32_t(v));
  }
  // Removes blanks and the '{' filler but keeps '~', which separates the amounts of one column;
  // the checks thus depend on values and order and not on alignment.
  static std::string squeeze(std::string s) {
    // The amounts' padding.
    s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == ' ' || c == '{'; }), s.end());
    return s;
  }
};

// The amounts are chosen to pass 65535 both singly and in their sums, so a 16-bit step anywhere
// would show. The small categories have different values, so a swapped line shows too.
TEST_F(FinanceReport, TodaysReportSumsIn32BitsWithTheBidsThePlayerLeads) {
  ledger(ds::money_ledger, 500000, {{1, 70000}, {2, 70000}, {3, 1}, {4, 2}, {5, 3}, {6, 4}, {7, 5}, {8, 6}, {9, 7},
                                    {10, 8}, {11, 100000}, {12, 40000}, {13, 9}, {14, 10}, {15, 1000}, {16, 20}});
  ledger(ds::money_ledger_yesterday, 123, {{1, 1}});
  g_nlots = 12;
  // Only lots 1 and 11 count, 1000 + 70000 = 71000. Lot 2 is led by another player and lot 3 has
  // no programme, although its bidder is player 1.
  lot(1, 5, 1000, 1), lot(2, 6, 3000, 2), lot(3, 0, 5000, 1), lot(11, 7, 70000, 1);
  dg_set_word(ds::current_player, 1), dg_set_word(ds::finance_day, 1);
  finance_report_draw();
  // Bids 71000 on lots 1 and 11; expenses 140036 + 20 + 71000.
  ASSERT_EQ(drawn.size(), 7u);
  // The first amount is categories 1 and 2 plus the open bids, 70000 + 70000 + 71000 = 211000. The
  // last is categories 6 and 16 together, 4 + 20 = 24.
  EXPECT_EQ(squeeze(drawn[0]), "211000$~1$~2$~5$~3$~6$~8$~7$~24$");
  EXPECT_EQ(squeeze(drawn[1]), "211056$");
  EXPECT_EQ(squeeze(drawn[2]), "140000$~10$~9$");
  EXPECT_EQ(squeeze(drawn[3]), "140019$");
  EXPECT_EQ(squeeze(drawn[4]), "500000$");
  EXPECT_EQ(squeeze(drawn[5]), "140019$~211056$~1000$");
  // 500000 + 140019 - 211056 - 1000 = 427963: opening balance plus income, less expenses and the
  // amount of category 15.
  EXPECT_EQ(squeeze(drawn[6]), "427963$");
  EXPECT_EQ(r.find("text_draw", 0)->w[2], off_of(dg_far(ds::game_texts.at(276))));
  const rec::Call* day = nullptr;
  // The loop has no break on purpose of the result: day ends at the last text_draw, which is the
  // label of the chosen day.
  for (const rec::Call& c : r.calls)
    if (c.name == "text_draw") day = &c;
  EXPECT_EQ(std::vector<uint16_t>({day->w[0], day->w[1], day->w[2]}),
            (std::vector<uint16_t>{143, 98, off_of(dg_far(ds::game_texts.at(259)))}));
  EXPECT_EQ(calls().back(), "present_frame");
  EXPECT_EQ(dg_word(ds::clip_rect.at(0)), 1);
  // Yesterday's: no bids, its own ledger, text 258.
  dg_set_word(ds::finance_day, 0);
  drawn.clear();
  finance_report_draw();
  EXPECT_EQ(squeeze(drawn[0]), "1$~0$~0$~0$~0$~0$~0$~0$~0$");
  // 123 - 1 = 122. Player 1 still leads lots 1 and 11, so a report that took today's bids into
  // yesterday would fail here.
  EXPECT_EQ(squeeze(drawn[6]), "122$");
}

// Entry costs and loop charges on fixed inputs: the queue's four moves whatever its count, beside
// the formatter's own time (measured on the same texts and the same heap); the report's 34 for
// each of lots 1..10 (lots above 10 add nothing, yesterday's report reads no lots), its amounts
// unchanged by lots whose bids are not the player's. The recorded drawers keep the texts; they are
// freed after each call, last first, so every call starts on the same heap.
TEST_F(FinanceReport, TimeOfEachPath) {
  // Frees in reverse order of drawing and then forgets the calls, so a text is not freed twice by
  // the next round.
  const auto free_drawn = [this](const char* drawer) {
    std::vector<std::pair<uint16_t, uint16_t>> v;
    for (const rec::Call& c : r.calls)
      if (c.name == drawer) v.emplace_back(c.w[2], c.w[3]);
    for (auto it = v.rbegin(); it != v.rend(); ++it) mem_free(it->first, it->second);
    r.calls.clear();
  };
  // The time of formatting texts n with their words, one after the other, all kept until the end.
  const auto format_time = [](std::vector<std::pair<int, std::vector<uint16_t>>> texts) {
    std::vector<uint32_t> made;
    const uint64_t t0 = T;
    for (const auto& [n, words] : texts)
      made.push_back(str_format_words(dg_far(ds::game_texts.at(n)), words.data(), uint16_t(words.size())));
    const uint64_t t = T - t0;
    for (auto it = made.rbegin(); it != made.rend(); ++it) mem_free(off_of(*it), seg_of(*it));
    return t;
  };
  const uint32_t name = dg_far(ds::player_record.at(1));
  text(307, "#d days");
  // The count goes 1, 4, 1 and the expected time stays the same, with the four moves of 20 charged
  // even for a single message. The second 1 shows that the longer queue left nothing behind that
  // changes the cost.
  for (int count : {1, 4, 1}) {
    SCOPED_TRACE(count);
    post(0, 307, {5});
    dg_set_byte(ds::msg_count, uint8_t(count));
    const uint64_t fmt = format_time({{364, {off_of(name), seg_of(name)}}, {307, {5}}});
    r.calls.clear();
    const uint64_t t0 = T;
    msg_show_next(1);
    EXPECT_EQ(T - t0, 494 + 4 * 20 + fmt);
    free_drawn("text_draw_wrap_free");
  }
  text(120, "Dear #s");
  dg_set_word(ds::event_pending.at(1), 120);
  const uint64_t event = format_time({{120, {off_of(name), seg_of(name)}}});
  r.calls.clear();
  uint64_t t0 = T;
  ui_player_event_text(1);
  EXPECT_EQ(T - t0, 83 + event);
  free_drawn("text_draw_ex_free");

  // Both days get equal ledgers, so their amounts format in the same time and any difference
  // between the reports comes from the lots.
  ledger(ds::money_ledger, 1000, {{1, 5}});
  ledger(ds::money_ledger_yesterday, 1000, {{1, 5}});
  // Neither lot adds a bid: the first is led by player 2 and the second has no programme. The
  // amounts stay equal, and only the walk over the lots can change the time.
  lot(1, 5, 1000, 2), lot(2, 0, 3000, 1);
  const auto report = [&](int day, int lots) {
    dg_set_word(ds::finance_day, uint16_t(day));
    g_nlots = uint16_t(lots);
    r.calls.clear();
    const uint64_t t0 = T;
    finance_report_draw();
    const uint64_t t = T - t0;
    free_drawn("text_draw_free");
    return t;
  };
  const uint64_t none = report(1, 0);
  // Repeats the base case first: if the heap were not restored between calls, the comparisons
  // below would mean nothing.
  EXPECT_EQ(report(1, 0), none);
  // Twelve lots cost 340, not 408, because the charge stops at lot 10; empty lots are charged like
  // filled ones.
  EXPECT_EQ(report(1, 12), none + 10 * 34);
  EXPECT_EQ(report(1, 3), none + 3 * 34);
  EXPECT_EQ(report(0, 12), none);
}

}  // namespace
