// Network savegames on temporary folders: hashes, descriptions, the list and its rules, renaming,
// deleting and the self-test's sample game.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kit.h"
#include "json_eq.h"
#include "mp/lobby.h"
#include "mp/mpsaves.h"

namespace fs = std::filesystem;

namespace {

// Text that doesn't parse gives a default Json instead of an error, so a typo in a test's JSON
// shows up as a failed comparison later on.
Json parsed(const std::string& m) {
  auto j = parseJSON(m);
  return j ? *j : Json();
}

// Builds the container by hand: 8 bytes of magic, a 4-byte length, the description, then zero
// padding. For "{}" the length bytes are 02 00 00 00 and the description starts at byte 12.
std::string saveBytes(const std::string& desc, std::size_t pad = 10) {
  std::string b = "QLMMPSV1";
  for (int i = 0; i < 4; ++i) b += char((desc.size() >> (8 * i)) & 255);
  return b + desc + std::string(pad, '\0');
}

// The stream is a temporary, so it is flushed and closed before the function returns and the code
// under test reads the whole file.
void put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string night(int day, const std::string& fixes = "all") {
  return saveBytes(R"({"day": )" + std::to_string(day) + R"(, "fixes": ")" + fixes +
                   R"(", "humans": [{"name": "Anna", "station": 1}]})");
}

TEST(MpSavesHash, SaveAndContentHashes) {
  // Pins the hash of no bytes at all; the next check pins the fixed width of 16 characters.
  EXPECT_EQ(mp::saveHash(""), "14650fb0739d0383");
  EXPECT_EQ(mp::saveHash("ab").size(), 16u);

  // The game files hash on the test game is the overlay rule the engine's own hash follows.
  kit::TempDir dir("zorbel-mpsaves");
  kit::TestGame g = kit::build_test_game();
  g.source2.set(212, "a save in SOURCE2");
  g.source2.set(300, "wins");
  ASSERT_TRUE(kit::write_test_game(g, dir.path));
  auto res = kit::read_resources({dir.path / "SOURCE1.RSC", dir.path / "SOURCE2.RSC"});
  ASSERT_TRUE(res);
  // The expected value comes from the test kit, not from the code under test, and is taken before
  // the rename because the kit is given the upper-case names.
  uint64_t want = kit::game_files_hash(*res);
  // The names in any letter case.
  fs::rename(dir.path / "SOURCE2.RSC", dir.path / "source2.rsc");
  EXPECT_EQ(mp::contentHash(dir.path.string()), std::make_pair(want, true));

  // An entry that names bytes past the end, or a missing file: not found.
  kit::Rsc cut;
  cut.set(300, "new");
  kit::Bytes img = cut.image();
  // One byte less leaves the last entry pointing past the end of the image.
  img.resize(img.size() - 1);
  kit::write_file(dir.path / "source2.rsc", img);
  EXPECT_FALSE(mp::contentHash(dir.path.string()).second);
  fs::remove(dir.path / "source2.rsc");
  EXPECT_FALSE(mp::contentHash(dir.path.string()).second);
}

