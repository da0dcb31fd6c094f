// The shared facts of both programs: the state hash and code page 437.
#include <gtest/gtest.h>

#include "cp437.h"
#include "settings_default.h"
#include "state_hash.h"

using namespace zorbel;

TEST(StateHash, Vectors) {
  struct Case {
    const char* in;
    uint64_t h;
  };
  // The start value alone, then FNV-1a steps with the 64-bit prime from our start value.
  const Case cases[] = {
      {"", 0x14650FB0739D0383ull},
      {"a", (0x14650FB0739D0383ull ^ 'a') * 0x100000001B3ull},
      {"ab", (((0x14650FB0739D0383ull ^ 'a') * 0x100000001B3ull) ^ 'b') * 0x100000001B3ull},
  };
  for (const auto& c : cases) EXPECT_EQ(state_hash(std::string_view(c.in)), c.h) << c.in;
  // Fixed figures that the launcher and the engine must both produce.
  EXPECT_EQ(state_hash_hex(state_hash(std::string_view(""))), "14650fb0739d0383");
  EXPECT_EQ(state_hash_hex(state_hash(std::string_view("a"))), "44bd8ad473cd9906");
  EXPECT_EQ(state_hash_hex(state_hash(std::string_view("QLMMPSV1"))), state_hash_hex(state_hash_update(
      state_hash(std::string_view("QLMM")), std::string_view("PSV1"))));
  EXPECT_EQ(state_hash_hex(0), "0000000000000000");
  EXPECT_EQ(state_hash_hex(0xFEDCBA9876543210ull), "fedcba9876543210");
}

TEST(Cp437, DecodeAndEncodeRoundTrip) {
  const unsigned char umlauts[] = {0x84, 0x94, 0x81, 0xE1};
  EXPECT_EQ(cp437_decode(std::span(umlauts)), "äöüß");
  auto enc = cp437_encode("äöüß");
  ASSERT_TRUE(enc);
  EXPECT_EQ(*enc, std::string("\x84\x94\x81\xE1"));
  // Every byte decodes and encodes back to itself, including NUL and control bytes.
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  auto back = cp437_encode(cp437_decode(all));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, all);
  EXPECT_EQ(*cp437_encode("é"), "\x82");
  EXPECT_EQ(*cp437_encode("\xC2\xA0"), "\xFF");  // no-break space
  EXPECT_EQ(kCp437ToUnicode[0xE6], U'µ');
}

TEST(Cp437, UnencodableRuns) {
  struct Case {
    const char* in;
    const char* chars;
  };
  const Case cases[] = {
      {"a€€b", "€€"},           // the whole run
      {"a€b€", "€"},            // the run ends at b
      {"œ", "œ"},
      {"x\xFFy", "\xFF"},       // a byte that does not begin UTF-8
      {"x\xC3", "\xC3"},        // a cut sequence
      {"\xED\xA0\x80", "\xED\xA0\x80"},  // a surrogate
  };
  for (const auto& c : cases) {
    auto r = cp437_encode(c.in);
    ASSERT_FALSE(r) << c.in;
    EXPECT_EQ(r.error().chars, c.chars) << c.in;
  }
  EXPECT_EQ(cp437_encode("a€").error().text(), "'charmap' codec can't encode characters: €");
}

TEST(SettingsDefault, Embedded) {
  auto t = settings_default_text();
  EXPECT_FALSE(t.empty());
  EXPECT_EQ(t.back(), '\n');
}
