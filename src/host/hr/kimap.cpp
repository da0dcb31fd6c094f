// Two diagnostics of the 4x layer. The sprite map (HR_KIMAP=file) records which bank picture was
// drawn over which, where, and what the screen showed next to what; the picture-set maker's scene
// tables were read off such maps. The cell self-test (HR_SELFTEST) checks every frame that each
// screen cell still stands for its byte and is flat where nothing finer was drawn.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/host_mem.h"
#include "host/hooks.h"
#include "host/hr/hr.h"

namespace {

// The count must stay a power of two, since find_slot wraps its probe with kSlots - 1. It is also
// tied to the shift by 44 there, which leaves exactly the top 20 bits of the 64-bit product as the
// first slot.
constexpr uint32_t kSlots = 1u << 20;
constexpr uint32_t kScreen = 0xA0000;

// A slot with count 0 is free, whatever its key says, so tables from calloc start out empty.
struct slot16 {
  uint64_t key, count;
};
// The field count adds up pixels, or neighbouring pixel pairs; looks adds up the different looks
// in which the key turned up. The field last holds the number of the latest such look. Looks are
// numbered from 1, so the zero of a fresh slot matches none of them.
struct slot32 {
  uint64_t key, count, looks;
  uint32_t last, pad;
};

std::string kimap_path;
// kimap_sprite keeps two counts per picture: draws under the plain key and pixels under the same
// key with bit 63 set. kimap_place has one slot per picture and destination address, kimap_under
// one per pair of pictures and offset. A non-null kimap_sprite also serves as the sign that the
// map is being recorded.
slot16 *kimap_sprite = nullptr, *kimap_place = nullptr, *kimap_under = nullptr;
slot32 *kimap_seen = nullptr, *kimap_beside = nullptr;
uint32_t kimap_looks = 0;
uint64_t kimap_frames = 0;

bool selftest_on = false, selftest_began = false;
uint64_t st_frames = 0, st_not_flat = 0, st_invalid = 0;
int watch_x = -1, watch_y = -1;
hr_cell watch_last{};
bool exit_hooked = false;

// Open addressing with linear probing: the multiplication spreads the key, and the walk ends at
// the key or at the first free slot. The key is written even when the slot was free, but the slot
// stays free until the caller raises its count, so that must happen before the next search.
// Nothing is deleted singly, which keeps the probe chains whole.
template <class S>
S* find_slot(S* t, uint64_t key) {
  uint32_t i = uint32_t((key * 0x9E3779B97F4A7C15ull) >> 44);
  for (uint32_t n = 0; n < kSlots; ++n, i = (i + 1) & (kSlots - 1)) {
    if (t[i].count == 0 || t[i].key == key) {
      t[i].key = key;
      return &t[i];
    }
  }
  return nullptr;  // full: the count is dropped
}

void count16(slot16* t, uint64_t key, uint64_t n = 1) {
  if (slot16* s = find_slot(t, key)) s->count += n;
}

// Counts one unit of key and one look when this look has not counted it yet.
void count32(slot32* t, uint64_t key) {
  slot32* s = find_slot(t, key);
  if (!s) return;
  ++s->count;
  if (s->last != kimap_looks) s->last = kimap_looks, ++s->looks;
}

// A tag holds the resource plus one from bit 32 up, the picture in bits 16 to 23, the row in bits
// 8 to 15 and the column in bits 0 to 7. Resource 5, picture 3 gives 6 * 256 + 3 = 1539, and
// kimap_write gets back 1539 / 256 - 1 = 5 and 1539 % 256 = 3. The packed keys below give such a
// key 18 bits.
uint64_t sprite_key(uint64_t tag) { return (tag >> 32) * 256 + ((tag >> 16) & 255); }
int tag_col(uint64_t tag) { return int(tag & 255); }
int tag_row(uint64_t tag) { return int((tag >> 8) & 255); }

void kimap_write() {
  FILE* f = std::fopen(kimap_path.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "%s: %s\n", kimap_path.c_str(), std::strerror(errno));
    return;
  }
  std::fputs("# HR_KIMAP (src/hr): for every sprite drawn, what lay beneath its pixels; the looks at the screen\n", f);
  auto res_of = [](uint64_t k) { return unsigned(k / 256 - 1); };
  auto pic_of = [](uint64_t k) { return unsigned(k % 256); };
  std::unordered_map<uint64_t, uint64_t> pixels, places;
  for (uint32_t i = 0; i < kSlots; ++i) {
    // Pixel counts are gathered first under the plain key, because the draw count and the pixel
    // count of one picture sit in unrelated slots.
    if (kimap_sprite[i].count && (kimap_sprite[i].key >> 63)) pixels[kimap_sprite[i].key & ~(1ull << 63)] = kimap_sprite[i].count;
    // Each used slot is one distinct address for one picture, so adding one per slot gives the
    // number of places, not of draws.
    if (kimap_place[i].count) ++places[kimap_place[i].key >> 24];
  }
  for (uint32_t i = 0; i < kSlots; ++i) {
    const slot16& s = kimap_sprite[i];
    if (!s.count || (s.key >> 63)) continue;
    std::fprintf(f, "sprite %u %u draws %llu pixels %llu places %u\n", res_of(s.key), pic_of(s.key), (unsigned long long)s.count,
                 (unsigned long long)pixels[s.key], unsigned(places[s.key]));
  }
  std::vector<slot16> under;
  for (uint32_t i = 0; i < kSlots; ++i)
    if (kimap_under[i].count) under.push_back(kimap_under[i]);
  // Equal counts are ordered by key, so the output does not depend on where the hashing put the
  // slots.
  std::sort(under.begin(), under.end(), [](const slot16& a, const slot16& b) { return a.count != b.count ? a.count > b.count : a.key < b.key; });
  for (const slot16& s : under) {
    const uint64_t k1 = s.key >> 36, k2 = (s.key >> 18) & 0x3FFFF;
    const int dx = int((s.key >> 9) & 511) - 256, dy = int(s.key & 511) - 256;
    std::fprintf(f, "under %u %u %u %u %d %d %llu\n", res_of(k1), pic_of(k1), res_of(k2), pic_of(k2), dx, dy, (unsigned long long)s.count);
  }
  auto sorted32 = [](const slot32* t) {
    std::vector<slot32> v;
    for (uint32_t i = 0; i < kSlots; ++i)
      if (t[i].count) v.push_back(t[i]);
    std::sort(v.begin(), v.end(), [](const slot32& a, const slot32& b) { return a.count != b.count ? a.count > b.count : a.key < b.key; });
    return v;
  };
  for (const slot32& s : sorted32(kimap_seen))
    std::fprintf(f, "seen %u %u %llu\n", res_of(s.key), pic_of(s.key), (unsigned long long)s.count);
  for (const slot32& s : sorted32(kimap_beside)) {
    const uint64_t k1 = s.key >> 38, k2 = (s.key >> 20) & 0x3FFFF;
    const int dx = int((s.key >> 10) & 1023) - 512, dy = int(s.key & 1023) - 512;
    std::fprintf(f, "beside %u %u %u %u %d %d %llu %llu\n", res_of(k1), pic_of(k1), res_of(k2), pic_of(k2), dx, dy,
                 (unsigned long long)s.count, (unsigned long long)s.looks);
  }
  std::fclose(f);
}

