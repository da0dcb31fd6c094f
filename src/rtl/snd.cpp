// The game's sound module in native code: driver set-up, songs, and the room music's start and
// stop rules. The driver is reached only through the interface's callers (rtl/snd.h).
#include <cstdint>
#include <initializer_list>

#include "core/clock.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "rtl/rtl.h"
#include "rtl/snd.h"
#include "rtl/natives.h"

namespace {

constexpr uint16_t DETECT_RES = 99, FM_DRIVER_RES = 98, OTHER_DRIVER_RES = 95, INTRO_RES = 300;
constexpr uint16_t DETECT_BYTES = 348, FM_DRIVER_BYTES = 5492, OTHER_DRIVER_BYTES = 3614;
constexpr uint16_t DICT_BYTES = 8192;
// In the detection table an entry takes 80 bytes, with its type word at 2 and two 32-bit values
// for the driver link at 72 and 76.
constexpr uint16_t ENTRY_BYTES = 80, ENTRY_TYPE = 2, ENTRY_INIT1 = 72, ENTRY_INIT2 = 76;
constexpr uint32_t ENTRY_VISIT_COST = 15;

// Return offsets in the sound module of the song loader's calls and the stop logic's two calls:
// the frames the game's own calls leave on the stack.
constexpr uint16_t RET_READ_LEN = 0x0269, RET_ALLOC = 0x0279, RET_ALIGN = 0x0288, RET_SIZE = 0x0299,
                   RET_ALLOC_PACKED = 0x02A7, RET_ALLOC_DICT = 0x02B5, RET_READ = 0x02C8, RET_DECODE = 0x02E3,
                   RET_FREE_DICT = 0x02F0, RET_FREE_PACKED = 0x02FD;
constexpr uint16_t RET_STOP = 0x0628, RET_FREE = 0x062C;


// A game routine called the way the sound module calls it: its frame on the stack during the call.
template <class F>
auto framed(uint16_t ret, std::initializer_list<uint16_t> words, F f) {
  call_frame(ret, int(words.size()), words.begin());
  // f must return a value for r to hold, so a void routine is wrapped in a lambda that returns 0.
  auto r = f();
  frame_drop(int(words.size()));
  return r;
}

uint32_t aligned(uint32_t p) { return ptr_align_para(off_of(p), seg_of(p)); }

// The room table of rooms without an owner; 0 for none.
uint16_t unowned_room_song(uint16_t room) {
  static constexpr uint16_t table[][2] = {
      {8, 79},  {9, 147}, {10, 94}, {11, 88}, {12, 81}, {14, 92}, {16, 80},  {17, 254},  {18, 89},
      {19, 90}, {20, 85}, {21, 84}, {22, 148}, {23, 83}, {24, 91}, {66, 86}, {500, 149},
  };
  for (const auto& e : table)
    if (e[0] == room) return e[1];
  return 0;
}

// Asked about the room being entered and, on a move to room 0, about the room just left.
bool room_keeps_own_music(uint16_t g) { return g == 13 || g == 61 || g == 64; }

}  // namespace

// ---- songs ----

uint32_t rtl_snd_load_song(uint16_t r) {
  native_prologue_b();
  native_charge(snd_costs.load_song);
  // The unpacked length: the resource's first word, read into a local word.
  R.SP = uint16_t(R.SP - 2);
  const uint16_t local = R.SP;
  // If the read delivers nothing, the length is 0 instead of whatever the stack held.
  ww(R.SS, local, 0);
  framed(RET_READ_LEN, {r, local, R.SS, 0, 2}, [&] {
    res_read_part(r, host_addr(R.SS, local), 0, 2, R.AX);
    return 0;
  });
  const uint16_t len = rw(R.SS, local);
  R.SP = uint16_t(R.SP + 2);

  const uint16_t block_len = uint16_t(len + 15);
  const uint32_t song = framed(RET_ALLOC, {block_len, 1}, [&] { return mem_calloc(block_len, 1); });
  // The block's own address is kept for snd_free_sample, since the aligned one cannot be freed. An
  // earlier address is overwritten here without a free, so the previous song must have gone
  // through the stop rules first.
  dg_set_far(ds::snd_song_block, song);
  const uint32_t at = framed(RET_ALIGN, {off_of(song), seg_of(song)}, [&] { return aligned(song); });
  dg_set_far(ds::snd_song, at);

  const uint16_t packed_len = framed(RET_SIZE, {r}, [&] { return res_exists(r, R.AX); });
  const uint32_t packed = framed(RET_ALLOC_PACKED, {packed_len, 1}, [&] { return mem_calloc(packed_len, 1); });
  const uint32_t dict = framed(RET_ALLOC_DICT, {DICT_BYTES, 1}, [&] { return mem_calloc(DICT_BYTES, 1); });
  framed(RET_READ, {r, off_of(packed), seg_of(packed)}, [&] { return res_read_raw(r, host_addr(seg_of(packed), off_of(packed)), R.AX); });
  // Without its blocks there is nothing to unpack into: never into address 0.
  if (song && packed && dict)
    framed(RET_DECODE, {off_of(at), seg_of(at), off_of(packed), seg_of(packed), off_of(dict), seg_of(dict)}, [&] {
      rtl_lzw_decode_w(off_of(at), seg_of(at), off_of(packed), seg_of(packed), off_of(dict), seg_of(dict));
      return 0;
    });
  framed(RET_FREE_DICT, {off_of(dict), seg_of(dict)}, [&] { return mem_free(off_of(dict), seg_of(dict)); });
  framed(RET_FREE_PACKED, {off_of(packed), seg_of(packed)}, [&] { return mem_free(off_of(packed), seg_of(packed)); });

  return rtl_snd_drv_load_song_w(off_of(at), seg_of(at), len);
}

