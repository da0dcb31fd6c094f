// The command line: every option's accepted values and messages, the settings that apply where an
// option is absent, the checks after parsing and the network game's parameter line.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/adlib.h"
#include "core/clock.h"
#include "core/dos.h"
#include "core/dispatch.h"
#include "core/events.h"
#include "core/fixes.h"
#include "core/idle_skip.h"
#include "core/options.h"
#include "core/setting_opts.h"
#include "app/cmdline.h"
#include "core/settings.h"
#include "app/setting_rows.h"
#include "kit.h"

#include <sys/stat.h>

namespace {

// A status of -1 means the start goes on; 0 or more is the status the program would end with.
struct Parsed {
  int status;
  std::string out, err;
};

// Parses a command line from the start values; with `apply` the settings and checks follow.
Parsed parse(std::vector<std::string> args, bool apply = false) {
  // Options and settings are globals, so without these resets a value from an earlier parse would
  // pass for one of this line.
  options_reset();
  settings_reset();
  args.insert(args.begin(), "qlm-dec");
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must not change from here until the parse
  // is done.
  for (auto& a : args) argv.push_back(a.data());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int status = cmdline_parse(int(argv.size()), argv.data());
  // Settings and checks run only if the parse wants to go on. The answer of the checks then
  // replaces the parse's status.
  if (status < 0 && apply) {
    settings_apply();
    status = startup_checks();
  }
  Parsed p{status, "", ""};
  p.err = testing::internal::GetCapturedStderr();
  p.out = testing::internal::GetCapturedStdout();
  return p;
}

// Only the beginning of the usage line is fixed here. The options in its middle come partly from
// the setting rows, which a later test checks one by one.
const std::string usage_start = "usage: qlm-dec [--interp] [--stackchk] [--fixes[=LIST]|--classic]";

// Covers unknown names, a missing value at the end of the line and a value given to an option that
// takes none. A shortened name such as --vers is unknown too, not taken for --version.
TEST(Cmdline, UsageErrorsNameTheOption) {
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  } cases[] = {
      {{"--gmae", "g"}, "unknown option --gmae"},
      {{"-x"}, "unknown option -x"},
      {{"--vers"}, "unknown option --vers"},
      {{"--game"}, "--game needs a value"},
      {{"--headless", "--scale"}, "--scale needs a value"},
      {{"--interp=1"}, "--interp takes no value"},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_EQ(p.status, 2) << c.args[0];
    // The option's line, then the one usage line.
    EXPECT_TRUE(p.err.starts_with(c.first_line + "\n" + usage_start)) << p.err;
    EXPECT_TRUE(p.err.ends_with("[--settings[=FILE]] [--write-data FILE]\n"));
    // Two line ends prove that the parse stops at the first fault and adds no second complaint.
    EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 2);
  }
}

// Unlike an unknown option, a wrong value prints no usage line, so the whole error text is
// compared. Limits are tried just outside, such as 18 offers where 17 is the most. 750000 lies in
// the credit line's range but off its steps of 100000. Yes/no options print two lines, one from
// the reader of the word and one from the option.
TEST(Cmdline, BadValues) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--aspect", "wide"}, "aspect: 4:3, square or stretch, not 'wide'\n"},
      {{"--filter=blur"}, "filter: sharp, nearest, linear, mmpx or hr-pixel, not 'blur'\n"},
      {{"--cast-fit=maybe"}, "[settings] 'maybe' is not yes or no\n--cast-fit: yes or no, not 'maybe'\n"},
      {{"--ad-fit=Yes"}, "[settings] 'Yes' is not yes or no\n--ad-fit: yes or no, not 'Yes'\n"},
      {{"--mouse", "trapped"}, "mouse: captured, free or system, not 'trapped'\n"},
      {{"--start-money", "100000001"}, "start money: dollars from 0 to 100000000, not '100000001'\n"},
      {{"--start-money", "5x"}, "start money: dollars from 0 to 100000000, not '5x'\n"},
      {{"--start-money="}, "start money: dollars from 0 to 100000000, not ''\n"},
      {{"--credit-line", "750000"},
       "credit line: dollars from 300000 to 100000000 in steps of 100000, or original, not '750000'\n"},
      {{"--credit-line", "200000"},
       "credit line: dollars from 300000 to 100000000 in steps of 100000, or original, not '200000'\n"},
      {{"--terror-damage", "-1"}, "terror damage: dollars from 0 to 100000000, not '-1'\n"},
      {{"--rudar-prize", "1,2,3"}, "rudar prize: one amount or four (news, culture, shows, series), not '1,2,3'\n"},
      {{"--rudar-prize", "1,2,3,4,5"},
       "rudar prize: one amount or four (news, culture, shows, series), not '1,2,3,4,5'\n"},
      {{"--rudar-prize", "1,2,x,4"}, "rudar prize: dollars from 0 to 100000000, not 'x'\n"},
      {{"--ad-offers", "18"}, "--ad-offers: from 10 to 17 offers, not '18'\n"},
      {{"--film-offers", "9"}, "--film-offers: from 10 to 17 offers, not '9'\n"},
      {{"--auction-lots", "21"}, "--auction-lots: from 10 to 20 offers, not '21'\n"},
      {{"--ai-improve", "max"}, "--ai-improve: off, normal or strong, not 'max'\n"},
      {{"--seats", "3"}, "--seats: 1, or 2 with a spectator (multiplayer stage 2)\n"},
      {{"--seats", "0"}, "--seats: 1..3\n"},
      {{"--seats", "4"}, "--seats: 1..3\n"},
      {{"--humans", "1"}, "--humans A,B[,C]: the stations (1..3) of seat 0, seat 1 (and seat 2), all different\n"},
      {{"--humans", "2,2"}, "--humans A,B[,C]: the stations (1..3) of seat 0, seat 1 (and seat 2), all different\n"},
      {{"--clamp", "10:20"}, "--clamp SEG:OFF:MIN\n"},
      {{"--difficulty", "4"}, "--difficulty: 1 (easy), 2 (normal) or 3 (difficult)\n"},
      {{"--names", "A,B,C,D"}, "--names A,B,C: up to 8 characters each (letters, digits, space, punctuation)\n"},
      {{"--names", "NINECHARS"}, "--names A,B,C: up to 8 characters each (letters, digits, space, punctuation)\n"},
      {{"--seed", "65536"}, "--seed: 0..65535\n"},
      {{"--knock", "121"}, "--knock: game minutes from 0 to 120, not '121'\n"},
      {{"--mp-key", "ABC"}, "--mp-key: up to 64 hex digits\n"},
      {{"--mp-key", std::string(65, 'a')}, "--mp-key: up to 64 hex digits\n"},
      {{"--load-slot", "11"}, "--load-slot: a slot of the safe, 1 to 10, not '11'\n"},
      {{"--mips", "0"}, "--mips: instructions per microsecond, a positive number, not '0'\n"},
      {{"--mips", "-2"}, "--mips: instructions per microsecond, a positive number, not '-2'\n"},
      {{"--mp-load", "/nonexistent/x"}, "--mp-load /nonexistent/x: No such file or directory\n"},
      {{"--scale", "abc"}, "--scale: the window N times 320x240, N from 1 to 8, not 'abc'\n"},
      {{"--scale", "0"}, "--scale: the window N times 320x240, N from 1 to 8, not '0'\n"},
      {{"--scale=9"}, "--scale: the window N times 320x240, N from 1 to 8, not '9'\n"},
      {{"--view-seat", "3"}, "--view-seat: a seat from 0 to 2, not '3'\n"},
      {{"--view-seat", "-1"}, "--view-seat: a seat from 0 to 2, not '-1'\n"},
  };
  for (const auto& c : cases) {
    // The settings and checks are left out, so each of these values has to be refused by the parse
    // itself.
    Parsed p = parse(c.args);
    EXPECT_EQ(p.status, 2) << c.args[0];
    EXPECT_EQ(p.err, c.message) << c.args[0];
  }
}

