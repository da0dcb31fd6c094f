// The trade rooms' shared banks and the production shop's (trade_banks.cpp): the case's frame
// tiles 154 (ten 8 x 8 tiles: corners, edges, ground, clasp), the carried things 157 (eight 8 x 28
// pictures: tape, contract, ..., screenplay at 6), the dealer's four poses 188..191 (one 32 x 40
// picture each), and the shop's actor portraits 167 (1..15) and 172 (16 on), thing pictures 168 (one
// per thing kind from 16), badges and panel pieces 169 (entries 1..20). Each picture in colours of
// its own bank, so a screen shows which bank it drew from; and the other rooms' banks and
// backgrounds, so that entering any room finds its resources. Set only where no earlier builder did.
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
  // The transmitter map: the map picture 163 (168 x 109 at the map's place) and its pieces 153
  // (stations' symbols and logos, buttons: 24 entries); the planner's 158 and 175.
  put(163, bank_of(1, 168, 109, 40));
  put(153, bank_of(24, 16, 16, 90));
  // Every other bank a room loads on entry, so no room waits for a missing resource: 40 plain
  // entries each (the rooms draw entries below that).
  for (int n : {151, 156, 158, 159, 161, 162, 165, 166, 170, 171, 174, 175, 186, 192, 193, 194, 195, 196, 197, 198, 112, 62})
    put(n, bank_of(40, 16, 12, static_cast<uint8_t>(20 + n % 100)));
  // Backgrounds: the left half in bank N, the right in N - 50 (the newsroom, archive, Vizar,
  // estate agent, supermarket, ad agency, porter and the studio's three sizes).
  for (int n : {110, 101, 102, 108, 109, 111, 124, 113, 114, 115}) {
    put(n, bank_of(1, 160, 100, static_cast<uint8_t>(n + 40)));
    put(n - 50, bank_of(1, 160, 100, static_cast<uint8_t>(n + 45)));
  }
}

}  // namespace kit