void rtl_snd_room_music_stop(uint16_t c, uint16_t a) {
  native_prologue_b();
  native_charge(snd_costs.stop_test);
  const bool p = a == dg_word(ds::current_player), z = a == 0;
  const uint16_t cur = dg_word(ds::music_room_seen);
  // Entering the player's own room 1 keeps the song when cur is 5 but not when it is 0 or 31. Room
  // 0 keeps it only on arrival from 13, 61 or 64, and another player's ordinary room only when cur
  // is not 0.
  const bool keep = (p && (c == 58 || c == 25)) || (p && c == 1 && cur != 0 && cur != 31) ||
                    c == 62 || c == 61 || c == 13 || c == 64 || (c == 10 && cur != 0) ||
                    (!p && !z && c != 0 && cur != 0) || (c == 0 && room_keeps_own_music(cur));
  // The driver holds a pointer into the song block, so it is stopped before the block is freed.
  // Clearing song_loaded afterwards keeps a second call from freeing the block again.
  if (!keep && dg_word(ds::song_loaded) != 0) {
    native_charge(snd_costs.stop_free);
    framed(RET_STOP, {}, [] {
      snd_stop_sample();
      return 0;
    });
    framed(RET_FREE, {}, [] {
      snd_free_sample();
      return 0;
    });
    dg_set_word(ds::song_loaded, 0);
  }
  // Recorded whether or not the song was kept, so the next call judges by the room entered last.
  dg_set_word(ds::music_room_seen, c);
}

// ---- the sound natives ----

uint32_t ptr_align_para(uint16_t off, uint16_t seg) {
  native_prologue_a("ptr_align_para", 15);
  // Adding one to the segment while clearing the offset's low four bits moves the pointer up to a
  // paragraph: 2000:0004 becomes 2001:0000, 12 bytes on. An offset already on a paragraph moves by
  // a full 16.
  return far_make(uint16_t(seg + 1), uint16_t(off & 0xFFF0));
}

void snd_free_sample() {
  native_prologue_a("snd_free_sample", 5);
  const uint32_t p = dg_far(ds::snd_song_block);
  mem_free(off_of(p), seg_of(p));
}

uint16_t snd_play_sample() {
  native_prologue_a("snd_play_sample", 12);
  rtl_snd_drv_output(1);
  return uint16_t(rtl_snd_drv_play(4, 0));
}

void snd_stop_sample() {
  native_prologue_a("snd_stop_sample", 12);
  rtl_snd_drv_play(2, 0);
  const uint32_t r = rtl_snd_drv_output(0);
  R.AX = uint16_t(r), R.DX = uint16_t(r >> 16);
}

