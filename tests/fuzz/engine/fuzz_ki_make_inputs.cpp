// What the picture-set maker reads from outside: the game's picture banks (with the maker's stricter
// checks) and the pictures of --ki-from. Either is refused or read within its bounds.
#include <cstdint>
#include <vector>

#include "host/ki_make/ki_make.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t* b = data + 1;
  const size_t n = size - 1;
  if (data[0] & 1) {
    int w = 0, h = 0;
    size_t at = 0;
    if (ppm_parse(b, n, w, h, at) == ppm_result::ok) {
      volatile uint8_t last = b[at + size_t(w) * size_t(h) * 3 - 1];
      (void)last;
    }
    return 0;
  }
  huff_options opt;
  opt.min_size = 7;
  opt.max_depth = 4000;
  std::vector<huff_picture> pics;
  if (huff_bank_decode(b, n, opt, pics) == huff_error::none)
    for (const huff_picture& p : pics)
      if (!p.pix.empty()) {
        volatile uint8_t last = p.pix[size_t(p.w) * size_t(p.h) - 1];
        (void)last;
      }
  return 0;
}
