/*
 * Turns the running options into one line of text for a savegame and parses such a line back into
 * the option variables. Both directions share one value struct: running() fills it from the
 * globals, and set_running() writes it back and then calls tables_offers_init. The first line
 * applied also keeps a copy of the options as they stood, which a later load without a line
 * restores. Applying comes first and saverules_after_load second, because the second acts only on
 * a switch the first has recorded. In difftest runs and network games no text is asked for and
 * none is applied.
 */
#include "game/saverules.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/events.h"
#include "core/host_mem.h"
#include "core/options.h"
#include "game/data_fixes.h"
#include "game/savegame.h"

namespace {

// Same value as SAVE_RULES_MAX; a longer text is neither written nor applied.
constexpr size_t RULES_MAX = 768;

// The defaults stand for options that are off, and a key missing from a savegame's line falls back
// to them.
struct rules_values {
  std::string fixes;
  bool has_fixes = false;
  int speed4 = 0, aiimp = 0;
  long credit = -1, terror = -1;
  long rudar[4] = {-1, -1, -1, -1};
  int offers = 0, filmoffers = 0, lots = 0, sertop = 0, scripts = 0, adfit = 0;
};

rules_values start;
// start is meaningful only once start_kept is set. changed means a savegame's rules are in force;
// applied means saverules_after_load still has a sync to do.
bool start_kept = false, changed = false, applied = false;

rules_values running() {
  rules_values v;
  v.has_fixes = fix_spec != nullptr;
  // Copied into a string, so the kept start does not depend on fix_spec's pointer staying valid.
  if (fix_spec) v.fixes = fix_spec;
  v.speed4 = fourth_speed_opt, v.aiimp = ai_improve_opt;
  v.credit = credit_line_opt, v.terror = terror_damage_opt;
  for (int c = 0; c < 4; ++c) v.rudar[c] = rudar_prize_opt[c];
  v.offers = ad_offers_opt, v.filmoffers = film_offers_opt, v.lots = auction_lots_opt;
  v.sertop = series_top_opt, v.scripts = orig_scripts_opt, v.adfit = ad_fit_opt;
  return v;
}

void set_running(const rules_values& v) {
  fix_respec(v.has_fixes ? v.fixes.c_str() : nullptr);
  fourth_speed_opt = v.speed4, ai_improve_opt = v.aiimp;
  credit_line_opt = v.credit, terror_damage_opt = v.terror;
  for (int c = 0; c < 4; ++c) rudar_prize_opt[c] = v.rudar[c];
  ad_offers_opt = v.offers, film_offers_opt = v.filmoffers, auction_lots_opt = v.lots;
  series_top_opt = v.sertop, orig_scripts_opt = v.scripts, ad_fit_opt = v.adfit;
  tables_offers_init();
}

// A whole decimal item (optional sign) within lo..hi; overflow is refused.
bool whole(const std::string& s, long lo, long hi, long* out) {
  if (s.empty()) return false;
  size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  if (i == s.size()) return false;
  for (size_t k = i; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return false;
  // strtoll sets errno on overflow but never clears it, so an old ERANGE would refuse a good
  // number.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno == ERANGE || *end != '\0' || v < lo || v > hi) return false;
  *out = long(v);
  return true;
}

void take_int(const std::string& s, long lo, long hi, int* into) {
  long v;
  // A refused value leaves the default: speed4=7 keeps 0.
  if (whole(s, lo, hi, &v)) *into = int(v);
}

int shown_count(int v) { return v <= 10 ? 10 : v; }

bool in_network_game() { return seats_humans != 0; }

}  // namespace

int saverules_needed() {
  if (difftest_on || in_network_game()) return 0;
  for (long r : rudar_prize_opt)
    if (r > 0) return 1;
  return credit_line_opt != -1 || terror_damage_opt != -1 || fourth_speed_opt || fix_spec || ai_improve_opt != 0 ||
         ad_offers_opt > 10 || film_offers_opt > 10 || auction_lots_opt > 10 || series_top_opt || orig_scripts_opt ||
         ad_fit_opt
             ? 1
             : 0;
}

uint16_t saverules_text(char* dst, uint16_t cap) {
  char buf[RULES_MAX + 1];
  long r[4];
  // An unset prize (-1) is written as 0, and saverules_apply turns 0 back into -1.
  for (int c = 0; c < 4; ++c) r[c] = rudar_prize_opt[c] < 0 ? 0 : rudar_prize_opt[c];
  const int n = std::snprintf(buf, sizeof buf,
                              "fixes=%s speed4=%d aiimp=%d credit=%ld terror=%ld rudar=%ld,%ld,%ld,%ld offers=%d "
                              "filmoffers=%d lots=%d sertop=%d scripts=%d adfit=%d",
                              fix_spec ? fix_spec : "classic", fourth_speed_opt ? 1 : 0, ai_improve_opt,
                              credit_line_opt, terror_damage_opt, r[0], r[1], r[2], r[3], shown_count(ad_offers_opt),
                              shown_count(film_offers_opt), shown_count(auction_lots_opt), series_top_opt ? 1 : 0,
                              orig_scripts_opt ? 1 : 0, ad_fit_opt ? 1 : 0);
  // snprintf returns the full length even when it cuts the text, so a truncated line is caught
  // here.
  if (n < 0 || size_t(n) > RULES_MAX || uint32_t(n) > cap) {
    std::fprintf(stderr, "[save-rules] the rules do not fit in %u bytes: saved without them\n", unsigned(cap));
    return 0;
  }
  std::memcpy(dst, buf, size_t(n));
  return uint16_t(n);
}

void saverules_apply(uint16_t res, const uint8_t* text, uint16_t len) {
  if (difftest_on || in_network_game()) return;
  if (!text || len == 0 || len > RULES_MAX) {
    if (!changed) return;
    set_running(start);
    // Going back to the start's rules is a switch too, so the records need their sync.
    applied = true, changed = false;
    if (res == SAVE_RES_START)
      std::fprintf(stderr, "[save-rules] a new game: the start's rules again\n");
    else
      std::fprintf(stderr, "[save-rules] slot %u: no rules in the savegame -- the start's again\n", unsigned(res - 209));
    return;
  }
  // Kept once only: a second load would otherwise store the first savegame's rules as the start.
  if (!start_kept) start = running(), start_kept = true;
  const std::string line(reinterpret_cast<const char*>(text), len);
  rules_values v;
  // The exception among the defaults: a line without adfit keeps the start's setting.
  v.adfit = start.adfit;
  size_t at = 0;
  while (at <= line.size()) {
    size_t end = line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    const std::string item = line.substr(at, end - at);
    at = end + 1;
    const size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = item.substr(0, eq), val = item.substr(eq + 1);
    long x;
    if (key == "fixes") {
      v.has_fixes = val != "classic";
      v.fixes = val;
    } else if (key == "speed4") {
      take_int(val, 0, 1, &v.speed4);
    } else if (key == "aiimp") {
      take_int(val, 0, 2, &v.aiimp);
    } else if (key == "credit") {
      // Accepts -1, 0, or a multiple of 100000 from 300000 up: 400000 passes, 350000 does not.
      if (whole(val, -1, 100000000, &x) && (x <= 0 ? x >= -1 : (x >= 300000 && x % 100000 == 0))) v.credit = x;
    } else if (key == "terror") {
      if (whole(val, -1, 100000000, &x)) v.terror = x;
    } else if (key == "rudar") {
      size_t from = 0;
      // "5000,0,7" gives 5000, -1, 7, and the fourth stays -1.
      for (int c = 0; c < 4; ++c) {
        const size_t comma = val.find(',', from);
        const std::string one = val.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (whole(one, -1, 100000000, &x)) v.rudar[c] = x == 0 ? -1 : x;
        if (comma == std::string::npos) break;
        from = comma + 1;
      }
    } else if (key == "offers") {
      take_int(val, 10, 17, &v.offers);
    } else if (key == "filmoffers") {
      take_int(val, 10, 17, &v.filmoffers);
    } else if (key == "lots") {
      take_int(val, 10, 20, &v.lots);
    } else if (key == "sertop") {
      take_int(val, 0, 1, &v.sertop);
    } else if (key == "scripts") {
      take_int(val, 0, 1, &v.scripts);
    } else if (key == "adfit") {
      take_int(val, 0, 1, &v.adfit);
    }
  }
  set_running(v);
  applied = changed = true;
  char shown[RULES_MAX + 1];
  const uint16_t n = saverules_text(shown, RULES_MAX);
  // saverules_text writes no terminator; when it returns 0 this makes an empty string.
  shown[n] = 0;
  std::fprintf(stderr, "[save-rules] slot %u: the savegame's rules: %s\n", unsigned(res - 209), shown);
}

void saverules_after_load() {
  if (!applied) return;
  applied = false;
  fix_data_records_sync();
}
