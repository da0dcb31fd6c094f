// How an unpacked picture bank's pictures get their cells: the rule table, the 4x font glyphs and
// the half-thickness lines.
#include <array>
#include <map>
#include <vector>

#include "core/host_mem.h"
#include "host/hr/hr.h"
#include "host/hr/ki_set.h"
#include "host/mmpx.h"

namespace {

struct rule_row {
  uint16_t res;
  uint8_t first, last, rule;
};

// Rules: 0 plain, 1 may carry an AI picture, 2 as 0, 3 font glyph, 4 half-thickness line.
constexpr rule_row kRules[] = {
    {3, 98, 102, 0},   {3, 111, 111, 0},  {3, 0, 255, 3},    {152, 88, 90, 0},  {152, 93, 96, 0},
    {152, 98, 102, 0}, {152, 111, 111, 0}, {152, 0, 255, 3}, {2, 0, 2, 1},      {2, 0, 255, 0},
    {4, 0, 255, 0},    {150, 0, 10, 1},   {150, 32, 32, 1},  {150, 87, 87, 1},  {150, 0, 255, 0},
    {153, 7, 22, 0},   {153, 0, 255, 1},  {154, 0, 255, 0},  {158, 0, 255, 0},  {161, 0, 255, 0},
    {175, 19, 19, 4},  {175, 20, 20, 1},  {175, 25, 27, 1},  {175, 32, 33, 1},  {175, 0, 255, 0},
    {6, 0, 5, 0},      {6, 6, 6, 2},      {6, 7, 7, 0},      {6, 18, 18, 0},    {6, 28, 28, 0},
    {6, 0, 255, 1},    {7, 0, 5, 0},      {7, 6, 6, 2},      {7, 7, 8, 0},      {7, 11, 16, 0},
    {7, 0, 255, 1},    {13, 9, 14, 0},    {13, 0, 255, 1},   {15, 4, 7, 0},     {15, 11, 15, 0},
    {15, 0, 255, 1},   {16, 1, 1, 0},     {16, 0, 255, 1},   {160, 0, 7, 0},    {160, 9, 14, 0},
    {160, 0, 255, 1},  {181, 13, 20, 0},  {181, 0, 255, 1},  {182, 4, 4, 0},    {182, 0, 255, 1},
};
static_assert(sizeof kRules / sizeof kRules[0] == 50, "rule table");

// The glyphs of the two fonts that have a 4x drawing.
bool has_glyph(uint16_t res, unsigned pic) {
  auto in = [pic](unsigned a, unsigned b) { return pic >= a && pic <= b; };
  if (res == 3) return in(0, 81) || in(83, 91) || in(93, 97) || in(103, 110) || in(112, 117);
  if (res == 152) return in(0, 81) || in(83, 87) || in(103, 110) || in(112, 117);
  return false;
}

// 4x drawings of the glyphs, 32 x 32 indices (0 = not drawn), made from the first bank of each
// font that is unpacked.
std::map<uint32_t, std::array<uint8_t, 1024>> glyphs;

// One 2x smoothing pass over a w x h picture surrounded by blank pixels.
std::vector<uint32_t> smooth2(const std::vector<uint32_t>& pic, int w, int h) {
  std::vector<uint32_t> bordered(size_t(w + 6) * (h + 6), 0xFF000000u), out(size_t(4) * w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bordered[size_t(y + 3) * (w + 6) + x + 3] = pic[size_t(y) * w + x];
  mmpx2_rows(bordered.data(), w, 0, h, out.data());
  return out;
}

// The glyph's index as a grey of that level: the smoothing picks among source colours only, so
// the index comes back from the low byte, and ink stays brighter than blank.
void make_glyph(uint16_t res, unsigned pic, uint16_t seg, uint16_t off) {
  std::vector<uint32_t> px(64);
  for (int i = 0; i < 64; ++i) px[size_t(i)] = 0xFF000000u | *host_addr(seg, uint16_t(off + i)) * 0x010101u;
  const std::vector<uint32_t> x4 = smooth2(smooth2(px, 8, 8), 16, 16);
  std::array<uint8_t, 1024>& g = glyphs[uint32_t(res) << 16 | pic];
  for (int i = 0; i < 1024; ++i) g[size_t(i)] = uint8_t(x4[size_t(i)]);
}

}  // namespace

void hr_glyphs_reset() { glyphs.clear(); }

const uint8_t* hr_glyph_record(uint16_t res, unsigned pic) {
  auto it = glyphs.find(uint32_t(res) << 16 | pic);
  return it == glyphs.end() ? nullptr : it->second.data();
}

int hr_rule_of(uint16_t res, unsigned pic) {
  for (const rule_row& r : kRules)
    if (r.res == res && pic >= r.first && pic <= r.last) return r.rule;
  return 1;
}

void hr_bank_done(uint32_t bank_far) {
  if (!hr_on) return;
  const uint16_t bseg = uint16_t(bank_far >> 16), boff = uint16_t(bank_far);
  const unsigned count = host_read16(bseg, boff);
  for (unsigned i = 0; i < count; ++i) {
    const uint16_t e = uint16_t(boff + 2 + 8 * i);
    const unsigned units = host_read16(bseg, e), rows = host_read16(bseg, uint16_t(e + 2));
    const uint16_t poff = host_read16(bseg, uint16_t(e + 4)), pseg = host_read16(bseg, uint16_t(e + 6));
    const unsigned stride = 8 * units;
    // Entries a broken stream left unwritten may hold anything: a picture that cannot lie in one
    // segment was never drawn by the game, and walking it would take minutes.
    if (uint64_t(stride) * rows > 0x10000) continue;
    auto lin = [&](unsigned y, unsigned x) { return lin_addr(pseg, uint16_t(poff + y * stride + x)); };
    auto byte = [&](unsigned y, unsigned x) { return *host_addr(pseg, uint16_t(poff + y * stride + x)); };
    if (hr_org && rows)
      for (unsigned y = 0; y < rows; ++y)
        for (unsigned x = 0; x < stride; ++x)
          hr_org[lin(y, x)] = (uint64_t(cur_res) + 1) << 32 | uint64_t(i & 0xFFFF) << 16 | (y & 255) << 8 | (x & 255);
    const int rule = all_nearest ? 0 : hr_rule_of(cur_res, i);
    const uint8_t* glyph = nullptr;
    if (rule == 3 && units == 1 && rows == 8 && has_glyph(cur_res, i)) {
      if (!hr_glyph_record(cur_res, i)) make_glyph(cur_res, i, pseg, poff);
      glyph = hr_glyph_record(cur_res, i);
    }
    bool line = false, vertical = false;
    if (rule == 4 && rows >= 1) {
      line = true;
      vertical = rows >= 2;
      for (unsigned y = 0; vertical && y < rows; ++y)
        for (unsigned x = 1; x < stride; ++x)
          if (byte(y, x)) {
            line = vertical = false;
            break;
          }
      if (rows == 1) line = true;
    }
    for (unsigned y = 0; y < rows; ++y)
      for (unsigned x = 0; x < stride; ++x) {
        hr_cell& c = hr_cells[lin(y, x)];
        const uint8_t v = byte(y, x);
        if (glyph) {
          c.base_mask = 0;
          for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) {
              const uint8_t s = glyph[(4 * y + r) * 32 + 4 * x + k];
              c.base[4 * r + k] = s;
              if (s) c.base_mask |= uint16_t(1u << (4 * r + k));
            }
          c.low = v;
        } else {
          hr_make_flat(c, v);
          if (line && v) {
            c.base_mask = vertical ? 0x6666 : 0x0FF0;
            for (int s = 0; s < 16; ++s)
              if (!(c.base_mask >> s & 1)) c.base[s] = 0;
          }
        }
        c.over_valid = 0;
      }
    if (rule == 1) hr_ki_attach(cur_res, i, units, rows, pseg, poff);
  }
}
