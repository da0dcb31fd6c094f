/*
 * Keeps the set of active fixes and carries out those that change the game's data. A
 * comma-separated text becomes bits in fix_mask, either at the first fix_on that needs it or at
 * once through fix_respec. fix_on is the one question the rules ask, and a few settings override
 * the mask there. The record functions patch a table entry only if it still holds the expected
 * values. fix_data_records_sync brings two of those patches in line with the current answer of
 * fix_on and can take them back.
 */
#include "rules/fixes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/far.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/events.h"
#include "core/options.h"
#include "core/ds_map.h"
#include "film200.h"

// Each row has a bit of its own, and the rows are not in bit order, so a row number must not be
// used as a bit number. Lookups go by name or mask. The names are also what a savegame's list is
// matched against: a renamed row would be passed over there.
const fix_row fix_table[FIX_COUNT] = {
    {"intruder", 0x1ull,
     "bailiff/terrorist hang on a library that holds only series; love films never seized (1DA8:2D3B)"},
    {"random0", 0x2ull,
     "random_n(0) divides by zero -> \"Divide error\" (0D5E:0229)"},
    {"ai-studio", 0x4ull,
     "computer player rents studio 13 instead of the chosen one (348B:098D)"},
    {"ai-fill-hour", 0x8ull,
     "computer player estimates a programme's audience for the hour = its category (2DD9:0DD9)"},
    {"ai-series-rule", 0x10ull,
     "computer player checks an ad's genre rule on film id-24 instead of the series (2DD9:162A)"},
    {"series-avg", 0x20ull,
     "series average topicality sums episodes 2..n+1 (2DD9:3085)"},
    {"estate-text", 0x40ull,
     "estate agent shows 'Warning: Psychiatrist'/'Bio-control' (05FF:3AB7)"},
    {"tx-price", 0x80ull,
     "transmitter purchase checked against new viewers x 61.6, not the price it costs (05FF:2C02)"},
    {"library-owner", 0x100ull,
     "a film taken off the library shelf and put back stays on the market; the dealer sells it (0AA4:24C3)"},
    {"news-cache", 0x200ull,
     "full news inbox: broadcast slots 2 and 3 show slot 1's headline (26A7:292F)"},
    {"ai-odd-range", 0x400ull,
     "computer player's odd-length check scans the half-day range 1..0 (stack garbage), i.e. nothing (2DD9:0DD9)"},
    {"boss-music", 0x800ull,
     "boss room calls snd_room_music_stop without arguments before the end sequence (0AA4:000E)"},
    {"film-200", 0x1000ull,
     "data: film 200 \"Prince of Darkness\" has the title \"xxx\" and a cut-off German text, and is never offered"},
    {"catch-bounty", 0x2000ull,
     "catching a rival in your own room pays the bounty only on station 1 (1DA8:3643)"},
    {"ai-visit", 0x4000ull,
     "computer players sneak into station 1's rooms instead of the human's (2DD9:3C0D)"},
    {"ai-trendy", 0x8000ull,
     "a computer player airing \"Trendy\" writes the trends over other variables (a free Vizar gift) instead of learning them (24B8:0C4A)"},
    {"ai-rival", 0x10000ull,
     "a computer player's daily budget plan takes itself as its rival: never best in image, its reach counted twice (2DD9:26EA)"},
    {"ai-arrived", 0x20000ull,
     "a computer player whose next goal is the door it stands at may act at once -- only the first one; the second waits 300 ticks again (2DD9:4126)"},
    {"title-cache", 0x40000ull,
     "47+ films in archive and case: the library's film text cache runs past its 49 slots into the series cache -- films without title, a series with a film's title and garbage episodes (048C:025B)"},
    {"case-owner", 0x80000ull,
     "a tape taken off the library shelf into the case is ownerless and on the market: the dealer's refill can offer it while it is carried -- bought back it is paid twice, bought by a computer player it is in two libraries (05FF:090A)"},
    {"ai-fill-genre", 0x100000ull,
     "a computer player filling an hour tests each candidate against the genre bit of the best so far (love films aired where its contracts forbid them) and scores a series best on the family-series row (2DD9:12C1, 2DD9:1316)"},
    {"ai-lib-quality", 0x200000ull,
     "a computer player's library average counts 12 phantom entries (genres 0..11, slots 0..count): its 'worst quality' budget flag follows library size (348B:0895)"},
    {"studio-takeover", 0x400000ull,
     "a studio handed to its queued renter when its show airs: the player number is taken as the studio -- the renter gets studio 1, 2 or 3 instead (24B8:170C)"},
    {"studio-reserved", 0x800000ull,
     "a studio's pending renter / deferred give-up is never cleared: the next renter loses it after every production, or it stays blocked and is charged again and again (229E:1080, 229E:1264)"},
    {"credit-repay", 0x2000000ull,
     "repaying the boss's credit takes the smaller of the amount and your cash, but not the credit: in debt that is a negative repayment -- the boss lends you the debt, without a limit (cash -230 000 -> -30 000, credit +200 000) -- and paying back more than you owe makes the credit negative and the boss pays you 5 % a day on it; always on in network games (0AA4:000E)"},
    {"case-corner", 0x1000000ull,
     "the film agency's case hands out slots past the carried tapes: in its lower right corner lies your own programme score of the hour as a film id -- an untitled film to sell to the dealer again and again, each time the case count drops below zero and a tape put in later is lost; always on in network games (05FF:0359)"},
    {"ai-rating", 0x4000000ull,
     "a computer player's average rating of yesterday multiplies the viewers by 100 in 32 bits: above 21.5 million viewers an hour (a satellite's reach) it overflows -- a rating of 0 or below, so it takes almost no ad contracts and its budget plan ranks it last (2DD9:2B8D)"},
    {"ai-bids", 0x8000000ull,
     "a computer player's auction bids go into a list of 11 places, one new entry per bid -- the same lot again and again -- emptied only when the human outbids it: a busy bidder writes past it over the contract counts and more (a crash: the ad agency then writes into the sound driver) (2DD9:1DDA)"},
    {"ai-warning", 0x10000000ull,
     "a computer player placing a programme it may not (a live film whose hour is over) gets the human's warning box: tried at every office visit, the boxes pile up on the human's screen until one saves the screen through a null pointer over the interrupt vectors (a crash); so does a computer player's refused shopping list (\"too many shopping lists\", asked again every round its studio cannot shoot) (229E:0225, 2DD9:4719, 229E:09AF)"},
    {"live-aid", 0x20000000ull,
     "data: film 164 \"Live Aid\", a live broadcast in the auction pool, is 0 hours long: no computer player bids on it, placed it clears nothing (the programme it covers airs on as Live Aid), aired it stays in the archive and is taken away at night as \"missed\"; its date can be 1 a.m., which cannot be planned"},
    {"trendy-studios", 0x80000000ull,
     "the live show \"Trendy\" (film 138), aired by anyone, counts as every running studio's show: each studio in production or waiting for its live show is let go -- a deferred give-up or a queued renter takes it mid-production, the production is lost, and the studio later \"finishes\" screenplay 0 into player -1's library (a computer player's news budget -> 0) (24B8:0C4A); fixed, Trendy's own studio -- its screenplay gone once shot -- is let go as the shooting ends, and a lock nothing ends any more (in games saved before) at the next hour (1DA8:034E)"},
    {"video-connection", 0x40000000ull,
     "data: screenplay 20 \"Video-Connection\" (a show) asks nothing of its two roles: every cast fits 0 %, only the set counts -- produced, the show has quality 3 of 20 at best and next to no viewers"},
    {"planner-row", 0x100000000ull,
     "a programme taken off a full shelf (sold, seized, carried to the case) leaves in its freed slot what lies past the shelf: the next genre's first programme, for series two genre counts (e.g. series 512); the planner's list takes a click on an empty row as that slot -- a film of another genre to plan, or the game crashes (1C18:12F2, 05FF:0D0E)"},
    {"load-music", 0x200000000ull,
     "a game loaded from the setup screen (the launcher's safe, --load-slot) starts silent: the setup has no music, the safe records itself as the last room, and back in the office the game takes its music as playing -- silence until the next room change (05FF:44F4, 35F8:037C)"},
    {"production-time", 0x400000000ull,
     "when a production is done: the start says \"tomorrow at 14:00\" for what is done tomorrow at 17:00 (the day starts then) and \"the day after tomorrow\" for 3 days and more, the end message names that hour too (\"completed at 14:00\"), and the studio's door says only that it is filming -- fixed, the hour it is done, \"in 3 days\", and the door of one's own studio says until when (a rival's not) (05FF:3DDF, 1DA8:034E, 1DA8:3643)"},
};

