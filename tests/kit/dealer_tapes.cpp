// The film dealer's ten tape pictures (resource 155): the game's sizes, each a body in three
// colours of its own with an edge and a foot, and a label near its right side in colours 4 (ground)
// and 2 (writing), the writing a pattern of its own per tape. The option of more film offers makes
// further tapes from these.
#include "huffbank.h"
#include "kit.h"

namespace kit {

std::vector<Pic> test_dealer_tape_pics() {
  static constexpr int kW[10] = {17, 16, 19, 17, 15, 16, 16, 18, 16, 14};
  static constexpr int kH[10] = {36, 35, 33, 33, 32, 31, 30, 29, 27, 26};
  std::vector<Pic> v;
  for (int p = 1; p <= 10; ++p) {
    const int w = kW[p - 1], h = kH[p - 1];
    Pic pic{w, h, Bytes(static_cast<size_t>(w * h))};
    const auto body = static_cast<uint8_t>(kDealerTapeColour + 3 * p);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        pic.pix[static_cast<size_t>(y * w + x)] =
            x == 0 ? 1 : y == h - 1 ? 31 : y < 2 ? static_cast<uint8_t>(body + 2) : static_cast<uint8_t>(body + x % 2);
    const int lx0 = w - 7, lx1 = w - 2, ly0 = h / 2 - 5, ly1 = h / 2 + 5;
    for (int y = ly0; y <= ly1; ++y)
      for (int x = lx0; x <= lx1; ++x) {
        const int j = x - lx0 - 1, r = y - ly0;
        const bool stroke = j >= 0 && x < lx1 && r >= 1 + (j * p) % 3 && r <= 9 - (j + p) % 3 &&
                            !((j + p) % 2 == 1 && r == 5);
        pic.pix[static_cast<size_t>(y * w + x)] = stroke ? 2 : 4;
      }
    v.push_back(std::move(pic));
  }
  return v;
}

void add_dealer_tapes(TestGame& g) { g.source1.set(kDealerTapeBank, encode_bank(test_dealer_tape_pics())); }

}  // namespace kit
