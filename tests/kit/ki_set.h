// AI picture set files (".ki") written from the format alone, for the loader's and the
// renderer's tests: a header, palette, sorted index and run-coded 4x pictures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "huffbank.h"
#include "kit.h"

namespace kit {

struct KiPic {
  uint16_t res = 0, pic = 0;
  Pic low;      // the game's picture the entry stands for (size and hash)
  Bytes big;    // 4w x 4h indices; empty: every pixel of low enlarged 4 times
  Bytes coded;  // when not empty, written as the coded picture instead of big's runs
};

// FNV-1a 32 over the picture's pixels, rows unpadded.
uint32_t ki_hash(const Pic& p);
// big enlarged from p: each pixel a 4 x 4 block.
Bytes ki_enlarge(const Pic& p);
// Byte runs: equal neighbours as runs of up to 129, the rest in literal packets of up to 128.
Bytes ki_code(const Bytes& px);

struct KiSet {
  std::vector<KiPic> pics;  // written in this order (sorted by the caller, or not, to test that)
  uint16_t version = 2;
  bool own_colours = false;
  Bytes palette = Bytes(768, 0);
  std::string description = "{\"model\": \"kit\", \"colours\": 32, \"tool\": 1}";
  Bytes file() const;
};

}  // namespace kit