// Null means that no fix is asked for by text. After fix_respec it points into own_spec and is
// valid only until the next call.
const char* fix_spec = nullptr;
uint64_t fix_mask = 0;
int fix_parsed = 0;
// Set when the patch has been written by this program, so that fix_data_records_sync knows there
// is something to take back.
int live_aid_applied = 0;
int video_conn_applied = 0;

namespace {

// Owns the text given to fix_respec; fix_spec merely points into it.
std::string* own_spec = nullptr;

// The game's records as the data fixes see them: the data segment and the tables behind its far
// pointers, wherever host_addr says they live.
constexpr uint32_t FILM_SIZE = 23;
constexpr uint32_t SCREENPLAY_SIZE = 435;

// Record n of a table behind a far pointer, addressed like the game's own far pointers: the
// offset wraps within the segment.
uint32_t record_of(uint16_t table_ptr, uint32_t size, uint32_t n) {
  // The cast makes the offset wrap at 65536. Screenplay 20 lies at 8700, while 151 would be 65685
  // and wrap to 149.
  return far_plus(dg_far(table_ptr), uint16_t(size * n));
}

// While difftest_on is set every fix reads as off, those forced on for human seats included.
bool fixes_suspended() { return difftest_on != 0; }

// ORs the masks of a comma-separated list into fix_mask; names in no row go to on_unknown.
template <class Unknown>
void or_names(const char* list, Unknown on_unknown) {
  // Only adds bits; a caller that wants a fresh set clears fix_mask first. Names must match
  // exactly, without spaces around them, and a repeated name changes nothing.
  std::string copy;
  try {
    copy = list;
  } catch (...) {
    std::fprintf(stderr, "out of memory\n");
    std::exit(1);
  }
  size_t p = 0;
  // The <= lets the last piece through, and p then becomes size + 1, which ends the loop. Empty
  // pieces are skipped, so "random0,,ai-bids" gives two names.
  while (p <= copy.size()) {
    size_t e = copy.find(',', p);
    if (e == std::string::npos) e = copy.size();
    std::string name = copy.substr(p, e - p);
    p = e + 1;
    if (name.empty()) continue;
    const fix_row* row = nullptr;
    for (const auto& r : fix_table)
      if (name == r.name) row = &r;
    if (row)
      fix_mask |= row->mask;
    else
      on_unknown(name);
  }
}

}  // namespace

