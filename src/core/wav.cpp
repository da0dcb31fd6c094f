/*
 * Builds the 44-byte header byte by byte, low byte first whatever the host's byte order, and
 * writes it to a file in one call.
 */
#include "core/wav.h"

#include <cstring>

void wav_header_bytes(uint8_t out[44], uint32_t d) {
  auto u32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto u16 = [&](int at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  std::memcpy(out, "RIFF", 4);
  // This size leaves out the first 8 bytes of the file: 44 - 8 = 36.
  u32(4, d + 36);
  std::memcpy(out + 8, "WAVEfmt ", 8);
  u32(16, 16);
  u16(20, 1);
  u16(22, 2);
  u32(24, 44100);
  u32(28, 176400);
  u16(32, 4);
  u16(34, 16);
  std::memcpy(out + 36, "data", 4);
  u32(40, d);
}

bool wav_header(std::FILE* f, uint32_t d) {
  uint8_t h[44];
  wav_header_bytes(h, d);
  return std::fwrite(h, 1, sizeof h, f) == sizeof h;
}
