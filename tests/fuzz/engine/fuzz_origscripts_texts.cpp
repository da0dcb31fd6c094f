// The original screenplays' texts over any screenplay text block: the game's block comes from the
// game files or another player's pack. The result is 0 or fits the destination, and it reads back
// as 16 length-prefixed texts, each the game's own where that was not empty, followed by the bytes
// that followed the game's 16th text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../../engine/game/game_fixture.cpp"
#include "core/host_mem.h"
#include "core/options.h"
#include "core/ds_map.h"
#include "game/original_screenplays.h"
#include "game/records.h"
#include "origscripts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    gfix::setup_game();
    // The shows as the game's data holds them, unfinished: they get filled.
    for (int j = 0; j < 9; ++j) {
      const uint32_t r = rec_screenplay(zorbel::origscripts_sp[j].number);
      for (uint16_t i = 0; i < 435; ++i) far_set_byte(r, i, 0);
    }
    orig_scripts_opt = 1;
    origscripts_after_load();
    return origscripts_active();
  }();
  if (!ready) std::abort();
  if (size < 3 || size > 0x4000) return 0;
  const uint16_t n = uint16_t(24 + data[0] % 12);  // 24 (never filled) and 25..33, 34, 35
  dg_set_word(ds::text_language, data[1] & 1);
  const uint16_t cap = uint16_t(data[2] * 32);
  const uint8_t* src = data + 3;
  const uint16_t len = uint16_t(size - 3);
  std::vector<uint8_t> dst(cap);
  const uint16_t out = origscripts_texts(n, src, len, dst.data(), cap);
  if (out == 0) return 0;
  if (out > cap || n < 25 || n > 33) std::abort();
  size_t p = 0, q = 0;
  for (int k = 0; k < 16; ++k) {
    if (q >= out) std::abort();
    const size_t tl = dst[q];
    if (q + 1 + tl > out) std::abort();
    if (p < len) {
      const size_t gl = std::min<size_t>(src[p], len - p - 1);
      if (gl > 0 && (gl != tl || std::memcmp(src + p + 1, dst.data() + q + 1, tl) != 0)) std::abort();
      p += 1 + src[p];
    }
    q += 1 + tl;
  }
  const size_t rest = p < len ? len - p : 0;
  if (q + rest != out || (rest && std::memcmp(src + p, dst.data() + q, rest) != 0)) std::abort();
  return 0;
}
