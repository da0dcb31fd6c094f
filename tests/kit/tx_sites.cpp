// Cheap transmitter sites: the population map's south-east corner (rows 92..108, cells 104..167)
// thinly settled, one person-unit in every cell. The rest of the map is dense enough that every
// site's whole reach passes the 250000 price step; a site down here (or half over it) costs less,
// so a buy with a 250000 limit has something to buy. Station 1 holds one of them (slot 5, at
// 120,92, the 50000 step): the computer stations' accounts can pay a share of it, so offered for
// sale it draws offers. No other start site covers the corner.
#include "kit.h"

namespace kit {

void add_tx_sites(TestGame& g) {
  Bytes& map = g.source1.res[164];
  for (size_t y = 92; y < 109; ++y)
    for (size_t x = 26; x < 42; ++x) map[42 * y + x] = 0x55;  // four cells of class 1
  put_transmitter(g.source1.res[43], 1, 5, 50000, 1, 120, 92);
}

}  // namespace kit
