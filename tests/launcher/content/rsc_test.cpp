#include "content/rsc.h"

#include <gtest/gtest.h>

#include "content_test_util.h"
#include "core/messages.h"

using namespace content;

namespace {

// Lays out each case of the shared overlay vectors in a folder and reads it as the launcher does.
TEST(Rsc, SharedOverlayVectors) {
  auto cases = kit::read_overlay_cases(std::string(ZORBEL_SOURCE_DIR) + "/tests/vectors/rsc_overlay.txt");
  ASSERT_GE(cases.size(), 7u);
  for (auto& c : cases) {
    ctest::TempDir dir("ovl");
    for (auto& [name, bytes] : c.files) ctest::writeFile(dir / name, bytes);
    auto res = readResources(zorbel::rsc_files_in(dir.path));
    ASSERT_TRUE(res) << c.name;
    for (auto& e : c.expects) {
      auto g = res->get(e.n);
      if (e.absent) {
        ASSERT_FALSE(g) << c.name << " " << e.n;
        EXPECT_EQ(g.error().what(), "resource " + std::to_string(e.n));
        EXPECT_EQ(res->where(e.n).error().what(), std::to_string(e.n));
        continue;
      }
      ASSERT_TRUE(g) << c.name << " " << e.n;
      EXPECT_EQ(res->files[*res->where(e.n)].path.filename().string(), e.file) << c.name << " " << e.n;
      EXPECT_EQ(Bytes(g->begin(), g->end()), e.bytes) << c.name << " " << e.n;
    }
  }
}

TEST(Rsc, ShortOrMissingFile) {
  ctest::TempDir d;
  ctest::writeFile(d / "S.RSC", Bytes(3599, 0));
  auto r = readRsc(d / "S.RSC");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().what(), (d / "S.RSC").string() + ": not a resource file");
  auto m = readResources({d / "S.RSC", d / "nothing.rsc"});
  ASSERT_FALSE(m);
  EXPECT_FALSE(readRsc(d / "nothing.rsc"));
  EXPECT_TRUE(readRsc(d / "nothing.rsc").error().isSystem());
}

Bytes image(std::map<int, Bytes> res) {
  Bytes img(kRscDirBytes, 0);
  for (auto& [n, d] : res) {
    uint32_t o = uint32_t(img.size());
    for (int i = 0; i < 4; ++i) img[size_t(n) * 6 + size_t(i)] = uint8_t(o >> (8 * i));
    img[size_t(n) * 6 + 4] = uint8_t(d.size());
    img[size_t(n) * 6 + 5] = uint8_t(d.size() >> 8);
    img.insert(img.end(), d.begin(), d.end());
  }
  return img;
}

RscFile parse(const Bytes& b) { return *parseRsc(b, "x"); }

TEST(Rsc, WriteKeepsUnchangedShrinksInPlaceAppendsInOrder) {
  Bytes img = image({{201, {1, 2, 3, 4}}, {202, {5, 6}}, {203, {7}}});
  // Equal bytes: identical image.
  auto same = writeRsc(img, {{201, {1, 2, 3, 4}}});
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, img);
  // Shorter: same offset, new length, old tail left in place.
  auto shorter = writeRsc(img, {{201, {9, 9}}});
  ASSERT_TRUE(shorter);
  ASSERT_EQ(shorter->size(), img.size());
  auto f = parse(*shorter);
  EXPECT_EQ(f.dir[201].offset, 3600u);
  EXPECT_EQ(ctest::hex(Bytes(f.bytes(201).begin(), f.bytes(201).end())), "0909");
  EXPECT_EQ((*shorter)[3602], 3);
  // Longer ones are appended in ascending order whatever the map was filled with.
  std::map<int, Bytes> ch;
  ch[203] = {0xc, 0xc, 0xc};
  ch[202] = {0xb, 0xb, 0xb};
  auto longer = writeRsc(img, ch);
  ASSERT_TRUE(longer);
  auto g = parse(*longer);
  EXPECT_EQ(g.dir[202].offset, img.size());
  EXPECT_EQ(g.dir[203].offset, img.size() + 3);
  EXPECT_EQ(longer->size(), img.size() + 6);
  // An absent resource is appended too.
  auto added = writeRsc(img, {{300, {}}});
  ASSERT_TRUE(added);
  auto h = parse(*added);
  EXPECT_TRUE(h.has(300));
  EXPECT_EQ(h.bytes(300).size(), 0u);
}

TEST(Rsc, WriteRefusesOver64K) {
  Bytes img = image({{43, {1}}, {44, {1}}});
  EXPECT_TRUE(writeRsc(img, {{43, Bytes(65535, 7)}}));
  auto r = writeRsc(img, {{44, Bytes(65536, 7)}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().in("en"), "resource 44 larger than 64 KB");
  EXPECT_EQ(r.error().in("de"), "Ressource 44 größer als 64 KB");
}

}  // namespace

namespace {
// Entries that point into the directory or past the end of the file are not written in place: the
// new bytes would overwrite other entries or be lost.
TEST(Rsc, WriteNeverInPlaceOutsideTheData) {
  Bytes img = image({{1, {1, 2, 3, 4}}});
  img[12] = 10;  // entry 2: offset 10 (inside the directory), length 8
  img[16] = 8;
  img[18] = 0x10;  // entry 3: offset 10000 (past the end), length 8
  img[19] = 0x27;
  img[22] = 8;
  auto w = writeRsc(img, {{2, {7, 7}}, {3, {8, 8}}});
  ASSERT_TRUE(w);
  auto f = parse(*w);
  EXPECT_EQ(ctest::hex(Bytes(f.bytes(1).begin(), f.bytes(1).end())), "01020304");
  EXPECT_EQ(ctest::hex(Bytes(f.bytes(2).begin(), f.bytes(2).end())), "0707");
  EXPECT_EQ(ctest::hex(Bytes(f.bytes(3).begin(), f.bytes(3).end())), "0808");
  EXPECT_EQ(w->size(), img.size() + 4);
}
}  // namespace
