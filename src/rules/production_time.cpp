/*
 * Builds the texts that say when a studio's production ends, and remembers for each seat which
 * studio its figure was refused at. prodtime_door_check stores a studio number under the running
 * seat and prodtime_door_text reads it back, so the check has to run first. Both the end text and
 * the door text take the day from day_word and the hour from done_hour and go out through
 * put_far_text. An end day of 0 means a show that is shot but still has to air, and is handled
 * before any day is computed.
 */
#include "rules/production_time.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/events.h"
#include "game/seats.h"
#include "rules/rules_data.h"

using namespace rules;

namespace {

constexpr uint16_t TEXT_END_TEMPLATE = 242;
constexpr size_t MSG_CAP = 1000, END_TEXT_MAX = 216, TEMPLATE_MAX = 1000;

// One studio number for each seat 0..2; 0 means no studio is remembered.
uint8_t door_studio[3];

// A seat number outside 0..2 falls back to entry 0, which keeps the index inside door_studio.
int seat_index() { return seat_cur >= 0 && seat_cur < 3 ? seat_cur : 0; }
bool english() { return dg_word(ds::text_language) != 0; }

template <uint16_t W>
ds::field_w<W> studio_field(uint16_t b, ds::field_w<W> f) { return {uint16_t(ds::studios.at(b) + f.off)}; }
uint16_t done_day(uint16_t b) { return dg_word(studio_field(b, REC_FIELD(ds::studio_rec, end_day))); }
// The hour shown is at least 17: a stored 9 gives 17, a stored 20 stays 20.
int done_hour(uint16_t b) { return std::max<int>(dg_s16(studio_field(b, REC_FIELD(ds::studio_rec, end_hour))), 17); }

// A text into a far buffer of cap bytes, cut to fit with its terminator.
void put_far_text(uint32_t buf, const std::string& s, size_t cap) {
  // cap must be at least 1, since cap - 1 is unsigned and would wrap at 0.
  const size_t n = std::min(s.size(), cap - 1);
  for (size_t i = 0; i < n; ++i) far_set_byte(buf, uint16_t(i), uint8_t(s[i]));
  far_set_byte(buf, uint16_t(n), 0);
}

}  // namespace

uint16_t prodtime_hour_now() {
  const int16_t h = dg_s16(ds::game_hour);
  return uint16_t(h <= 16 ? h + 24 : h);
}

void day_word(char* dst, uint16_t b) {
  // The difference is taken in 16 bits and read as signed, so an end day already past turns
  // negative and counts as today. End day 12 on day 10 gives 2, the day after tomorrow.
  const int16_t d = int16_t(uint16_t(done_day(b) - uint16_t(today())));
  const bool en = english();
  // The umlaut's escape stands in a literal of its own because a hex escape swallows every hex
  // digit after it, and the b and e that follow are such digits.
  if (d <= 0)
    std::snprintf(dst, 32, "%s", en ? "today" : "heute");
  else if (d == 1)
    std::snprintf(dst, 32, "%s", en ? "tomorrow" : "morgen");
  else if (d == 2)
    std::snprintf(dst, 32, "%s", en ? "the day after tomorrow" : "\x81" "bermorgen");
  else
    std::snprintf(dst, 32, en ? "in %d days" : "in %d Tagen", d);
}

void prodtime_end_text(uint32_t buf, uint16_t b) {
  // Must come before day_word, which would take end day 0 for a past day and answer "today".
  if (done_day(b) == 0) {
    put_far_text(buf,
                 english() ? "The show is shot, the studio is freed after it has aired."
                           : "Die Show ist abgedreht, das Studio wird nach ihrer Sendung frei.",
                 MSG_CAP);
    return;
  }
  char word[32], hour[16];
  day_word(word, b);
  std::snprintf(hour, sizeof hour, "%d", done_hour(b));
  const uint32_t tpl = dg_far(ds::game_texts.at(TEXT_END_TEMPLATE));
  std::string out;
  bool s_done = false, d_done = false;
  // The length is tested only before each step, so an inserted word can overshoot the limit: 215
  // characters plus "tomorrow" make 223, which the resize below cuts to 216. A null template gives
  // an empty text.
  for (size_t i = 0; i < TEMPLATE_MAX && out.size() < END_TEXT_MAX && tpl != 0; ++i) {
    const uint8_t c = far_byte(tpl, uint16_t(i));
    if (c == 0) break;
    const uint8_t next = far_byte(tpl, uint16_t(i + 1));
    // Only the first #s and the first #d are replaced; later ones are copied as they stand. The
    // extra ++i skips the letter after the #.
    if (c == '#' && next == 's' && !s_done) {
      out += word, s_done = true, ++i;
    } else if (c == '#' && next == 'd' && !d_done) {
      out += hour, d_done = true, ++i;
    } else {
      out += char(c);
    }
  }
  if (out.size() > END_TEXT_MAX) out.resize(END_TEXT_MAX);
  put_far_text(buf, out, MSG_CAP);
}

void prodtime_door_check(uint16_t f) {
  const uint16_t fig = ds::figures.at(f);
  const int16_t floor = dg_s16(REC_FIELD(ds::figure_rec, floor).of(fig));
  const int16_t door = dg_s16(REC_FIELD(ds::figure_rec, target_door).of(fig));
  // An invalid floor or door leaves 0 here, which also overwrites the studio remembered before.
  uint8_t b = 0;
  if (floor >= 0 && floor < int16_t(ds::floors.count) && door >= 0 && door < 10)
    b = dg_byte(uint16_t(ds::floors.at(uint16_t(floor)) + REC_FIELD(ds::floor_rec, studio) + uint16_t(door)));
  door_studio[seat_index()] = b;
}

void prodtime_door_text(uint32_t buf) {
  const uint16_t b = door_studio[seat_index()];
  const bool en = english();
  // The range test comes first because b indexes the studio records. The detailed text is given
  // only for a running production that the local station itself rents.
  if (b >= 1 && b <= 12 && dg_byte(studio_field(b, REC_FIELD(ds::studio_rec, running))) != 0 &&
      dg_s8(studio_field(b, REC_FIELD(ds::studio_rec, renter))) == int16_t(local_station())) {
    if (done_day(b) == 0) {
      put_far_text(buf, en ? "All shot! The show must air first." : "Abgedreht! Die Show muss erst gesendet werden.",
                   MSG_CAP);
      return;
    }
    char word[32], text[128];
    day_word(word, b);
    std::snprintf(text, sizeof text, en ? "Filming here! Done %s at %d:00." : "Hier wird gedreht! Fertig %s um %d:00 Uhr.",
                  word, done_hour(b));
    put_far_text(buf, text, MSG_CAP);
    return;
  }
  // In German nothing is written here, so the buffer keeps the text it already holds.
  if (en) put_far_text(buf, "Filming in this studio at the moment!", MSG_CAP);
}

void prodtime_state(text_cursor* t) {
  tout(t, "door_studio %u %u %u\n", unsigned(door_studio[0]), unsigned(door_studio[1]), unsigned(door_studio[2]));
}

void prodtime_reset() { std::memset(door_studio, 0, sizeof door_studio); }