// Collects the bits fix_on was asked about, whatever the answer was. Questions asked while fixes
// are suspended are not recorded.
uint64_t fix_asked = 0;

// True if at least one of the asked bits is active. The order of the tests decides: suspension
// first, then the credit option, then the fixes forced on by human seats, and the parsed text
// last.
bool fix_on(uint64_t mask) {
  if (fixes_suspended()) return false;
  fix_asked |= mask;
  if (credit_line_opt == 0) {
    // Comes before the seat test, so without the credit line this fix is off even where human
    // seats would force it on. Other bits of the same question go on to the tests below.
    mask &= ~FIX_CREDIT_REPAY;
    if (!mask) return false;
  }
  if (seats_humans > 0 && (mask & (FIX_CREDIT_REPAY | FIX_CASE_CORNER))) return true;
  // The text is parsed at the first question that gets this far. That can end the program, for a
  // list request or an unknown name.
  if (!fix_parsed) fix_parse();
  return (mask & fix_mask) != 0;
}

// Joins the names of the set bits in table order, and writes "none" if no row matches. With n 0
// the buffer is not touched.
void fix_names(uint64_t mask, char* buf, size_t n) {
  if (n == 0) return;
  size_t at = 0;
  buf[0] = 0;
  for (const auto& r : fix_table) {
    if (!(mask & r.mask)) continue;
    const int w = std::snprintf(buf + at, n - at, "%s%s", at ? "," : "", r.name);
    // snprintf returns the length it wanted to write, so reaching the space left means a cut name.
    // Ending the text at the old position removes its comma too. If the very first name does not
    // fit, the result is empty and not "none".
    if (w < 0 || size_t(w) >= n - at) {  // whole names only
      buf[at] = 0;
      return;
    }
    at += size_t(w);
  }
  if (at == 0) std::snprintf(buf, n, "none");
}

