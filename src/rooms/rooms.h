// What the room handlers and dialogs share: calls to other modules' routines by address, and the
// addresses of those most of them reach.
#pragma once
#include <cstdint>

#include "core/host_mem.h"
#include "game/ds_map.h"
#include "game/game_call.h"

namespace rooms {

struct routine {
  uint16_t seg, off;  // segment relative to the load segment
};
// The routine with the given argument words; its DX:AX.
template <class... W>
uint32_t call(routine r, W... words) {
  return game_call(r.seg, r.off, uint16_t(words)...);
}
// With a far pointer as two words (offset first), as the routine takes it.
inline uint16_t lo(uint32_t p) { return uint16_t(p); }
inline uint16_t hi(uint32_t p) { return uint16_t(p >> 16); }
inline int16_t s16(uint16_t off) { return int16_t(dg_word(off)); }
// A far pointer to a place of the data segment.
inline uint32_t far_of(uint16_t off) { return uint32_t(DGROUP_SEG) << 16 | off; }
// Entry k (from 1) of a picture bank: its header 8k - 6 bytes in.
inline uint32_t bank_entry(uint32_t bank, int k) { return uint32_t(hi(bank)) << 16 | uint16_t(lo(bank) + 8 * k - 6); }
// Entry k of room sprite bank b (1..4).
inline uint32_t room_sprite(int b, int k) { return bank_entry(dg_far(ds::room_slots.at(b - 1)), k); }

inline constexpr routine kRoomEnter{0x0054, 0x0E5F}, kRoomReturn{0x0054, 0x0D03}, kRoomEscape{0x0054, 0x2741},
    kPresentFrame{0x0ED7, 0x08B8}, kDrawSprite{0x105E, 0x0D3B}, kClipReset{0x105E, 0x11B5},
    kPopupOpen{0x105E, 0x058C}, kPopupClose{0x105E, 0x06EA}, kCursorHide{0x105E, 0x01AE},
    kCursorShow{0x105E, 0x000E}, kBitmapAlloc{0x382C, 0x000E}, kMemFree{0x0D5E, 0x0729},
    kVgaGet{0x3747, 0x0006}, kVgaPut{0x374E, 0x0009};

}  // namespace rooms
