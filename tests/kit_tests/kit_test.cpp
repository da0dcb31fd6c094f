// The kit reads back what it writes: resource containers with their overlay, MZ programs, the data
// image inside the test game's program file, and nasm-built DOS programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "kit.h"

using namespace kit;

namespace {
size_t mz_image_len(const Bytes& exe) {
  return get_u16(exe, 4) * 512u - get_u16(exe, 8) * 16u - 512 + (get_u16(exe, 2) ? get_u16(exe, 2) : 512);
}
}  // namespace

TEST(KitRsc, WriteReadAndOverlay) {
  Rsc a, b;
  a.set(1, "one");
  a.set(43, "first");
  a.set(46, "only first");
  b.set(43, "second");
  b.set(7, Bytes{});  // present and empty
  auto fa = read_rsc(a.image()), fb = read_rsc(b.image());
  ASSERT_TRUE(fa && fb);
  EXPECT_EQ(fa->data.size(), kRscDirBytes + 3 + 5 + 10);
  Resources r;
  r.files = {*fa, *fb};
  EXPECT_EQ(*r.get(43), bytes_of("second"));
  EXPECT_EQ(r.where(43), 1);
  EXPECT_EQ(*r.get(46), bytes_of("only first"));
  EXPECT_EQ(r.where(46), 0);
  EXPECT_EQ(r.get(7)->size(), 0u);
  EXPECT_FALSE(r.get(8));
  EXPECT_EQ(r.where(8), -1);
}

TEST(KitRsc, ShortAndCutFiles) {
  EXPECT_FALSE(read_rsc(Bytes(kRscDirBytes - 1)));
  auto empty = read_rsc(Bytes(kRscDirBytes));
  ASSERT_TRUE(empty);
  for (int n = 0; n < kRscEntries; ++n) EXPECT_FALSE(empty->has(n)) << n;
  // An entry running past the end is cut; one starting past the end is empty.
  Bytes img(kRscDirBytes + 4, 0xAA);
  std::fill(img.begin(), img.begin() + kRscDirBytes, 0);
  put_u32(img, 6 * 5, kRscDirBytes + 2);
  put_u16(img, 6 * 5 + 4, 100);
  put_u32(img, 6 * 6, 99999);
  put_u16(img, 6 * 6 + 4, 10);
  auto f = read_rsc(img);
  EXPECT_EQ(f->bytes(5).size(), 2u);
  EXPECT_EQ(f->bytes(6).size(), 0u);
}

TEST(KitMz, HeaderFields) {
  MzSpec s;
  s.image = Bytes(1000, 0x90);
  s.relocs = {{0x10, 0}, {0xFFFF, 1}};
  s.ss = 0x40;
  s.sp = 0x100;
  s.ip = 0x12;
  s.cs = 0x3;
  Bytes m = make_mz(s);
  EXPECT_EQ(m[0], 'M');
  EXPECT_EQ(m[1], 'Z');
  EXPECT_EQ(get_u16(m, 8), 3);  // 0x1C + 8 bytes of relocations -> 3 paragraphs
  EXPECT_EQ(m.size(), 3 * 16u + 1000);
  EXPECT_EQ(mz_image_len(m), 1000u);
  EXPECT_EQ(get_u16(m, 6), 2);
  EXPECT_EQ(get_u16(m, 0x1C + 4), 0xFFFF);
  EXPECT_EQ(get_u16(m, 0x1C + 6), 1);
  EXPECT_EQ(get_u16(m, 14), 0x40);
  EXPECT_EQ(get_u16(m, 16), 0x100);
  EXPECT_EQ(get_u16(m, 20), 0x12);
  EXPECT_EQ(get_u16(m, 22), 3);
  // A size that fills its last page exactly has 0 there.
  s.image = Bytes(512 - 48, 0);
  EXPECT_EQ(get_u16(make_mz(s), 2), 0);
}

TEST(KitTestGame, FolderReadsBack) {
  TempDir d;
  ASSERT_TRUE(make_test_game(d.path));
  auto files = rsc_files_in(d.path);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].filename(), "SOURCE1.RSC");
  auto r = read_resources(files);
  ASSERT_TRUE(r);
  TestGame game = build_test_game();
  EXPECT_EQ(*r->get(3), game.source2.res.at(3));
  EXPECT_EQ(*r->get(1), game.source1.res.at(1));

  Bytes exe = read_file(d.path / "QLM_U.EXE");
  ASSERT_GT(exe.size(), 0u);
  size_t off = game_exe_data_offset(exe);
  EXPECT_EQ(off, 0x20u * 16 + kDataOffset);
  EXPECT_EQ(mz_image_len(exe), kLoadImageSize);
  ASSERT_EQ(exe.size(), off + kDataImageSize);
  DataImage want = game.data;
  EXPECT_TRUE(std::equal(want.bytes.begin(), want.bytes.end(), exe.begin() + static_cast<ptrdiff_t>(off)));
  // The three relocations name the data's segment words.
  ASSERT_EQ(get_u16(exe, 6), 3);
  for (size_t i = 0; i < 3; ++i) {
    uint32_t lin = get_u16(exe, 0x1C + i * 4 + 2) * 16u + get_u16(exe, 0x1C + i * 4);
    EXPECT_EQ(lin, kDataOffset + kDataRelocs[i]);
  }
  // Relocation adds the load segment to exactly those words.
  Bytes rel = want.relocated();
  for (size_t i = 0; i < rel.size(); ++i) {
    bool in_word = std::any_of(std::begin(kDataRelocs), std::end(kDataRelocs), [&](uint32_t r) { return i == r || i == r + 1; });
    if (!in_word) {
      ASSERT_EQ(rel[i], want.bytes[i]) << i;
    }
  }
  for (uint32_t r : kDataRelocs) EXPECT_EQ(get_u16(rel, r), get_u16(want.bytes, r) + kLoadSeg);
}

