// The audience and transmitter model: the population map, the disc a ground transmitter covers,
// the coverage map of one station, its reach and the reach a new site would add, the fee bracket
// and viewers as a per cent of a station's reach.
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "rules/rules_data.h"
#include "rules/natives.h"

using namespace rules;

namespace {

constexpr int ROW_BYTES = 42, ROWS = 109, MAP_BYTES = ROW_BYTES * ROWS;
constexpr int32_t VIEWERS_PER_UNIT = 2464;

uint16_t slot_at(int p, int s) { return uint16_t(ds::transmitter_slot.at(p) + 14 * s); }

// A far block (a map, the 64-byte block) read and written through one host pointer when its bytes
// lie together in one host buffer: no segment wrap, outside the VGA window and the data segment,
// no host region inside. Anything else, and any word past the block's end (a window past the map's
// edge), goes through the accessors. The pointer holds across the loop polls as a copy's does.
struct far_view {
  uint32_t far;
  uint8_t* p = nullptr;
  uint32_t n = 0;
  far_view(uint32_t f, uint32_t len) : far(f) {
    const uint16_t seg = seg_of(f), off = off_of(f);
    if (len == 0 || uint32_t(off) + len > 0x10000) return;
    uint8_t* h = host_addr(seg, off);
    const uint32_t lin = lin_addr(seg, off);
    if (h == M + lin) {
      if (lin + len > MEM_SIZE || in_vga_window(lin) || in_vga_window(lin + len - 1)) return;
      if (dg_active && lin < DGROUP_LIN + DGROUP_SIZE && lin + len > DGROUP_LIN) return;
      for (const host_region& r : host_regions)
        if (r.len && r.lin < lin + len && r.lin + r.len > lin) return;
    } else if (host_room(h) < len) {
      return;
    }
    p = h, n = len;
  }
  uint16_t word(uint16_t at) const { return at + 2u <= n ? uint16_t(p[at] | p[at + 1] << 8) : far_word(far, at); }
  void set_word(uint16_t at, uint16_t v) const {
    if (at + 2u <= n) {
      p[at] = uint8_t(v), p[at + 1] = uint8_t(v >> 8);
    } else {
      far_set_word(far, at, v);
    }
  }
};

// The population of the eight cells of one map word, from the given copy of the class values.
int16_t word_population(uint16_t word, const ds::place& classes) {
  const int16_t value[4] = {dg_s16(classes.at(0)), dg_s16(classes.at(1)), dg_s16(classes.at(2)), dg_s16(classes.at(3))};
  int16_t sum = 0;
  for (int c = 0; c < 8; ++c) sum = as_s16(sum + value[(word >> (2 * c)) & 3]);
  return sum;
}

// The 16 cells from cell x of row y, as the game cuts them out of three words.
void window(const far_view& map, int16_t x, uint16_t y, uint16_t out[2]) {
  const int s = (x & 7) * 2;
  const uint16_t at = uint16_t(y * ROW_BYTES + (x >> 3) * 2);
  const uint16_t w0 = map.word(at), w1 = map.word(uint16_t(at + 2)), w2 = map.word(uint16_t(at + 4));
  out[0] = uint16_t(w0 >> s | (s ? w1 << (16 - s) : 0));
  out[1] = uint16_t(w1 >> s | (s ? w2 << (16 - s) : 0));
}

uint16_t stamp(int r, int k) { return dg_word(uint16_t(ds::coverage_stamp_mask.at(r) + 2 * k)); }

uint32_t new_block() { return mem_calloc(1, 64); }
void free_block(uint32_t b) { mem_free(off_of(b), seg_of(b)); }

}  // namespace

uint32_t block_population(uint32_t block) {
  native_prologue_a("block_population", 17);
  int32_t sum = 0;
  const far_view b(block, 64);
  for (int i = 0; i < 32; ++i) {
    loop_charge(55);
    sum += word_population(b.word(uint16_t(2 * i)), ds::population_per_class_3);
  }
  return uint32_t(int32_t(int16_t(sum)));
}