// The seat's key: --mp-key, else QLM_MP_KEY (the launcher's way), with one check and message.
TEST(Cmdline, TheSeatsKeyFromTheOptionElseTheEnvironment) {
  // A faulty environment key does no harm while the option gives a good one, but a faulty option
  // isn't rescued by a good environment key.
  struct Case {
    const char* env;
    std::vector<std::string> args;
    int status;
    std::string key, err;
  } cases[] = {
      {nullptr, {}, -1, "", ""},
      {"abc123", {}, -1, "abc123", ""},
      {"abc123", {"--mp-key", "00ff"}, -1, "00ff", ""},
      {"NOTHEX", {}, 2, "", "--mp-key: up to 64 hex digits\n"},
      {"NOTHEX", {"--mp-key=00ff"}, -1, "00ff", ""},
      {"abc123", {"--mp-key", "NOTHEX"}, 2, "", "--mp-key: up to 64 hex digits\n"},
  };
  for (const Case& c : cases) {
    // A null entry has to remove the variable, since the value of the case before would otherwise
    // still be set.
    if (c.env)
      setenv("QLM_MP_KEY", c.env, 1);
    else
      unsetenv("QLM_MP_KEY");
    Parsed p = parse(c.args);
    const std::string what = std::string(c.env ? c.env : "-") + " " + (c.args.empty() ? "" : c.args.back());
    EXPECT_EQ(p.status, c.status) << what;
    EXPECT_EQ(p.err, c.err) << what;
    // The key is compared only where the parse succeeded; a refused line makes no promise about
    // it.
    if (c.status < 0) {
      EXPECT_EQ(net_key, c.key) << what;
    }
  }
  // The environment belongs to the whole test process, so the last case's key must not reach later
  // tests.
  unsetenv("QLM_MP_KEY");
}

