// The rooms' pictures the room loads read, where no other builder made them: each room's background
// as its two 160-pixel halves (bank N on the left, N - 50 on the right), the picture banks the
// rooms' slots hold (150..198), the studio's halves by size (112..114 with 62..64), the
// transmitter map (163) and the ending's pictures (125/75, 239, 240). Entry k of bank n is filled
// with room_bank_colour(n, k) and ends with room_bank_mark(n); its top-left pixel is clear, as
// pictures drawn transparent need.
#include "room_banks.h"

#include "huffbank.h"

namespace kit {

uint8_t room_bank_colour(int bank, int k) { return static_cast<uint8_t>(16 + (bank * 7 + k * 3) % 200); }
uint8_t room_bank_mark(int bank) { return static_cast<uint8_t>(bank); }

namespace {

Bytes marked_bank(int bank, int n, int w, int h) {
  std::vector<Pic> pics;
  for (int k = 1; k <= n; ++k) {
    Pic p{w, h, Bytes(static_cast<size_t>(w * h), room_bank_colour(bank, k))};
    p.pix.front() = 0;
    p.pix.back() = room_bank_mark(bank);
    pics.push_back(std::move(p));
  }
  return encode_bank(pics);
}

}  // namespace

void add_room_banks(TestGame& g) {
  Rsc& r = g.source1;
  const auto absent = [&](int n) { return r.res.count(n) == 0; };
  // Backgrounds of rooms 1..24, 58, 64, the studio's three sizes and the ending's picture.
  for (int n : {101, 102, 103, 104, 105, 106, 108, 109, 110, 111, 112, 113, 114, 116, 117, 118, 119, 120, 121,
                122, 123, 124, 125, 126, 127})
    for (int half : {n, n - 50})
      if (absent(half)) r.set(half, marked_bank(half, 1, 160, 116));
  // The rooms' slot banks: enough entries of one small size that no picture a screen names lies past
  // the table; the transmitter map and the ending's pictures at full size.
  for (int n = 150; n <= 198; ++n)
    if (absent(n) && n != 164) r.set(n, marked_bank(n, 40, 16, 12));
  for (int n : {239, 240})
    if (absent(n)) r.set(n, marked_bank(n, 3, 160, 116));
}

}  // namespace kit
