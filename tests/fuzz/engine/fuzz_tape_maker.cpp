// The tape maker and the label finder over any two pictures: the dealer's tape bank comes from the
// game files or another player's pack. A made tape fits its 64 x 64 pixels, is k rows higher than
// its base, leaves everything outside its size clear and keeps its label column inside it.
#include <cstdint>
#include <cstdlib>

#include "rules/film_offers.h"

namespace {

// Sizes and pixels from the input; the pixels folded onto a few colours so that labels (2 and 4)
// turn up often.
size_t take(tape_pic* p, const uint8_t* data, size_t size, size_t at) {
  *p = {};
  if (at + 2 > size) return size;
  p->width = data[at] % 66, p->height = data[at + 1] % 66;
  at += 2;
  static constexpr uint8_t kColours[8] = {0, 1, 2, 4, 4, 31, 60, 61};
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64 && at < size; ++x)
      if (x < p->width && y < p->height) p->px[y][x] = kColours[data[at++] % 8];
  return at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0x3000) return 0;
  const int k = data[0] % 9;
  static tape_pic a, b, out;
  const size_t at = take(&a, data, size, 1);
  take(&b, data, size, at);
  int x0, x1, y0, y1;
  if (label_box(a, &x0, &x1, &y0, &y1) && (x0 < 0 || x1 < x0 || x1 >= a.width || y0 < 0 || y1 < y0 || y1 >= a.height))
    std::abort();
  out = {};
  int label_x = -1;
  if (!make_tape(a, b, k, &out, &label_x)) return 0;
  if (out.width < 1 || out.width > 64 || out.height != a.height + k || out.height > 64) std::abort();
  if (label_x < 0 || label_x >= out.width) std::abort();
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if ((x >= out.width || y >= out.height) && out.px[y][x] != 0) std::abort();
  return 0;
}