// One long line sets nearly every option, so it also shows that they don't disturb each other.
// Some numbers are read leniently: 5x counts as 5, 2.5abc as 2.5 and 1x as 1. The last word has no
// dashes and is ignored.
TEST(Cmdline, ValuesReachTheirGlobals) {
  Parsed p = parse({"--interp", "--headless", "--game", "g", "--exe", "dir/QLM_U.EXE", "--scale", "5x", "--fast",
                    "--nosound", "--args", "d", "--fullscreen", "--aspect", "16:10", "--filter", "hr",
                    "--integer", "--cast-fit", "--mouse", "system", "--start-money", "0", "--credit-line",
                    "original", "--terror-damage", "100000000", "--rudar-prize", "5000", "--ad-offers", "17",
                    "--film-offers=12", "--auction-lots", "20", "--ai-improve", "strong", "--fourth-speed=no",
                    "--skip-intro", "--series-topicality=on", "--mips", "2.5abc", "--seat", "1x", "--humans",
                    "1,2,2", "--names", "A B,,C", "--seed", "77", "--knock", "0", "--difficulty", "3",
                    "--mp-key", "00ff", "--view-seat", "2", "--trace-dos", "--logical-time", "--no-idle-skip", "--clamp", "0010:0020:-5", "notanoption"});
  // Stops here if the line was refused, as the values below would then say nothing.
  ASSERT_EQ(p.status, -1) << p.err;
  EXPECT_EQ(use_native, 0);
  EXPECT_EQ(host_headless, 1);
  EXPECT_EQ(game_dir, "g");
  // The folder and the _U before the extension are dropped: dir/QLM_U.EXE becomes QLM.EXE.
  EXPECT_EQ(dos_program_name, "QLM.EXE");
  EXPECT_EQ(scale, 5);
  EXPECT_EQ(adlib_enabled, 0);
  EXPECT_EQ(game_args, "d");
  EXPECT_EQ(display_fullscreen, 1);
  EXPECT_EQ(display_square, 1);
  EXPECT_EQ(display_filter, 4);
  EXPECT_EQ(display_integer, 1);
  EXPECT_EQ(cast_fit_opt, 1);
  EXPECT_EQ(mouse_free, 1);
  // The system mouse sets both flags, while plain free sets only the first.
  EXPECT_EQ(mouse_system, 1);
  EXPECT_EQ(start_money_opt, 0);
  // 0 stands for the original credit line, as distinct from -1, which means that nothing was
  // chosen.
  EXPECT_EQ(credit_line_opt, 0);
  EXPECT_EQ(terror_damage_opt, 100000000);
  // A single amount fills all the prizes; otherwise one must be given for each.
  for (long r : rudar_prize_opt) EXPECT_EQ(r, 5000);
  EXPECT_EQ(ad_offers_opt, 17);
  EXPECT_EQ(film_offers_opt, 12);
  EXPECT_EQ(auction_lots_opt, 20);
  EXPECT_EQ(ai_improve_opt, 2);
  EXPECT_EQ(fourth_speed_opt, 0);
  EXPECT_EQ(skip_intro_opt, 1);
  EXPECT_EQ(series_top_opt, 1);
  EXPECT_DOUBLE_EQ(mips_opt, 2.5);
  EXPECT_EQ(mp_seat, 1);
  EXPECT_EQ(seats_n, 2);  // a third station equal to the second is ignored
  EXPECT_EQ(seats_humans, 2);
  EXPECT_EQ(seat_station[0], 1);
  EXPECT_EQ(seat_station[1], 2);
  EXPECT_STREQ(new_game_names[0], "A B");
  // The empty name between the two commas keeps its place, so C stays with the third station.
  EXPECT_STREQ(new_game_names[1], "");
  EXPECT_STREQ(new_game_names[2], "C");
  EXPECT_EQ(seed_opt, 77);
  EXPECT_EQ(difficulty_opt, 3);
  EXPECT_EQ(net_key, "00ff");
  EXPECT_EQ(host_view_seat, 2);
  EXPECT_EQ(dos_trace, 1);
  EXPECT_EQ(logical_time, 1);
  EXPECT_EQ(idle_skip_on, 0);
  ASSERT_EQ(clamp_list.size(), 1u);
  // 0x1B0 is added to the segment before it becomes a linear address: (0x10 + 0x1B0) * 16 + 0x20 =
  // 0x1C20.
  EXPECT_EQ(clamp_list[0].lin, (0x10u + 0x1B0) * 16 + 0x20);
  EXPECT_EQ(clamp_list[0].min, -5);
}

TEST(Cmdline, OrderAndOptionalValues) {
  EXPECT_EQ(parse({"--exe", "x/GAME_U.EXE"}).status, -1);
  EXPECT_EQ(dos_program_name, "GAME.EXE");
  // An optional value only counts when joined with '='; the next argument is no option and ignored.
  EXPECT_EQ(parse({"--tv-back", "no"}).status, -1);
  // The separate word "no" is not taken as the value, so the option counts as given alone and
  // switches on.
  EXPECT_EQ(tv_back_opt, 1);
  // Later options of a kind overwrite earlier ones.
  EXPECT_EQ(parse({"--fixes=intruder", "--classic"}).status, -1);
  // --classic leaves no fix list at all, even though one was given before it. In the other order a
  // bare --fixes brings back "all".
  EXPECT_EQ(fix_spec, nullptr);
  EXPECT_EQ(parse({"--classic", "--fixes"}).status, -1);
  EXPECT_STREQ(fix_spec, "all");
  EXPECT_EQ(parse({"--credit-line", "0"}).status, -1);
  // The amount 0 is accepted although it lies below the smallest credit line, and means the same
  // as "original".
  EXPECT_EQ(credit_line_opt, 0);
  EXPECT_EQ(parse({"--humans", "3,1,2"}).status, -1);
  // Three different stations make three seats; a third one equal to the second would leave two.
  EXPECT_EQ(seats_n, 3);
  EXPECT_EQ(parse({"--difftest"}).status, -1);
  // The difference test switches native dispatch off by itself, without --interp.
  EXPECT_EQ(use_native, 0);
  EXPECT_EQ(difftest_on, 1);
  // What follows a bare -- is no longer read as an option, so --bogus isn't reported.
  EXPECT_EQ(parse({"--", "--bogus"}).status, -1);
}

