/*
 * Checks how the launcher turns play options into the engine's command line and environment, and
 * which files it copies before a start; the launcher state, the help text and the probe command
 * are covered too. A Root sets up a throwaway installation in the temporary folder and points the
 * launcher root, the program folder and the environment at it, so it has to exist before the
 * launcher functions are called. Starts go through prepareStart, which returns either the argument
 * vector or an error with its text. The golden tests fill real folders into an expected line and
 * compare, then read the copied files back from disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/commands.h"
#include "core/files.h"
#include "core/help.h"
#include "core/play.h"
#include "core/safes.h"
#include "kit.h"
#include "core/settings.h"
#include "core/state.h"

namespace fs = std::filesystem;

namespace {

void put(const std::string& f, std::string_view text) {
  // The stream does not create folders, so the parents come first. The temporary stream closes at
  // the end of the statement, and the text is on disk when the next call reads it.
  fs::create_directories(fs::path(f).parent_path());
  std::ofstream(f, std::ios::binary) << text;
}
void putProgram(const std::string& f, std::string_view script) {
  // An existing file keeps its old mode when it is rewritten, so the mode is set after the write
  // in either case.
  put(f, script);
  ::chmod(f.c_str(), 0755);
}

// A null value removes the variable, which is not the same as an empty one: gameDir() answers the
// root for GAME="" and looks elsewhere when GAME is unset.
void setEnv(const char* name, const char* value) {
  if (value)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
}

// A launcher root of its own: ROOT/build/bin holds the programs, GAME the user's game files,
// and the settings folder lies in ROOT/cfg.
struct Root {
  std::string top, root, bin, game;
  std::string oldXdg;
  // Keeps "was not set" apart from "was set but empty", so that the destructor can put back
  // either.
  bool hadXdg = false;
  Root() {
    // The process id keeps test processes that run at the same time out of each other's folders; a
    // folder left by an earlier process with the same id is removed next.
    top = (fs::temp_directory_path() / ("lcore_play_" + std::to_string(::getpid()))).string();
    fs::remove_all(top);
    root = top + "/tarvisk";
    bin = root + "/build/bin";
    game = top + "/game";
    // The default engine is a stub that only has to exist: without it a plain start ends in the
    // "is not built yet" error.
    putProgram(bin + "/qlm-dec", "#!/bin/sh\nexit 0\n");
    // The test game's resource files; its program would add a data image to every command line.
    kit::write_test_game(kit::build_test_game(), game);
    // Without this file the expected lines carry no --data-image; a test that wants one puts its
    // own image into the folder.
    fs::remove(game + "/QLM_U.EXE");
    setLauncherRoot(root);
    setProgramDir(bin);
    // The value is copied into a string before the variable is changed, because the pointer from
    // getenv may no longer hold the old text after setenv.
    if (const char* x = std::getenv("XDG_CONFIG_HOME")) hadXdg = true, oldXdg = x;
    setEnv("XDG_CONFIG_HOME", (top + "/cfg").c_str());
    setEnv("GAME", game.c_str());
    // The help prints this command in place of ./play.sh, so a value inherited from the shell
    // would break the expected texts.
    setEnv("ZORBEL_CMD", nullptr);
  }
  // Only XDG_CONFIG_HOME gets its earlier value back; GAME is left unset, whatever it was before.
  ~Root() {
    setEnv("GAME", nullptr);
    setEnv("XDG_CONFIG_HOME", hadXdg ? oldXdg.c_str() : nullptr);
    fs::remove_all(top);
  }
  // RUN: the unchanged game's safe of the game files.
  std::string sub(const std::string& s) const {
    // Fills in the placeholders, so "RUN/SOURCE1.RSC" becomes root + "/run/" + id +
    // "/SOURCE1.RSC". The id is worked out from the game folder at the time of the call. Every
    // search starts again at the front, so a replacement must not contain its own placeholder or
    // the loop would not end.
    std::string r = s;
    for (size_t k; (k = r.find("RUN")) != r.npos;) r.replace(k, 3, root + "/run/" + gameFilesId(game));
    for (size_t k; (k = r.find("GID")) != r.npos;) r.replace(k, 3, gameFilesId(game));
    for (size_t k; (k = r.find("ROOT")) != r.npos;) r.replace(k, 4, root);
    return r;
  }
};

// Joins with single spaces for comparing and for messages. Argument borders are lost: {"--scale",
// "4"} and {"--scale 4"} give the same text.
std::string joined(const Args& v) {
  std::string s;
  for (const auto& a : v) s += (s.empty() ? "" : " ") + a;
  return s;
}

// Play options, whether the pack is built, and the engine's vector with ROOT and GAME for the folders.
struct StartCase {
  Args in;
  bool built;
  const char* want;
};

void expectStarts(const Root& r, const std::vector<StartCase>& cases) {
  for (const auto& c : cases) {
    // The last argument false is print mode: the vector is made and the game files are copied, but
    // an intro would not be played.
    auto v = prepareStart(c.in, c.built, false);
    // A failed ASSERT leaves only this helper: the remaining cases are skipped, while the calling
    // test goes on with its next line.
    ASSERT_TRUE(v) << joined(c.in) << ": " << v.error().what();
    std::string want = r.sub(c.want);
    // GAME is not among the placeholders of sub(), so it is filled in here. The option --game is
    // lower case and stays as it is.
    for (size_t k; (k = want.find("GAME")) != want.npos;) want.replace(k, 4, r.game);
    EXPECT_EQ(joined(*v), want) << joined(c.in);
  }
}

}  // namespace

TEST(Play, EngineCommandLinesGolden) {
  Root r;
  // --lifted and --record start qlm instead of qlm-dec and are refused when it is not there.
  putProgram(r.bin + "/qlm", "#!/bin/sh\n");
  put(r.root + "/build/QLM_U.EXE", "MZ");
  // The rows pin order and precedence. The later of --classic and --fixes wins, --game-files wins
  // over --mod, and a language letter becomes --args right after the folders. "/abs//g" is tidied
  // to "/abs/g", and "g2" is taken from the launcher root. With --lifted, --fixes and
  // --logical-time are left out.
  expectStarts(r, {
      {{}, false, "ROOT/build/bin/qlm-dec --game RUN --logical-time --settings"},
      {{"d", "--classic", "--fixes=a,b"}, false,
       "ROOT/build/bin/qlm-dec --game RUN --args d --fixes=a,b --logical-time --settings"},
      {{"--fixes=a,b", "--classic", "e"}, false,
       "ROOT/build/bin/qlm-dec --game RUN --args e --classic --logical-time --settings"},
      {{"--fixes"}, false, "ROOT/build/bin/qlm-dec --game RUN --fixes --logical-time --settings"},
      {{"--scale=3", "--scale", "4", "--fullscreen", "--tv-back=no", "--new-game", "--load-slot", "2"}, false,
       "ROOT/build/bin/qlm-dec --game RUN --logical-time --settings --scale=3 --scale 4 --fullscreen "
       "--tv-back=no --new-game --load-slot 2"},
      {{"--settings=my.ini", "e"}, false,
       "ROOT/build/bin/qlm-dec --game RUN --args e --logical-time --settings=my.ini"},
      {{"--game-files", "g2", "--mod", "p"}, false, "ROOT/build/bin/qlm-dec --game ROOT/g2 --logical-time --settings"},
      {{"--game-files", "/abs//g"}, false, "ROOT/build/bin/qlm-dec --game /abs/g --logical-time --settings"},
      {{"--mod", "a+b", "d"}, true, "ROOT/build/bin/qlm-dec --game ROOT/build/mods/a+b/GID --args d --logical-time --settings"},
      {{"--mod=p"}, true, "ROOT/build/bin/qlm-dec --game ROOT/build/mods/p/GID --logical-time --settings"},
      {{"--lifted", "d", "--fixes=x", "--scale", "2"}, false, "ROOT/build/bin/qlm --game RUN --args d --settings --scale 2"},
      {{"--record", "rec.txt", "e", "--mouse", "free"}, false,
       "ROOT/build/bin/qlm --game ROOT/build/record_game --args e --record rec.txt --settings --mouse free"},
      // The network key goes to the environment, never into the vector.
      {{"--mp", "127.0.0.1:7000", "--mp-key", "SECRET", "--seat", "2"}, false,
       "ROOT/build/bin/qlm-dec --game RUN --logical-time --settings --mp 127.0.0.1:7000 --seat 2"},
      {{"--mp-key=SECRET"}, false, "ROOT/build/bin/qlm-dec --game RUN --logical-time --settings"},
  });
  // The starts above were only prepared, yet the copies are there: filling the safe is part of
  // prepareStart, not of running the engine.
  EXPECT_EQ(*readFile(r.sub("RUN/SOURCE1.RSC")), *readFile(r.game + "/SOURCE1.RSC"));
  EXPECT_EQ(*readFile(r.sub("RUN/QLM_U.EXE")), "MZ");  // for --lifted and --record
  EXPECT_EQ(*readFile(r.root + "/build/record_game/SOURCE2.RSC"), *readFile(r.game + "/SOURCE2.RSC"));
  EXPECT_EQ(*readFile(r.root + "/build/record_game/QLM_U.EXE"), "MZ");
  // Both spellings of the option give one entry; without the option the list is empty rather than
  // holding an entry with no value.
  EXPECT_EQ(engineEnv({"--mp-key", "SECRET"}), (Env{"QLM_MP_KEY=SECRET"}));
  EXPECT_EQ(engineEnv({"--mp-key=S2", "d"}), (Env{"QLM_MP_KEY=S2"}));
  EXPECT_TRUE(engineEnv({"d"}).empty());
}

// The folder the engine plays from holds copies of the resource files only: every start names the
// data image of the user's game folder (or of the game files folder given).
TEST(Play, StartsNameTheGameFoldersDataImage) {
  Root r;
  // The lower-case name is found as well, and the command line keeps the spelling on disk.
  put(r.game + "/qlm_u.exe", "MZ");
  // This folder holds a ready image and no program; the image is then the file named. A mod, in
  // contrast, still takes its image from the GAME folder.
  put(r.root + "/g2/QLM_DATA.BIN", "image");
  expectStarts(r, {
      {{}, false, "ROOT/build/bin/qlm-dec --game RUN --data-image GAME/qlm_u.exe --logical-time --settings"},
      {{"--mod", "p", "d"}, true,
       "ROOT/build/bin/qlm-dec --game ROOT/build/mods/p/GID --data-image GAME/qlm_u.exe --args d --logical-time --settings"},
      {{"--game-files", "g2"}, false,
       "ROOT/build/bin/qlm-dec --game ROOT/g2 --data-image ROOT/g2/QLM_DATA.BIN --logical-time --settings"},
  });
}

TEST(Play, OptionAndStartErrors) {
  Root r;
  // Texts are compared whole. The row with odd bytes shows the quoting: a quote and a backslash
  // get a backslash, the control byte 1 is written as \x01, the valid UTF-8 pair C3 A9 stays, and
  // the lone byte FF becomes \xff.
  struct Case {
    Args in;
    const char* want;
  } cases[] = {
      {{"--scale"}, "--scale needs a value -- the options: ./play.sh -h"},
      {{"--mp-key", ""}, "--mp-key needs a value -- the options: ./play.sh -h"},
      {{"--tv-back", "no"}, "unknown option \"no\" -- the options: ./play.sh -h"},
      {{"D"}, "unknown option \"D\" -- the options: ./play.sh -h"},
      {{"d", "--help"}, "unknown option \"--help\" -- the options: ./play.sh -h"},
      {{"a\"b\\\x01\xC3\xA9\xFF"}, "unknown option \"a\\\"b\\\\\\x01\xC3\xA9\\xff\" -- the options: ./play.sh -h"},
      {{"--mod="}, "--mod needs a value -- the options: ./play.sh -h"},
      {{"--mod"}, "--mod needs a value -- the options: ./play.sh -h"},
      {{"--game-files", ""}, "--game-files needs a value -- the options: ./play.sh -h"},
      {{"--settings="}, "--settings=FILE needs a file -- the options: ./play.sh -h"},
      {{"--settings", "x.ini"}, "--settings=FILE (with =) -- the options: ./play.sh -h"},
      {{"--record"}, "--record needs a value -- the options: ./play.sh -h"},
      {{"--record", "r", "--mod", "p"}, "--record plays the original game files, not a mod"},
      {{"--lifted"}, "--lifted: build/bin/qlm is not there (an outside program, not built here)"},
      {{"--record", "r"}, "--record: build/bin/qlm is not there (an outside program, not built here)"},
      {{"intro"}, "intro: build/bin/qlm-intro is not there (an outside program, not built here)"},
  };
  for (const auto& c : cases) {
    auto v = prepareStart(c.in, false, true);
    ASSERT_FALSE(v) << joined(c.in);
    EXPECT_EQ(v.error().what(), c.want);
  }
  // The pack is said not to be built, and the start fails. With true the golden rows pass although
  // no pack is on disk, so that flag is taken at its word. Only the head of the message is
  // compared, as the reason follows it.
  auto m = prepareStart({"--mod", "a+b"}, false, false);
  ASSERT_FALSE(m);
  EXPECT_TRUE(m.error().what().starts_with("the mod a+b was not built: ")) << m.error().what();

  // Comes last because every default start in this root fails from here on.
  fs::remove(r.bin + "/qlm-dec");
  EXPECT_EQ(prepareStart({}, false, false).error().what(), "the game: build/bin/qlm-dec is not built yet (make)");
}

// The player's folder is checked before anything is copied: each fault names that folder, where the
// game is missing it points to the test game, and the launcher root gets no safe.
TEST(Play, AFolderThatCannotBePlayedLeavesNoSafe) {
  Root r;
  // Ends the messages for a folder that is absent or has no game files; a folder with a missing or
  // cut file gets its own reason without this hint.
  const std::string hint =
      "set GAME to the folder with the game's files, or choose it in the launcher (./play.sh); to try it "
      "without the game: tools/make-test-game DIR, then GAME=DIR ./play.sh";
  const std::string cut = r.top + "/cut", lone = r.top + "/lone", empty = r.top + "/empty";
  fs::copy(r.game, cut);
  // 1000 bytes end inside the file's own directory of 3600 bytes, so the fault can be told from
  // the size alone.
  fs::resize_file(cut + "/SOURCE1.RSC", 1000);
  fs::copy(r.game, lone);
  fs::remove(lone + "/SOURCE2.RSC");
  fs::create_directories(empty);
  struct Case {
    std::string folder, want;
  } cases[] = {
      {r.top + "/nowhere", "the game folder " + r.top + "/nowhere does not exist: " + hint},
      {empty, "no game files in " + empty + " (SOURCE1.RSC and SOURCE2.RSC): " + hint},
      {lone, "the game files in " + lone + " cannot be played: SOURCE2.RSC is missing from the game folder"},
      {cut, "the game files in " + cut +
                " cannot be played: SOURCE1.RSC is incomplete: 1000 bytes, shorter than its directory of 3600 bytes"},
  };
  for (const auto& c : cases) {
    setEnv("GAME", c.folder.c_str());
    // Three ways to start must give the same folder error. There is no qlm in this root, so the
    // --lifted row also shows that the folder is checked before the program; the mod row shows
    // that a mod needs a playable game folder too.
    for (const Args& in : {Args{}, Args{"--lifted"}, Args{"--mod", "p"}}) {
      auto v = prepareStart(in, true, false);
      ASSERT_FALSE(v) << c.folder;
      EXPECT_EQ(v.error().what(), c.want);
    }
    // No start in this test succeeds, so a run folder could only come from copying before the
    // check.
    EXPECT_FALSE(fs::exists(r.root + "/run")) << c.folder;
  }
  // In German as well, for a console whose settings say German.
  setEnv("GAME", empty.c_str());
  // One error object holds its text for both languages: what() gives the English one, in("de") the
  // German one.
  EXPECT_EQ(prepareStart({}, false, false).error().in("de"),
            "keine Spieldateien in " + empty + " (SOURCE1.RSC und SOURCE2.RSC): GAME auf den Ordner mit den "
            "Spieldateien setzen oder ihn im Launcher wählen (./play.sh); zum Ausprobieren ohne das Spiel: "
            "tools/make-test-game DIR, dann GAME=DIR ./play.sh");
}

TEST(Play, IntroPlaysOnlyWhenAllowed) {
  Root r;
  // The stub leaves its working folder and arguments in intro.args beside itself, which proves
  // that it ran and how. Status 7 stands for a failing intro.
  putProgram(r.bin + "/qlm-intro", "#!/bin/sh\necho \"$PWD $*\" > \"$(dirname \"$0\")/intro.args\"\nexit 7\n");
  put(r.game + "/MCV.BIN", "m");
  put(r.game + "/DATAV.PCK", "d");
  put(r.root + "/build/INTRO_U.EXE", "MZi");
  ASSERT_TRUE(prepareStart({"intro"}, false, false));  // print mode: no intro
  EXPECT_FALSE(fs::exists(r.bin + "/intro.args"));
  // The file is read straight afterwards, so prepareStart has to wait until the intro has ended.
  ASSERT_TRUE(prepareStart({"intro", "d"}, false, true));  // its exit status is not looked at
  std::string ri = r.root + "/run_intro";
  // The intro runs with the launcher root as its working folder and gets a folder of its own,
  // run_intro, with the program from build/ copied in beside the game's files.
  EXPECT_EQ(*readFile(r.bin + "/intro.args"), r.root + " --game " + ri + " --exe " + ri + "/INTRO_U.EXE\n");
  EXPECT_EQ(*readFile(ri + "/MCV.BIN"), "m");
  EXPECT_EQ(*readFile(ri + "/INTRO_U.EXE"), "MZi");
}

TEST(Play, GameDirAndState) {
  Root r;
  EXPECT_EQ(gameDir(), r.game);
  setEnv("GAME", "../game");  // relative to the root, not to the working folder
  EXPECT_EQ(gameDir(), r.top + "/game");
  // An empty value is taken as a path relative to the root, which gives the root itself.
  setEnv("GAME", "");
  EXPECT_EQ(gameDir(), r.root);
  // Must come before any state is written: with GAME unset a folder kept in the state would win
  // over the root's parent, as the check after changeState shows.
  setEnv("GAME", nullptr);
  EXPECT_EQ(gameDir(), r.top);  // the root's parent, with nothing better around

  // Members without a value are left out of the file, so an empty state is an empty object.
  EXPECT_EQ(encodeState({}), "{}\n");
  ASSERT_TRUE(changeState([&](LauncherState& s) { s.game = r.game; }));
  EXPECT_EQ(*readFile(statePath()), "{\n \"game\": \"" + r.game + "\"\n}\n");
  EXPECT_EQ(gameDir(), r.game);  // the folder kept from the setup page
  // The change is applied to what is already stored: the game folder stays in the file. A false
  // maximised is not written.
  ASSERT_TRUE(changeState([](LauncherState& s) { s.window = WindowPlace{10, 20, 640, 480, false}; }));
  EXPECT_EQ(*readFile(statePath()), "{\n \"game\": \"" + r.game +
                                        "\",\n \"window\": {\n  \"x\": 10,\n  \"y\": 20,\n  \"width\": 640,\n  "
                                        "\"height\": 480\n }\n}\n");
  // The window can be used without a check because the call before stored one; its other numbers,
  // such as height 480, must survive this change.
  ASSERT_TRUE(changeState([](LauncherState& s) {
    s.game = "a<b>&c";
    s.window->maximised = true;
  }));
  auto s = loadState();
  EXPECT_EQ(s.game, "a<b>&c");
  EXPECT_TRUE(s.window->maximised);
  EXPECT_EQ(s.window->height, 480);
  EXPECT_NE(readFile(statePath())->find("a\\u003cb\\u003e\\u0026c"), std::string::npos);
  EXPECT_NE(readFile(statePath())->find("\"maximised\": true"), std::string::npos);
  // The outer closing brace is missing, so nothing is taken from the file, not even the x that
  // could be read.
  put(statePath(), "{\"game\": 5, \"window\": {\"x\": 3, \"y\": \"no\"}");
  s = loadState();
  EXPECT_EQ(s.game, "");
  EXPECT_FALSE(s.window);
  // The same text with its brace is valid JSON. Now members are judged one by one: x stays 3,
  // while y, being a string, falls back to -1 and the number given for game reads as empty.
  put(statePath(), "{\"game\": 5, \"window\": {\"x\": 3, \"y\": \"no\"}}");
  s = loadState();
  EXPECT_EQ(s.window->x, 3);
  EXPECT_EQ(s.window->y, -1);
}

TEST(Help, HeadColumnsAndLanguage) {
  Root r;
  std::string en = helpText("en");
  // The sizes pin the whole templates, so a change to the help text needs new numbers here.
  EXPECT_EQ(helpTemplate("en").size(), 4637u);
  EXPECT_EQ(helpTemplate("de").size(), 4881u);
  EXPECT_TRUE(en.starts_with("Tarvisk -- how to start it\n\n  ./play.sh                  the launcher in its own window"));
  EXPECT_NE(en.find("\n  ./play.sh d | e            the game at once"), en.npos);
  EXPECT_NE(en.find("\n                             play, multiplayer"), en.npos);  // the continued row
  EXPECT_NE(en.find("with these options this time:\n\n    --classic                exactly"), en.npos);
  // The commands beside the play path follow the play options, in the same columns.
  EXPECT_NE(en.find("this help\n\nThe other commands:\n    launcher | editor        the pages"), en.npos);
  EXPECT_NE(en.find("\n      --no-browser           no window and no browser"), en.npos);
  EXPECT_TRUE(en.ends_with("\nThe settings: " + settingsPath() + "\nThe original game files (SOURCE1.RSC, SOURCE2.RSC): " +
                           r.game + " (GAME=" + r.game + ")\n"));
  setEnv("ZORBEL_CMD", "./twenty-characters1");
  std::string longer = helpText("en");
  size_t at = longer.find("\n  ./twenty-characters1 editor        the content");
  ASSERT_NE(at, longer.npos);
  // The distance counts from the line break: 1 for it, 2 spaces, 20 for the command, 1 space, 6
  // for "editor" and 8 spaces make 38. The column has to move along with a longer command.
  EXPECT_EQ(longer.find("the content", at) - at, 38u);  // the text starts in column 38
  // The German text below is expected with ./play.sh again.
  setEnv("ZORBEL_CMD", nullptr);
  std::string de = helpText("de");
  EXPECT_TRUE(de.starts_with("Tarvisk -- so startet man es\n\n  ./play.sh                  der Launcher im eigenen Fenster"));
  EXPECT_NE(de.find("\nDie Einstellungen: "), de.npos);
}

TEST(Probe, StatusesByAnswer) {
  // Usage and a refused connection; answers from a live page are shown by the command-line test.
  EXPECT_EQ(probeCommand({}), 2);
  EXPECT_EQ(probeCommand({"a", "b"}), 2);
  // Port 1 on the loopback address normally has no listener, so the connection is refused at once
  // and no network is needed.
  EXPECT_EQ(probeCommand({"http://127.0.0.1:1/"}), 1);
}

// The unchanged game's safe follows the game files: one per set of files (their save slots do not
// count), an earlier run/ holding the files stays theirs, and files that are no resource files still
// tell folders apart.
TEST(Play, TheSafeFollowsTheGameFiles) {
  Root r;
  // Writes a variant of the test game: extra is the number of a resource to add, names fills
  // resource 209 with 400 equal letters (1 gives 'b', 2 gives 'c'), and 0 leaves either out.
  auto kitGame = [&](const std::string& dir, int extra, int names) {
    kit::TestGame g = kit::build_test_game();
    if (extra) g.source1.set(extra, "more");
    if (names) g.source1.set(209, std::string(400, char('a' + names)));
    ASSERT_TRUE(kit::write_test_game(g, dir));
  };
  std::string a = r.top + "/a", a2 = r.top + "/a2", b = r.top + "/b";
  kitGame(a, 0, 0);
  kitGame(a2, 0, 1);  // the same game with other tape names
  // One more resource makes this a different game, so its id has to differ, unlike that of a2.
  kitGame(b, 598, 0);
  std::string ida = gameFilesId(a);
  ASSERT_EQ(ida.size(), 16u);
  EXPECT_EQ(gameFilesId(a2), ida);
  EXPECT_NE(gameFilesId(b), ida);
  EXPECT_NE(gameFilesId(r.game), "") << "bytes that are no resources hash too";
  EXPECT_EQ(gameFilesId(r.top + "/none"), "");

  // Asked before run/ holds any files; the same call answers run/ itself once a's files lie there,
  // even with other tape names.
  EXPECT_EQ(runSafeFor(a), r.root + "/run/" + ida);
  kitGame(r.root + "/run", 0, 2);  // run/ of an earlier version, with a's files
  EXPECT_EQ(runSafeFor(a), r.root + "/run");
  // b's files do not match those in run/, so its safe is a folder inside run/ beside a's files.
  EXPECT_EQ(runSafeFor(b), r.root + "/run/" + gameFilesId(b));
  // A folder without files has the empty id and falls back to run/ itself.
  EXPECT_EQ(runSafeFor(r.top + "/none"), r.root + "/run");

  setEnv("GAME", b.c_str());
  auto v = prepareStart({}, false, false);
  ASSERT_TRUE(v) << v.error().what();
  // The prepared start must agree with runSafeFor: the folder is read back from the argument
  // vector, and the copy in it has to be b's file, not the one lying in run/.
  EXPECT_EQ(gameFolderOf(*v), r.root + "/run/" + gameFilesId(b));
  EXPECT_EQ(*readFile(r.root + "/run/" + gameFilesId(b) + "/SOURCE1.RSC"), *readFile(b + "/SOURCE1.RSC"));
}
