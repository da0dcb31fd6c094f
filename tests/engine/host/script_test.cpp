// Scripts and records: the reader's rules and messages, the scripted click's timing, the frame
// triggers, and whole headless runs of the nasm test programs driven by scripts: keys through
// INT 16h, shots against goldens, and a recorded session replayed to the same state.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../devices/fixture.h"
#include "core/host_mem.h"
#include "core/options.h"
#include "app/state_parts.h"
#include "host/hooks.h"
#include "host/script.h"
#include "golden.h"
#include "kit.h"
#include "net_peer.h"
#include "text_lines.h"

namespace {

struct ReadResult {
  bool ok;
  std::string err;
  std::vector<script_line> lines;
  std::vector<day_line> days;
};

ReadResult read_text(const std::string& text) {
  ReadResult r;
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  r.ok = script_read(f, "s.txt", r.lines, r.days, r.err);
  std::fclose(f);
  return r;
}

TEST(ScriptRead, LinesSeatsAndDayLines) {
  ReadResult r = read_text(
      "# a comment\n\n5 key a\n7 click 100 50\n7 seat 2 kcode 1C0D\n9\n9 hash\n@3 txbuy 1 5000\n@3.4 txbuy 2 "
      "900\n");
  ASSERT_TRUE(r.ok) << r.err;
  ASSERT_EQ(r.lines.size(), 4u);
  EXPECT_EQ(r.lines[0].frame, 5u);
  EXPECT_STREQ(r.lines[0].command, "key");
  EXPECT_STREQ(r.lines[0].argument, "a");
  EXPECT_EQ(r.lines[1].x, 100);
  EXPECT_EQ(r.lines[1].n, 50);
  EXPECT_EQ(r.lines[2].seat, 2);
  EXPECT_STREQ(r.lines[2].command, "kcode");
  EXPECT_STREQ(r.lines[3].argument, "");
  ASSERT_EQ(r.days.size(), 2u);
  EXPECT_EQ(r.days[0].slot, 0);
  EXPECT_EQ(r.days[1].day, 3);
  EXPECT_EQ(r.days[1].slot, 4);
  EXPECT_EQ(r.days[1].n, 900);
}

TEST(ScriptRead, FaultsNameFileAndLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"1 key a\n2 seat 3 key a\n", "s.txt:2: seat lines are N seat S command, S = 1..2\n"},
      {"1 seat 1\n", "s.txt:1: seat lines are N seat S command, S = 1..2\n"},
      {"@2.8 txbuy 1 100\n", "s.txt:1: day lines are @DAY[.HOUR] txbuy PLAYER MAXFEE, HOUR 0..7, in day order\n"},
      {"@2 buy 1 100\n", "s.txt:1: day lines are @DAY[.HOUR] txbuy PLAYER MAXFEE, HOUR 0..7, in day order\n"},
      {"@2 txbuy 1\n", "s.txt:1: day lines are @DAY[.HOUR] txbuy PLAYER MAXFEE, HOUR 0..7, in day order\n"},
      {"#\n@3.2 txbuy 1 5\n@3.1 txbuy 1 5\n",
       "s.txt:3: day lines are @DAY[.HOUR] txbuy PLAYER MAXFEE, HOUR 0..7, in day order\n"},
      {"20 key a\n10 key b\n", "s.txt:2: frame 10 comes after frame 20 (script lines must be in frame order)\n"},
  };
  for (const Case& c : cases) {
    ReadResult r = read_text(c.text);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(r.err, c.message) << c.text;
  }
}

TEST(ScriptRead, LongLinesAreReadInPiecesThatCountAsLines) {
  // 300 characters: the first 255 make one line (frame 1, key), the rest a second one.
  std::string text = "1 key " + std::string(249, 'x') + "2 key b\n3 key c\n";
  ReadResult r = read_text(text);
  ASSERT_TRUE(r.ok) << r.err;
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[1].frame, 2u);
  EXPECT_EQ(std::strlen(r.lines[0].argument), 127u);  // the word is cut at 127 characters
  // The line numbers count the pieces: an order fault on the third piece names line 3.
  r = read_text("5 key " + std::string(249, 'x') + "6 key b\n4 key c\n");
  EXPECT_EQ(r.err, "s.txt:3: frame 4 comes after frame 6 (script lines must be in frame order)\n");
}