// --version ends the line; --write-data writes once the whole line is read, so the game folder
// counts wherever it stands and a faulty option after it is a usage error like any other.
TEST(Cmdline, VersionEndsTheLineWriteDataReadsItWhole) {
  Parsed p = parse({"--version", "--bogus"});
  EXPECT_EQ(p.status, 0);
  // The build name stands alone on its line and must be 12 lowercase hex digits, a form that
  // mp_param_line also passes on.
  EXPECT_EQ(p.out, std::string(qlm_build) + "\n");
  EXPECT_EQ(std::string(qlm_build).size(), 12u);
  EXPECT_EQ(std::string(qlm_build).find_first_not_of("0123456789abcdef"), std::string::npos);
  kit::TempDir dir("nodata");
  const std::string out = (dir.path / "d.bin").string();
  // Both orders must name the same folder, which fails if the data were written as soon as the
  // option is met.
  for (const auto& args : {std::vector<std::string>{"--game", dir.path.string(), "--write-data", out},
                           std::vector<std::string>{"--write-data", out, "--game", dir.path.string()}}) {
    p = parse(args);
    // Status 1 tells a game folder without the program from a usage error, which would be 2.
    EXPECT_EQ(p.status, 1) << args[0];
    EXPECT_NE(p.err.find("QLM_U.EXE into the game folder (" + dir.path.string() + ")"), std::string::npos) << p.err;
    EXPECT_EQ(p.err.find("usage"), std::string::npos);
  }
  p = parse({"--write-data", out, "--bogus"});
  EXPECT_EQ(p.status, 2);
  EXPECT_NE(p.err.find("unknown option --bogus"), std::string::npos) << p.err;
  // The faulty option comes after --write-data, so a file here would mean that writing began
  // before the line was fully read.
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(Cmdline, FixesListAndUnknownFixes) {
  // fix_init runs first among the checks: the table, or a misspelt name, ends the engine there.
  auto checks_of = [](const char* fixes) {
    // Runs in the child process of the death test. EXPECT_EXIT matches only the error stream, so
    // the printed table is discarded here.
    std::freopen("/dev/null", "w", stdout);
    options_reset();
    std::string opt = std::string("--fixes=") + fixes;
    // --load-slot together with --new-game is an error of its own. If the fixes weren't checked
    // first, its message would appear instead of the expected output.
    char* argv[] = {const_cast<char*>("qlm-dec"), opt.data(), const_cast<char*>("--load-slot=1"),
                    const_cast<char*>("--new-game")};
    cmdline_parse(4, argv);
    // Ends the child with the checks' status if they return, so both ways out can be compared.
    std::exit(startup_checks());
  };
  // The empty pattern demands that listing the fixes writes nothing to the error stream.
  EXPECT_EXIT(checks_of("list"), testing::ExitedWithCode(0), "^$");
  EXPECT_EXIT(checks_of("intruder,nosuch"), testing::ExitedWithCode(2), "^unknown fix 'nosuch' \\(--fixes=list\\)\n$");
}

// These lines parse without a fault, and only the checks refuse them. /dev/null exists but is no
// folder, so it gets a different message from a missing path.
TEST(Cmdline, ChecksAfterParsing) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--load-slot", "3", "--new-game"},
       "--load-slot: a single player's game, not with --new-game, --mp-load or --humans\n"},
      {{"--load-slot", "3", "--humans", "1,2"},
       "--load-slot: a single player's game, not with --new-game, --mp-load or --humans\n"},
      {{"--dump-on", "10:20:"}, "--dump-on SEG:OFF:DIR\n"},
      {{"--dump-on", "zz"}, "--dump-on SEG:OFF:DIR\n"},
      {{"--game", "/nonexistent/zorbel-game"}, "--game /nonexistent/zorbel-game: no such folder\n"},
      {{"--game", "/dev/null"}, "--game /dev/null: not a folder\n"},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.args, true);
    EXPECT_EQ(p.status, 2) << c.args[0];
    EXPECT_EQ(p.err, c.message);
  }
  kit::TempDir dir("mpload");
  // The file holds only its 8-byte mark, so reading must stop at the first missing field and leave
  // the load size at 0.
  std::ofstream(dir.path / "s.qlmmp") << "QLMMPSV1";
  Parsed p = parse({"--mp-load", (dir.path / "s.qlmmp").string()}, true);
  EXPECT_EQ(p.status, 2);
  EXPECT_EQ(p.err, "--mp-load " + (dir.path / "s.qlmmp").string() + ": the file is cut short\n");
  EXPECT_EQ(mp_load_size, 0u);
  // The smallest valid file: no description, the bare image, no humans.
  {
    // The braces close the stream, and so flush the file, before the parse below reads it.
    std::ofstream f(dir.path / "s.qlmmp", std::ios::binary);
    // After the mark come a length of 0 for the description, the image's length with its low byte
    // first (E5 92 is 0x92E5, or 37605) and the image itself. The last part is a length of 3 and
    // its three bytes.
    f << "QLMMPSV1" << std::string(4, '\0') << std::string("\xE5\x92\0\0", 4) << std::string(37605, '\0')
      << std::string("\x03\0\0\0\x01\0\0", 7);
  }
  p = parse({"--mp-load", (dir.path / "s.qlmmp").string()}, true);
  EXPECT_EQ(p.status, 2);
  // The savegame itself is accepted now, as its size below shows. What stops the start is the
  // missing list of stations.
  EXPECT_EQ(p.err, "--mp-load needs --humans (the savegame's stations)\n");
  // The size counts the whole file, length fields and mark included: 37628 bytes.
  EXPECT_EQ(mp_load_size, 8u + 4 + 4 + 37605 + 4 + 3);
  EXPECT_EQ(new_game_opt, 1);

  p = parse({"--dump-on", "0010:0002:out/dir", "--mips", "20"}, true);
  EXPECT_EQ(p.status, -1) << p.err;
  // The same shift of the segment as for --clamp: 0x1C0 * 16 + 2 = 0x1C02.
  EXPECT_EQ(dump_on_lin, (0x10u + 0x1B0) * 16 + 2);
  EXPECT_EQ(dump_on_dir, "out/dir");
  // The parse only stores the option's value; the speed in use is set from it by the steps after
  // parsing.
  EXPECT_DOUBLE_EQ(insns_per_us, 20.0);

  // The hr-pixel filter needs native dispatch and the 4x renderer.
  p = parse({"--filter", "hr-pixel", "--interp"}, true);
  // A filter that can't work here is no error: the start goes on with filter 0 and a message names
  // the one refused.
  EXPECT_EQ(p.status, -1);
  EXPECT_EQ(display_filter, 0);
  EXPECT_NE(p.err.find("hr-pixel"), std::string::npos);
}

