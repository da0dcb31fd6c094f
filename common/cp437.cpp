/*
 * Converts text between code page 437 and UTF-8 through one 256-entry table. Decoding looks each
 * byte up and appends its code point as UTF-8. Encoding reads one character at a time and looks it
 * up in a reverse map derived from the same table, so the two directions cannot disagree.
 * Malformed UTF-8 and characters outside the code page take the same error path.
 */
#include "cp437.h"

#include <unordered_map>

namespace zorbel {

namespace {
constexpr std::array<char32_t, 128> kUpper = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The index is the byte: 0x41 maps to itself, while 0x80 takes kUpper[0], U+00C7.
constexpr std::array<char32_t, 256> make_table() {
  std::array<char32_t, 256> t{};
  for (unsigned i = 0; i < 128; ++i) t[i] = i;
  for (unsigned i = 0; i < 128; ++i) t[128 + i] = kUpper[i];
  return t;
}

// Reads one UTF-8 character at s[i]; returns its length, or 0 for a byte that does not begin a valid
// sequence (overlong forms, surrogates and values past U+10FFFF are invalid too).
size_t utf8_next(std::string_view s, size_t i, char32_t& c) {
  // Needs i < s.size(). The unsigned cast keeps bytes from 0x80 up from turning negative in the
  // masks below. On a return of 0, c may hold a partial value.
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = b(i);
  size_t n;
  char32_t min;
  if (b0 < 0x80) { c = b0; return 1; }
  // min is the smallest value that needs this length; C0 80 would give 0, below 0x80, and is
  // refused as overlong.
  if ((b0 & 0xE0) == 0xC0) { n = 2; c = b0 & 0x1F; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { n = 3; c = b0 & 0x0F; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { n = 4; c = b0 & 0x07; min = 0x10000; }
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b(i + k) & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}
}  // namespace

const std::array<char32_t, 256> kCp437ToUnicode = make_table();

// The reverse map is built on the first call and holds only the upper half. U+00C7 gives 0x80, but
// U+0080 gives -1.
int cp437_from_unicode(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  static const std::unordered_map<char32_t, int> reverse = [] {
    std::unordered_map<char32_t, int> m;
    for (int i = 128; i < 256; ++i) m.emplace(kCp437ToUnicode[static_cast<size_t>(i)], i);
    return m;
  }();
  auto it = reverse.find(c);
  return it == reverse.end() ? -1 : it->second;
}

std::string Unencodable::text() const { return "'charmap' codec can't encode characters: " + chars; }

// Does not validate c. U+00C7 becomes C3 87: 0xC0 | 3, then 0x80 | 7.
void utf8_append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string cp437_decode(std::span<const unsigned char> bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (unsigned char b : bytes) utf8_append(out, kCp437ToUnicode[b]);
  return out;
}

std::expected<std::string, Unencodable> cp437_encode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    char32_t c;
    size_t n = utf8_next(s, i, c);
    int byte = n ? cp437_from_unicode(c) : -1;
    // Zero counts as success, since a NUL character encodes to byte 0.
    if (byte >= 0) {
      out += static_cast<char>(byte);
      i += n;
      continue;
    }
    // The run starts at the character that just failed, so it is never empty.
    size_t start = i;
    while (i < s.size()) {
      n = utf8_next(s, i, c);
      if (n && cp437_from_unicode(c) >= 0) break;
      // A malformed byte advances by one, which keeps the loop moving and copies that byte
      // unchanged into the error.
      i += n ? n : 1;
    }
    return std::unexpected(Unencodable{std::string(s.substr(start, i - start))});
  }
  return out;
}

}  // namespace zorbel