TEST(RecordQuote, PlainWordsStayAndOthersAreQuoted) {
  EXPECT_EQ(record_quote("--script=a/b_c.txt"), "--script=a/b_c.txt");
  EXPECT_EQ(record_quote("50%+@,:"), "50%+@,:");
  EXPECT_EQ(record_quote(""), "''");
  EXPECT_EQ(record_quote("two words"), "'two words'");
  EXPECT_EQ(record_quote("it's"), "'it'\\''s'");
}

struct Scripted : Devices {
  void SetUp() override {
    Devices::SetUp();
    script_reset();
    frame_count = 0;
  }
  void TearDown() override { script_reset(); }
  void frames_to(uint64_t f) {
    while (frame_count < f) {
      ++frame_count;
      pointer_step(spt[0]);
      run_script_frame();
    }
  }
};

TEST_F(Scripted, ClickMovesToTheCornerThenTheTargetThenPressesAndReleases) {
  script_line l{};
  l.frame = 12;
  std::strcpy(l.command, "click");
  std::strcpy(l.argument, "100");
  l.x = 100, l.n = 50;
  script.push_back(l);
  frames_to(12);
  int dx, dy;
  mouse_pending(&dx, &dy);
  EXPECT_EQ(dx, -400);
  EXPECT_EQ(dy, -400);
  pend_dx = pend_dy = 0;  // the driver took the motion
  frames_to(16);
  EXPECT_FALSE(mouse_pending_motion());
  frames_to(17);
  mouse_pending(&dx, &dy);
  EXPECT_EQ(dx, 100);
  EXPECT_EQ(dy, 50);
  pend_dx = pend_dy = 0;
  frames_to(21);
  EXPECT_EQ(mouse_buttons, 0);
  frames_to(22);
  EXPECT_EQ(mouse_buttons, 1);
  frames_to(26);
  EXPECT_EQ(mouse_buttons, 1);
  frames_to(27);
  EXPECT_EQ(mouse_buttons, 0);
  EXPECT_EQ(mouse_press_cnt[0], 1);
}

TEST_F(Scripted, ClampsRaiseWordsAndTheDumpTriggerWaits140Frames) {
  kit::TempDir dir("dumpon");
  host_clamp(0x20000, 5);
  M[0x20000] = 0xFE, M[0x20001] = 0xFF;  // -2
  M[0x20010] = 3, M[0x20011] = 0;
  host_dump_on(0x20010, dir.path.c_str());
  frames_to(1);
  EXPECT_EQ(M[0x20000], 5);
  EXPECT_EQ(M[0x20001], 0);
  M[0x20010] = 7;
  frames_to(2);
  frames_to(141);
  EXPECT_FALSE(std::filesystem::exists(dir.path / "00007.bin"));
  frames_to(142);
  EXPECT_EQ(std::filesystem::file_size(dir.path / "00007.bin"), 0xA0000u);
  kit::Bytes ix = kit::read_file(dir.path / "index.txt");
  EXPECT_EQ(std::string(ix.begin(), ix.end()).rfind("00007.bin value 7 frame 142 T ", 0), 0u);
}

// Under native dispatch the game's data segment lives in the host copy: the host's start installs
// its export before a frame's clamps and triggers read emulated memory, and its reload after a clamp
// raised a word there.
TEST_F(Scripted, UnderNativeDispatchClampsAndTriggersWorkOnTheExportedDataSegment) {
  script_install();
  script_init();
  const int keep_native = use_native, keep_active = dg_active;
  use_native = 1, dg_active = 1;
  kit::TempDir dir("dumpnative");
  // The host copy holds -2 where emulated memory holds 0: the clamp sees it only exported, and the
  // game sees the raised word only reloaded.
  constexpr uint16_t clamped = 0x0100, watched = 0x0110;
  g_dgroup[clamped] = 0xFE, g_dgroup[clamped + 1] = 0xFF;
  host_clamp(DGROUP_LIN + clamped, 5);
  frames_to(1);
  EXPECT_EQ(g_dgroup[clamped] | g_dgroup[clamped + 1] << 8, 5);
  // A dump trigger on the data segment sees the host copy's word change.
  script_reset();
  host_dump_on(DGROUP_LIN + watched, dir.path.c_str());
  g_dgroup[watched] = 3, g_dgroup[watched + 1] = 0;
  frames_to(2);
  g_dgroup[watched] = 7;
  frames_to(143);
  dg_active = keep_active, use_native = keep_native;
  ASSERT_TRUE(std::filesystem::exists(dir.path / "00007.bin"));
  kit::Bytes ix = kit::read_file(dir.path / "index.txt");
  EXPECT_EQ(std::string(ix.begin(), ix.end()).rfind("00007.bin value 7 frame 143 T ", 0), 0u);
}

