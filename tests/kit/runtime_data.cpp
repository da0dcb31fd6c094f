// The compiler runtime's initialised variables in the test game's data image: the DOS error map,
// the handles' open flags, open's defaults, the random seed, the character classes and the
// resource file pattern.
#include "../../src/core/ds_map.h"
#include "kit.h"

namespace kit {

namespace {

// Error number for each DOS error code 0..88; 255 where the runtime has none.
constexpr uint8_t kErrorMap[89] = {
    0,   19,  2,   2,   4,   5,   6,   8,   8,   8,   20,  21,  5,   19,  255, 22,  5,   17,
    2,   255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 5,   5,   255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 15,  255, 35,  2,
    255, 15,  255, 255, 255, 255, 19,  255, 255, 2,   2,   5,   15,  2,   255, 255, 255, 19,
    255, 255, 255, 255, 255, 255, 255, 255, 35,  255, 255, 255, 255, 35,  255, 19,  255,
};

}  // namespace

void add_runtime_data(TestGame& g) {
  DataImage& d = g.data;
  d.set_bytes(ds::rt_error_map, kErrorMap);
  const uint16_t std_flags[5] = {0x2001, 0x2002, 0x2002, 0xA004, 0xA002};
  for (int h = 0; h < 20; ++h) d.set_u16(ds::rt_file_flags.at(h), h < 5 ? std_flags[h] : 0xFFFF);
  d.set_u16(ds::rt_default_mode, 0x4000);
  d.set_u16(ds::rt_perm_mask, 0xFFFF);
  d.set_u32(ds::rt_rand_seed, 1);
  // Entry c + 1 for character c: bit 0 marks white space (tab to carriage return, and space).
  for (int c = '\t'; c <= '\r'; ++c) d.set_u8(ds::rt_char_class.at(1 + c), 1);
  d.set_u8(ds::rt_char_class.at(1 + ' '), 1);
  d.set_bytes(ds::rt_rsc_pattern, bytes_of(std::string_view("*.rsc\0", 6)));
}

}  // namespace kit
