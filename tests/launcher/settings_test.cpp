/*
 * Checks how settings files are read, validated, edited line by line and kept in step between the
 * base file and the multiplayer file. Most tests call the functions directly on files in a
 * temporary folder; the last one sends PUT requests through a Server from two threads. The tests
 * share process state: the program folder the engine is run from, the remembered fix list and
 * XDG_CONFIG_HOME. A test that depends on the engine therefore sets the program folder and clears
 * the remembered list before its first check.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/files.h"
#include "core/server.h"
#include "core/settings.h"

#include <thread>

namespace fs = std::filesystem;

namespace {
// The process id in the name keeps runs at the same time apart, and a leftover folder of that name
// is emptied first. Pass it by reference: the destructor of a copy would delete the folder under
// the original.
struct TempDir {
  std::string path;
  explicit TempDir(const char* tag) {
    path = (fs::temp_directory_path() / ("lcore_settings_" + std::string(tag) + std::to_string(::getpid()))).string();
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string operator/(const std::string& n) const { return path + "/" + n; }
};

void put(const std::string& f, std::string_view text) { std::ofstream(f, std::ios::binary) << text; }

// A stand-in engine that knows its fix list (or fails), in a program folder of its own.
void fakeEngine(const TempDir& d, std::string_view script) {
  // An existing folder is fine here, so a second call in one test swaps the script and leaves the
  // script's other files, such as runs, in place.
  fs::create_directories(d / "bin");
  put(d / "bin/qlm-dec", script);
  ::chmod((d / "bin/qlm-dec").c_str(), 0755);
  setProgramDir(d / "bin");
  resetGameFixes();
}
}  // namespace

TEST(Settings, SetLineKeepsEveryOtherByte) {
  struct Case {
    const char* name;
    std::string in;
    // Applied in order, each to the lines the one before it left. An empty sec means the keys
    // above the first header.
    std::vector<SettingChange> changes;
    // Of a key given twice in a section the last line is changed, the one the readers use, and it
    // then ends in a plain LF even among CR LF lines. A new key goes behind the last key line of
    // its section; a section without key lines gets a second header at the end instead. The broken
    // header [b opens no section, so k = 2 still belongs to [a].
    std::string out;
  } cases[] = {
      {"empty file", "", {{"display", "scale", "4"}}, "\n[display]\nscale = 4\n"},
      {"last line without LF", "[display]\n# c\nscale = 3", {{"display", "scale", "5"}}, "[display]\n# c\nscale = 5\n"},
      {"twice, CR LF", "[display]\r\nscale = 1\r\n; x\r\n  scale=2 \r\nfilter = sharp\r\n", {{"display", "scale", "6"}},
       "[display]\r\nscale = 1\r\n; x\r\nscale = 6\nfilter = sharp\r\n"},
      {"new key after the last key line", "[game]\na = 1\n# about b\n\n[input]\nmouse = free\n",
       {{"game", "b", "2"}}, "[game]\na = 1\nb = 2\n# about b\n\n[input]\nmouse = free\n"},
      {"same name in two headers", "[s]\nk = 1\n[t]\nk = 2\n[s]\nj = 3\n", {{"s", "k", "9"}, {"s", "n", "0"}},
       "[s]\nk = 9\n[t]\nk = 2\n[s]\nj = 3\nn = 0\n"},
      {"byte-order mark stays", "\xEF\xBB\xBFk = 1\n[s]\n", {{"", "k", "2"}, {"s", "x", "y"}},
       "\xEF\xBB\xBFk = 2\n[s]\n\n[s]\nx = y\n"},
      {"section without keys, no LF", "[x]", {{"x", "a", "b"}}, "[x]\n\n[x]\na = b\n"},
      {"new key after a last line without LF", "[display]\nscale = 3", {{"display", "filter", "mmpx"}},
       "[display]\nscale = 3\nfilter = mmpx\n"},
      {"header with spaces", " [ display ] \nscale=3\n", {{"display", "scale", "2"}}, " [ display ] \nscale = 2\n"},
      {"comment and broken header are not keys", "[a]\n#k = 1\n[b\nk = 2\n", {{"a", "k", "3"}},
       "[a]\n#k = 1\n[b\nk = 3\n"},
  };
  for (const auto& c : cases) {
    auto lines = splitKeepEnds(c.in);
    for (const auto& ch : c.changes) lines = setLine(lines, ch.sec, ch.key, ch.val);
    std::string got;
    for (auto& l : lines) got += l;
    EXPECT_EQ(got, c.out) << c.name;
  }
  EXPECT_TRUE(splitKeepEnds("").empty());
  EXPECT_EQ(splitKeepEnds("a\r\nb"), (std::vector<std::string>{"a\r\n", "b"}));
}

TEST(Settings, ReadersFillDefaultsAndNeverFail) {
  TempDir d("read");
  auto doc = readSettings(d / "none.ini");
  EXPECT_FALSE(doc.get("exists")->truth());
  EXPECT_EQ(doc.get("values")->get("display")->text("scale"), "3");
  EXPECT_EQ(doc.get("values")->get("input")->text("mouse"), "captured");
  // The second scale wins, the byte 0xFF is no valid UTF-8 and becomes the replacement character
  // EF BF BD, and the broken header is passed over.
  put(d / "s.ini", "\xEF\xBB\xBF# x\r\n[display]\r\nscale = 5\r\nscale = 6\r\n[extra]\r\nk=\xFFv\r\n[broken\r\n");
  doc = readSettings(d / "s.ini");
  EXPECT_TRUE(doc.get("exists")->truth());
  EXPECT_EQ(doc.get("values")->get("display")->text("scale"), "6");
  EXPECT_EQ(doc.get("values")->get("display")->text("filter"), "sharp");
  EXPECT_EQ(doc.get("values")->get("extra")->text("k"), "\xEF\xBF\xBDv");
  EXPECT_EQ(settingsValue(d / "s.ini", "display", "scale"), "6");
  // settingsValue gives only what the file holds: filter is absent and reads as empty, where
  // readSettings above fills in sharp.
  EXPECT_EQ(settingsValue(d / "s.ini", "display", "filter"), "");
  EXPECT_EQ(settingsValue(d / "none.ini", "display", "scale"), "");

  // Every schema key has its default line in the shared default text.
  auto defaults = sectioned(defaultSettingsText());
  for (const auto& r : settingsSchema()) {
    ASSERT_TRUE(defaults[r.section].count(r.key)) << r.section << "." << r.key;
    // The first option of each schema entry is its default and must agree with the line in the
    // default text; changing one means changing both.
    EXPECT_EQ(defaults[r.section][r.key], settingValue(r.opts[0])) << r.key;
  }
}

TEST(Settings, CheckSettingGolden) {
  TempDir d("check");
  setProgramDir(d / "nobin");  // no engine: fix names are checked by their pattern only
  resetGameFixes();
  // Numbers lose leading zeros, 08 to 8, but signs, fractions and even the JSON number 3.0 are
  // refused. Yes and no words ignore case, while a named choice such as square does not. In fixes,
  // blanks and empty entries go, so " x-1 , ,y2 " becomes x-1,y2, and an empty text becomes none.
  struct Case {
    const char *sec, *key;
    Json v;
    const char* want;  // null: the bad-value message
  } cases[] = {
      {"display", "fullscreen", "Yes", "yes"},    {"display", "fullscreen", "TRUE", "yes"},
      {"display", "fullscreen", "On", "yes"},     {"display", "fullscreen", "1", "yes"},
      {"display", "fullscreen", Json(true), "yes"}, {"display", "fullscreen", "off", "no"},
      {"sound", "sound", "1", "on"},              {"sound", "sound", "no", "off"},
      {"display", "fullscreen", "maybe", nullptr}, {"display", "scale", "08", "8"},
      {"display", "scale", Json(4), "4"},         {"display", "scale", " 2 ", "2"},
      {"display", "scale", "9", nullptr},         {"display", "scale", "-1", nullptr},
      {"display", "scale", "+3", nullptr},        {"display", "scale", "3.0", nullptr},
      {"display", "scale", Json(3.0), nullptr},   {"display", "scale", "", nullptr},
      {"display", "scale", "99999999999999999999999", nullptr},
      {"game", "credit_line", "original", "original"}, {"game", "credit_line", "750000", nullptr},
      {"game", "credit_line", "200000", nullptr}, {"game", "credit_line", "800000", "800000"},
      {"display", "aspect", "square", "square"},  {"display", "aspect", "Square", nullptr},
      {"display", "ai_pictures", Json(), "None"}, {"display", "ai_pictures", " a.ki ", "a.ki"},
      {"display", "ai_pictures", "a\nb", nullptr}, {"game", "fixes", " x-1 , ,y2 ", "x-1,y2"},
      {"game", "fixes", "", "none"},              {"game", "fixes", "All", nullptr},
      {"game", "fixes", "all", "all"},            {"game", "fixes", "a_b", nullptr},
  };
  for (const auto& c : cases) {
    auto r = checkSetting(c.sec, c.key, c.v);
    std::string what = std::string(c.key) + "=" + settingValue(c.v);
    if (c.want) {
      ASSERT_TRUE(r) << what << ": " << r.error().what();
      EXPECT_EQ(*r, c.want) << what;
    } else {
      ASSERT_FALSE(r) << what << " gave " << *r;
      EXPECT_EQ(r.error().key(), "{setting}: \"{value}\" is not a value the game takes") << what;
    }
  }
  auto bad = checkSetting("display", "scale", "3.0");
  EXPECT_EQ(bad.error().in("de"), "display.scale: \"3.0\" nimmt das Spiel nicht");
  auto none = checkSetting("display", "zoom", "1");
  EXPECT_EQ(none.error().what(), "no setting display.zoom");
  EXPECT_EQ(none.error().in("de"), "keine Einstellung display.zoom");
}

TEST(Settings, FixListComesFromTheEngineOnce) {
  TempDir d("fixes");
  fakeEngine(d, "#!/bin/sh\n[ \"$1\" = --fixes=list ] || exit 2\necho x >> \"$(dirname \"$0\")/runs\"\n"
                "printf 'credit-repay    the credit is repaid\\r\\n\\n  lone\\nbomb-cost\\tcosts  \\n'\n");
  auto f = gameFixes();
  // Four lines are printed but the blank one is no entry. The name ends at the first blank or tab,
  // and the CR and outer blanks are dropped.
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].name, "credit-repay");
  EXPECT_EQ(f[0].desc, "the credit is repaid");
  EXPECT_EQ(f[1].name, "lone");
  EXPECT_EQ(f[1].desc, "");
  EXPECT_EQ(f[2].desc, "costs");
  gameFixes();
  EXPECT_EQ(*readFile(d / "bin/runs"), "x\n");
  EXPECT_EQ(*checkSetting("game", "fixes", "lone,credit-repay"), "lone,credit-repay");
  // The name other fits the pattern that was enough in CheckSettingGolden, but once the engine has
  // given a list, a name must be on it.
  EXPECT_FALSE(checkSetting("game", "fixes", "lone,other"));
  auto doc = settingsDoc(d / "s.ini");
  EXPECT_EQ(doc.get("fixes")->list()->size(), 3u);
  EXPECT_EQ(doc.get("schema")->list()->size(), settingsSchema().size());
  EXPECT_EQ(doc.text("play"), "./play.sh");
  // Found by position, so a setting added before this schema entry moves the index.
  EXPECT_EQ(pyDump(*doc.get("schema")->list()->at(11).get("opts")), "[700000,300000,100000000,100000,\"original\"]");

  // A failing engine gives no list, and the next call asks again.
  fakeEngine(d, "#!/bin/sh\necho y >> \"$(dirname \"$0\")/runs\"\nexit 1\n");
  EXPECT_TRUE(gameFixes().empty());
  EXPECT_TRUE(gameFixes().empty());
  // The x is left from the first engine; the two y, one for each call, show that an empty result
  // was not remembered.
  EXPECT_EQ(*readFile(d / "bin/runs"), "x\ny\ny\n");
  resetGameFixes();
}

TEST(Settings, WriteCreatesOnlyAMissingFile) {
  TempDir d("write");
  std::string f = d / "cfg/zorbel/settings.ini";
  ASSERT_TRUE(writeSettings({{"display", "scale", "4"}}, f));
  std::string text = *readFile(f);
  // The old 3 and the new 4 are both one character, so an equal size means the line was changed in
  // place and nothing was added.
  EXPECT_EQ(text.size(), defaultSettingsText().size());
  EXPECT_NE(text.find("\nscale = 4\n"), text.npos);
  EXPECT_EQ(sectioned(text)["display"]["scale"], "4");

  // A settings path that exists but cannot be read is an error, and stays as it is.
  fs::create_directories(d / "dir.ini/keep");
  auto r = writeSettings({{"display", "scale", "4"}}, d / "dir.ini");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().isSystem());
  EXPECT_TRUE(fs::is_directory(d / "dir.ini/keep"));
}

TEST(Settings, MultiplayerFile) {
  TempDir d("mp");
  std::string base = d / "settings.ini", mp = d / "multiplayer.ini";
  put(base, "[display]\r\nscale = 5\r\n[input]\r\nmouse = free\r\ntv_back = yes\r\n");
  ASSERT_TRUE(ensureMP(mp, base));
  // Only the mouse line differs from the base, and it lost its CR when it was rewritten.
  EXPECT_EQ(*readFile(mp), "[display]\r\nscale = 5\r\n[input]\r\nmouse = system\ntv_back = yes\r\n");
  struct stat a, b;
  ::stat(mp.c_str(), &a);
  ASSERT_TRUE(ensureMP(mp, base));  // mouse is "system" already: nothing is written
  ::stat(mp.c_str(), &b);
  EXPECT_EQ(a.st_ino, b.st_ino);

  // Shared keys go across; others stay apart.
  ASSERT_TRUE(writeSettings({{"display", "scale", "2"}, {"game", "language", "german"}, {"input", "mouse", "free"}},
                            base));
  ASSERT_TRUE(syncShared(base, mp));
  auto v = readSettingsValues(mp);
  EXPECT_EQ(v["display"]["scale"], "2");
  // The multiplayer file has no language line, so english is the default the reader fills in;
  // german stayed in the base file.
  EXPECT_EQ(v["game"]["language"], "english");
  EXPECT_EQ(v["input"]["mouse"], "system");
  ::stat(mp.c_str(), &a);
  ASSERT_TRUE(syncShared(base, mp));  // nothing differs: no rewrite
  ::stat(mp.c_str(), &b);
  EXPECT_EQ(a.st_ino, b.st_ino);
  // With no multiplayer file there is nothing to bring in step: the call succeeds and must not
  // create one.
  EXPECT_TRUE(syncShared(base, d / "none.ini"));
  EXPECT_FALSE(fs::exists(d / "none.ini"));

  // Without a base file the default text is the start.
  std::string mp2 = d / "sub/mp2.ini";
  ASSERT_TRUE(ensureMP(mp2, d / "nobase.ini"));
  EXPECT_EQ(readSettingsValues(mp2)["input"]["mouse"], "system");
  EXPECT_EQ(readSettingsValues(mp2)["display"]["scale"], "3");
}

TEST(Settings, FolderFromEnvironment) {
  // Read only: the tests run with a settings folder of their own when XDG_CONFIG_HOME is set.
  const char* x = std::getenv("XDG_CONFIG_HOME");
  if (x && *x) EXPECT_EQ(settingsPath(), std::string(x) + "/zorbel/settings.ini");
  else EXPECT_TRUE(settingsPath().ends_with("/.config/zorbel/settings.ini"));
  EXPECT_EQ(dirName(mpSettingsPath()), settingsDir());
}

// Two pages change a shared key at once, one through each file: both files end with the same value
// (the two writes of one request are one step under the settings lock).
TEST(Settings, SharedKeyWritesOfConcurrentRequestsKeepTheFilesEqual) {
  TempDir d("race");
  setenv("XDG_CONFIG_HOME", d.path.c_str(), 1);  // before any thread of the test runs
  fakeEngine(d, "#!/bin/sh\nexit 1\n");
  Server s;
  // Both threads call the same Server. mp chooses the file the request is addressed to; the shared
  // key reaches the other file within the same request.
  auto putScale = [&](bool mp, int scale) {
    HttpRequest r;
    r.method = "PUT";
    r.target = mp ? "/api/settings?mp=1" : "/api/settings";
    r.headers = {{"Host", "127.0.0.1"}, {"X-UI-Lang", "en"}};
    r.body = "{\"values\":{\"display\":{\"scale\":\"" + std::to_string(scale) + "\"}}}";
    return s.serveHTTP(r).status;
  };
  std::string base = settingsPath(), mp = joinPath(dirName(base), "multiplayer.ini");
  int differ = 0;
  for (int round = 0; round < 40; ++round) {
    int a = 0, b = 0;
    // This thread writes 2 or 3 and the other 5 or 6, so files left by different requests cannot
    // look equal. The parity of the round makes each request set a value other than the one the
    // last round left.
    std::thread t1([&] { a = putScale(false, 2 + round % 2); });
    std::thread t2([&] { b = putScale(true, 5 + round % 2); });
    t1.join();
    t2.join();
    ASSERT_EQ(a, 200);
    ASSERT_EQ(b, 200);
    // Which request comes last is open; only the agreement of the two files counts, read after
    // both threads have ended.
    if (readSettingsValues(base)["display"]["scale"] != readSettingsValues(mp)["display"]["scale"]) ++differ;
  }
  EXPECT_EQ(differ, 0);
  unsetenv("XDG_CONFIG_HOME");
}