TEST_F(Scripted, ADumpFolderThatCannotBeWrittenCostsOnlyTheDump) {
  host_dump_on(0x20010, "/nonexistent/dir/for/dumps");
  frames_to(1);
  M[0x20010] = 9;
  frames_to(200);  // the engine goes on (it used to end with status 1 here)
  EXPECT_EQ(frame_count, 200u);
}

// What the host sent the server through the client, without the client's own frame announcements.
std::vector<std::string> host_lines(net_peer& server) {
  std::vector<std::string> out;
  for (const std::string& m : server.heard())
    if (m.rfind("AT ", 0) != 0) out.push_back(m);
  return out;
}

TEST_F(Scripted, NetworkInputsComeBackThroughTheQueueAndHashesGoEvery70Frames) {
  kit::TempDir dir("net");
  state_parts_install();  // as the start installs them: each hash goes with its frame's parts
  net_peer server;
  ASSERT_TRUE(server.join());
  server.tell("B 200");  // the server's go for the frames ahead
  char arg0[] = "qlm-dec";
  char* argv[] = {arg0};
  host_record_open((dir.path / "rec.txt").c_str(), "e", 1, argv);
  // A scripted key of seat 0 is not applied here: it went to the server ahead.
  script_line l{};
  l.frame = 3;
  std::strcpy(l.command, "key");
  std::strcpy(l.argument, "a");
  script.push_back(l);
  host_net_send_script(0);
  std::vector<std::string> sent = host_lines(server);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], "IN 3 key a 0");
  host_net_line(5, 0, "kcode", "1E61 0");
  host_net_line(5, 1, "kcode", "2E63 0");
  host_net_line(6, 2, "down", "1 0");
  frames_to(4);
  EXPECT_FALSE(bios_key_available());
  frames_to(5);
  EXPECT_EQ(bios_key_read(), 0x1E61);
  EXPECT_FALSE(bios_key_available());  // seat 1's line is not seat 0's
  frames_to(140);
  host_net_desync(141, "money");
  for (const std::string& m : host_lines(server)) sent.push_back(m);
  net_client_reset();
  kit::Bytes b = kit::read_file(dir.path / "rec.txt");
  std::string rec(b.begin(), b.end());
  EXPECT_NE(rec.find("5 kcode 1E61 0\n5 seat 1 kcode 2E63 0\n6 seat 2 down 1 0\n"), std::string::npos) << rec;
  EXPECT_EQ(lines_starting(rec, "# frame ").size(), 2u) << rec;
  EXPECT_NE(rec.find("# frame 140 state "), std::string::npos) << rec;
  EXPECT_NE(rec.find("# desync at frame 141 (money)\n"), std::string::npos) << rec;
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[1].rfind("PARTS 70 ", 0), 0u);
  EXPECT_EQ(sent[2].rfind("HASH 70 ", 0), 0u);
  EXPECT_EQ(sent[3].rfind("PARTS 140 ", 0), 0u);
  EXPECT_EQ(sent[4].rfind("HASH 140 ", 0), 0u);
}

// The server's numbers are outside input: one that is not a whole number in int's range (or, on a
// kcode line, a key code) drops its line with a message; it is neither applied nor recorded, where
// it used to wrap or be cut. The edges of the range and the sender's "-" for no argument fit.
TEST_F(Scripted, NetworkInputsWithNumbersThatDoNotFitAreDropped) {
  kit::TempDir dir("netbad");
  net_peer server;
  ASSERT_TRUE(server.join());
  server.tell("B 200");
  char arg0[] = "qlm-dec";
  char* argv[] = {arg0};
  host_record_open((dir.path / "rec.txt").c_str(), "e", 1, argv);
  const std::pair<const char*, const char*> bad[] = {
      {"down", "1 99999999999999999999"}, {"down", "1 -2147483649"}, {"pointer", "2147483648 5"},
      {"pointer", "12abc 5"},             {"move", "3 4x"},          {"click", "x 1"},
      {"kcode", "1E610 0"},               {"kcode", "zz 0"},         {"key", "a 1.5"},
  };
  testing::internal::CaptureStderr();
  for (auto [cmd, rest] : bad) host_net_line(1, 0, cmd, rest);
  host_net_line(1, 1, "pointer", "-2147483648 2147483647");
  host_net_line(1, 1, "down", "- 0");
  frames_to(2);
  const std::string err = testing::internal::GetCapturedStderr();
  net_client_reset();
  for (auto [cmd, rest] : bad)
    EXPECT_NE(err.find(std::string(cmd) + " " + rest + "): dropped"), std::string::npos) << cmd << " " << rest;
  EXPECT_EQ(lines_starting(err, "[net] an input of frame 1 for seat 0 with a number that does not fit").size(),
            std::size(bad));
  EXPECT_EQ(mouse_buttons, 0) << "no dropped line pressed a button";
  kit::Bytes b = kit::read_file(dir.path / "rec.txt");
  std::string rec(b.begin(), b.end());
  EXPECT_EQ(lines_starting(rec, "1 ").size(), 2u) << rec;
  EXPECT_NE(rec.find("1 seat 1 pointer -2147483648 2147483647\n1 seat 1 down - 0\n"), std::string::npos) << rec;
}