// Shows the mask alone: fixes that fix_on forces on for human seats are not in it unless they were
// also asked for.
void fix_log_on() {
  char names[FIX_NAMES_MAX];
  fix_names(fix_mask, names, sizeof names);
  std::fprintf(stderr, "[fixes] on: %s\n", names);
}

// Parses ahead of the first question, and returns 1 in each case where parsing comes back at all.
int fix_init() {
  if (!fix_parsed) fix_parse();
  return 1;
}

// Reads the text strictly: "list" prints the table and exits with 0, and an unknown name exits
// with 2. Bits already in fix_mask are kept, also when there is no text.
void fix_parse() {
  fix_parsed = 1;
  if (!fix_spec) return;
  if (std::strcmp(fix_spec, "list") == 0) {
    for (const auto& r : fix_table) std::printf("%-15s %s\n", r.name, r.description);
    std::fflush(stdout);
    std::exit(0);
  }
  if (std::strcmp(fix_spec, "all") == 0) {
    fix_mask |= FIX_ALL;
    return;
  }
  or_names(fix_spec, [](const std::string& name) {
    std::fprintf(stderr, "unknown fix '%s' (--fixes=list)\n", name.c_str());
    std::exit(2);
  });
}

// Replaces the whole set, as when a savegame brings its own. Unlike fix_parse it reports an
// unknown name and carries on, and "list" has no special meaning. Null switches off everything the
// mask controls.
void fix_respec(const char* text) {
  std::string* copy = nullptr;
  if (text) {
    copy = new (std::nothrow) std::string;
    if (!copy) {
      std::fprintf(stderr, "out of memory\n");
      std::exit(1);
    }
    *copy = text;
  }
  // The old text goes only after the new one has been copied, as the argument may be fix_spec
  // itself and point into it.
  delete own_spec;
  own_spec = copy;
  fix_spec = copy ? copy->c_str() : nullptr;
  fix_mask = 0;
  // Marks the text as read, or the next fix_on would parse it again under the strict rules.
  fix_parsed = 1;
  if (!fix_spec) return;
  if (std::strcmp(fix_spec, "all") == 0) {
    fix_mask = FIX_ALL;
    return;
  }
  or_names(fix_spec, [](const std::string& name) {
    std::fprintf(stderr, "[save-rules] the savegame's fix '%s' is not in this game: passed over\n", name.c_str());
  });
}

// Gives table entries by index for a listing. Outside 0 to FIX_COUNT - 1 it returns false and
// leaves both outputs untouched. The pointers lead into the constant table and need no freeing.
bool fix_list_entry(int row, const char** name, const char** description) {
  if (row < 0 || row >= FIX_COUNT) return false;
  *name = fix_table[row].name;
  *description = fix_table[row].description;
  return true;
}

// n counts from 0: with three tapes carried, 2 passes and 3 does not. The slot is bounded by 4
// separately.
bool case_slot_ok(int16_t slot, int16_t n) {
  return slot <= 4 && n < int16_t(dg_word(ds::case_count));
}

// Builds a corrected text in dst and returns its length. 0 means that src is to be used as it is:
// the fix is off, the text is another one, or dst is too small.
uint16_t fix_film200_text(const uint8_t* src, uint16_t len, uint8_t* dst, uint16_t cap) {
  if (!fix_on(FIX_FILM_200)) return 0;
  using namespace zorbel::film200;
  static const uint8_t cut_desc[17] = {26, 'D', 'i', 'e', ' ', 'F', 0x81, 'r', 's', 't', 'e', 'n', ' ', 'd', 'e', 'r', 'f'};
  // The length test keeps memcmp inside src. The first byte compared is the string's length, the
  // other 16 are its opening characters.
  if (len > 16 && std::memcmp(src, cut_desc, 17) == 0) {
    // Two strings, each with a length byte in front. They replace the source entirely, and nothing
    // of it is copied over.
    const uint16_t total = uint16_t(2 + title_de.size() + sentence_de.size());
    if (cap < total) return 0;
    uint8_t* p = dst;
    *p++ = uint8_t(title_de.size());
    p = static_cast<uint8_t*>(std::memcpy(p, title_de.data(), title_de.size())) + title_de.size();
    *p++ = uint8_t(sentence_de.size());
    std::memcpy(p, sentence_de.data(), sentence_de.size());
    return total;
  }
  // Here only the title is replaced: a length byte of 3 and its three characters. What follows is
  // kept, so a source of 24 bytes gives 1 + the new title + 20.
  if (len >= 4 && src[0] == 3 && src[1] == 'x' && src[2] == 'x' && src[3] == 'x') {
    // Kept in 32 bits so that the sum cannot wrap before it is compared with cap.
    const uint32_t total = 1 + title_en.size() + (len - 4u);
    if (cap < total) return 0;
    dst[0] = uint8_t(title_en.size());
    std::memcpy(dst + 1, title_en.data(), title_en.size());
    std::memmove(dst + 1 + title_en.size(), src + 4, len - 4u);
    return uint16_t(total);
  }
  return 0;
}

