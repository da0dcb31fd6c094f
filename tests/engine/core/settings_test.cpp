// The settings file: created from the shared default text, newer keys added with their comments,
// lookups of the last copy, yes/no values, and the in-place rewrite of one key.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/settings.h"
#include "kit.h"
#include "settings_default.h"

namespace {

// Binary mode keeps carriage returns and a byte-order mark as they are, so the tests can compare
// files byte for byte. A file that can't be opened gives an empty string.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Replaces the whole content. The stream is a temporary, so the file is closed and flushed at the
// end of the statement, before a load reads it. The parent folder has to exist already, which is
// why tests call create_directories first.
void put(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// The default text with one key line (and its comment lines) taken out.
std::string defaults_without(const std::string& key) {
  std::string text(zorbel::settings_default_text()), out, comments;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("#")) {
      // Comment lines are held back until the line after them shows whether they belong to the key
      // being taken out.
      comments += line + "\n";
      continue;
    }
    // The space after the key keeps a longer key with the same beginning from matching. Blank
    // lines and section headers pass through here too and release the comments held before them.
    if (!line.starts_with(key + " ")) out += comments + line + "\n";
    comments.clear();
  }
  return out;
}

// The settings are state of the whole process, so they are reset on both sides of each test. The
// file sits two folders deep in a fresh temporary folder, and neither folder exists until a test
// or the load creates it. dir must stay declared before path, whose initializer uses it.
struct SettingsTest : ::testing::Test {
  kit::TempDir dir{"settings"};
  std::filesystem::path path = dir.path / "cfg" / "zorbel" / "settings.ini";
  void SetUp() override { settings_reset(); }
  void TearDown() override { settings_reset(); }
  // Runs one load as a program start would and keeps only that load's messages in err, replacing
  // those of the load before.
  int load() {
    testing::internal::CaptureStderr();
    int r = settings_load(path.string());
    err = testing::internal::GetCapturedStderr();
    return r;
  }
  std::string err;
};

TEST_F(SettingsTest, DefaultTextHasTheKeysInOrder) {
  // The full list of 30 keys with section, order and value. A change to the default text has to be
  // repeated here, and a new key also changes the count of added settings expected in
  // NewerKeysAreAddedOnceWithTheirComments.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"display", "fullscreen = no"}, {"display", "scale = 3"}, {"display", "aspect = 4:3"},
      {"display", "filter = sharp"}, {"display", "ai_pictures ="}, {"display", "integer = no"},
      {"display", "cast_fit = no"}, {"game", "language = english"}, {"game", "classic = no"},
      {"game", "fixes = all"}, {"game", "start_money = 200000"}, {"game", "credit_line = 700000"},
      {"game", "terror_damage = 50000"}, {"game", "rudar_news = 0"}, {"game", "rudar_culture = 0"},
      {"game", "rudar_shows = 0"}, {"game", "rudar_series = 0"}, {"game", "fourth_speed = no"},
      {"game", "skip_intro = no"}, {"game", "fast_rooms = no"}, {"game", "series_topicality = yes"},
      {"game", "original_screenplays = no"}, {"game", "ad_fit = yes"}, {"game", "ai_improve = off"},
      {"game", "ad_offers = 10"}, {"game", "film_offers = 10"}, {"game", "auction_lots = 10"},
      {"sound", "sound = on"}, {"input", "mouse = captured"}, {"input", "tv_back = no"}};
  std::vector<std::pair<std::string, std::string>> got;
  std::istringstream in{std::string(zorbel::settings_default_text())};
  std::string section;
  for (std::string line; std::getline(in, line);) {
    // getline splits at line feeds only, so a carriage return in the default text would still be
    // in the line.
    ASSERT_EQ(line.find('\r'), std::string::npos);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // For "[game]" the bracket is found at 5, so 4 characters from position 1 give "game".
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    got.emplace_back(section, line);
  }
  EXPECT_EQ(got, want);
  EXPECT_TRUE(zorbel::settings_default_text().ends_with("\n"));
}

