/*
 * Chooses between the game's own amounts and the player's options, pays award prizes, and writes
 * changed amounts into the game's texts. The differential tester switches the options off, so its
 * runs see the game's own figures. The text functions measure the block first and share
 * money_dotted for the amount.
 */
#include "rules/money_options.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/events.h"
#include "core/options.h"
#include "rules/callees.h"
#include "rules/rules_data.h"
#include "rules/rules_seats.h"

using namespace rules;

namespace {

constexpr uint32_t GAME_START_MONEY = 200000, GAME_CREDIT = 200000, GAME_TERROR = 50000;
constexpr uint16_t LEDGER_PRIZE = 13;
constexpr size_t TERROR_CAP = 500, PRIZE_CAP = 1000;

// Returns cap when there is no terminator, which callers take as a sign to leave the text alone.
size_t bounded_len(const uint8_t* t, size_t cap) {
  const void* z = memchr(t, 0, cap);
  return z ? size_t(static_cast<const uint8_t*>(z) - t) : cap;
}

}  // namespace

void money_dotted(uint32_t v, char* out, size_t cap) {
  char digits[16];
  const int n = snprintf(digits, sizeof digits, "%u", v);
  std::string s = "$";
  for (int i = 0; i < n; ++i) {
    // A dot goes in wherever a multiple of three digits is left: 50000 gets it before the third
    // digit and gives $50.000.
    if (i > 0 && (n - i) % 3 == 0) s += '.';
    s += digits[i];
  }
  snprintf(out, cap, "%s", s.c_str());
}

uint32_t start_money_human() {
  return (start_money_opt < 0 || difftest_on) ? GAME_START_MONEY : uint32_t(start_money_opt);
}

uint32_t credit_haggle_max() {
  if (difftest_on || credit_line_opt <= 0) return GAME_CREDIT;
  // The limit grows by 100000 a day up to the option, less 100000: with an option of 500000, day 2
  // gives 200000 and day 9 gives 400000.
  int64_t a = 100000ll * (today() + 1);
  if (a > credit_line_opt) a = credit_line_opt;
  return a < 100000 ? 0 : uint32_t(a - 100000);
}

uint32_t terror_damage() {
  return (terror_damage_opt < 0 || difftest_on) ? GAME_TERROR : uint32_t(terror_damage_opt);
}

uint32_t rudar_prize(int c) {
  if (c < 1 || c > 4 || difftest_on) return 0;
  return rudar_prize_opt[c - 1] > 0 ? uint32_t(rudar_prize_opt[c - 1]) : 0;
}

void rudar_pay(int p, int c) {
  if (p < 1 || p > 3) return;
  const uint32_t prize = rudar_prize(c);
  if (prize == 0) return;
  set_cash(p, int32_t(uint32_t(cash(p)) + prize));
  seat_scope seat(p);
  // The test follows the seat change, so the ledger entry is made only while the paid station is
  // the loaded one.
  if (local_station() == p) callee::ledger_add(LEDGER_PRIZE, int32_t(prize));
}

void terror_text(uint8_t* text) {
  if (difftest_on || terror_damage_opt < 0 || terror_damage_opt == GAME_TERROR) return;
  const size_t len = bounded_len(text, TERROR_CAP);
  if (len >= TERROR_CAP) return;  // no end within the block
  static const char game_amount[] = "$50.000";
  constexpr size_t AL = sizeof game_amount - 1;
  size_t at = len;
  for (size_t i = 0; i + AL <= len; ++i)
    if (memcmp(text + i, game_amount, AL) == 0) {
      at = i;
      break;
    }
  if (at == len) return;
  char amount[32];
  money_dotted(uint32_t(terror_damage_opt), amount, sizeof amount);
  const size_t nl = strlen(amount);
  // Equality is refused too, because the terminator needs the last byte.
  if (nl + len - AL >= TERROR_CAP) return;
  // The tail must move before the amount is written, or a longer amount would overwrite it:
  // $1.234.567 pushes it up by 3.
  memmove(text + at + nl, text + at + AL, len - at - AL + 1);  // the rest with its end
  memcpy(text + at, amount, nl);
}

void rudar_prize_text(uint8_t* text, uint32_t prize) {
  if (prize == 0) return;
  const size_t len = bounded_len(text, PRIZE_CAP);
  if (len >= PRIZE_CAP) return;  // already full: nothing appended
  char amount[32];
  money_dotted(prize, amount, sizeof amount);
  const bool german = dg_word(ds::text_language) == 0;
  snprintf(reinterpret_cast<char*>(text + len), PRIZE_CAP - len,
           german ? "~Dazu erhalten Sie ein Preisgeld von %s!" : "~It comes with prize money of %s!", amount);
}