// Gives each test its own settings file in a temporary folder. The folder is declared before the
// path because members are initialised in that order and the path is built from it.
struct CmdlineSettings : ::testing::Test {
  kit::TempDir dir{"cmdset"};
  std::string path = (dir.path / "settings.ini").string();
  // Replaces the whole file. The temporary stream closes at the end of the statement, so the text
  // is on disk before the next run reads it.
  void write(const std::string& text) { std::ofstream(path) << text; }
  Parsed run(std::vector<std::string> args) {
    // Every run names the test's file, so the user's own settings are never read.
    args.push_back("--settings=" + path);
    return parse(args, true);
  }
  // The options the settings set (fixes, money, ...) would reach the suites run after this one.
  void TearDown() override {
    options_reset();
    settings_reset();
  }
};

// The first run takes every value from the file. The second run reads the same file with options
// whose values differ from it, so a setting that overrode its option would show.
TEST_F(CmdlineSettings, SettingsApplyWhereTheOptionIsAbsent) {
  write("[display]\nfullscreen = yes\nscale = 0\naspect = stretch\nfilter = linear\nai_pictures = set.ki\n"
        "integer = on\ncast_fit = 1\n[game]\nlanguage = german\nfixes = intruder,random0\nstart_money = 5\n"
        "credit_line = original\nterror_damage = 7\nrudar_news = 1\nrudar_series = 4\nad_offers = 11\n"
        "film_offers = 12\nauction_lots = 13\nskip_intro = yes\nai_improve = normal\n[sound]\nsound = off\n"
        "[input]\nmouse = free\ntv_back = yes\n");
  Parsed p = run({});
  ASSERT_EQ(p.status, -1) << p.err;
  EXPECT_EQ(display_fullscreen, 1);
  EXPECT_EQ(scale, 3);  // below 1: ignored
  EXPECT_EQ(display_square, 2);
  EXPECT_EQ(display_filter, 2);
  EXPECT_EQ(ai_pictures_path, "set.ki");
  EXPECT_EQ(display_integer, 1);
  EXPECT_EQ(cast_fit_opt, 1);
  // The language is turned into the game's own argument, "d" for german.
  EXPECT_EQ(game_args, "d");
  EXPECT_STREQ(fix_spec, "intruder,random0");
  // The names in the list are combined into one mask, so exactly these two fixes are on.
  EXPECT_EQ(fix_mask, FIX_INTRUDER | FIX_RANDOM0);
  EXPECT_EQ(start_money_opt, 5);
  EXPECT_EQ(credit_line_opt, 0);
  EXPECT_EQ(terror_damage_opt, 7);
  // The file has one key for each prize, while the command line takes them all in one option.
  EXPECT_EQ(rudar_prize_opt[0], 1);
  EXPECT_EQ(rudar_prize_opt[1], 0);  // from the defaults the file gained
  EXPECT_EQ(rudar_prize_opt[3], 4);
  EXPECT_EQ(ad_offers_opt, 11);
  EXPECT_EQ(film_offers_opt, 12);
  EXPECT_EQ(auction_lots_opt, 13);
  EXPECT_EQ(skip_intro_opt, 1);
  EXPECT_EQ(ai_improve_opt, 1);
  EXPECT_EQ(adlib_enabled, 0);
  // The file's "free" sets only the first mouse flag, as the option does.
  EXPECT_EQ(mouse_free, 1);
  EXPECT_EQ(mouse_system, 0);
  EXPECT_EQ(tv_back_opt, 1);

  // Each option blocks its setting.
  p = run({"--scale", "2", "--aspect", "4:3", "--filter", "mmpx", "--cast-fit=no", "--args", "e", "--fixes=all",
           "--start-money", "9", "--credit-line", "400000", "--rudar-prize", "2", "--ad-offers", "10", "--nosound",
           "--mouse", "captured", "--tv-back=no", "--ai-improve", "off", "--skip-intro=no"});
  ASSERT_EQ(p.status, -1) << p.err;
  EXPECT_EQ(scale, 2);
  EXPECT_EQ(display_square, 0);
  EXPECT_EQ(display_filter, 3);
  EXPECT_EQ(cast_fit_opt, 0);
  // --args wins over the file's german, which would have given "d".
  EXPECT_EQ(game_args, "e");
  EXPECT_EQ(fix_mask, FIX_ALL);
  EXPECT_EQ(start_money_opt, 9);
  EXPECT_EQ(credit_line_opt, 400000);
  // One amount on the command line also replaces the fourth prize, for which the file has 4.
  EXPECT_EQ(rudar_prize_opt[3], 2);
  EXPECT_EQ(ad_offers_opt, 10);
  EXPECT_EQ(mouse_free, 0);
  EXPECT_EQ(tv_back_opt, 0);
  // 0 is a real choice here: "off" has to hold against the file's "normal" and not count as an
  // absent option.
  EXPECT_EQ(ai_improve_opt, 0);
  EXPECT_EQ(skip_intro_opt, 0);
}

