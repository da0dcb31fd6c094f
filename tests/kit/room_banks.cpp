// Every room's pictures that the kit does not make elsewhere: the backgrounds (left half N, right
// half N - 50) and the banks the room loading puts into the room slots, the ending's three
// pictures and its animation, the shop's raw resource 42, and the TV family's step table in the data
// image. Plain stripes, each bank in colours of its own with its last pixel the bank's mark, enough
// entries for what the rooms' screens draw from them.
#include <string>
#include <vector>

#include "../../src/core/ds_map.h"
#include "huffbank.h"
#include "kit.h"

namespace kit {

namespace {

// A picture of stripes in colours c and c + 1 whose last pixel is the bank's mark.
Pic marked_stripes(int w, int h, uint8_t c, uint8_t mark) {
  Pic p = stripes(w, h, c);
  p.pix.back() = mark;
  return p;
}

Bytes room_bank(int n, int count, int w, int h) {
  std::vector<Pic> pics;
  const uint8_t base = static_cast<uint8_t>(16 + (n * 37) % 200);
  for (int k = 1; k <= count; ++k)
    pics.push_back(marked_stripes(w, h, static_cast<uint8_t>(base + 2 * (k % 20)), room_bank_mark(n)));
  return encode_bank(pics);
}

}  // namespace

uint8_t room_bank_mark(int n) { return static_cast<uint8_t>(255 - n % 64); }

void add_room_banks(TestGame& g) {
  const auto absent = [&](int n) { return g.source1.res.count(n) == 0 && g.source2.res.count(n) == 0; };
  const auto put = [&](int n, const Bytes& b) {
    if (absent(n)) g.source1.set(n, b);
  };
  for (int n : kRoomBackgrounds) {
    put(n, room_bank(n, 1, kRoomHalfW, kRoomHalfH));
    put(n - 50, room_bank(n - 50, 1, kRoomHalfW, kRoomHalfH));
  }
  // The room scenes draw these banks' pictures into the small bitmaps the rooms allocate (the
  // newsroom's ticker 24 x 10 from (6, 0) and (6, 6), the archive's clerk 56 x 45 down to row 37, the
  // estate agent's 32 x 10 from (3, 0) and (2, 1)); the game does not clip there, so a larger
  // picture would write over the heap block behind the bitmap.
  const auto small = [](int n) {
    struct size { int w, h; };
    if (n == 186) return size{8, 4};
    if (n == 166) return size{16, 8};
    if (n >= 194 && n <= 198) return size{16, 8};
    return size{16, 12};
  };
  // The planner's frame (158, its second bank): entries 1..12 drawn like the room frame but down to
  // row 117 of the 120-row room area, the right column at x 312, without a clip. So 8 wide, the
  // bottom corners and edge (1..3) 3 rows, the corners above them (6, 9) 7: a wider or taller one
  // wrote over the header of the heap block after the screen bitmap, and freeing that block on
  // leaving the planner put picture bytes on the free ring.
  if (absent(kPlannerFrameBank)) {
    std::vector<Pic> pics;
    const uint8_t base = static_cast<uint8_t>(16 + (kPlannerFrameBank * 37) % 200);
    for (int k = 1; k <= kRoomBankEntries; ++k) {
      const int h = k <= 3 ? 3 : k == 6 || k == 9 ? 7 : 8;
      pics.push_back(marked_stripes(8, h, static_cast<uint8_t>(base + 2 * (k % 20)), room_bank_mark(kPlannerFrameBank)));
    }
    g.source1.set(kPlannerFrameBank, encode_bank(pics));
  }
  for (int n : kRoomBanks) put(n, room_bank(n, kRoomBankEntries, small(n).w, small(n).h));
  // The transmitter map's picture bank: the map itself first; 11 and 12 are the panel's buttons
  // (build and browse, next and sell) under their labels, as wide as the buttons' 48 pixels.
  if (absent(163)) {
    std::vector<Pic> pics{marked_stripes(208, 112, 40, room_bank_mark(163))};
    for (int k = 2; k <= kRoomBankEntries; ++k) {
      const bool button = k == 11 || k == 12;
      pics.push_back(marked_stripes(button ? 48 : 16, button ? 11 : 12, 60, room_bank_mark(163)));
    }
    g.source1.set(163, encode_bank(pics));
  }
  // The ending: three pictures side by side (0, 112 and 208 wide 112, 96, 112), its animation's
  // background and five frames.
  put(125, room_bank(125, 1, 112, 198));
  put(239, room_bank(239, 1, 96, 198));
  if (absent(240)) {
    std::vector<Pic> pics{marked_stripes(128, 142, 90, room_bank_mark(240))};
    for (int k = 2; k <= 6; ++k) pics.push_back(marked_stripes(32 + 8 * k, 24 + 4 * k, uint8_t(100 + 6 * k), room_bank_mark(240)));
    g.source1.set(240, encode_bank(pics));
  }
  // Resource 75 is the ending's right picture (no room's right half in the kit).
  put(75, room_bank(75, 1, 112, 198));
  // The shop's actor texts: per actor number a two-word entry (its name, its kind) holding the
  // offsets of the texts behind the table.
  if (absent(42)) {
    static const char* const kinds[8] = {"", "Star", "Actor", "Extra", "Presenter", "Guest", "Musician", "Stunt double"};
    Bytes r(4 * size_t(actor_number(7, 15)) - 604, 0);
    for (size_t c = 1; c <= 7; ++c)
      for (size_t k = 0; k < 16; ++k) {
        size_t at = 4 * size_t(actor_number(c, k)) - 612;
        for (const std::string& t : {"Actor " + std::to_string(c) + "-" + std::to_string(k), std::string(kinds[c])}) {
          put_u16(r, at, uint16_t(r.size()));
          r.insert(r.end(), t.begin(), t.end());
          r.push_back(0);
          at += 2;
        }
      }
    g.source1.set(42, r);
  }
  // Member 4's pictures while it stands: 3 up to 7 and back.
  static constexpr uint8_t steps[17] = {3, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 5, 4, 3};
  for (int i = 1; i <= 17; ++i) g.data.set_u8(ds::tv_child_steps.at(i), steps[i - 1]);
}

}  // namespace kit