void kimap_frame() {
  // Looks at the screen on the first call and on every eighth after it; the draws in between are
  // still counted by hr_ki_draw.
  if (kimap_frames++ % 8) return;
  ++kimap_looks;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const uint64_t t = hr_org[kScreen + 320 * y + x];
      if (!t) continue;
      const uint64_t k = sprite_key(t);
      count32(kimap_seen, k);
      // Neighbours to the right and below: where the two pictures' corners lay to each other.
      for (int d = 0; d < 2; ++d) {
        const int nx = x + (d == 0), ny = y + (d == 1);
        if (nx > 319 || ny > 199) continue;
        const uint64_t u = hr_org[kScreen + 320 * ny + nx];
        if (!u || sprite_key(u) == k) continue;
        // The smaller key goes first, so a pair lands in one slot no matter which picture is on
        // the left or on top. The coordinates are swapped along with the tags.
        const bool first = k < sprite_key(u);
        const uint64_t ta = first ? t : u, tb = first ? u : t;
        const int ax = first ? x : nx, ay = first ? y : ny, bx = first ? nx : x, by = first ? ny : y;
        // A pixel's position minus its column and row inside the picture is the picture's corner.
        // With a at x 100, column 10, and b at x 101, column 0, the corners are 90 and 101 and dx
        // is 11. Adding 512 lets the ten-bit field hold negative offsets too.
        const int dx = (bx - tag_col(tb)) - (ax - tag_col(ta)), dy = (by - tag_row(tb)) - (ay - tag_row(ta));
        const uint64_t key = sprite_key(ta) << 38 | sprite_key(tb) << 20 | uint64_t(dx + 512) << 10 | uint64_t(dy + 512);
        count32(kimap_beside, key);
      }
    }
}