// An empty fix list counts as none, and classic = yes outweighs fixes = all in the file. A --fixes
// option outweighs both. A file without a language gives "e", "ask" gives no argument at all, and
// --args comes before any language.
TEST_F(CmdlineSettings, FixesClassicAndLanguage) {
  struct Case {
    std::string game;
    std::vector<std::string> args;
    bool fixes_on;
    std::string args_after;
  } cases[] = {
      {"fixes = none\n", {}, false, "e"},
      {"fixes = classic\n", {}, false, "e"},
      {"fixes =\n", {}, false, "e"},
      {"fixes = all\nclassic = yes\n", {}, false, "e"},
      {"fixes = none\nclassic = yes\n", {"--fixes"}, true, "e"},
      {"classic = yes\n", {"--fixes=intruder"}, true, "e"},
      {"language = ask\n", {}, true, ""},
      {"language = d\n", {}, true, "d"},
      {"language = german\n", {"--args", "x"}, true, "x"},
  };
  for (const auto& c : cases) {
    write("[game]\n" + c.game);
    Parsed p = run(c.args);
    ASSERT_EQ(p.status, -1) << p.err;
    // Only on or off matters here; which fixes a list selects is tested above.
    EXPECT_EQ(fix_mask != 0, c.fixes_on) << c.game;
    EXPECT_EQ(game_args, c.args_after) << c.game;
  }
}

TEST_F(CmdlineSettings, BadSettingsArePrintedAndIgnored) {
  write("[display]\nfullscreen = maybe\naspect = wide\nfilter = blur\n[game]\nlanguage = klingon\n"
        "start_money = -5\ncredit_line = 750000\nterror_damage = x\nrudar_shows = 100000001\nad_offers = 18\n"
        "auction_lots = 9\nai_improve = max\n[input]\nmouse = trapped\n");
  Parsed p = run({});
  // The same wrong values would end the program with status 2 on the command line. In the file
  // they are only reported.
  ASSERT_EQ(p.status, -1);
  // Each line is searched for by itself, so the order of the messages and any others between them
  // are left open.
  for (const char* line : {
           "[settings] 'maybe' is not yes or no\n",
           "aspect: 4:3, square or stretch, not 'wide'\n",
           "filter: sharp, nearest, linear, mmpx or hr-pixel, not 'blur'\n",
           "[settings] language: english, german or ask, not 'klingon'\n",
           "start money: dollars from 0 to 100000000, not '-5'\n",
           "credit line: dollars from 300000 to 100000000 in steps of 100000, or original, not '750000'\n",
           "[settings] terror_damage: dollars from 0 to 100000000, not 'x'\n",
           "rudar_shows: dollars from 0 to 100000000, not '100000001'\n",
           "[settings] ad_offers: from 10 to 17 offers, not '18'\n",
           "[settings] auction_lots: from 10 to 20 offers, not '9'\n",
           "[settings] ai_improve: off, normal or strong, not 'max'\n",
           "mouse: captured, free or system, not 'trapped'\n",
       })
    EXPECT_NE(p.err.find(line), std::string::npos) << line;
  EXPECT_EQ(display_fullscreen, 0);
  // A refused amount leaves -1, the mark for "not chosen", and not 0, which would be a valid
  // amount of money.
  EXPECT_EQ(start_money_opt, -1);
  EXPECT_EQ(credit_line_opt, -1);
  EXPECT_EQ(rudar_prize_opt[2], -1);
  EXPECT_EQ(ad_offers_opt, 0);
  EXPECT_EQ(mouse_free, 0);
}

