// The AI picture set: loading and checking the file, decoding its pictures on first use, laying
// them over unpacked bank pictures and over pictures the game composes pixel by pixel, and the
// switch that shows or hides them.
#include "host/hr/ki_set.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/host_mem.h"
#include "core/machine.h"
#include "core/settings.h"
#include "host/hr/hr.h"

// Reads a whole set into ki_file and keeps ki_index sorted over it, with ki_dec holding a slot for
// each entry's decoded pixels. hr_ki_attach and hr_ki_picture find an entry by resource and
// picture number, then require the same size and pixel hash, so a picture with other pixels gets
// no overlay. ki_pixels unpacks the data at the first match. Entry pointers lead into ki_index and
// must not be kept across a load or unload.
std::vector<uint8_t> ki_file;
std::vector<ki_entry> ki_index;
uint32_t ki_count = 0;
uint8_t ki_pal[768];
int ki_ext = 0;
int ki_shown = 0;
uint32_t ki_used = 0;

namespace {

// One slot per index entry: not tried, decoded, or broken (never tried again).
enum class slot_state : uint8_t { untried, decoded, broken };
struct dec_slot {
  slot_state state = slot_state::untried;
  std::unique_ptr<uint8_t[]> px;
};
std::vector<dec_slot> ki_dec;

uint32_t u32_at(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t u16_at(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// ki_shown is not asked: overlays are laid while hidden too, so switching needs no new unpacking.
bool have_set() { return hr_on && !all_nearest && ki_count > 0; }

const ki_entry* find(uint16_t res, uint16_t pic) {
  auto it = std::lower_bound(ki_index.begin(), ki_index.end(), std::make_pair(res, pic),
                             [](const ki_entry& e, std::pair<uint16_t, uint16_t> k) {
                               return e.res != k.first ? e.res < k.first : e.pic < k.second;
                             });
  return it != ki_index.end() && it->res == res && it->pic == pic ? &*it : nullptr;
}

}  // namespace

// h is the running value, so hashing bytes singly or a row at a time gives the same result;
// hr_ki_attach does the first and hr_ki_picture the second.
uint32_t ki_fnv1a(uint32_t h, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

void hr_ki_unload() {
  ki_file.clear(), ki_file.shrink_to_fit();
  ki_index.clear();
  ki_dec.clear();
  ki_count = 0, ki_ext = 0, ki_shown = 0, ki_used = 0;
  std::memset(ki_pal, 0, sizeof ki_pal);
}

bool hr_ki_load(const std::string& path) {
  hr_ki_unload();
  FILE* f = settings_fopen(path.c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "[hr] %s: no picture set there\n", path.c_str());
    return false;
  }
  std::vector<uint8_t> buf;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  bool read = size >= 1 && std::fseek(f, 0, SEEK_SET) == 0;
  if (read) {
    try {
      buf.resize(size_t(size));
    } catch (const std::bad_alloc&) {
      read = false;
    }
  }
  read = read && std::fread(buf.data(), 1, buf.size(), f) == buf.size();
  std::fclose(f);
  if (!read) return false;  // empty, unreadable or too large: silently no set
  const uint64_t n = buf.size();
  // Globals are filled while the file is still being checked, so a refusal must clear them again.
  auto refuse = [&](const char* why) {
    std::fprintf(stderr, "[hr] %s: %s\n", path.c_str(), why);
    hr_ki_unload();
    return false;
  };
  if (n < 12 || std::memcmp(buf.data(), "TRSKKI", 6) != 0) return refuse("not a picture set");
  if (u16_at(&buf[6]) != 2) return refuse("a set of another version (make it again in the launcher)");
  // L is the length of a block that is stepped over, and later positions shift by it. With L 100
  // the palette starts at 112, the flags at 880, the count at 884 and the 20-byte index records at
  // 888. The 64-bit sums cannot wrap on a huge L or count.
  const uint64_t L = u32_at(&buf[8]);
  if (788 + L > n) return refuse("cut short");
  std::memcpy(ki_pal, &buf[12 + L], 768);
  ki_ext = u32_at(&buf[780 + L]) & 1;
  ki_count = u32_at(&buf[784 + L]);
  if (788 + L + 20 * uint64_t(ki_count) > n) return refuse("cut short");
  try {
    ki_index.resize(std::max<uint32_t>(ki_count, 1));
  } catch (const std::bad_alloc&) {
    return refuse("no memory for it");
  }
  ki_index.resize(ki_count);
  const uint8_t* p = &buf[788 + L];
  for (uint32_t i = 0; i < ki_count; ++i, p += 20) {
    ki_entry& e = ki_index[i];
    e = {u16_at(p), u16_at(p + 2), u16_at(p + 4), u16_at(p + 6), u32_at(p + 8), u32_at(p + 12), u32_at(p + 16)};
    // Equal keys are refused along with descending ones, since the binary search in find relies on
    // a strict order.
    if (i > 0) {
      const ki_entry& b = ki_index[i - 1];
      if (e.res < b.res || (e.res == b.res && e.pic <= b.pic)) return refuse("index not sorted");
    }
    if (e.width < 1 || e.width > 320 || e.height < 1 || e.height > 255)
      return refuse("a picture of a size the game has none of");
    // ki_pixels reads from offset to offset + length without another check against the file.
    if (uint64_t(e.offset) + e.length > n) return refuse("a picture outside the file");
  }
  ki_file = std::move(buf);
  ki_dec.clear();
  ki_dec.resize(ki_count);
  ki_shown = 1;
  std::fprintf(stderr, "[hr] AI pictures: %s (%u pictures%s)\n", path.c_str(), ki_count, ki_ext ? ", own colours" : "");
  return true;
}

// Unpacks 16 palette indices per game pixel from a run-length stream and keeps them. The entry
// must be an element of ki_index, as its position there picks the slot.
const uint8_t* ki_pixels(const ki_entry* e) {
  if (!e || ki_file.empty()) return nullptr;
  dec_slot& s = ki_dec[size_t(e - ki_index.data())];
  if (s.state == slot_state::broken) return nullptr;
  if (s.state == slot_state::decoded) return s.px.get();
  const size_t want = size_t(16) * e->width * e->height;
  std::unique_ptr<uint8_t[]> px(new (std::nothrow) uint8_t[want]);
  if (!px) return nullptr;  // tried again next time
  const uint8_t* in = ki_file.data() + e->offset;
  const uint8_t* end = in + e->length;
  size_t got = 0;
  while (in < end && got < want) {
    // A control byte below 128 is followed by that many plus one literal bytes: 2 takes three.
    // From 128 up, the next byte is repeated c - 126 times: 128 gives 2, 255 gives 129. Both are
    // cut to the room left, and literals to the input left as well.
    const uint8_t c = *in++;
    if (c < 128) {
      size_t k = std::min<size_t>({size_t(c) + 1, size_t(end - in), want - got});
      std::memcpy(px.get() + got, in, k);
      in += k, got += k;
    } else {
      if (in == end) break;  // a run without its value adds nothing
      const size_t k = std::min<size_t>(size_t(c) - 126, want - got);
      std::memset(px.get() + got, *in++, k);
      got += k;
    }
  }
  // Short data marks the slot broken until a set is loaded again; surplus input is ignored.
  if (got != want || e->length == 0) {
    s.state = slot_state::broken;
    return nullptr;
  }
  s.px = std::move(px);
  s.state = slot_state::decoded;
  return s.px.get();
}

// Must run after the bank's base cells are made, because making a cell flat drops its overlay.
void hr_ki_attach(uint16_t res, unsigned pic, unsigned units, unsigned rows, uint16_t pseg, uint16_t poff) {
  if (!have_set() || pic > 0xFFFF) return;
  const ki_entry* e = find(res, uint16_t(pic));
  // Bank rows are padded to whole units of 8 pixels: width 10 needs 2 units and a stride of 16.
  // The hash covers the 10 real columns; the padding gets an empty overlay.
  if (!e || units != (e->width + 7u) / 8 || rows != e->height) return;
  const unsigned stride = 8 * units;
  uint32_t h = KI_FNV_BASIS;
  for (unsigned y = 0; y < rows; ++y)
    for (unsigned x = 0; x < e->width; ++x) {
      const uint8_t b = host_read8(pseg, uint16_t(poff + y * stride + x));
      h = ki_fnv1a(h, &b, 1);
    }
  if (h != e->hash) return;
  const uint8_t* px = ki_pixels(e);
  if (!px) return;
  ++ki_used;
  const unsigned w4 = 4u * e->width;
  for (unsigned y = 0; y < rows; ++y)
    for (unsigned k = 0; k < stride; ++k) {
      hr_cell& c = hr_cells[lin_addr(pseg, uint16_t(poff + y * stride + k))];
      c.over_mask = 0;
      for (unsigned i = 0; i < 16; ++i) {
        // px has 4 * width indices a row. For width 10, y 2, k 3 and i 6 this is row 9, column 14,
        // so index 9 * 40 + 14 = 374.
        const uint8_t s = k < e->width ? px[(4 * y + i / 4) * w4 + 4 * k + i % 4] : 0;
        c.over[i] = s;
        if (s) c.over_mask |= uint16_t(1u << i);
      }
      c.over_valid = 1;
    }
}

const ki_entry* hr_ki_picture(uint16_t res, uint16_t pic, const uint8_t* pixels, int width, int height, int stride) {
  if (!have_set() || !pixels) return nullptr;
  const ki_entry* e = find(res, pic);
  if (!e || width != e->width || height != e->height) return nullptr;
  uint32_t h = KI_FNV_BASIS;
  for (int y = 0; y < height; ++y) h = ki_fnv1a(h, pixels + ptrdiff_t(y) * stride, size_t(width));
  if (h != e->hash || !ki_pixels(e)) return nullptr;
  ++ki_used;
  return e;
}

void hr_ki_px(const ki_entry* e, int x, int y, uint16_t seg, uint16_t off, uint8_t v) {
  if (!hr_on) return;
  const uint32_t lin = lin_addr(seg, off);
  hr_cell& c = hr_cells[lin];
  const uint8_t* px = e && x >= 0 && x < e->width && y >= 0 && y < e->height ? ki_pixels(e) : nullptr;
  if (!px) {
    hr_fill(lin, v);
    return;
  }
  // The layer the new pixel lies over: the cell's overlay (or base) when it still holds the byte,
  // else the byte's own flat block.
  const uint8_t m = host_read8(seg, off);
  if (c.low != m) hr_make_flat(c, m);
  uint8_t layer[16];
  uint16_t mask;
  if (c.over_valid) {
    std::memcpy(layer, c.over, 16);
    mask = c.over_mask;
  } else {
    std::memcpy(layer, c.base, 16);
    mask = c.base_mask;
  }
  const unsigned w4 = 4u * e->width;
  for (unsigned i = 0; i < 16; ++i) {
    const uint8_t s = px[(4 * unsigned(y) + i / 4) * w4 + 4 * unsigned(x) + i % 4];
    if (s) layer[i] = s, mask |= uint16_t(1u << i);
  }
  // The layer had to be gathered first: this replaces the base and drops the overlay. The base
  // becomes a plain block of v, while the overlay holds the picture over what lay beneath.
  hr_make_flat(c, v);
  std::memcpy(c.over, layer, 16);
  c.over_mask = mask;
  c.over_valid = 1;
  if (hr_org) hr_org[lin] = 0;
}

int hr_ki_toggle() {
  if (!hr_on || ki_file.empty()) return -1;
  // The flag alone changes; cells keep their overlays. ki_used counts matches, so a picture
  // unpacked twice counts twice.
  ki_shown = !ki_shown;
  std::fprintf(stderr, "[hr] AI pictures %s (%u pictures taken from the set so far)\n", ki_shown ? "on" : "off", ki_used);
  return ki_shown;
}

int hr_ki_state() { return ki_shown; }

bool hr_ki_palette(const uint32_t* game_pal, uint32_t* out) {
  if (!ki_ext || ki_file.empty()) return false;
  // Colours 32 to 254 come from the set; 0 to 31 and 255 stay the game's.
  for (int i = 0; i < 256; ++i)
    out[i] = i >= 32 && i <= 254
                 ? 0xFF000000u | uint32_t(ki_pal[3 * i]) << 16 | uint32_t(ki_pal[3 * i + 1]) << 8 | ki_pal[3 * i + 2]
                 : game_pal[i];
  return true;
}