void selftest_frame() {
  ++st_frames;
  if (!selftest_began) {
    selftest_began = true;
    // HR_WATCHPX must give both numbers as "x,y"; otherwise both go back to -1, which turns the
    // watch off.
    if (const char* w = std::getenv("HR_WATCHPX"); !w || std::sscanf(w, "%d,%d", &watch_x, &watch_y) != 2) watch_x = watch_y = -1;
  }
  if (watch_x >= 0 && watch_x < 320 && watch_y >= 0 && watch_y < 200) {
    const uint32_t lin = kScreen + 320 * uint32_t(watch_y) + uint32_t(watch_x);
    const hr_cell& c = hr_cells[lin];
    // Prints when the cell differs from the one last printed, so a still pixel gives no output.
    // The comparison starts from an all-zero cell.
    if (std::memcmp(&c, &watch_last, sizeof c) != 0) {
      std::fprintf(stderr, "[hr] frame %llu pixel %d,%d M %02X base %03X mask %04X px", (unsigned long long)st_frames, watch_x,
                   watch_y, M[lin], c.low, c.base_mask);
      for (int i = 0; i < 16; ++i) std::fprintf(stderr, " %02X", c.base[i]);
      std::fputc('\n', stderr);
      watch_last = c;
    }
  }
  for (uint32_t i = 0; i < 64000; ++i) {
    const hr_cell& c = hr_cells[kScreen + i];
    const uint8_t v = M[kScreen + i];
    // A cell whose low byte differs from memory no longer describes the pixel. It is counted apart
    // and its sixteen parts are not examined.
    if (c.low != v) {
      ++st_invalid;
      continue;
    }
    // Flat means that all sixteen parts equal the byte and the mask agrees: 0xFFFF for a colour, 0
    // for value 0, which is transparent.
    bool flat = c.base_mask == (v ? 0xFFFF : 0);
    for (int k = 0; k < 16 && flat; ++k) flat = c.base[k] == v;
    if (flat) continue;
    // The first five cells are reported one by one; the counter goes on for the closing line.
    if (st_not_flat++ < 5)
      std::fprintf(stderr, "[hr] selftest: frame %llu pixel %u,%u value %02X: cell not flat\n", (unsigned long long)st_frames,
                   unsigned(i % 320), unsigned(i / 320), v);
  }
}

// The pointers are cleared because hr_diag_init, hr_diag_end and hr_ki_draw test kimap_sprite to
// learn whether a map is running.
void drop_tables() {
  std::free(kimap_sprite), std::free(kimap_place), std::free(kimap_under), std::free(kimap_seen), std::free(kimap_beside);
  kimap_sprite = kimap_place = kimap_under = nullptr;
  kimap_seen = kimap_beside = nullptr;
}

}  // namespace