// The window scale follows one rule in the file and on the command line (the schema's 1 to 8, read
// leniently): a wrong value in the file is named and the default stays, on the command line it ends
// with status 2; a yes/no key with a wrong value is named with its key.
TEST_F(CmdlineSettings, EveryValueOfTheFileIsCheckedAndAWrongOneNamed) {
  // The number at the start of the text counts: 10^30 is read as 10, which is above 8 and
  // therefore wrong. "nan" has no number to read.
  for (const char* bad : {"10^30", "-5", "nan", "0", "99", "12"}) {
    write(std::string("[display]\nscale = ") + bad + "\n");
    Parsed p = run({});
    ASSERT_EQ(p.status, -1) << p.err;
    // The default of 3 must stay; a value that is out of range isn't moved to the nearest limit.
    EXPECT_EQ(scale, 3) << bad;
    EXPECT_NE(p.err.find(std::string("[settings] scale: the window N times 320x240, N from 1 to 8, not '") + bad + "'\n"),
              std::string::npos)
        << bad << ": " << p.err;
    // The same text as an option gives the same explanation, but ends the start.
    Parsed c = parse({"--scale", bad});
    EXPECT_EQ(c.status, 2) << bad;
    EXPECT_NE(c.err.find(std::string("--scale: the window N times 320x240, N from 1 to 8, not '") + bad + "'\n"),
              std::string::npos)
        << c.err;
  }
  write("[display]\nscale = 8\nfullscreen = maybe\n[sound]\nsound = loud\n[game]\nclassic = often\n");
  Parsed p = run({});
  // The valid scale is used although other keys of the same file are wrong.
  EXPECT_EQ(scale, 8);
  for (const char* line : {"[settings] fullscreen: yes or no, not 'maybe'\n", "[settings] sound: on or off, not 'loud'\n",
                           "[settings] classic: yes or no, not 'often'\n"})
    EXPECT_NE(p.err.find(line), std::string::npos) << line << p.err;
  // A wrong word leaves the sound at its default, which is on.
  EXPECT_EQ(adlib_enabled, 1);
  // An unknown fix (or "list") in the file is named and no fix is taken; on the command line it ends.
  for (const char* bad : {"intruder,bogus", "list"}) {
    write(std::string("[game]\nfixes = ") + bad + "\n");
    p = run({});
    ASSERT_EQ(p.status, -1) << p.err;
    // The valid name in front of the unknown one isn't taken either; one bad name drops the whole
    // list.
    EXPECT_EQ(fix_mask, 0u) << bad;
    EXPECT_NE(p.err.find("[settings] fixes: all, none or names of fixes (--fixes=list), not '"), std::string::npos)
        << p.err;
  }
}

// A file that is not a settings file (random bytes, a line longer than any setting, a FIFO, a file of
// gigabytes) is named, none of its values is used and nothing is added to it; the start goes on.
TEST_F(CmdlineSettings, AFileThatIsNoSettingsFileIsNotWrittenTo) {
  std::string random;
  // The bytes are the same in every run. The factor is odd, so each 256 bytes in a row hold every
  // value once, including 0 and others that don't occur in text.
  for (int i = 0; i < 4096; ++i) random += char((i * 7919 + 13) % 256);
  // The line begins with a valid scale of 2, so the check for 3 below proves that nothing of it
  // was used.
  const std::string long_line = "[display]\nscale = 2 " + std::string(3000, 'x') + "\n";
  for (const auto& [text, why] : {std::pair{random, "bytes that are no text"},
                                  std::pair{long_line, "a line longer than 2047 characters"}}) {
    write(text);
    Parsed p = run({});
    ASSERT_EQ(p.status, -1) << p.err;
    EXPECT_NE(p.err.find("[settings] " + path + ": not a settings file (" + why + ")"), std::string::npos) << p.err;
    // "new setting" would announce a default added to the file, which must not happen to a file of
    // another kind.
    EXPECT_EQ(p.err.find("new setting"), std::string::npos) << p.err;
    std::ifstream in(path, std::ios::binary);
    // Compares the file byte for byte, so that even a change of line ends would be noticed.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text) << why;
    EXPECT_EQ(scale, 3);
  }
  std::filesystem::remove(path);
  // Opening a FIFO for reading normally waits for a writer, so the kind of file has to be found
  // out without such an open, or the start would hang.
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  Parsed p = run({});
  ASSERT_EQ(p.status, -1) << p.err;
  EXPECT_NE(p.err.find("[settings] " + path + ": not a regular file\n"), std::string::npos) << p.err;
  // The FIFO must go before an ordinary file can take its name; writing to it would wait for a
  // reader.
  std::filesystem::remove(path);
  { std::ofstream(path) << "[display]\n"; }
  // Enlarges the file to 2097152 bytes, twice the limit, without writing that much text.
  std::filesystem::resize_file(path, 2u << 20);
  p = run({});
  EXPECT_NE(p.err.find("[settings] " + path + ": 2097152 bytes, more than the 1048576 such a file can have\n"),
            std::string::npos)
      << p.err;
  EXPECT_EQ(std::filesystem::file_size(path), 2u << 20);
}