bool fix_film200_record() {
  if (!fix_on(FIX_FILM_200)) return false;
  const uint32_t f = record_of(ds::films_ptr, FILM_SIZE, 200);
  // Three fields must hold their expected values before anything is written. After the patch the
  // first no longer does, so a second call returns false and changes nothing.
  if (far_byte(f, 6) != 5 || far_byte(f, 0) != 2 || far_dword(f, 8) != 90000) return false;
  // 37 is 5 with the bit 0x20 added, so the bits already set are kept.
  far_set_byte(f, 6, 37);
  return true;
}

bool fix_live_aid_record() {
  // The table must reach to film 164, or the read would go past its end.
  if (!fix_on(FIX_LIVE_AID) || g_nfilms < 164) return false;
  const uint32_t f = record_of(ds::films_ptr, FILM_SIZE, 164);
  // A record that already has 2 at offset 4 fails this test, so a patch found in place is not
  // counted as written here and is not taken back later.
  if (far_byte(f, 4) != 0 || far_byte(f, 0) != 7 || far_byte(f, 1) != 50 || far_dword(f, 8) != 700000) return false;
  far_set_byte(f, 4, 2);
  live_aid_applied = 1;
  return true;
}

namespace {
// Two equal groups of four bytes, written to offsets 360 to 367 of the screenplay.
constexpr uint8_t VIDEO_CONN_ROLES[8] = {20, 0, 18, 16, 20, 0, 18, 16};
}

bool fix_video_conn_record() {
  if (!fix_on(FIX_VIDEO_CONNECTION)) return false;
  const uint32_t s = record_of(ds::screenplays_ptr, SCREENPLAY_SIZE, 20);
  if (far_word(s, 6) != 134 || far_byte(s, 420) != 5 || far_byte(s, 421) != 7) return false;
  // All eight bytes are checked before the first is written, so the record is either patched whole
  // or left alone.
  for (int i = 0; i < 8; ++i)
    if (far_byte(s, 360 + i) != 0) return false;
  for (int i = 0; i < 8; ++i) far_set_byte(s, 360 + i, VIDEO_CONN_ROLES[i]);
  video_conn_applied = 1;
  return true;
}

// Can be called again after any change of the fix set: patching twice does nothing, and switching
// off undoes only what was applied here. As it goes by fix_on, suspending the fixes takes the
// patches back too.
void fix_data_records_sync() {
  if (fix_on(FIX_LIVE_AID)) {
    fix_live_aid_record();
  } else if (live_aid_applied) {
    const uint32_t f = record_of(ds::films_ptr, FILM_SIZE, 164);
    // The byte is reset only if it still has the patched value. The flag is cleared in either
    // case, so the undoing is tried once.
    if (far_byte(f, 4) == 2) far_set_byte(f, 4, 0);
    live_aid_applied = 0;
  }
  if (fix_on(FIX_VIDEO_CONNECTION)) {
    fix_video_conn_record();
    return;
  }
  if (video_conn_applied) {
    const uint32_t s = record_of(ds::screenplays_ptr, SCREENPLAY_SIZE, 20);
    bool still = true;
    // One differing byte is enough to leave all eight as they are, since the record then no longer
    // holds what was written.
    for (int i = 0; still && i < 8; ++i) still = far_byte(s, 360 + i) == VIDEO_CONN_ROLES[i];
    if (still)
      for (int i = 0; i < 8; ++i) far_set_byte(s, 360 + i, 0);
    video_conn_applied = 0;
  }
}
