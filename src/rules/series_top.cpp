/*
 * Computes the length of a topicality bar for a series and extends the series card's layout by two
 * rows to hold it. The extended layout is built in one static buffer, so each call overwrites the
 * layout returned before. series_top_on decides whether the tooltip window gets the larger buffer.
 */
#include "rules/series_top.h"

#include <cstring>

#include "core/events.h"
#include "core/options.h"
#include "rules/rules_data.h"

namespace {

constexpr size_t LAYOUT = 48, ROW = 4;
constexpr uint16_t BAR_FULL = 40, WINDOW_WITH_BAR = 17288;
uint8_t series_top_rows[57];

}  // namespace

bool series_top_on() { return series_top_opt > 0 && !difftest_on; }

uint16_t series_top_bar(uint32_t s) {
  uint16_t t = 0, q = 0;
  for (int k = 1; k <= 10; ++k) {
    if (!(far_byte(s, rules::episode_field(k, 2)) & 1)) break;
    t = uint16_t(t + far_byte(s, rules::episode_field(k, 1)));
    q = uint16_t(q + far_byte(s, rules::episode_field(k, 0)));
  }
  return q == 0 ? BAR_FULL : uint16_t(BAR_FULL * uint32_t(t) / q);
}

uint32_t series_top_layout(uint32_t layout, int16_t lines, int16_t* rows) {
  std::memset(series_top_rows, 0, sizeof series_top_rows);
  for (size_t i = 0; i < LAYOUT; ++i) series_top_rows[i] = far_byte(layout, uint16_t(i));
  // The new rows replace whatever the copied layout held there: with two lines they are rows 10
  // and 11, and 12 is reported. At most they end at byte 56, inside the 57-byte buffer.
  const int c = lines <= 2 ? 10 : lines == 3 ? 11 : 12;
  // Rows are four bytes wide without a separator, hence the trailing blank.
  std::memcpy(series_top_rows + ROW * c, "161 ", ROW);
  std::memcpy(series_top_rows + ROW * (c + 1), "251", ROW);  // with its terminator
  *rows = int16_t(c + 2);
  return host_handle(series_top_rows, sizeof series_top_rows);
}

uint16_t series_top_window_buf(uint16_t asked) { return series_top_on() ? WINDOW_WITH_BAR : asked; }