// The record's command line names every option but never the seat's key.
TEST_F(Scripted, TheRecordsCommandLineHidesTheKey) {
  kit::TempDir dir("key");
  std::vector<std::string> args = {"qlm-dec", "--mp-key", "00ff11", "--seat", "1", "--mp-key=22ee", "--names", "A B"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  host_record_open((dir.path / "rec.txt").c_str(), "e", int(argv.size()), argv.data());
  script_reset();  // closes the record
  kit::Bytes b = kit::read_file(dir.path / "rec.txt");
  const std::string rec(b.begin(), b.end());
  EXPECT_EQ(rec.rfind("# command: qlm-dec --mp-key * --seat 1 --mp-key=* --names 'A B'\n", 0), 0u) << rec;
  EXPECT_EQ(rec.find("00ff11"), std::string::npos) << rec;
  EXPECT_EQ(rec.find("22ee"), std::string::npos) << rec;
}

TEST_F(Scripted, ASeatThatJoinsLateDropsItsEarlierLines) {
  for (int f : {10, 20, 600}) {
    script_line l{};
    l.frame = uint64_t(f), l.seat = 2;
    std::strcpy(l.command, "key");
    std::strcpy(l.argument, "b");
    script.push_back(l);
  }
  testing::internal::CaptureStderr();
  frame_count = 500;
  host_seat_input(2, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[script] seat 2 joined at frame 500: 2 earlier lines dropped\n");
  EXPECT_FALSE(bios_key_available());
  frame_count = 600;
  host_seat_input(2, 0);
  EXPECT_EQ(bios_key_read(), 0x3062);
}

// ---- whole runs of the engine ----

struct EngineRun {
  int status = -1;
  std::string out, err;
};

EngineRun run_engine(const std::string& prog, const kit::TempDir& dir, const std::string& extra, bool headless = true) {
  std::string engine = std::string(ZORBEL_BINARY_DIR) + "/bin/qlm-dec";
  std::string exe = std::string(ZORBEL_TESTS_BINARY_DIR) + "/" + prog + ".exe";
  auto out = dir.path / "stdout.txt", err = dir.path / "stderr.txt";
  std::string cmd = "cd '" + dir.path.string() + "' && " + engine + " --interp --fast " +
                    (headless ? "--headless " : "") + "--exe '" + exe + "' --game '" + dir.path.string() + "' " + extra +
                    " >'" + out.string() + "' 2>'" + err.string() + "'";
  EngineRun r;
  int s = std::system(cmd.c_str());
  r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  kit::Bytes b = kit::read_file(out);
  r.out.assign(b.begin(), b.end());
  b = kit::read_file(err);
  r.err.assign(b.begin(), b.end());
  return r;
}

void write_text(const std::filesystem::path& p, const std::string& s) { kit::write_file(p, kit::bytes_of(s)); }

TEST(ScriptedRuns, KeysReachTheProgramThroughInt16) {
  kit::TempDir dir("keyscript");
  write_text(dir.path / "s.txt", "10 key a\n12 key enter\n12 key F1\n30 kcode 4D00\n");
  EngineRun r = run_engine("keyscript", dir, "--script s.txt");
  EXPECT_EQ(r.status, 0) << "check " << r.status << "\n" << r.err;
  EXPECT_NE(r.err.find("keys read ok"), std::string::npos) << r.err;
}

TEST(ScriptedRuns, ScriptErrorsEndTheEngineWithStatus1) {
  kit::TempDir dir("scripterr");
  write_text(dir.path / "s.txt", "1 seat 3 key a\n");
  EngineRun r = run_engine("keyscript", dir, "--script s.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("s.txt:1: seat lines are N seat S command, S = 1..2"), std::string::npos) << r.err;
  r = run_engine("keyscript", dir, "--script missing.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("missing.txt: No such file or directory"), std::string::npos) << r.err;
}

std::vector<uint8_t> ppm_rgb(const std::filesystem::path& p) {
  kit::Bytes b = kit::read_file(p);
  const std::string head = "P6\n320 200\n255\n";
  if (b.size() != head.size() + 192000 || std::string(b.begin(), b.begin() + long(head.size())) != head) return {};
  return {b.begin() + long(head.size()), b.end()};
}

const char* kPaintScript =
    "20 click 100 60\n"
    "40 key c\n"
    "45 rclick 200 150\n"
    "70 goto 40 180\n"
    "80 down 1\n"
    "81 move 3 0\n"
    "83 move 3 0\n"
    "85 up 1\n"
    "90 shot paint.png\n"
    "90 shot paint.ppm\n"
    "90 shot paint.PNG\n"
    "91 hash\n"
    "92 peek16 39D4:4\n"
    "92 peek32 39D4:0\n"
    "93 quit\n";

TEST(ScriptedRuns, ShotsOfAScriptedDrawingMatchTheirGoldens) {
  kit::TempDir dir("paint");
  write_text(dir.path / "s.txt", kPaintScript);
  EngineRun r = run_engine("paint", dir, "--script s.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("[shot] frame 90 -> paint.png\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[script] quit at frame 93, interpreted "), std::string::npos) << r.err;
  int w = 0, h = 0;
  std::vector<uint8_t> png = png_rgb(dir.path / "paint.png", &w, &h);
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 200);
  expect_golden(png, w, h, "paint.png");
  EXPECT_TRUE(ppm_rgb(dir.path / "paint.ppm") == png);
  EXPECT_TRUE(ppm_rgb(dir.path / "paint.PNG") == png) << "an upper-case .PNG is a PPM";
  // The program saw one key; its cursor ended at the last goto plus the two moves (its top is row 10).
  EXPECT_NE(r.out.find("PEEK frame 92 39D4:0004 1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("PEEK frame 92 39D4:0000 " + std::to_string(190 << 16 | 46) + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("HASH frame 91 mem "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("STATE frame 91 "), std::string::npos) << r.out;
}


TEST(ScriptedRuns, ARecordReplaysToTheSameStateLinesAndHash) {
  kit::TempDir dir("record");
  // Input spread over more than two thousand frames so the record carries state lines.
  write_text(dir.path / "s.txt",
             "20 click 100 60\n400 key c\n900 rclick 200 150\n1500 goto 40 180\n1600 down 1\n1610 move 9 0\n"
             "1620 up 1\n2100 key e\n2300 hash\n2301 quit\n");
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  EngineRun first = run_engine("paint", dir, "--script s.txt --record rec.txt --args dx", false);
  ASSERT_EQ(first.status, 0) << first.err;
  kit::Bytes rb = kit::read_file(dir.path / "rec.txt");
  std::string rec(rb.begin(), rb.end());
  EXPECT_EQ(rec.rfind("# command: ", 0), 0u) << rec;
  EXPECT_NE(rec.find("# recorded session; replay with: --script rec.txt --args \"dx\""), std::string::npos) << rec;
  std::vector<std::string> states = lines_starting(rec, "# frame ");
  ASSERT_EQ(states.size(), 2u) << rec;
  EXPECT_EQ(states[0].rfind("# frame 1000 state ", 0), 0u);
  EXPECT_NE(rec.find("400 kcode 2E63\n"), std::string::npos) << rec;
  EXPECT_NE(rec.find("1600 down 1\n"), std::string::npos) << rec;

  // The record as a script, with the hash and the end of the first run.
  write_text(dir.path / "replay.txt", rec + "2300 hash\n2301 quit\n");
  EngineRun second = run_engine("paint", dir, "--script replay.txt --record rec2.txt", false);
  ASSERT_EQ(second.status, 0) << second.err;
  kit::Bytes rb2 = kit::read_file(dir.path / "rec2.txt");
  EXPECT_EQ(lines_starting(std::string(rb2.begin(), rb2.end()), "# frame "), states);
  std::vector<std::string> s1 = lines_starting(first.out, "STATE "), s2 = lines_starting(second.out, "STATE ");
  ASSERT_EQ(s1.size(), 1u) << first.out;
  EXPECT_EQ(s1, s2);
}

}  // namespace
