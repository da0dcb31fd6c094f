// The advertising agency (room 11), one of the rooms a human can knock at when another human is
// inside: its background (banks 111 and 61) and the banks its entry loads, the offer pictures (156)
// and the buttons (154), which the dealer, the archive and the studios load as well. Kept when
// another builder has made them already.
#include "kit.h"

namespace kit {

void add_seat_rooms(TestGame& g) {
  const auto put = [&](int n, Bytes b) {
    if (g.source1.res.count(n) == 0) g.source1.set(n, std::move(b));
  };
  // Backgrounds: the left half in bank N, the right in N - 50.
  put(111, bank_of(1, 160, 100, 141));
  put(61, bank_of(1, 160, 100, 151));
  put(156, bank_of(24, 24, 16, 60));
  put(154, bank_of(12, 32, 12, 90));
}

}  // namespace kit
