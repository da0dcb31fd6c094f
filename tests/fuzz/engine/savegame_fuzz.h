// The savegame loader under any image: a slot resource or a network savegame's savegame part. The
// game is the test game of the engine tests' fixture (its files on disk, its heap and tables as the
// start-up leaves them); an image is either refused with the game unchanged, or loaded without a
// read or write outside the image and the game's records.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../../engine/game/game_fixture.cpp"
#include "core/host_mem.h"
#include "core/ds_map.h"
#include "game/savegame.h"

namespace savefuzz {

struct Snapshot {
  std::vector<uint8_t> dgroup, heap, start_image;
};

constexpr uint32_t kHeapLin = uint32_t(gfix::kHeapSeg) * 16, kHeapEndLin = uint32_t(gfix::kHeapEndSeg) * 16;

inline int run(const uint8_t* data, size_t size, bool network) {
  static Snapshot start = [] {
    gfix::setup_game();
    Snapshot s;
    s.dgroup.assign(g_dgroup, g_dgroup + DGROUP_SIZE);
    s.heap.assign(M + kHeapLin, M + kHeapEndLin);
    s.start_image = gfix::resource(SAVE_RES_START);
    return s;
  }();
  if (size < 2 || size > 0xFFFF + 1) return 0;
  // The game and its heap (with the tables and the resource index) as the start-up left them.
  std::memcpy(g_dgroup, start.dgroup.data(), DGROUP_SIZE);
  std::memcpy(M + kHeapLin, start.heap.data(), start.heap.size());
  // The first byte picks this game's counts and, with bit 7 clear, the start savegame as the image's
  // first 37,605 bytes; the rest is the image or, after the start savegame, the trailer.
  const uint8_t pick = data[0];
  g_nfilms = uint16_t(200 + (pick & 3) * 10);
  g_nseries = uint16_t(50 + (pick >> 2 & 3) * 3);
  g_nads = uint16_t(50 + (pick >> 4 & 1) * 5);
  g_nadoffers = g_nfilmoffers = uint16_t(10 + (pick >> 5 & 1) * 4);
  g_nlots = uint16_t(10 + (pick >> 6 & 3) * 3);
  std::vector<uint8_t> whole;
  if (!(pick & 0x80)) {
    whole = start.start_image;
    whole.insert(whole.end(), data + 1, data + size);
  } else {
    whole.assign(data + 1, data + size);
  }
  if (whole.size() > 0xFFFF) return 0;
  const uint8_t* img = whole.data();
  const uint32_t len = uint32_t(whole.size());
  std::vector<uint8_t> before;
  if (network) {
    before.assign(g_dgroup, g_dgroup + DGROUP_SIZE);
    mp_load_buf = img;
    mp_load_len = len;
    game_load(210, 0);
    mp_load_buf = nullptr;
    mp_load_len = 0;
  } else {
    if (whole.empty()) return 0;  // an absent resource waits for its disk
    gfix::set_resource(211, whole);
    before.assign(g_dgroup, g_dgroup + DGROUP_SIZE);
    game_load(211, 0);
  }
  if (load_refused) {
    // Nothing of the game may have changed but the stream's own words (buffer, position, mode).
    for (uint16_t k = ds::save_buffer; k < ds::save_mode + 2; ++k) g_dgroup[k] = before[k];
    if (std::memcmp(g_dgroup, before.data(), DGROUP_SIZE) != 0) std::abort();
  }
  return 0;
}

}  // namespace savefuzz
