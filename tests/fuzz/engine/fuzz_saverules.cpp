// The rules text a savegame carries, read from any bytes: the savegame comes from the user's
// folder or another player. Whatever it says, the counts in force stay within their options'
// ranges, and the rules it leaves read back to themselves.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../../engine/game/game_fixture.cpp"
#include "core/host_mem.h"
#include "game/saverules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    gfix::setup_game();
    return true;
  }();
  if (!ready || size > 600) return 0;
  saverules_apply(210, data, uint16_t(size));
  if (g_nadoffers < 10 || g_nadoffers > 17 || g_nfilmoffers < 10 || g_nfilmoffers > 17 || g_nlots < 10 || g_nlots > 20)
    std::abort();
  char first[600], again[600];
  const uint16_t n = saverules_text(first, sizeof first);
  if (n == 0) return 0;
  saverules_apply(211, reinterpret_cast<const uint8_t*>(first), n);
  if (saverules_text(again, sizeof again) != n || std::memcmp(first, again, n) != 0) std::abort();
  return 0;
}
