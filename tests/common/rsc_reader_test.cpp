/*
 * Checks which files of a folder count as resource files and how one file's directory is read. The
 * folder tests go from bare names to listings of temporary directories. The reader test builds one
 * image in memory, parses it and passes its directory on to the lookup across several files.
 */
#include <gtest/gtest.h>

#include <string>

#include "kit.h"
#include "rsc_reader.h"

using namespace zorbel;

// The folder rule: the same names the emulated "*.rsc" search delivers.
TEST(RscFolder, WhichNamesCount) {
  struct Case {
    const char* name;
    bool counts;
  } cases[] = {
      {"SOURCE1.RSC", true}, {"source2.rsc", true}, {"x.RsC", true},     {"ABCDEFGH.RSC", true},
      {"A.B.RSC", false},    {".hidden.rsc", false}, {"ABCDEFGHI.RSC", false}, {"SOURCE1.RSCX", false},
      {"RSC", false},        {"x.rs", false},        {"x.", false},      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(rsc_name_counts(c.name), c.counts) << c.name;
}

TEST(RscFolder, CaseInsensitiveOrderOfRegularFiles) {
  kit::TempDir d("rsc-folder");
  for (const char* n : {"b.rsc", "A.RSC", "C.rsc", "A.B.RSC", "notes.txt"}) kit::write_file(d.path / n, kit::Bytes(1));
  std::filesystem::create_directory(d.path / "d.rsc");
  std::vector<std::string> got;
  for (const auto& p : rsc_files_in(d.path)) got.push_back(p.filename().string());
  // Plain byte order would put C.rsc before b.rsc; the directory d.rsc is left out although its
  // name counts.
  EXPECT_EQ(got, (std::vector<std::string>{"A.RSC", "b.rsc", "C.rsc"}));
  EXPECT_TRUE(rsc_files_in(d.path / "missing").empty());
}

TEST(RscFolder, BothSourcesMakeAGameFolder) {
  kit::TempDir d("rsc-sources");
  kit::write_file(d.path / "SOURCE1.RSC", kit::Bytes(1));
  std::filesystem::create_directory(d.path / "SOURCE2.RSC");
  // A directory with the right name does not stand in for the file.
  EXPECT_FALSE(rsc_sources_present(d.path));
  std::filesystem::remove(d.path / "SOURCE2.RSC");
  kit::write_file(d.path / "SOURCE2.RSC", kit::Bytes(1));
  EXPECT_TRUE(rsc_sources_present(d.path));
}

TEST(RscReader, DirectoryAndCutEntries) {
  EXPECT_FALSE(rsc_parse(std::vector<uint8_t>(kRscDirBytes - 1)));
  std::vector<uint8_t> img(kRscDirBytes + 4, 0xAA);
  // Zeroed entries are absent ones, which the lookup of 7 below relies on.
  std::fill(img.begin(), img.begin() + kRscDirBytes, 0);
  rsc_put_entry(img, 5, {kRscDirBytes + 2, 100});  // runs past the end: cut
  rsc_put_entry(img, 6, {99999, 10});              // starts past the end: none
  rsc_put_entry(img, kRscEntries, {1, 1});         // no such entry: ignored
  auto f = rsc_parse(img);
  ASSERT_TRUE(f);
  // The entry keeps its stated length of 100; only bytes() is cut, to the 2 left of the 4 data
  // bytes.
  EXPECT_EQ(f->dir[5].length, 100);
  EXPECT_EQ(f->bytes(5).size(), 2u);
  // An entry can be present and still yield no bytes.
  EXPECT_TRUE(f->has(6));
  EXPECT_EQ(f->bytes(6).size(), 0u);
  EXPECT_FALSE(f->has(-1));
  EXPECT_FALSE(f->has(kRscEntries));
  std::array<RscDir, 2> dirs{f->dir, RscDir{}};
  dirs[1][6] = {3600, 1};
  EXPECT_EQ(rsc_where(dirs, 5), 0);
  // Both directories hold 6, and the later one wins.
  EXPECT_EQ(rsc_where(dirs, 6), 1);
  EXPECT_EQ(rsc_where(dirs, 7), -1);
  EXPECT_EQ(rsc_where(dirs, kRscEntries), -1);
}
