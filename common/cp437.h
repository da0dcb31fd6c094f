// Code page 437, the encoding of every text of the game. Bytes 0x00-0x7F are ASCII (control bytes stay
// control characters); 0x80-0xFF are the upper half of IBM's code page 437.
#pragma once
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorbel {

// Byte value to Unicode code point.
extern const std::array<char32_t, 256> kCp437ToUnicode;

// Unicode code point to byte, or -1 when the character is not in the code page.
int cp437_from_unicode(char32_t c);

// Error of the encoder: the run of characters that could not be encoded (UTF-8, as in the input).
struct Unencodable {
  std::string chars;
  // "'charmap' codec can't encode characters: <chars>"
  std::string text() const;
};

// Bytes to UTF-8 text; never fails.
std::string cp437_decode(std::span<const unsigned char> bytes);
inline std::string cp437_decode(std::string_view bytes) {
  return cp437_decode(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

// UTF-8 text to bytes. At the first character that cannot be encoded (or a byte that does not start a
// valid UTF-8 sequence) fails with the whole run of such characters up to the next encodable one.
std::expected<std::string, Unencodable> cp437_encode(std::string_view utf8);

// Appends the UTF-8 form of a code point.
void utf8_append(std::string& out, char32_t c);

}  // namespace zorbel