TEST_F(SettingsTest, MissingFileIsCreatedFromTheDefaults) {
  ASSERT_EQ(load(), 1);
  EXPECT_EQ(slurp(path), zorbel::settings_default_text());
  EXPECT_EQ(err, "[settings] created " + path.string() + " with the defaults\n");
  EXPECT_STREQ(settings_get("game", "fixes"), "all");
  // A key that is present without a value gives an empty string, while an unknown key gives a null
  // pointer.
  EXPECT_STREQ(settings_get("display", "ai_pictures"), "");
  EXPECT_EQ(settings_get("game", "nothing"), nullptr);
  // Forgetting the settings but keeping the file imitates the next program start.
  settings_reset();
  ASSERT_EQ(load(), 1);
  EXPECT_EQ(err, "");  // nothing created, nothing added
}

TEST_F(SettingsTest, NewerKeysAreAddedOnceWithTheirComments) {
  std::filesystem::create_directories(path.parent_path());
  std::string old = defaults_without("cast_fit");
  put(path, old);
  ASSERT_EQ(load(), 1);
  EXPECT_EQ(err, "[settings] added 1 new setting to " + path.string() + "\n");
  // Cutting at the old length leaves just the appended block. The comparison holds only if the
  // load kept the old text unchanged in front of it.
  std::string added = slurp(path).substr(old.size());
  EXPECT_EQ(added,
            "\n# added by a newer version (its defaults):\n[display]\n"
            "# The production shop shows each actor's fit for the role in per cent instead of three bars.\n"
            "cast_fit = no\n");
  EXPECT_STREQ(settings_get("display", "cast_fit"), "no");
  settings_reset();
  ASSERT_EQ(load(), 1);
  EXPECT_EQ(err, "");

  // Keys of two sections: one header each, an empty line between them, the count in plural.
  settings_reset();
  // One of the 30 default keys is present, so 29 are added, the rest of [display] among them under
  // a second header of that name. The file's own scale of 4 must win over the default of 3.
  put(path, "[display]\nscale = 4\n");
  ASSERT_EQ(load(), 1);
  EXPECT_EQ(err, "[settings] added 29 new settings to " + path.string() + "\n");
  std::string text = slurp(path);
  EXPECT_NE(text.find("\n\n[game]\n"), std::string::npos);
  EXPECT_NE(text.find("# added by a newer version (its defaults):\n[display]\n#"), std::string::npos);
  EXPECT_STREQ(settings_get("display", "scale"), "4");
  EXPECT_STREQ(settings_get("input", "tv_back"), "no");
}

// A file with more keys than the defaults (a user's own, a pack's): every key is read, and the
// defaults already in the file are not appended again, however many starts follow.
TEST_F(SettingsTest, ManyKeysAreAllReadAndTheFileDoesNotGrow) {
  std::filesystem::create_directories(path.parent_path());
  std::string text = "[extra]\n";
  // 70 own keys and the 30 defaults make 100. The lookups below take the 65th own key, the last
  // own key and the last default, so a limit on the number of keys read would show.
  for (int i = 0; i < 70; ++i) text += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  text += "\n" + std::string(zorbel::settings_default_text());
  put(path, text);
  ASSERT_EQ(load(), 1);
  EXPECT_EQ(err, "");
  EXPECT_STREQ(settings_get("extra", "k64"), "64");
  EXPECT_STREQ(settings_get("extra", "k69"), "69");
  EXPECT_STREQ(settings_get("input", "tv_back"), "no");
  for (int run = 0; run < 2; ++run) {
    settings_reset();
    ASSERT_EQ(load(), 1);
    EXPECT_EQ(slurp(path), text);
  }
}

