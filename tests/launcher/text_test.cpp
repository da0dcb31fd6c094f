/*
 * Table-driven and direct checks of the text helpers. parseWhole has to consume the whole string
 * as one signed number within inclusive bounds, or return an empty optional; trimText strips
 * whitespace at both ends, and lowerAscii changes ASCII letters alone.
 */
#include <gtest/gtest.h>

#include "core/text.h"

TEST(Text, WholeNumbers) {
  struct Case {
    const char* in;
    // Both bounds are inclusive: with 0 to 65535, "65535" passes and "65536" is refused.
    std::int64_t lo, hi;
    std::optional<std::int64_t> want;
  } cases[] = {
      {"0", INT64_MIN, INT64_MAX, 0},
      {"+17", INT64_MIN, INT64_MAX, 17},
      {"-17", INT64_MIN, INT64_MAX, -17},
      {"9223372036854775807", INT64_MIN, INT64_MAX, INT64_MAX},
      {"-9223372036854775808", INT64_MIN, INT64_MAX, INT64_MIN},
      // Out of range is a refusal, not an exception.
      {"9999999999999999999", INT64_MIN, INT64_MAX, std::nullopt},
      {"-9999999999999999999", INT64_MIN, INT64_MAX, std::nullopt},
      {"123456789012345678901234567890", INT64_MIN, INT64_MAX, std::nullopt},
      {"", INT64_MIN, INT64_MAX, std::nullopt},
      {"-", INT64_MIN, INT64_MAX, std::nullopt},
      {"+", INT64_MIN, INT64_MAX, std::nullopt},
      {"+-5", INT64_MIN, INT64_MAX, std::nullopt},
      {"--5", INT64_MIN, INT64_MAX, std::nullopt},
      {" 5", INT64_MIN, INT64_MAX, std::nullopt},
      {"5 ", INT64_MIN, INT64_MAX, std::nullopt},
      {"5x", INT64_MIN, INT64_MAX, std::nullopt},
      {"0x10", INT64_MIN, INT64_MAX, std::nullopt},
      {"1.5", INT64_MIN, INT64_MAX, std::nullopt},
      {"65535", 0, 65535, 65535},
      {"65536", 0, 65535, std::nullopt},
      {"-1", 0, 65535, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseWhole(c.in, c.lo, c.hi), c.want) << '"' << c.in << '"';
  // In base 16 the digits 1f give 16 + 15 = 31, then the sign applies.
  EXPECT_EQ(parseWhole("-1f", INT64_MIN, INT64_MAX, 16), -31);
  EXPECT_EQ(parseWhole("0x1f", INT64_MIN, INT64_MAX, 16), std::nullopt);
}

TEST(Text, TrimAndLower) {
  EXPECT_EQ(trimText(" \t\r\n\f\va b\v\f\n\r\t "), "a b");
  EXPECT_EQ(trimText(" \t "), "");
  // The last two bytes are one non-ASCII UTF-8 letter, so they must come through unchanged.
  EXPECT_EQ(lowerAscii("SOURCE1.Rsc \xC3\x84"), "source1.rsc \xC3\x84");
}