// Runs a loaded detection module, picks an entry from the table it returns, then loads the driver
// for that entry's type and links it with the entry's two values.
uint16_t snd_init() {
  native_prologue_a("snd_init", 171);
  const uint32_t detect = mem_calloc(DETECT_BYTES, 1);
  dg_set_far(ds::snd_detect_block, detect);
  const uint32_t module = aligned(detect);
  dg_set_far(ds::snd_detect, module);
  res_read(DETECT_RES, host_addr(seg_of(module), off_of(module)), R.AX);

  const uint32_t table = rtl_snd_detect_w(off_of(module), seg_of(module));
  const uint16_t tseg = seg_of(table);
  // The first entry of the type, or the end entry.
  auto search = [&](uint16_t type, bool* found) {
    uint16_t e = off_of(table);
    for (;;) {
      native_charge(ENTRY_VISIT_COST);
      native_poll();
      // Bit 15 of the first word marks the end of the table; found then stays false and the end
      // entry's offset is returned.
      if (host_read16(tseg, e) & 0x8000) break;
      if (host_read16(tseg, uint16_t(e + ENTRY_TYPE)) == type) {
        *found = true;
        break;
      }
      e = uint16_t(e + ENTRY_BYTES);
    }
    return e;
  };
  bool fm = false, other = false;
  // Type 1 wins over type 0 wherever each stands in the table, because the whole table is searched
  // for it first.
  uint16_t entry = search(1, &fm);
  if (!fm) entry = search(0, &other);
  dg_set_word(ds::sound_mode, fm ? 1 : 0);
  // Both values are copied out while the detection block still exists; nothing here reads the
  // table after the free.
  const uint32_t init1 = host_read32(tseg, uint16_t(entry + ENTRY_INIT1));
  const uint32_t init2 = host_read32(tseg, uint16_t(entry + ENTRY_INIT2));
  mem_free(off_of(detect), seg_of(detect));

  const uint16_t res = fm ? FM_DRIVER_RES : OTHER_DRIVER_RES;
  const uint16_t bytes = fm ? FM_DRIVER_BYTES : OTHER_DRIVER_BYTES;
  const uint32_t block = mem_calloc(bytes, 1);
  dg_set_far(ds::snd_driver_block, block);
  const uint32_t driver = aligned(block);
  dg_set_far(ds::snd_driver, driver);
  res_read(res, host_addr(seg_of(driver), off_of(driver)), R.AX);

  rtl_snd_drv_link_w(off_of(driver), seg_of(driver), uint16_t(init1), uint16_t(init1 >> 16), uint16_t(init2),
                     uint16_t(init2 >> 16));
  R.AX = 0;
  rtl_snd_drv_output(0);
  const uint16_t intro = res_exists(INTRO_RES, R.AX);
  // Without the intro resource no room song starts either, since start insists on mode 1, although
  // the driver is already linked.
  if (intro == 0xFFFF) dg_set_word(ds::sound_mode, 0);
  return intro;
}

// ---- room music ----

uint16_t snd_room_music_start(uint16_t g, uint16_t a, uint16_t none) {
  native_prologue_a("snd_room_music_start", 172);
  // Despite its name, song_requested holds a room number: both remember and start store g in it,
  // so seen is the room of an earlier call.
  const uint16_t seen = dg_word(ds::song_requested);
  const bool p = a == dg_word(ds::current_player);
  const bool other = a != 0 && !p;
  auto remember = [&] {
    dg_set_word(ds::song_requested, g);
    return none;
  };
  // Step 8's start, with the song chosen by the caller (0: none).
  auto start = [&](uint16_t song) -> uint16_t {
    // Stays 0 until a song is about to load, so the stop rules find nothing to free when start
    // gives up below.
    dg_set_word(ds::song_loaded, 0);
    dg_set_word(ds::song_requested, g);
    if (dg_word(ds::sound_mode) != 1 || song == 0) return none;
    dg_set_word(ds::song_loaded, song);
    rtl_snd_load_song(song);
    return snd_play_sample();
  };
  auto owner_song = [&]() -> uint16_t {
    if (p) {
      // Room 2 gives 87; room 0 or one above 5 gives 0, which starts nothing.
      static constexpr uint16_t own[6] = {0, 97, 87, 96, 82, 78};
      return g >= 1 && g <= 5 ? own[g] : 0;
    }
    if (a == 0) return unowned_room_song(g);
    return 93;
  };
  auto at_zero = [&] { return room_keeps_own_music(seen) ? remember() : start(255); };

  // The order of the tests matters: the player's rooms 1, 25 and 58 and then room 10 must be
  // settled before the split by owner, which would treat them as plain rooms.
  if (dg_word(ds::music_switch) != 0) return remember();
  if (p && g == 1) return seen != 0 && seen != 31 ? remember() : start(97);
  if (p && (g == 25 || g == 58)) return remember();
  // Room 10 starts a song only when seen is 0: 94 without an owner, 93 for another player's, none
  // for the player's own.
  if (g == 10) {
    if (seen != 0) return remember();
    // Another player's room 10 passes that player's check too: 1608h is 0 here.
    return start(owner_song());
  }
  if (!other) {
    if (g == 62 || room_keeps_own_music(g)) return remember();
    return g != 0 ? start(owner_song()) : at_zero();
  }
  if (g == 0) return at_zero();
  // Another player's room 3 starts 93 after room 0, but after room 5 it is only remembered, which
  // matches what the stop rules keep.
  if (g == 62 || seen != 0 || room_keeps_own_music(g)) return remember();
  return start(owner_song());
}