uint32_t transmitter_reach(uint16_t x, uint16_t y) {
  native_prologue_a("transmitter_reach", 56);
  const uint32_t block = new_block();
  const far_view map(dg_far(ds::population_map), MAP_BYTES), b(block, 64);
  // The loop's test after the sixteenth row is charged too.
  for (int r = 0;; ++r) {
    loop_charge(35);
    if (r == 16) break;
    uint16_t w[2];
    window(map, int16_t(x), uint16_t(y + r), w);
    for (int k = 0; k < 2; ++k) b.set_word(uint16_t(4 * r + 2 * k), uint16_t(w[k] & stamp(r, k)));
  }
  const uint32_t pop = block_population(block);
  free_block(block);
  return pop;
}

uint32_t transmitter_new_reach(uint16_t x, uint16_t y) {
  native_prologue_a("transmitter_new_reach", 87);
  const uint32_t block = new_block();
  const far_view b(block, 64), cov(dg_far(ds::coverage_map), MAP_BYTES);
  for (int r = 0;; ++r) {
    loop_charge(30);
    if (r == 16) break;
    uint16_t w[2];
    window(cov, int16_t(x), uint16_t(y + r), w);
    for (int k = 0; k < 2; ++k) b.set_word(uint16_t(4 * r + 2 * k), w[k]);
  }
  const int16_t covered = int16_t(block_population(block));
  const far_view pop(dg_far(ds::population_map), MAP_BYTES);
  for (int r = 0;; ++r) {
    loop_charge(37);
    if (r == 16) break;
    uint16_t w[2];
    window(pop, int16_t(x), uint16_t(y + r), w);
    for (int k = 0; k < 2; ++k) {
      const uint16_t at = uint16_t(4 * r + 2 * k);
      b.set_word(at, uint16_t(b.word(at) | (w[k] & stamp(r, k))));
    }
  }
  const int16_t all = int16_t(block_population(block));
  free_block(block);
  return uint32_t(int32_t(all) - covered);
}

uint16_t map_density_at(uint16_t x, uint16_t y, uint32_t map) {
  native_prologue_a("map_density_at", 24);
  const uint16_t word = far_word(map, uint16_t(y * ROW_BYTES + (int16_t(x) >> 3) * 2));
  return dg_word(uint16_t(ds::population_per_class.at((word >> ((x & 7) * 2)) & 3)));
}

uint32_t map_sum_population(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint32_t map) {
  native_prologue_a("map_sum_population", 20);
  int32_t sum = 0;
  if (y0 >= y1) return 0;
  for (uint16_t y = y0; y < y1; ++y) {
    loop_charge(71);
    if (x0 >= x1) continue;
    for (uint16_t x = x0; x < x1; x = uint16_t(x + 8)) {
      loop_charge(61);
      const uint16_t word = far_word(map, uint16_t(y * ROW_BYTES + ((x & 0xFFF8) >> 3) * 2));
      sum += word_population(word, ds::population_per_class_2);
    }
  }
  return uint32_t(sum);
}

void coverage_stamp(uint16_t slot, uint16_t p, uint32_t pop, uint32_t cov) {
  native_prologue_a("coverage_stamp", 72);
  const uint16_t rec = slot_at(p, slot);
  const int16_t x = dg_s16(REC_FIELD(ds::transmitter_rec, x).of(rec));
  const uint16_t y = dg_word(REC_FIELD(ds::transmitter_rec, y).of(rec));
  const uint16_t o = uint16_t((y * 21 + (x >> 3)) * 2);
  const int s = (x & 7) * 2;
  for (int r = 0; r < 16; ++r) {
    loop_charge(42);
    const uint16_t m0 = stamp(r, 0), m1 = stamp(r, 1);
    const uint16_t parts[3] = {uint16_t(m0 << s), uint16_t((s ? m0 >> (16 - s) : 0) | m1 << s),
                               uint16_t(s ? m1 >> (16 - s) : 0)};
    for (int k = 0; k < 3; ++k) {
      const uint16_t at = uint16_t(o + ROW_BYTES * r + 2 * k);
      far_set_word(cov, at, uint16_t(far_word(cov, at) | (parts[k] & far_word(pop, at))));
    }
  }
}