void hr_diag_init() {
  const char* map = std::getenv("HR_KIMAP");
  // A map already running is kept when this is called again, with its counts.
  if (map && *map && !kimap_sprite) {
    kimap_path = map;
    kimap_sprite = static_cast<slot16*>(std::calloc(kSlots, sizeof(slot16)));
    kimap_place = static_cast<slot16*>(std::calloc(kSlots, sizeof(slot16)));
    kimap_under = static_cast<slot16*>(std::calloc(kSlots, sizeof(slot16)));
    kimap_seen = static_cast<slot32*>(std::calloc(kSlots, sizeof(slot32)));
    kimap_beside = static_cast<slot32*>(std::calloc(kSlots, sizeof(slot32)));
    hr_org = static_cast<uint64_t*>(std::calloc(HR_CELL_COUNT, sizeof(uint64_t)));
    // All six blocks or none: after one failure everything is released, so the other functions
    // need not test each table.
    if (!kimap_sprite || !kimap_place || !kimap_under || !kimap_seen || !kimap_beside || !hr_org) {
      std::fprintf(stderr, "[hr] HR_KIMAP: out of memory, no sprite map\n");
      drop_tables();
      std::free(hr_org);
      hr_org = nullptr;
    }
    kimap_looks = 0, kimap_frames = 0;
  }
  const char* st = std::getenv("HR_SELFTEST");
  // If both diagnostics are asked for, the self-test takes the frame hook. The map file then has
  // its sprite and under lines from hr_ki_draw but no seen or beside lines, which come from
  // kimap_frame.
  selftest_on = st && *st;
  selftest_began = false;
  st_frames = st_not_flat = st_invalid = 0;
  watch_last = hr_cell{};
  if ((kimap_sprite || selftest_on) && !exit_hooked) {
    exit_hooked = true;
    std::atexit(hr_diag_end);
  }
  // The host runs the hook at the start of every emulated frame, shown or not: the self-test wins
  // over the sprite map.
  hr_frame_hook = selftest_on ? selftest_frame : kimap_sprite && hr_org ? kimap_frame : nullptr;
}

// Can run twice, by a direct call and again at exit: the first run clears both conditions, so the
// second writes nothing.
void hr_diag_end() {
  hr_frame_hook = nullptr;
  if (kimap_sprite) {
    kimap_write();
    drop_tables();
  }
  if (selftest_on) {
    std::fprintf(stderr, "[hr] selftest: %llu frames, %llu cells not flat, %llu invalid pixel-frames\n", (unsigned long long)st_frames,
                 (unsigned long long)st_not_flat, (unsigned long long)st_invalid);
    selftest_on = false;
  }
}

// Reads the tags at the destination as what lies beneath, so it has to run before the copy
// replaces them.
void hr_ki_draw(uint16_t sseg, uint16_t soff, uint16_t sstride, uint16_t width, uint16_t rows, uint16_t dseg, uint16_t doff,
                uint16_t dstride, int transparent) {
  if (!hr_org || !kimap_sprite || rows == 0) return;
  bool first = true;
  for (unsigned i = 0; i < rows; ++i)
    for (unsigned j = 0; j < width; ++j) {
      const uint16_t so = uint16_t(soff + i * sstride + j), d = uint16_t(doff + i * dstride + j);
      if (transparent && host_read8(sseg, so) == 0) continue;
      const uint64_t tag = hr_org[lin_addr(sseg, so)];
      if (!tag) continue;
      const uint64_t s = sprite_key(tag), u = hr_org[lin_addr(dseg, d)];
      // One call counts as one draw, credited to the picture of the first opaque tagged pixel. The
      // place is the start of the destination rectangle, not this pixel: A000:0140 becomes
      // 0xA0140, which fits the key's lower 24 bits.
      if (first) {
        first = false;
        count16(kimap_sprite, s);
        count16(kimap_place, s << 24 | (uint64_t(dseg) * 16 + doff));
      }
      count16(kimap_sprite, s | 1ull << 63);
      if (u) {
        // The drawn picture's corner measured from the corner of the one beneath: column 40
        // beneath, column 0 drawn gives dx 40. Both columns are 0 to 255, so dx + 256 is 1 to 511
        // and fits nine bits.
        const int dx = tag_col(u) - tag_col(tag), dy = tag_row(u) - tag_row(tag);
        count16(kimap_under, s << 36 | sprite_key(u) << 18 | uint64_t(dx + 256) << 9 | uint64_t(dy + 256));
      }
    }
}
