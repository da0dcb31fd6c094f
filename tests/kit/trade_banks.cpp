// The trade rooms' shared banks and the production shop's (trade_banks.cpp): the case's frame
// tiles 154 (ten 8 x 8 tiles: corners, edges, ground, clasp), the carried things 157 (eight 8 x 28
// pictures: tape, contract, ..., screenplay at 6), the dealer's four poses 188..191 (one 32 x 40
// picture each), and the shop's actor portraits 167 (1..15) and 172 (16 on), thing pictures 168 (one
// per thing kind from 16), badges and panel pieces 169 (entries 1..20). Each picture in colours of
// its own bank, so a screen shows which bank it drew from. Set only where no earlier builder did.
#include "kit.h"

namespace kit {

void add_trade_banks(TestGame& g);
void add_trade_banks(TestGame& g) {
  const auto put = [&](int n, Bytes b) {
    if (g.source1.res.count(n) == 0) g.source1.set(n, std::move(b));
  };
  put(154, bank_of(10, 8, 8, 60));
  put(157, bank_of(8, 8, 28, 80));
  for (int pose = 188; pose <= 191; ++pose) put(pose, bank_of(1, 32, 40, static_cast<uint8_t>(100 + 2 * (pose - 188))));
  put(167, bank_of(15, 32, 20, 130));
  put(172, bank_of(10, 32, 20, 170));
  put(168, bank_of(20, 32, 20, 200));
  put(169, bank_of(20, 16, 12, 30));
}

}  // namespace kit