// The rewrite goes through a temporary of its own; temporaries that a killed run left behind are
// removed, those of a live process are not.
TEST_F(SettingsTest, RewriteLeavesNoTemporaryAndRemovesStaleOnes) {
  std::filesystem::create_directories(path.parent_path());
  put(path, std::string(zorbel::settings_default_text()));
  // The number after the settings file's name is a process id. No running process is expected to
  // have 999999999, while getpid() names this test, which is alive during the load and the
  // rewrite.
  std::string stale = path.string() + ".999999999-1.new", live = path.string() + "." + std::to_string(getpid()) + "-77.new";
  put(stale, "half");
  put(live, "busy");
  ASSERT_EQ(load(), 1);
  settings_set("display", "fullscreen", "yes");
  EXPECT_NE(slurp(path).find("fullscreen = yes\n"), std::string::npos);
  std::vector<std::string> left;
  // The order of a directory listing is unspecified, so the names are sorted before they are
  // compared.
  for (auto& e : std::filesystem::directory_iterator(path.parent_path())) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"settings.ini", "settings.ini." + std::to_string(getpid()) + "-77.new"}));
}

TEST_F(SettingsTest, ReadingRules) {
  std::filesystem::create_directories(path.parent_path());
  // One file for many rules: line ends with carriage returns, spaces around lines and inside
  // section brackets, a semicolon comment, and a key without spaces at its equals sign. The wrong
  // line is the sixth, the number expected in the message, and it doesn't make the load fail.
  put(path, std::string("\xEF\xBB\xBF") + "top = 1\r\n[display]\r\n  fullscreen = yes  \r\n; note\r\n"
             "fullscreen = no\r\nthis line is wrong\r\n[ game ]\r\nfixes=intruder , random0\r\n");
  ASSERT_EQ(load(), 1);
  // A key above the first header belongs to the section with the empty name.
  EXPECT_STREQ(settings_get("", "top"), "1");  // the byte-order mark is passed over
  EXPECT_STREQ(settings_get("display", "fullscreen"), "no");  // the last copy counts
  EXPECT_STREQ(settings_get("game", "fixes"), "intruder , random0");
  // Searched for rather than compared whole, because the load also reports the default keys it
  // adds to this short file.
  EXPECT_NE(err.find("[settings] " + path.string() + ":6: not 'key = value'\n"), std::string::npos);
}

TEST_F(SettingsTest, UnreadableFileAppliesNothing) {
  std::filesystem::create_directories(path);  // a folder where the file should be
  EXPECT_EQ(load(), 0);
  EXPECT_EQ(settings_active, 0);
  EXPECT_TRUE(err.starts_with("[settings] " + path.string() + ": ")) << err;
}

// Only the lower-case words and the two digits count; other text gives -1 and a message. A null
// pointer, which settings_get returns for a missing key, gives -1 silently.
TEST_F(SettingsTest, YesNoValues) {
  struct Case {
    const char* text;
    int want;
    bool message;
  } cases[] = {{"yes", 1, false}, {"true", 1, false}, {"on", 1, false}, {"1", 1, false},
               {"no", 0, false},  {"false", 0, false}, {"off", 0, false}, {"0", 0, false},
               {"Yes", -1, true}, {"TRUE", -1, true}, {"", -1, true},    {nullptr, -1, false}};
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(settings_bool(c.text), c.want) << (c.text ? c.text : "null");
    std::string e = testing::internal::GetCapturedStderr();
    EXPECT_EQ(e.empty(), !c.message) << e;
    if (c.message) {
      EXPECT_EQ(e, std::string("[settings] '") + c.text + "' is not yes or no\n");
    }
  }
}