// A settings row that names an option is read by one rule on the command line and in the file,
// and lists itself in --help; the rows here are made up, the shipped ones follow below.
TEST(SettingRows, ReadMessagesAndHelpLines) {
  using zorbel::SettingSpec;
  namespace r = zorbel::setting_rows;
  // One row of each kind, plus one without an option. A row knows its limits, its step and its
  // words, and reading, messages and help all draw on these.
  const SettingSpec rows[] = {
      r::yes_no("game", "sunny", {"no", "yes"}).option("sunny", {"sunny days", "sonnige Tage"}),
      r::whole("game", "laps", 2, 9).option("laps", {"laps of the race", "Runden"}, "laps"),
      r::whole("game", "fee", 0, 5000, 1000).option("fee", {"the fee", "die Gebühr"}),
      r::choice("display", "tint", {"warm", "cold", "none"}).option("picture-tint", {"the picture's tint", "Tönung"}),
      r::yes_no("sound", "echo", {"off", "on"}),  // no option: mapped by hand, no help line
  };
  // Accepted text gives the number itself or the word's position, so "cold" is 1. -1 means not
  // accepted: 2500 is off the steps of 1000, 5x has a letter after its digits, and "Cold" has the
  // wrong case. "off" is also understood by a yes/no row.
  struct Case {
    const SettingSpec& row;
    const char* text;
    long want;
  } cases[] = {
      {rows[0], "yes", 1}, {rows[0], "off", 0},  {rows[0], "maybe", -1}, {rows[1], "2", 2},   {rows[1], "9", 9},
      {rows[1], "10", -1}, {rows[1], "5x", -1},  {rows[1], "", -1},      {rows[1], "-3", -1}, {rows[2], "3000", 3000},
      {rows[2], "2500", -1}, {rows[3], "cold", 1}, {rows[3], "Cold", -1}, {rows[3], "", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(setting_read(c.row, c.text), c.want) << c.row.key << " " << c.text;
  EXPECT_EQ(setting_takes(rows[0]), "yes or no");
  EXPECT_EQ(setting_takes(rows[1]), "from 2 to 9 laps");
  EXPECT_EQ(setting_takes(rows[2]), "from 0 to 5000 in steps of 1000");
  EXPECT_EQ(setting_takes(rows[3]), "warm, cold or none");
  // The message uses the row's own two words, so this row says on or off where the first says yes
  // or no.
  EXPECT_EQ(setting_takes(rows[4]), "on or off");
  EXPECT_EQ(setting_help_lines(rows, {"game"}),
            "  --sunny[=yes|no]            sunny days\n"
            "  --laps N                    laps of the race\n"
            "  --fee N                     the fee\n");
  // The row of the sound section names no option and therefore adds no line.
  EXPECT_EQ(setting_help_lines(rows, {"display", "sound"}), "  --picture-tint warm|cold|none  the picture's tint\n");
  EXPECT_EQ(setting_help_lines(rows, {"input"}), "");
}

// Each shipped row that names an option: the option takes the row's default, the file's key
// gives the same value, a wrong value is named, and --help and the usage line list it.
TEST_F(CmdlineSettings, EveryRowWithAnOptionIsReadAndListed) {
  // Both texts are fetched once before the loop, as each parse resets the options.
  std::string help = parse({"--help"}).out, usage = parse({"--bogus"}).err;
  for (size_t i = 0; i < zorbel::kSettingCount; ++i) {
    const auto& s = zorbel::kSettingSpecs[i];
    if (s.flag.empty()) continue;
    const std::string flag = "--" + std::string(s.flag), def(s.def);
    // The value is joined with '=', the only form in which a yes/no option takes one.
    Parsed p = parse({flag + "=" + def});
    ASSERT_EQ(p.status, -1) << flag << ": " << p.err;
    // Kept in a local, because the run with the file below resets the options and fills them anew.
    // Options and rows share the same index.
    const long want = setting_opts[i];
    EXPECT_EQ(want, setting_read(s, def.c_str())) << flag;
    write("[" + std::string(s.section) + "]\n" + std::string(s.key) + " = " + def + "\n");
    p = run({});
    EXPECT_EQ(setting_opts[i], want) << s.key;
    p = parse({flag + "=wrong"});
    EXPECT_EQ(p.status, 2) << flag;
    // Only the end is compared, since a yes/no row prints a line from the reader of the word
    // first.
    EXPECT_TRUE(p.err.ends_with(flag + ": " + setting_takes(s) + ", not 'wrong'\n")) << p.err;
    EXPECT_NE(help.find("\n  " + setting_form(s) + " "), std::string::npos) << flag;
    EXPECT_NE(usage.find("[" + setting_form(s) + "]"), std::string::npos) << flag;
    // The comma resets first and reads afterwards; -1 is the mark for an option that wasn't given.
    EXPECT_EQ((options_reset(), setting_opts[i]), -1) << flag;
  }
}

// The line carries the settings that the seats of a network game start with, so both its order of
// fields and its spelling are pinned down.
TEST(MpParamLine, Fields) {
  ASSERT_EQ(parse({"--humans", "1,3", "--names", "A B,x%y,c,d", "--credit-line", "original", "--ad-offers", "10"},
                  true)
                .status,
            2);  // four names
  ASSERT_EQ(parse({"--humans", "1,3", "--names", "A B,x%y", "--credit-line", "original", "--new-game"}, true).status,
            -1);
  std::string line = mp_param_line(0x0123456789abcdefull);
  // Spaces and percent signs in names are escaped as %20 and %25, as a space separates the fields.
  // The third name is empty, which leaves the comma at the end. Absent arguments appear as "-",
  // absent amounts as -1 and the original credit line as 0. The number passed in is written as 16
  // hex digits.
  EXPECT_EQ(line,
            "humans=1,3 args=- fixes=classic time=classic speed4=0 aiimp=0 money=-1 credit=0 terror=-1 "
            "rudar=0,0,0,0 offers=10 filmoffers=10 lots=10 sertop=0 scripts=0 adfit=0 knock=0 start=new "
            "difficulty=0 names=A%20B,x%25y, seed=0 files=0123456789abcdef build=" +
                std::string(qlm_build));
  ASSERT_EQ(parse({"--humans", "2,1", "--fixes", "--args", "d", "--film-offers", "14", "--logical-time"}, true)
                .status,
            -1);
  line = mp_param_line(1);
  EXPECT_NE(line.find("humans=2,1 args=d fixes=all time=logical "), std::string::npos) << line;
  // Without --credit-line the field is -1, unlike the 0 that "original" gave above.
  EXPECT_NE(line.find(" credit=-1 "), std::string::npos);
  EXPECT_NE(line.find(" filmoffers=14 "), std::string::npos);
  // The first line had --new-game and said "new"; without it the game starts with "setup".
  EXPECT_NE(line.find(" start=setup "), std::string::npos);
  // This test has no fixture to tidy up after it, so it resets the globals itself.
  options_reset();
  settings_reset();
}

}  // namespace
