// Every station's transmitter totals in slot 0 of the kit's saves, as the game's recalculation leaves
// them: the population its transmitters cover (the coverage map summed over cells 0..167 of rows
// 0..107) and the summed prices of its slots in use. The game rewrites slot 0 only when a station's
// transmitters change, so a save carries them; a station with a reach of 0 has no share of its
// viewers (the ad agency's cards divide by it).
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "../../src/core/ds_map.h"
#include "kit.h"

namespace kit {

namespace {

constexpr size_t kRowBytes = 42, kRows = 109, kRec = sizeof(ds::transmitter_rec);

uint16_t word_at(const Bytes& map, size_t at) {
  if (at + 2 > map.size()) throw std::logic_error("kit transmitter off the population map");
  return get_u16(map, at);
}

// One station's coverage, built the game's way: the satellites copy their half of the population
// map (the west words 0..9, the east words 11..20 and the west half of word 10; row 108 stays
// uncovered), then each ground site stamps the disc over the population under it.
Bytes coverage(const TestGame& g, const Bytes& save, size_t p) {
  const Bytes& pop = g.source1.res.at(164);
  Bytes cov(pop.size(), 0);
  for (size_t s = 1; s <= 32; ++s) {
    const size_t rec = kSaveTransmitters + 462 * p + kRec * s;
    if (get_u32(save, rec + offsetof(ds::transmitter_rec, reach)) == 0 ||
        get_u16(save, rec + offsetof(ds::transmitter_rec, day_status)) == 2)
      continue;
    if (s <= 2) {
      for (size_t y = 0; y < kRows - 1; ++y) {
        for (size_t w = s == 1 ? 0 : 11, end = s == 1 ? 9 : 20; w <= end; ++w)
          put_u16(cov, y * kRowBytes + 2 * w, word_at(pop, y * kRowBytes + 2 * w));
        if (s == 2) cov[y * kRowBytes + 20] |= pop.at(y * kRowBytes + 20);
      }
      continue;
    }
    const auto x = static_cast<int16_t>(get_u16(save, rec + offsetof(ds::transmitter_rec, x)));
    const uint16_t y = get_u16(save, rec + offsetof(ds::transmitter_rec, y));
    if (x < 0) throw std::logic_error("kit transmitter west of the map");
    const size_t o = (size_t(y) * 21 + size_t(x >> 3)) * 2;
    const int sh = (x & 7) * 2;
    for (size_t r = 0; r < 16; ++r) {
      const uint32_t mask = get_u32(g.data.bytes, ds::coverage_stamp_mask.at(r));
      const uint16_t m0 = uint16_t(mask), m1 = uint16_t(mask >> 16);
      const uint16_t parts[3] = {uint16_t(m0 << sh), uint16_t((sh ? m0 >> (16 - sh) : 0) | m1 << sh),
                                 uint16_t(sh ? m1 >> (16 - sh) : 0)};
      for (size_t k = 0; k < 3; ++k) {
        const size_t at = o + kRowBytes * r + 2 * k;
        put_u16(cov, at, uint16_t(word_at(cov, at) | (parts[k] & word_at(pop, at))));
      }
    }
  }
  return cov;
}

// The covered population: each map word's eight cells by the class values the sum reads, a 16-bit
// sum per word as the game adds them.
int32_t population(const TestGame& g, const Bytes& cov) {
  int16_t value[4];
  for (size_t c = 0; c < 4; ++c) value[c] = static_cast<int16_t>(get_u16(g.data.bytes, ds::population_per_class_2.at(c)));
  int32_t sum = 0;
  for (size_t y = 0; y < 108; ++y)
    for (size_t x = 0; x < 167; x += 8) {
      const uint16_t word = get_u16(cov, y * kRowBytes + (x >> 3) * 2);
      int16_t cells = 0;
      for (int c = 0; c < 8; ++c) cells = static_cast<int16_t>(cells + value[(word >> (2 * c)) & 3]);
      sum += cells;
    }
  return sum;
}

}  // namespace

void set_transmitter_totals(const TestGame& g, Bytes& save) {
  for (size_t p = 1; p <= 3; ++p) {
    const size_t slot0 = kSaveTransmitters + 462 * p;
    uint32_t prices = 0;
    for (size_t s = 1; s <= 32; ++s)
      if (get_u32(save, slot0 + kRec * s + offsetof(ds::transmitter_rec, reach)) != 0)
        prices += get_u32(save, slot0 + kRec * s);
    put_u32(save, slot0 + offsetof(ds::transmitter_rec, reach), uint32_t(population(g, coverage(g, save, p))));
    put_u32(save, slot0, prices);
  }
}

void add_tx_totals(TestGame& g) {
  for (int n : {43, 210}) set_transmitter_totals(g, g.source1.res.at(n));
}

}  // namespace kit