void coverage_build(uint16_t p) {
  native_prologue_a("coverage_build", 55);
  const uint32_t pop = dg_far(ds::population_map), cov = dg_far(ds::coverage_map);
  for (uint16_t i = 0; i < MAP_BYTES; ++i) far_set_byte(cov, i, 0);
  for (int s = 1; s <= 32; ++s) {
    loop_charge(137);
    const uint16_t rec = slot_at(p, s);
    if (dg_s32(REC_FIELD(ds::transmitter_rec, reach).of(rec)) == 0 ||
        dg_s16(REC_FIELD(ds::transmitter_rec, day_status).of(rec)) == 2)
      continue;
    if (s >= 3) {
      coverage_stamp(uint16_t(s), p, pop, cov);
      continue;
    }
    // The satellites: west words 0..9, east words 11..20 and the west half of word 10; row 108
    // and cells 84..87 stay uncovered.
    for (int y = 0; y < ROWS - 1; ++y) {
      loop_charge(s == 1 ? 45 : 44);
      for (int wc = s == 1 ? 0 : 11, end = s == 1 ? 9 : 20; wc <= end; ++wc) {
        loop_charge(15);
        const uint16_t at = uint16_t(y * ROW_BYTES + 2 * wc);
        far_set_word(cov, at, far_word(pop, at));
      }
      if (s == 2) {
        const uint16_t at = uint16_t(y * ROW_BYTES + 20);
        far_set_word(cov, at, uint16_t(far_word(cov, at) | far_byte(pop, at)));
      }
    }
  }
  dg_set_dword(ds::half_sum_west, int32_t(map_sum_population(0, 0, 84, 109, cov)));
  dg_set_dword(ds::half_sum_east, int32_t(map_sum_population(84, 0, 168, 109, cov)));
}

uint16_t transmitters_recalc(uint16_t p) {
  native_prologue_a("transmitters_recalc", 49);
  coverage_build(p);
  dg_set_dword(REC_FIELD(ds::transmitter_rec, reach).of(slot_at(p, 0)),
             int32_t(map_sum_population(0, 0, 167, 108, dg_far(ds::coverage_map))));
  int32_t sum = 0;
  for (int s = 1; s <= 32; ++s) {
    loop_charge(32);
    const uint16_t rec = slot_at(p, s);
    if (dg_s32(REC_FIELD(ds::transmitter_rec, reach).of(rec)) != 0) sum = int32_t(uint32_t(sum) + uint32_t(dg_s32(rec)));
  }
  dg_set_dword(slot_at(p, 0), sum);
  return 0;
}

uint32_t transmitter_fee_bracket(uint16_t lo, uint16_t hi) {
  native_prologue_a("transmitter_fee_bracket", 17);
  const int32_t amount = int32_t(uint32_t(lo) | uint32_t(hi) << 16);
  for (int k = 0; k < 4; ++k) {
    loop_charge(10);
    const int32_t step = dg_s32(uint16_t(ds::tx_price_steps.at(k)));
    if (step > amount) return uint32_t(step);
  }
  return uint32_t(dg_s32(uint16_t(ds::tx_price_steps.at(3))));
}

uint16_t viewers_to_pct(uint16_t p, uint32_t v) {
  native_prologue_a("viewers_to_pct", 50);
  const int32_t f = mul32(dg_s32(REC_FIELD(ds::transmitter_rec, reach).of(slot_at(p, 0))), VIEWERS_PER_UNIT);
  return uint16_t(native_div<int32_t>(int32_t(v + uint32_t(f / 200)), f / 100));
}