TEST(MpSavesMeta, DescriptionsSafeNamesAndLayout) {
  struct C {
    std::string bytes, err;
  };
  // The broken files go from the outside in: shorter than the 12-byte header, wrong magic, a
  // length of 2 with nothing after it, a length of 64 with 2 bytes after it, JSON that is no
  // object, and then single fields with a wrong type or range.
  for (auto& c : std::vector<C>{
           {"QLMMPSV1abc", "not a network game's savegame"},
           {"QLMMPSVXabcdefgh", "not a network game's savegame"},
           {saveBytes("{}").substr(0, 11) + std::string(1, '\0'), "a savegame without its description"},
           {std::string("QLMMPSV1") + std::string("\x40\0\0\0", 4) + "{}", "a savegame without its description"},
           {saveBytes("[1]"), "a savegame without its description"},
           {saveBytes(R"({"day": "3", "humans": [{"station": 1}]})"), "a savegame with a broken description"},
           {saveBytes(R"({"day": 3, "humans": []})"), "a savegame with a broken description"},
           {saveBytes(R"({"day": 3, "humans": [{"station": 4}]})"), "a savegame with a broken description"},
           {saveBytes(R"({"day": 3, "humans": [{"station": 1, "name": 5}]})"), "a savegame with a broken description"},
           {night(3), ""}}) {
    auto m = mp::saveMeta(c.bytes);
    // An accepted file counts as the empty error text, so one comparison covers both outcomes.
    EXPECT_EQ(m ? std::string() : m.error().what(), c.err) << c.bytes;
  }

  struct S {
    const char* json;
    const char* id;
  };
  // The id ends up as part of a path, so dots, slashes, blanks, underscores and non-ASCII letters
  // go. Inner hyphens stay but a leading one is dropped, which turns -1.5 into 15. Values that
  // aren't strings go through their text form, null gives an empty id, and a long id is cut.
  for (auto [j, id] : std::vector<S>{{"\"20261011-2000-ab12\"", "20261011-2000-ab12"},
                                     {"\"../x y/\\u00e4z\"", "xyz"},
                                     {"12", "12"},
                                     {"true", "true"},
                                     {"null", ""},
                                     {"-1.5", "15"},
                                     {"[\"a_b\"]", "ab"},
                                     {"\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"",
                                      "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}})
    EXPECT_EQ(mp::safeID(parsed(j)), id) << j;
  // Only the part after the last slash or backslash counts, so a name can't lead out of the game's
  // folder.
  EXPECT_EQ(*mp::safeFile(Json("C:\\games\\tag-004.qlmmp")), "tag-004.qlmmp");
  EXPECT_EQ(*mp::safeFile(Json("../tag-004.qlmmp")), "tag-004.qlmmp");
  // The name needs lower-case letters and exactly three digits, and a number is refused even
  // though safeID takes one.
  for (Json bad : {Json("tag-0004.qlmmp"), Json("Tag-004.qlmmp"), Json(""), Json(4)})
    EXPECT_FALSE(mp::safeFile(bad)) << pyDump(bad);
  EXPECT_EQ(mp::safeFile(Json("x")).error().what(), "no savegame: 'x'");

  // The engine's description layout.
  EXPECT_EQ(mp::pyDumpsSpaced(parsed(R"({"humans":[{"station":1,"name":"abc"}],"day":3})")),
            R"({"day": 3, "humans": [{"name": "abc", "station": 1}]})");
  // Blanks are added between tokens only: the comma inside the string gets none, and the escaped
  // quote doesn't end the string.
  EXPECT_EQ(mp::pyDumpsSpaced(parsed(R"({"a":"x,\": y"})")), R"({"a": "x,\": y"})");
  EXPECT_EQ(mp::nowStamp().size(), 16u);
}

TEST(MpSavesList, WhatIsListedAndHowItSorts) {
  kit::TempDir dir("zorbel-mpsaves");
  fs::path d = dir.path;
  put(d / "g1" / "tag-002.qlmmp", night(2, "none"));
  put(d / "g1" / "tag-003.qlmmp", night(3));
  put(d / "g1" / "tag-103.qlmmp", saveBytes(R"({"day": 3, "humans": [{"station": 2}]})"));
  put(d / "g1" / "tag-0004.qlmmp", night(4));
  put(d / "g1" / "Tag-005.qlmmp", night(5));
  // The padding alone is one byte more than 1 MiB (1048576 + 1), so this save is left out although
  // its description is valid.
  put(d / "g1" / "tag-006.qlmmp", night(6, "x") + std::string(1048577, 'z'));
  put(d / "g1" / "tag-007.qlmmp", "broken");
  // Values of the wrong type don't hide the game: the 5 is dropped from the packs, the title
  // becomes null and the settings an empty object.
  put(d / "g1" / "game.json", R"({"packs":["Pack A",5],"title":7,"created":"2026-01-02 03:04","settings":[]})");
  put(d / "onlybak" / "tag-001.qlmmp.14650fb0739d0383.bak", night(1));
  put(d / "with blank" / "tag-001.qlmmp", night(1));
  put(d / "g2" / "tag-001.qlmmp", night(1, "classic"));
  put(d / "g2" / "game.json", R"({"packs":["P"],"mod_data":"abc"})");
  // Moved an hour ahead so that g2 comes first by file time, although its day is the lowest; files
  // written moments apart could share a time stamp.
  fs::last_write_time(d / "g2" / "tag-001.qlmmp", fs::file_time_type::clock::now() + std::chrono::hours(1));

  JsonList l = mp::savesList(d.string());
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].text("game"), "g2");  // the newest first
  EXPECT_EQ(*l[0].get("classic"), Json(true));
  EXPECT_EQ(*l[0].get("loadable"), Json(true));
  const Json& g1 = l[1];
  std::string files;
  // Joining the names checks selection and order at once: the later day comes first, and on day 3
  // tag-103 comes before tag-003.
  for (auto& s : *g1.get("saves")->list()) files += s.text("file") + " ";
  EXPECT_EQ(files, "tag-103.qlmmp tag-003.qlmmp tag-002.qlmmp ");
  EXPECT_EQ(pyDump(*g1.get("packs")), R"(["Pack A"])");
  EXPECT_TRUE(g1.get("title")->isNull());
  EXPECT_EQ(g1.text("created"), "2026-01-02 03:04");
  EXPECT_EQ(pyDump(*g1.get("settings")), "{}");
  EXPECT_EQ(*g1.get("classic"), Json(false));
  EXPECT_EQ(*g1.get("loadable"), Json(false));
  EXPECT_EQ(g1.text("why"), "tables");
  const Json& s0 = g1.get("saves")->list()->at(1);
  EXPECT_EQ(s0.text("hash"), mp::saveHash(night(3)));
  EXPECT_EQ(s0.get("size")->integer(), std::int64_t(night(3).size()));
  EXPECT_TRUE(s0.get("difficulty")->isNull());
  // The time must be in seconds since 1970; a raw count from the file clock, whose epoch the
  // standard leaves open, could fail here.
  EXPECT_GT(*s0.get("time")->number(), 1e9);

  EXPECT_TRUE(mp::savesList("").empty());
  EXPECT_TRUE(mp::savesList((d / "nothere").string()).empty());
}

TEST(MpSavesEdit, RenameAndDelete) {
  kit::TempDir dir("zorbel-mpsaves");
  fs::path d = dir.path;
  std::string f = d.string();
  put(d / "g" / "tag-001.qlmmp", night(1));
  put(d / "g" / "tag-002.qlmmp", night(2));
  put(d / "g" / "tag-002.qlmmp.0123456789abcdef.bak", "old");
  put(d / "g" / "game.json", R"({"game":"g"})");

  ASSERT_TRUE(mp::saveRename(f, Json("g"), Json("  Two \t\n  words  ")));
  EXPECT_EQ(*readJSONObj((d / "g" / "game.json").string())["title"].str(), "Two words");
  // A title that is blank after trimming removes the key instead of storing an empty text.
  ASSERT_TRUE(mp::saveRename(f, Json("g"), Json("   ")));
  EXPECT_EQ(readJSONObj((d / "g" / "game.json").string()).count("title"), 0u);
  auto missing = mp::saveRename(f, Json("../g x"), Json("t"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().what(), "no such saved game");

  EXPECT_EQ(mp::saveDelete(f, Json("g"), Json("x")).error().what(), "no savegame: 'x'");
  // Deleting a save takes its backup along, while the other save and game.json stay.
  ASSERT_TRUE(mp::saveDelete(f, Json("g"), Json("tag-002.qlmmp")));
  EXPECT_FALSE(fs::exists(d / "g" / "tag-002.qlmmp.0123456789abcdef.bak"));
  EXPECT_TRUE(fs::exists(d / "g" / "tag-001.qlmmp"));
  EXPECT_TRUE(fs::exists(d / "g" / "game.json"));
  // With the last save gone the whole folder goes, game.json included.
  ASSERT_TRUE(mp::saveDelete(f, Json("g"), Json("tag-001.qlmmp")));
  EXPECT_FALSE(fs::exists(d / "g"));

  put(d / "h" / "tag-001.qlmmp", night(1));
  // A null file name means the whole game.
  ASSERT_TRUE(mp::saveDelete(f, Json("h"), Json(nullptr)));
  EXPECT_FALSE(fs::exists(d / "h"));
}

TEST(MpSavesEdit, TestSaveWritesTheSampleGame) {
  kit::TempDir dir("zorbel-mpsaves");
  fs::path me = dir.path / "me", bot = dir.path / "bot";
  put(bot / "x" / "tag-001.qlmmp", night(1));
  auto l = mp::testSave(me.string(), bot.string(), (dir.path / "nogame").string(), parsed(R"({"game":"st 1","day":0})"));
  ASSERT_TRUE(l);
  EXPECT_FALSE(fs::exists(bot));
  ASSERT_EQ(l->list()->size(), 1u);
  EXPECT_EQ(l->list()->at(0).text("game"), "st1");
  std::string b;
  {
    std::ifstream in(me / "st1" / "tag-002.qlmmp", std::ios::binary);
    b.assign(std::istreambuf_iterator<char>(in), {});
  }
  auto meta = mp::saveMeta(b);
  ASSERT_TRUE(meta);
  std::string desc = mp::pyDumpsSpaced(*meta);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test. The
  // "files" hash is all zeros here, where the game folder given doesn't exist.
  EXPECT_EQ(desc.rfind(R"({"day": 2, "difficulty": 2, "files": "0000000000000000", "fixes": "all", "format": 1, )", 0), 0u)
      << desc;
  // 12 is magic plus length. This offset holds only if writing the parsed description again gives
  // exactly the stored bytes.
  std::size_t at = 12 + desc.size();
  ASSERT_EQ(b.size(), at + 4 + 37605 + 4 + 1265);
  // Little-endian length of the first block: 0x92e5 = 37605.
  EXPECT_EQ(b.substr(at, 4), std::string("\xe5\x92\0\0", 4));
  std::string humans = b.substr(at + 4 + 37605 + 4);
  // The block is 3 bytes and two records of 631: 3 + 2 * 631 = 1265. Each record has a 2-byte
  // number, a 2-byte length (0x0273 = 627) and 627 bytes, so the second starts at 3 + 631.
  EXPECT_EQ(humans.substr(0, 7), std::string("\x01\0\x02\x01\0\x73\x02", 7));
  EXPECT_EQ(humans.substr(3 + 631, 4), std::string("\x02\0\x73\x02", 4));
  EXPECT_EQ(pyDump(Json(readJSONObj((me / "st1" / "game.json").string()))),
            R"({"created":"2026-10-11 20:00","game":"st1","packs":[],"settings":{"fixes":"all","speed4":false}})");
}

}  // namespace
