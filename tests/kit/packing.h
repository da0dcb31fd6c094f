// LZW-packed resources and delta frames, written from the formats alone.
//
// LZW resource: u16 unpacked length, u16 code-byte count N, 4 unread bytes, then codes packed most
// significant bit first. Codes start 9 bits wide; 256 clears, 257 widens by one bit, 258 and up
// are dictionary strings (at most 2048 entries, strings at most 161 bytes).
// Delta stream: 98 ends; 100 skips a pixel; 99 count value is a run (count: 255s continue, the
// first byte below 255 ends it; value 100 skips the run); any other byte is one pixel.
#pragma once
#include <cstdint>
#include <span>

#include "kit.h"

namespace kit {

// Packs data (1..65535 bytes) into an LZW resource the game's decoder unpacks back to it.
// clear_at: clear the dictionary whenever it holds this many entries (at most 2048).
Bytes lzw_encode(std::span<const uint8_t> data, unsigned clear_at = 2048);

// The delta stream that turns frame `from` into frame `to` (same length). Pixels of value 100 can
// only be left as they are: a changed pixel of 100 throws std::invalid_argument.
Bytes delta_frame(std::span<const uint8_t> from, std::span<const uint8_t> to);

}  // namespace kit