TEST(KitTestGame, ToolWritesFolder) {
  TempDir d;
  std::string cmd = std::string(ZORBEL_BINARY_DIR) + "/tools/make_test_game " + (d.path / "g").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(d.path / "g" / "SOURCE2.RSC"));
  EXPECT_TRUE(std::filesystem::exists(d.path / "g" / "QLM_U.EXE"));
}

TEST(KitNasm, MzIncludeMakesAProgram) {
  Bytes exe = read_file(std::string(ZORBEL_TESTS_BINARY_DIR) + "/kit_hello.exe");
  ASSERT_GT(exe.size(), 32u);
  EXPECT_EQ(exe[0], 'M');
  EXPECT_EQ(mz_image_len(exe) + 32, exe.size());
  EXPECT_EQ(exe[32 + get_u16(exe, 20)], 0x0E);  // push cs at the entry
}

// The game texts the screens format carry their argument fields in both languages: the film and
// documentary cards' "19#" years, the planner's completed ad, every card text as the card tests
// know it.
TEST(KitTestGame, CardTextsInBothLanguages) {
  const TestGame game = build_test_game();
  for (const auto& [res, de] : {std::pair{199, true}, std::pair{253, false}}) {
    const Bytes& b = game.source1.res.at(res);
    std::vector<std::string> texts(1);
    for (uint8_t c : b) {
      if (c) texts.back().push_back(char(c));
      else texts.emplace_back();
    }
    ASSERT_GE(texts.size(), size_t(kGameTexts));
    for (int n : {412, 413}) EXPECT_NE(texts[size_t(n)].find("19#02d"), std::string::npos) << res << " " << n;
    EXPECT_NE(texts[284].find("#*7s"), std::string::npos) << res;
    for (int n = 0; n < kGameTexts; ++n) {
      if (const char* t = card_text(n, de)) {
        EXPECT_EQ(texts[size_t(n)], t) << res << " " << n;
      }
    }
  }
}

// Every actor of the seven pools (resource 208 from byte 308, 12 bytes an actor) has a portrait the
// production shop's banks hold and its two texts: the shop draws the portrait onto the cursor when
// the actor is picked and the texts on its cards; a number past the banks or the texts sent the
// drawing into memory that is no picture or text.
TEST(KitTestGame, ActorPortraitsAndTextsForTheShop) {
  const TestGame game = build_test_game();
  const Bytes& init = game.source2.res.at(208);
  const Bytes& texts = game.source1.res.at(42);
  const auto entries = [&](int n) { return int(game.source1.res.at(n).at(0)); };  // a bank's first byte
  for (size_t c = 1; c <= 7; ++c)
    for (size_t k = 0; k < 16; ++k) {
      const size_t at = 308 + 192 * (c - 1) + 12 * k;
      ASSERT_GE(get_u16(init, at), 1) << c << " " << k;
      const int p = get_u16(init, at + 10);
      EXPECT_GE(p, 1) << c << " " << k;
      if (p <= 15) EXPECT_LE(p, entries(167)) << c << " " << k;
      else EXPECT_LE(p - 15, entries(172)) << c << " " << k;
      for (size_t s = 0; s < 4; ++s) EXPECT_LT(int8_t(init[at + 6 + s]), 80) << c << " " << k;
      // Its name and kind in the shop's texts (the entry's words at 4 x number - 612 and - 610):
      // a number below 153 or a short table read words that are no text offsets.
      const size_t a = get_u16(init, at);
      ASSERT_GE(a, 153u);
      for (size_t w = 1; w <= 2; ++w) {
        const size_t e = 4 * a - 2 * w - 608;
        ASSERT_LT(e + 1, texts.size());
        const size_t t = get_u16(texts, e);
        ASSERT_GT(t, 0u);
        ASSERT_LT(t, texts.size());
        EXPECT_NE(std::find(texts.begin() + ptrdiff_t(t), texts.end(), 0), texts.end());
      }
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&texts[get_u16(texts, 4 * a - 612)])),
                "Actor " + std::to_string(c) + "-" + std::to_string(k));
    }
  // The things' three levels (from byte 1652, thing 15 first) have prices a station can pay.
  for (size_t u = 16; u <= 38; ++u)
    for (size_t o = 1; o <= 3; ++o) {
      const uint32_t price = get_u32(init, 1652 + 16 * (u - 15) + 4 * o);
      EXPECT_GT(price, 0u) << u << " " << o;
      EXPECT_LT(price, 100000u) << u << " " << o;
    }
}
