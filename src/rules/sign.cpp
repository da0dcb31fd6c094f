/*
 * Repaints the first picture of a loaded bank from a character map, in which each letter stands
 * for a palette colour. tarvisk_sign_loaded fetches the bank's pointer; tarvisk_sign checks the
 * conditions and the picture's size, writes the pixels and then has the bank redone. If any check
 * fails the bank stays untouched.
 */
#include "rules/sign.h"

#include "core/events.h"
#include "core/fixes.h"
#include "host/hr/hr.h"
#include "rules/rules_data.h"

namespace {

constexpr uint16_t SIGN_RES = 16;
constexpr int ROWS = 11, COLS = 46, ROW_PIXELS = 48;

// B frame, C ground, D letter shadow, E box shadow, K letters; '.' colour 0.
constexpr const char* kSign[ROWS] = {
    "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB.",
    "BCKKKKKCCKKKCCKKKKCCKCCCKCCKKKCCCKKKKCKCCCKCBE",
    "BCCDKDDDKCDDKCKDDDKCKDCCKDCCKDDCKCDDDDKDCKCDBE",
    "BCCCKDCCKDCCKDKDCCKDKDCCKDCCKDCCKDCCCCKDKCDCBE",
    "BCCCKDCCKKKKKDKKKKCDKDCCKDCCKDCCCKKKCCKKCDCCBE",
    "BCCCKDCCKDDDKDKDKDDCKDCCKDCCKDCCCCDDKCKDKCCCBE",
    "BCCCKDCCKDCCKDKDCKCCCKCKCDCCKDCCCCCCKDKDCKCCBE",
    "BCCCKDCCKDCCKDKDCCKCCCKCDCCKKKCCKKKKCDKDCCKCBE",
    "BCCCCDCCCDCCCDCDCCCDCCCDCCCCDDDCCDDDDCCDCCCDBE",
    "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBE",
    ".EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE",
};

uint8_t colour(char code) {
  // Indexed by letter minus 'B': 'E' is index 3 and gives 6, 'K' is index 9 and gives 31. The
  // unused letters F to J give 0.
  static constexpr uint8_t kColours[10] = {25, 20, 26, 6, 0, 0, 0, 0, 0, 31};  // 'B'..'K'
  return code >= 'B' && code <= 'K' ? kColours[code - 'B'] : 0;
}

}  // namespace

void tarvisk_sign(uint32_t bank) {
  if (bank == 0 || fix_spec == nullptr || difftest_on || far_word(bank) == 0) return;
  const uint16_t w8 = far_word(bank, 2), h = far_word(bank, 4);
  // Width is stored divided by 8. Both shapes hold 528 pixels, and the last one written is 48 x 10
  // + 45 = 525, so the painting fits either.
  if (!((w8 == 6 && h == 11) || (w8 == 11 && h == 6))) return;
  const uint32_t pix = far_far(bank, 6);
  for (int r = 0; r < ROWS; ++r)
    for (int c = 0; c < COLS; ++c) far_set_byte(pix, uint16_t(ROW_PIXELS * r + c), colour(kSign[r][c]));
  hr_bank_redo(SIGN_RES, bank);
}

void tarvisk_sign_loaded() { tarvisk_sign(dg_far(ds::res16_bank)); }
