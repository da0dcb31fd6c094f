// Builds the notices' 6 x 12 Latin-1 font from a PCF bitmap font (gzip-compressed, as the X fonts
// come): writes a C++ source with `notice_font`, 256 glyphs of 12 rows, bits 7..2 the six columns.
// Only 33..126 and 161..255 get glyphs; every other code stays blank.
//   notice_font_gen FONT.pcf.gz OUT.cpp
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Returns an empty vector when the file can't be opened, which the size check in main then
// rejects. gzread passes data without a gzip header through unchanged, so an uncompressed PCF
// works too.
std::vector<uint8_t> read_gz(const char* path) {
  std::vector<uint8_t> out;
  gzFile g = gzopen(path, "rb");
  if (!g) return out;
  uint8_t buf[65536];
  int n;
  while ((n = gzread(g, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
  gzclose(g);
  return out;
}

// A cursor over the font bytes, which it only references, so the vector must outlive it. Reading
// past the end yields 0 and clears `ok`, which stays false; callers can do several reads and test
// once afterwards.
struct reader {
  const std::vector<uint8_t>& d;
  size_t at;
  bool msb;  // big-endian numbers in this table
  bool ok = true;
  uint32_t u8() {
    if (at + 1 > d.size()) return ok = false, 0;
    return d[at++];
  }
  uint32_t u16() {
    // Separate declarators are evaluated in order, so `a` is surely the earlier byte; two calls
    // inside one expression would not guarantee that.
    uint32_t a = u8(), b = u8();
    return msb ? a << 8 | b : b << 8 | a;
  }
  uint32_t u32() {
    uint32_t a = u16(), b = u16();
    return msb ? a << 16 | b : b << 16 | a;
  }
  // Ignores `msb`: the table directory and each table's format word are little-endian whatever
  // order the rest of the table uses.
  uint32_t le32() {
    uint32_t a = u8(), b = u8(), c = u8(), e = u8();
    return e << 24 | c << 16 | b << 8 | a;
  }
};

struct metric {
  int lsb, rsb, width, ascent, descent;
};

constexpr uint32_t PCF_ACCELERATORS = 1 << 1, PCF_METRICS = 1 << 2, PCF_BITMAPS = 1 << 3, PCF_ENCODINGS = 1 << 5,
                   PCF_BDF_ACCELERATORS = 1 << 8;

int fail(const char* what) {
  std::fprintf(stderr, "notice_font_gen: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: notice_font_gen FONT.pcf.gz OUT.cpp");
  std::vector<uint8_t> d = read_gz(argv[1]);
  if (d.size() < 8 || std::memcmp(d.data(), "\1fcp", 4) != 0) return fail("not a PCF font");
  reader h{d, 4, false};
  const uint32_t tables = h.le32();
  struct table {
    uint32_t type, format, size, offset;
  };
  std::vector<table> toc;
  // A braced list evaluates left to right, so the four reads fill type, format, size and offset in
  // file order. Testing `ok` ends the loop early if the count exceeds what the file holds.
  for (uint32_t i = 0; i < tables && h.ok; ++i) toc.push_back({h.le32(), h.le32(), h.le32(), h.le32()});
  auto find = [&](uint32_t type) -> const table* {
    for (const table& t : toc)
      if (t.type == type) return &t;
    return nullptr;
  };

  // Font ascent: where row 0 of the cell lies above the baseline.
  int font_ascent = 10;
  // The BDF accelerators win when both tables are present; with neither, the ascent stays 10.
  if (const table* t = find(PCF_BDF_ACCELERATORS) ? find(PCF_BDF_ACCELERATORS) : find(PCF_ACCELERATORS)) {
    reader r{d, t->offset, false};
    const uint32_t fmt = r.le32();
    r.msb = fmt & 4;
    // Steps over eight single-byte fields that precede the ascent.
    r.at += 8;
    font_ascent = int(int32_t(r.u32()));
  }

  const table* tm = find(PCF_METRICS);
  const table* tb = find(PCF_BITMAPS);
  const table* te = find(PCF_ENCODINGS);
  if (!tm || !tb || !te) return fail("a table is missing");

  std::vector<metric> metrics;
  {
    reader r{d, tm->offset, false};
    const uint32_t fmt = r.le32();
    r.msb = fmt & 4;
    // Compressed metrics hold each value in one byte biased by 0x80, so 0x86 means 6 and 0x7F
    // means -1.
    if (fmt & 0x100) {
      const uint32_t n = r.u16();
      for (uint32_t i = 0; i < n && r.ok; ++i) {
        metric m;
        m.lsb = int(r.u8()) - 0x80, m.rsb = int(r.u8()) - 0x80, m.width = int(r.u8()) - 0x80;
        m.ascent = int(r.u8()) - 0x80, m.descent = int(r.u8()) - 0x80;
        metrics.push_back(m);
      }
    } else {
      const uint32_t n = r.u32();
      for (uint32_t i = 0; i < n && r.ok; ++i) {
        metric m;
        m.lsb = int16_t(r.u16()), m.rsb = int16_t(r.u16()), m.width = int16_t(r.u16());
        m.ascent = int16_t(r.u16()), m.descent = int16_t(r.u16());
        // Skips the glyph's attributes word, keeping the cursor aligned with the next 12-byte
        // entry.
        r.u16();
        metrics.push_back(m);
      }
    }
    if (!r.ok) return fail("metrics cut short");
  }

  reader rb{d, tb->offset, false};
  const uint32_t bfmt = rb.le32();
  rb.msb = bfmt & 4;
  const uint32_t nglyphs = rb.u32();
  std::vector<uint32_t> offsets(nglyphs);
  for (uint32_t& o : offsets) o = rb.u32();
  uint32_t sizes[4];
  for (uint32_t& s : sizes) s = rb.u32();
  const size_t bits_at = rb.at;
  // Both are byte counts stored as powers of two: low format bits of 2 mean rows padded to 4
  // bytes.
  const uint32_t pad = 1u << (bfmt & 3), unit = 1u << ((bfmt >> 4) & 3);
  const bool bit_msb = bfmt & 8, byte_msb = bfmt & 4;
  if (!rb.ok || bits_at + sizes[bfmt & 3] > d.size()) return fail("bitmaps cut short");

  reader re{d, te->offset, false};
  const uint32_t efmt = re.le32();
  re.msb = efmt & 4;
  const int min2 = int(re.u16()), max2 = int(re.u16()), min1 = int(re.u16()), max1 = int(re.u16());
  // Skips the default character, leaving `re.at` at the first glyph index, which the loop below
  // relies on.
  re.u16();
  if (min1 != 0 || max1 != 0) return fail("a one-byte encoding is expected");

  uint8_t font[256][12] = {};
  for (int code = 0; code < 256; ++code) {
    if (!((code >= 33 && code <= 126) || code >= 161)) continue;
    if (code < min2 || code > max2) continue;
    reader ri{d, re.at + size_t(code - min2) * 2, re.msb};
    const uint32_t g = ri.u16();
    // 0xFFFF marks a code without a glyph; such codes keep their blank rows.
    if (g == 0xFFFF || g >= nglyphs || g >= metrics.size()) continue;
    const metric& m = metrics[g];
    const int w = m.rsb - m.lsb, rows = m.ascent + m.descent;
    // Row length rounded up to whole padding units: 6 pixels with `pad` 4 give (6 + 31) / 32 * 4 =
    // 4 bytes.
    const uint32_t stride = (uint32_t(w) + pad * 8 - 1) / (pad * 8) * pad;
    for (int y = 0; y < rows; ++y) {
      // Aligns baselines: with a font ascent of 10, a glyph of ascent 7 starts in row 3. Rows
      // outside the cell are clipped.
      const int cell_row = font_ascent - m.ascent + y;
      if (cell_row < 0 || cell_row >= 12) continue;
      for (int x = 0; x < w; ++x) {
        size_t byte = bits_at + offsets[g] + size_t(y) * stride + size_t(x / 8);
        // Byte order and bit order may differ inside a scan unit.
        if (bit_msb != byte_msb) {
          // Mirrors the byte within its unit, counted from the start of the bitmaps: with `unit`
          // 4, byte 5 has base 4 and becomes 6.
          const size_t base = byte - (byte - bits_at) % unit;
          byte = base + (unit - 1 - (byte - base));
        }
        if (byte >= d.size()) return fail("glyph beyond the bitmaps");
        const int bit = bit_msb ? 7 - x % 8 : x % 8;
        if (!((d[byte] >> bit) & 1)) continue;
        const int col = m.lsb + x;
        // Column 0 sets 0x80 and column 5 sets 0x04, so the two low bits stay clear.
        if (col >= 0 && col < 6) font[code][cell_row] |= uint8_t(0x80 >> col);
      }
    }
  }

  // The extern declaration matters: a const array at namespace scope would otherwise have internal
  // linkage and be invisible to other sources.
  std::string out = "// Generated by tools/notice_font_gen from the X 6x12 Latin-1 font.\n#include <cstdint>\n\n"
                    "extern const uint8_t notice_font[256][12];\nconst uint8_t notice_font[256][12] = {\n";
  char b[16];
  for (int c = 0; c < 256; ++c) {
    out += "  {";
    for (int r = 0; r < 12; ++r) std::snprintf(b, sizeof b, "%s0x%02X", r ? ", " : "", font[c][r]), out += b;
    out += "},\n";
  }
  out += "};\n";
  // Opened only once the whole text is built, so a font rejected above leaves an existing output
  // untouched.
  FILE* f = std::fopen(argv[2], "w");
  if (!f) return fail("cannot write the output");
  std::fputs(out.c_str(), f);
  std::fclose(f);
  return 0;
}
