// The game's string module: the text-template formatter and the small routines for numbers in
// texts, text measuring and raw memory. The natives are declared in game/natives.h; this header
// adds the formatter's host entry and its argument source.
//
// Templates copy characters and replace escapes "#[flag][width]letter": flags "+c" (pad c), "0",
// "_" (pad "{"); width digits or "*cols" (characters that fill cols 8-pixel columns); letters
// d (s16), z (s8), l (s32), s (far text), v (one character, value - 64), f (a bar of glyphs 1..7).
// The result is a new 1000-byte game-heap block that the caller frees with mem_free.
#pragma once
#include <cstddef>
#include <cstdint>

// Where the formatter reads its arguments: a host array of words, or emulated memory at seg:off.
struct fmt_source {
  const uint16_t* words;  // null: the arguments lie in emulated memory
  uint16_t count;         // words in the array
  uint16_t seg, off;
  uint16_t unused;
};

uint32_t str_format_args(uint32_t tpl, const fmt_source* src);
// The formatter for native callers: arguments as 16-bit words (a 32-bit value or far pointer takes
// two words, low first).
uint32_t str_format_words(uint32_t tpl, const uint16_t* words, uint16_t count);

constexpr uint16_t FMT_BLOCK_SIZE = 1000;