TEST_F(SettingsTest, FullscreenRewriteSticksOnADuplicatedKey) {
  std::filesystem::create_directories(path.parent_path());
  std::string before = "[display]\nfullscreen = no\n# comment\nfullscreen = no\r\nscale = 3\r\n";
  // The defaults from the [game] header on follow the hand-written [display] section. That section
  // lacks some default keys, so the load appends them at the end, and the check below compares
  // only the beginning of the file.
  put(path, before + defaults_without("fullscreen").substr(defaults_without("fullscreen").find("\n\n[game]")));
  ASSERT_EQ(load(), 1);
  settings_set("display", "fullscreen", "yes");
  std::string text = slurp(path);
  // The second copy is the one rewritten, since the last copy counts on reading; changing the
  // first would have no effect. The new line ends in a plain line feed, while the scale line keeps
  // its carriage return.
  EXPECT_TRUE(text.starts_with("[display]\nfullscreen = no\n# comment\nfullscreen = yes\nscale = 3\r\n")) << text;
  EXPECT_STREQ(settings_get("display", "fullscreen"), "yes");
  // What the next start reads.
  settings_reset();
  ASSERT_EQ(load(), 1);
  EXPECT_STREQ(settings_get("display", "fullscreen"), "yes");
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".new"));
}

TEST_F(SettingsTest, RewriteAddsMissingKeysAndSections) {
  struct Case {
    std::string before, section, key, after;
  } cases[] = {
      // No such section: an empty line, the header and the key at the end.
      {"[game]\nfixes = all\n", "display", "fullscreen", "[game]\nfixes = all\n\n[display]\nfullscreen = yes\n"},
      // A new key of a section comes after its last key line, before the comments that follow.
      {"[display]\nscale = 3\n\n# next\n[game]\n", "display", "fullscreen",
       "[display]\nscale = 3\nfullscreen = yes\n\n# next\n[game]\n"},
      // The target is the last section and the file lacks its final line feed.
      {"[display]\nscale = 3", "display", "fullscreen", "[display]\nscale = 3\nfullscreen = yes\n"},
      // The byte-order mark stays where it was.
      {"\xEF\xBB\xBF[display]\nfullscreen = no\n", "display", "fullscreen",
       "\xEF\xBB\xBF[display]\nfullscreen = yes\n"},
  };
  for (const auto& c : cases) {
    settings_reset();
    std::filesystem::create_directories(path.parent_path());
    put(path, c.before);
    ASSERT_EQ(load(), 1);
    // The load is needed because settings_set does nothing without a loaded file. Putting the
    // short text back afterwards works because the rewrite starts from what is on disk, not from
    // text kept by the load.
    put(path, c.before);  // without the keys the load added
    settings_set(c.section.c_str(), c.key.c_str(), "yes");
    EXPECT_EQ(slurp(path), c.after) << c.before;
  }
}

TEST_F(SettingsTest, RewriteWithoutALoadedFileDoesNothing) {
  std::filesystem::create_directories(path.parent_path());
  put(path, "[display]\n");
  // SetUp has reset the settings and nothing was loaded since, so there is no file for the change
  // to go to, even though one exists at the path.
  settings_set("display", "fullscreen", "yes");
  EXPECT_EQ(slurp(path), "[display]\n");
}

TEST(SettingsPath, ConfigurationFolder) {
  const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
  const char* old_home = std::getenv("HOME");
  // Copied because the setenv calls below may invalidate the pointers from getenv. The old
  // pointers are later used only to tell a variable that was unset from one that was empty.
  std::string keep_xdg = old_xdg ? old_xdg : "", keep_home = old_home ? old_home : "";
  setenv("XDG_CONFIG_HOME", "/x", 1);
  setenv("HOME", "/h", 1);
  EXPECT_EQ(settings_default_path(""), "/x/zorbel/settings.ini");
  EXPECT_EQ(settings_default_path("/my.ini"), "/my.ini");
  // An empty XDG_CONFIG_HOME counts as unset, so the path falls back to .config under HOME, and
  // without HOME to the current folder.
  setenv("XDG_CONFIG_HOME", "", 1);
  EXPECT_EQ(settings_default_path(""), "/h/.config/zorbel/settings.ini");
  unsetenv("HOME");
  EXPECT_EQ(settings_default_path(""), "./.config/zorbel/settings.ini");
  old_xdg ? setenv("XDG_CONFIG_HOME", keep_xdg.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
  old_home ? setenv("HOME", keep_home.c_str(), 1) : unsetenv("HOME");
}

}  // namespace
