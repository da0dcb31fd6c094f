#include <gtest/gtest.h>

#include <array>
#include <string>

#include "game_files.h"
#include "kit.h"

using namespace zorbel;

namespace {

// A directory and data: each entry {number, offset, length}.
kit::Bytes image(std::initializer_list<std::array<uint32_t, 3>> entries, size_t size) {
  kit::Bytes b(size, 0);
  for (auto [n, off, len] : entries) rsc_put_entry(b, int(n), {off, uint16_t(len)});
  return b;
}

}  // namespace

TEST(GameFiles, DirectoryFaults) {
  struct Case {
    kit::Bytes img;
    const char* fault;
  } cases[] = {
      {{}, "X.RSC is incomplete: 0 bytes, shorter than its directory of 3600 bytes"},
      {kit::Bytes(1), "X.RSC is incomplete: 1 byte, shorter than its directory of 3600 bytes"},
      {kit::Bytes(3599), "X.RSC is incomplete: 3599 bytes, shorter than its directory of 3600 bytes"},
      {image({}, 3600), ""},
      // An entry of no length reads nothing; one that points past the file's end is a directory
      // written wrong (a save's entry excepted, as below).
      {image({{5, 3600, 10}, {6, 3610, 0}, {8, 10, 0}, {215, 9000, 0}}, 3610), ""},
      {image({{5, 3600, 10}, {7, 3700, 0}}, 3610),
       "X.RSC is damaged: resource 7 starts at byte 3700, past the file's end at byte 3610"},
      // One resource under two numbers is no overlap; an absent entry's length counts for nothing.
      {image({{1, 3600, 50}, {2, 3600, 50}, {3, 0, 9000}}, 3650), ""},
      {image({{299, 3600, 100}}, 3650), "X.RSC is incomplete: resource 299 runs to byte 3700, past the file's end at byte 3650"},
      {image({{11, 0xFFFFFFF0u, 0x20}}, 4000),
       "X.RSC is incomplete: resource 11 runs to byte 4294967312, past the file's end at byte 4000"},
      // A save cut short (slot names 209, slots 210..219) loses only that save, not the game.
      {image({{212, 3600, 37605}, {209, 3600, 100}}, 3650), ""},
      {image({{208, 3600, 100}}, 3650), "X.RSC is incomplete: resource 208 runs to byte 3700, past the file's end at byte 3650"},
      {image({{4, 3599, 1}}, 3700), "X.RSC is damaged: resource 4 starts at byte 3599, inside the directory"},
      {image({{40, 3600, 20}, {12, 3610, 20}}, 3700), "X.RSC is damaged: resources 12 and 40 overlap at byte 3610"},
      {image({{1, 3600, 20}, {2, 3600, 30}}, 3700), "X.RSC is damaged: resources 1 and 2 overlap at byte 3600"},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(rsc_dir_fault("X.RSC", cases[i].img, cases[i].img.size()), cases[i].fault) << "case " << i;
  // The size is the file's, not the bytes read: a directory read whole from a file cut behind it.
  EXPECT_EQ(rsc_dir_fault("X.RSC", image({{1, 3600, 10}}, 3600), 3605),
            "X.RSC is incomplete: resource 1 runs to byte 3610, past the file's end at byte 3605");
}

TEST(GameFiles, Folders) {
  kit::TempDir d("game-files");
  ASSERT_TRUE(kit::make_test_game(d.path / "g"));
  const auto g = d.path / "g";
  EXPECT_EQ(game_files_fault(g), "");

  // Names in any letter case, as the engine's DOS finds them.
  std::filesystem::rename(g / "SOURCE2.RSC", g / "source2.rsc");
  EXPECT_EQ(game_files_fault(g), "");
  // Every resource file of the folder counts, not only the game's two.
  kit::write_file(g / "EXTRA.RSC", kit::Bytes(10));
  EXPECT_EQ(game_files_fault(g), "EXTRA.RSC is incomplete: 10 bytes, shorter than its directory of 3600 bytes");
  // The launcher reads and copies the game's two files alone: another one is no fault of the folder for it.
  std::filesystem::rename(g / "source2.rsc", g / "SOURCE2.RSC");
  EXPECT_EQ(game_sources_fault(g), "");
  std::filesystem::remove(g / "EXTRA.RSC");

  std::filesystem::remove(g / "SOURCE2.RSC");
  EXPECT_EQ(game_files_fault(g), "SOURCE2.RSC is missing from the game folder");
  EXPECT_EQ(game_sources_fault(g), "SOURCE2.RSC is missing from the game folder");
  EXPECT_EQ(game_files_fault(g, false), "") << "a folder that runs another program needs no game files";

  // A sound directory that lacks a resource every start reads, or holds it empty: the message
  // names the file whose entry hides the others', or every file when none holds it.
  ASSERT_FALSE(rsc_start_needs().empty());
  const int need = rsc_start_needs().front();
  kit::write_file(g / "SOURCE2.RSC", image({}, 3600));
  auto one = kit::read_file(g / "SOURCE1.RSC");
  rsc_put_entry(one, need, {});
  kit::write_file(g / "SOURCE1.RSC", one);
  EXPECT_EQ(game_files_fault(g), "resource " + std::to_string(need) +
                                     ", which the game reads at its start, is in none of the game's resource "
                                     "files (SOURCE1.RSC, SOURCE2.RSC)");
  EXPECT_EQ(game_sources_fault(g), game_files_fault(g));
  EXPECT_EQ(game_files_fault(g, false), "");
  kit::write_file(g / "SOURCE2.RSC", image({{uint32_t(need), 3600, 0}}, 3600));
  EXPECT_EQ(game_files_fault(g), "SOURCE2.RSC is damaged: resource " + std::to_string(need) +
                                     ", which the game reads at its start, is empty");
}

// Which resources the game reads at every start: each one emptied in the file that holds it is
// named with that file; a language's texts only count for that language.
TEST(GameFiles, StartNeedsNameTheirFile) {
  kit::TempDir d("game-needs");
  const auto g = d.path / "g";
  ASSERT_TRUE(kit::make_test_game(g));
  const auto clean = std::array{kit::read_file(g / "SOURCE1.RSC"), kit::read_file(g / "SOURCE2.RSC")};
  const char* files[] = {"SOURCE1.RSC", "SOURCE2.RSC"};
  struct Case {
    int n;
    char language;  // the start's language, 0 when the game asks
    bool refused;
  } cases[] = {{1, 0, true}, {6, 0, true}, {4, 0, true}, {208, 0, true}, {249, 0, true}, {249, 'e', true},
               {249, 'd', false}, {46, 'e', false}, {46, 'd', true}, {253, 'e', true}, {220, 0, true},
               {164, 0, true}, {30, 0, false}};
  for (const Case& c : cases) {
    for (int f = 0; f < 2; ++f) kit::write_file(g / files[f], clean[std::size_t(f)]);
    auto d2 = rsc_dir(clean[1]);
    const int f = (*d2)[std::size_t(c.n)].offset != 0 ? 1 : 0;
    auto bytes = clean[std::size_t(f)];
    auto e = (*rsc_dir(bytes))[std::size_t(c.n)];
    ASSERT_NE(e.offset, 0u) << c.n;
    rsc_put_entry(bytes, c.n, {e.offset, 0});
    kit::write_file(g / files[f], bytes);
    const std::string want = c.refused ? std::string(files[f]) + " is damaged: resource " + std::to_string(c.n) +
                                             ", which the game reads at its start, is empty"
                                       : "";
    EXPECT_EQ(game_files_fault(g, true, c.language), want) << c.n << " " << (c.language ? c.language : '-');
  }
}

// The two files the other way round: refused before the start's save tidy could write into them.
TEST(GameFiles, SwappedFilesAreRefused) {
  kit::TempDir d("game-swap");
  const auto g = d.path / "g";
  ASSERT_TRUE(kit::make_test_game(g));
  std::filesystem::rename(g / "SOURCE1.RSC", g / "x");
  std::filesystem::rename(g / "SOURCE2.RSC", g / "SOURCE1.RSC");
  std::filesystem::rename(g / "x", g / "SOURCE2.RSC");
  const std::string f = game_files_fault(g);
  EXPECT_EQ(f.rfind("SOURCE1.RSC and SOURCE2.RSC look swapped: SOURCE2.RSC holds ", 0), 0u) << f;
}

// The kind tells the engine whether another disk could help (missing) or not (damaged): an empty
// entry in the file that wins hides a good one in an earlier file.
TEST(GameFiles, ResourceFaultKinds) {
  const RscDir a = *rsc_dir(image({{5, 3600, 10}, {6, 3610, 10}}, 3620));
  const RscDir b = *rsc_dir(image({{6, 3600, 0}, {8, 3600, 4}}, 3604));
  const std::array dirs{a, b};
  const std::array<std::string, 2> names{"A.RSC", "B.RSC"};
  struct Case {
    int n;
    RscFault::Kind kind;
    const char* why;
  } cases[] = {
      {5, RscFault::none, ""},
      {8, RscFault::none, ""},
      {6, RscFault::damaged, "B.RSC is damaged: resource 6 is empty"},
      {7, RscFault::missing, "resource 7 is in none of the game's resource files (A.RSC, B.RSC)"},
  };
  for (const Case& c : cases) {
    const RscFault f = rsc_resource_fault(dirs, names, c.n, "");
    EXPECT_EQ(f.kind, c.kind) << c.n;
    EXPECT_EQ(f.why, c.why) << c.n;
  }
}
