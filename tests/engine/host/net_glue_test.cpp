// The host's side of a network game, through the engine's own client and state parts and a server
// on loopback: what the start sends and records and in which order, the frame's network step (the
// server's go before the inputs, PARTS before HASH every 70th frame), the part commands of scripts,
// the desync dump, the wait that keeps the window alive, and the one-minute statistics line from a
// fed history on a fake clock.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../devices/fixture.h"
#include "core/host_mem.h"
#include "core/options.h"
#include "host/audio.h"
#include "host/display.h"
#include "host/hooks.h"
#include "host/host.h"
#include "host/script.h"
#include "kit.h"
#include "app/state_parts.h"
#include "game/seats.h"
#include "net_peer.h"
#include "text_lines.h"

namespace {

// Everything the server heard, in order.
std::vector<std::string> calls;
uint64_t fake_ns = 0;
// The host's set with a clock that stands until a test moves it.
pace_io_set fake_clock_io() {
  pace_io_set io = host_pace_io;
  io.now = [] { return fake_ns; };
  return io;
}
const pace_io_set fake_io = fake_clock_io();

std::string text_of(const std::filesystem::path& p) {
  kit::Bytes b = kit::read_file(p);
  return {b.begin(), b.end()};
}

script_line line(uint64_t frame, const char* command, const char* arg = "", int n = 0, int seat = 0) {
  script_line l{};
  l.frame = frame, l.seat = seat, l.n = n;
  std::snprintf(l.command, sizeof l.command, "%s", command);
  std::snprintf(l.argument, sizeof l.argument, "%s", arg);
  l.x = std::atoi(arg);
  return l;
}

struct NetGlue : Devices {
  int keep_seats = seats_n, keep_headless = host_headless, keep_native = use_native;
  kit::TempDir dir{"netglue"};

  void SetUp() override {
    Devices::SetUp();
    calls.clear();
    fake_ns = 1000000000ull;
    audio_reset(fake_io);
    host_headless = 1;
    script_reset();
    frame_count = 0;
  }
  void TearDown() override {
    script_reset();
    net_client_reset();
    audio_reset();
    seats_n = keep_seats, host_headless = keep_headless, use_native = keep_native;
  }
  void record_open() {
    char arg0[] = "qlm-dec";
    char* argv[] = {arg0};
    host_record_open((dir.path / "rec.txt").c_str(), "e", 1, argv);
  }
  std::string record() {
    if (recf) std::fflush(recf);
    return text_of(dir.path / "rec.txt");
  }
  void frames_to(uint64_t f) {
    while (frame_count < f) {
      ++frame_count;
      run_script_frame();
    }
  }
  // A network game: the client connected to the server (the connect's wait line is not the
  // tests' to see).
  void join(net_peer& server) {
    ASSERT_TRUE(server.join());
    script_reset();
  }
  // What the server heard from the host, its "AT" frame announcements as "frame F", the rest as
  // "send LINE", into calls.
  void hear(net_peer& server) {
    for (const std::string& m : server.heard())
      calls.push_back(m.rfind("AT ", 0) == 0 ? "frame " + m.substr(3) : "send " + m);
  }
  std::vector<std::string> sends() const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
      if (c.rfind("send ", 0) == 0) out.push_back(c.substr(5));
    return out;
  }
};

TEST_F(NetGlue, StartConnectsRecordsSendsThisSeatsInputsAheadThenSaysReady) {
  seats_n = 3;
  record_open();
  net_client_install();
  script = {line(3, "key", "a"), line(4, "click", "100", 50, 1), line(5, "hash", "", 0, 1),
            line(6, "gone", "", 0, 1), line(7, "seat", "", 0, 2), line(8, "pointer", "10", 20, 1)};
  // The server takes the connection and everything up to the client's GO, then says START.
  net_peer server;
  std::thread serving([&] {
    if (!server.accept_client()) return;
    calls.push_back(server.hello);
    for (std::string m = server.next(); !m.empty(); m = server.next()) {
      calls.push_back("send " + m);
      if (m == "GO") break;
    }
    server.say("START");
  });
  host_net_start(server.address().c_str(), 1, "humans=1,2,3 build=x");
  serving.join();
  const std::vector<std::string> want = {"HELLO 1 2 humans=1,2,3 build=x", "send IN 4 click 100 50",
                                         "send IN 6 gone - 0", "send IN 8 pointer 10 20", "send GO"};
  EXPECT_EQ(calls, want);
  EXPECT_TRUE(net_started());
  const std::string rec = record();
  EXPECT_NE(rec.find(std::string("\n# network game: seat 1 of 3, build ") + qlm_build + "\n# play it again: "),
            std::string::npos)
      << rec;
  ASSERT_EQ(std::strlen(qlm_build), 12u);
}

TEST_F(NetGlue, TheServersGoComesBeforeTheFramesInputs) {
  // The client hands over the batch covering a frame while it waits in net_frame; that frame's
  // inputs must be applied in the same frame.
  net_peer server;
  join(server);
  // The server answers each frame's announcement with the batch covering it; frame 5's holds a key.
  std::thread serving([&] {
    for (std::string m = server.next(); !m.empty(); m = server.next()) {
      if (m.rfind("AT ", 0) != 0) continue;
      calls.push_back("frame " + m.substr(3));
      server.say(m == "AT 5" ? "B 5\n5 0 kcode 1E61 0" : "B " + m.substr(3));
      if (m == "AT 5") break;
    }
  });
  frames_to(4);
  EXPECT_FALSE(bios_key_available());
  frames_to(5);
  serving.join();
  ASSERT_TRUE(bios_key_available());
  EXPECT_EQ(bios_key_read(), 0x1E61);
  EXPECT_EQ(calls, (std::vector<std::string>{"frame 1", "frame 2", "frame 3", "frame 4", "frame 5"}));
}

// The parts' list without its first pair (ds:0000's).
std::string past_first_pair(const std::string& parts) { return parts.substr(parts.find(' ')); }

TEST_F(NetGlue, Every70thFramePartsThenHashGoOutAndThe700thRecordsTheParts) {
  state_parts_install();
  state_parts_reset();
  use_native = 0;  // the data segment in emulated memory
  net_peer server;
  join(server);
  record_open();
  server.tell("B 700");
  // The data segment's first part changes after frame 70: the parts sent at frame 70 are that
  // frame's.
  frames_to(70);
  hear(server);
  M[DGROUP_LIN + 0x10] ^= 0x5A;
  frames_to(700);
  hear(server);
  // Each 70th frame's announcement, then its parts, then its hash.
  std::vector<std::string> seen;
  for (const std::string& c : calls)
    if (c.rfind("send ", 0) == 0 || std::stoull(c.substr(6)) % 70 == 0) seen.push_back(c);
  ASSERT_EQ(seen.size(), 30u);
  std::vector<std::string> parts;
  for (size_t i = 0; i < 10; ++i) {
    const std::string f = std::to_string(70 * (i + 1));
    EXPECT_EQ(seen[3 * i], "frame " + f);
    const std::string p = seen[3 * i + 1], h = seen[3 * i + 2];
    ASSERT_EQ(p.rfind("send PARTS " + f + " ds:0000=", 0), 0u) << p;
    parts.push_back(p.substr(11 + f.size() + 1));
    EXPECT_EQ(h.rfind("send HASH " + f + " ", 0), 0u) << h;
    EXPECT_EQ(h.size(), 5 + 5 + f.size() + 1 + 16);
  }
  EXPECT_NE(parts[0], parts[1]);
  EXPECT_EQ(past_first_pair(parts[0]), past_first_pair(parts[1]));
  EXPECT_EQ(parts[9], parts[1]);
  char now[1024];
  state_parts_now(nullptr, now, sizeof now);
  EXPECT_EQ(parts[9], now);
  const std::vector<std::string> s = sends();
  const std::string rec = record();
  const std::vector<std::string> states = lines_starting(rec, "# frame ");
  ASSERT_EQ(states.size(), 10u) << rec;
  EXPECT_EQ(states[9], "# frame 700 state " + s[19].substr(9));
  EXPECT_EQ(lines_starting(rec, "# parts "), (std::vector<std::string>{"# parts 700 " + parts[9]}));
  EXPECT_NE(rec.find(states[9] + "\n# parts 700 "), std::string::npos);
  state_parts_reset();
}

// In a process where no installer ran there are no state parts (a fresh child: a test before this
// one in the process may have installed them): the server decides by the hashes alone, and a part
// command answers with an empty line and says that nothing was written.
[[noreturn]] void without_state_parts(NetGlue& t) {
  std::string wrong;
  const auto want = [&](bool ok, const std::string& what) {
    if (!ok) wrong += what + "\n";
  };
  {
    net_peer server;
    t.join(server);
    t.record_open();
    server.tell("B 700");
    t.frames_to(700);
    t.hear(server);
    const std::vector<std::string> s = t.sends();
    want(s.size() == 10 && s[0].rfind("HASH 70 ", 0) == 0, "the sends: " + std::to_string(s.size()));
    want(lines_starting(t.record(), "# parts ").empty(), "parts in the record");
  }
  script_reset();
  use_native = 1;
  script = {line(701, "partdump", (t.dir.path / "snap.bin").c_str())};
  testing::internal::CaptureStdout();
  t.frames_to(701);
  const std::string out = testing::internal::GetCapturedStdout();
  want(out == "PARTS frame 701 \n", "the parts line: " + out);
  want(!std::filesystem::exists(t.dir.path / "snap.bin"), "a snapshot file");
  script_reset();
  std::filesystem::remove_all(t.dir.path);
  std::fprintf(stderr, "%s", wrong.empty() ? "all as without state parts\n" : wrong.c_str());
  std::fflush(stderr);
  std::_Exit(wrong.empty() ? 0 : 1);
}

TEST_F(NetGlue, WithoutStatePartsOnlyTheHashGoesOutAndNoPartsAreWritten) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(without_state_parts(*this), testing::ExitedWithCode(0),
              "partdump: cannot write [^\n]*snap.bin\n(.|\n)*all as without state parts");
}

TEST_F(NetGlue, PartCommandsPrintTheListAndSayWhenTheFileCannotBeWritten) {
  // Under native dispatch outside a network game: the data segment lives in the host copy, and each
  // part command reads it exported.
  state_parts_install();
  use_native = 1;
  const int keep_active = dg_active;
  dg_active = 1;
  const std::filesystem::path snap = dir.path / "snap.bin";
  script = {line(3, "parts"), line(4, "partdump", snap.c_str()), line(5, "partdump", "/nonexistent/x.bin"),
            line(6, "partdump")};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  g_dgroup[0x10] = 1;
  frames_to(3);
  g_dgroup[0x10] = 2;
  frames_to(4);
  g_dgroup[0x10] = 1;
  frames_to(6);
  dg_active = keep_active;
  const std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[script] partdump: cannot write /nonexistent/x.bin\n");
  const std::vector<std::string> lines = lines_starting(out, "PARTS frame ");
  ASSERT_EQ(lines.size(), 4u) << out;
  std::vector<std::string> parts;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string head = "PARTS frame " + std::to_string(3 + i) + " ds:0000=";
    ASSERT_EQ(lines[i].rfind(head, 0), 0u) << lines[i];
    parts.push_back(lines[i].substr(head.size() - 8));
  }
  // Frame 4 saw the host copy's other byte in the first part, and only there.
  EXPECT_NE(parts[1], parts[0]);
  EXPECT_EQ(past_first_pair(parts[1]), past_first_pair(parts[0]));
  EXPECT_EQ(parts[2], parts[0]);
  EXPECT_EQ(parts[3], parts[0]);
  // Only the command with a path that can be written left a file: frame 4's snapshot, whose first
  // record (ds:0000) holds that byte.
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.path)) files.push_back(e.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"snap.bin"});
  const kit::Bytes b = kit::read_file(snap);
  ASSERT_GE(b.size(), 24u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "TRSKPRT1");
  EXPECT_EQ(b[8], 4) << "frame 4's";
  const size_t record = 24 + 20 * size_t(b[16]);
  ASSERT_GT(b.size(), record + PARTS_RECORD_HEAD + 0x10);
  EXPECT_EQ(std::string(b.begin() + long(record), b.begin() + long(record) + 7), "ds:0000");
  EXPECT_EQ(b[record + PARTS_RECORD_HEAD + 0x10], 2);
}

TEST_F(NetGlue, ADesyncDumpsTheKeptStateBesideTheRecord) {
  // The state parts as the start installs them: a frame's state is kept when that frame took its
  // parts.
  state_parts_install();
  struct Case {
    bool taken;  // frame 140 took its parts (else only an older frame did)
    const char* parts;
    const char* desync_line;
    bool kept;
  } cases[] = {
      {true, "ds:1000, seat1", "# desync at frame 140 (ds:1000, seat1)\n", true},
      {false, "tables", "# desync at frame 140 (tables)\n", false},
      {false, "", "# desync at frame 140\n", false},
      {true, nullptr, "# desync at frame 140\n", true},
  };
  const std::filesystem::path path = dir.path / "state-140.bin";
  for (const Case& c : cases) {
    script_reset();
    record_open();
    state_parts_reset();
    char text[1024];
    state_parts_take(c.taken ? 140 : 70, text, sizeof text);
    std::filesystem::remove(path);
    testing::internal::CaptureStderr();
    host_net_desync(140, c.parts);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(std::filesystem::exists(path), c.kept);
    if (c.kept) {
      const kit::Bytes snap = kit::read_file(path);
      ASSERT_GE(snap.size(), 16u);
      EXPECT_EQ(std::string(snap.begin(), snap.begin() + 8), "TRSKPRT1");
      EXPECT_EQ(snap[8] | snap[9] << 8, 140) << "the kept frame's state";
    }
    EXPECT_EQ(err, c.kept ? "[net] the state of frame 140: " + path.string() + "\n"
                          : std::string("[net] the state of frame 140 is no longer kept\n"));
    const std::string rec = record();
    EXPECT_EQ(rec.substr(rec.size() - std::strlen(c.desync_line)), c.desync_line);
  }
  // Without a record file there is nowhere to put it.
  script_reset();
  std::filesystem::remove(path);
  testing::internal::CaptureStderr();
  host_net_desync(140, "tables");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(std::filesystem::exists(path));
  state_parts_reset();
}

TEST_F(NetGlue, TheServersGoneMarksTheSeatButAScriptsGoneDoesNotInANetworkGame) {
  net_peer server;
  join(server);
  server.tell("B 10");
  seats_install();
  seats_n = 3;
  for (int& g : seat_gone) g = 0;
  script = {line(2, "gone"), line(2, "gone", "", 0, 2)};
  host_net_line(3, 1, "gone", "");
  host_net_line(3, 1, "gone", "");  // a second one finds the seat gone already
  testing::internal::CaptureStdout();
  frames_to(3);
  host_seat_input(1, 0);
  host_seat_input(2, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(seat_gone[0], 0);
  EXPECT_EQ(seat_gone[1], 1);
  EXPECT_EQ(seat_gone[2], 0);
  EXPECT_EQ(lines_starting(out, "[seats] seat "),
            std::vector<std::string>{"[seats] seat 1's player is gone, frame 3: absent from now on"});
  for (int& g : seat_gone) g = 0;
}

TEST_F(NetGlue, AWaitSaysWhatItWaitsForAtMostEvery3SecondsAndHeadlessReturnsAtOnce) {
  testing::internal::CaptureStderr();
  for (uint64_t ms : {0, 1000, 3000, 3001, 3500, 6002}) {
    fake_ns = 1000000000ull + ms * 1000000ull;
    EXPECT_EQ(host_net_wait("waiting for the server", 1), 0);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[net] waiting for the server ...\n[net] waiting for the server ...\n[net] waiting for the server ...\n");
}

int presents = 0;

// The wait with a window (SDL's dummy video): keys, the window's rules and its presents.
struct NetWait : NetGlue {
  SDL_Surface* surface = nullptr;
  int keep_full = display_fullscreen;
  void SetUp() override {
    NetGlue::SetUp();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    win = SDL_CreateWindow("wait", 0, 0, 320, 240, 0);
    ASSERT_NE(win, nullptr) << SDL_GetError();
    surface = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_ARGB8888);
    ren = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(ren, nullptr) << SDL_GetError();
    display_textures();
    host_headless = 0;
    presents = 0;
    drawn();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    for (SDL_Texture** t : {&tex, &tex4, &tex_up})
      if (*t) SDL_DestroyTexture(*t), *t = nullptr;
    up_k = 0;
    if (ren) SDL_DestroyRenderer(ren), ren = nullptr;
    if (surface) SDL_FreeSurface(surface);
    if (win) SDL_DestroyWindow(win), win = nullptr;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    display_fullscreen = keep_full;
    NetGlue::TearDown();
  }
  // Whether the window was drawn since the last look: the picture holds a marker colour until a
  // present draws over it.
  bool drawn() {
    constexpr uint32_t marker = 0xFF123456u;
    const uint32_t* px = static_cast<const uint32_t*>(surface->pixels);
    const bool was = px[240 * 640 + 320] != marker;
    SDL_FillRect(surface, nullptr, marker);
    return was;
  }
  static void key(SDL_Keycode sym, uint16_t mod, int repeat = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.repeat = uint8_t(repeat);
    SDL_PushEvent(&e);
  }
};

TEST_F(NetWait, APlainReturnAnswersAndTheFullscreenKeysToggle) {
  struct Case {
    SDL_Keycode sym;
    uint16_t mod;
    int repeat;
    int result;
    bool toggles;
  } cases[] = {
      {SDLK_RETURN, 0, 0, 1, false},          {SDLK_KP_ENTER, KMOD_NUM, 0, 1, false},
      {SDLK_RETURN, KMOD_LSHIFT, 0, 0, false}, {SDLK_RETURN, KMOD_RCTRL, 0, 0, false},
      {SDLK_KP_ENTER, KMOD_LGUI, 0, 0, false}, {SDLK_a, 0, 0, 0, false},
      {SDLK_F11, 0, 0, 0, true},              {SDLK_F11, 0, 1, 0, false},
      {SDLK_RETURN, KMOD_LALT, 0, 0, true},   {SDLK_KP_ENTER, KMOD_RALT, 0, 0, true},
      {SDLK_f, KMOD_LGUI, 0, 0, true},
  };
  for (const Case& c : cases) {
    const int before = display_fullscreen;
    key(c.sym, c.mod, c.repeat);
    EXPECT_EQ(host_net_wait("waiting for a player", 0), c.result) << SDL_GetKeyName(c.sym) << " " << c.mod;
    EXPECT_EQ(display_fullscreen != before, c.toggles) << SDL_GetKeyName(c.sym) << " " << c.mod;
  }
}

TEST_F(NetWait, QuitAndCloseEndTheProcessOutsideAStartedGame) {
  EXPECT_EXIT(
      {
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
        host_net_wait("connecting", 0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&e);
        host_net_wait("connecting", 0);
      },
      testing::ExitedWithCode(0), "");
  // In a started game a first close only asks again.
  net_peer server;
  join(server);
  server.tell("START");
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&e);
  testing::internal::CaptureStderr();
  EXPECT_EQ(host_net_wait("waiting for the server", 0), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("once more within 5 s leaves the game"), std::string::npos);
  EXPECT_NE(close_asked, 0u);
  close_asked = 0;
}

TEST_F(NetWait, PresentsAtMostEvery66MsWhenAskedAndNeverUnseen) {
  const uint64_t t0 = fake_ns;
  struct Step {
    uint64_t ms;
    int present;
    int presents_after;
  } steps[] = {{0, 0, 0}, {0, 1, 1}, {30, 1, 1}, {66, 1, 1}, {67, 1, 2}, {100, 1, 2}, {140, 0, 2}, {140, 1, 3}};
  for (const Step& s : steps) {
    fake_ns = t0 + s.ms * 1000000ull;
    host_net_wait("waiting for the server", s.present);
    presents += drawn();
    EXPECT_EQ(presents, s.presents_after) << s.ms << " ms";
  }
  // An unseen window draws nothing; a key press ends a present block.
  present_blocked_until = fake_ns + 10000000000ull;
  fake_ns += 100000000ull;
  host_net_wait("waiting for the server", 1);
  presents += drawn();
  EXPECT_EQ(presents, 3);
  key(SDLK_a, 0);
  host_net_wait("waiting for the server", 1);
  presents += drawn();
  EXPECT_EQ(present_blocked_until, 0u);
  EXPECT_EQ(presents, 4);
}

TEST_F(NetGlue, TheMinuteLineFromAFedHistory) {
  // A minute of 600 frames 100 ms apart, one of them 200 ms; the frames behind the server repeat a
  // pattern, and the first frames catch up gently or far by turns.
  struct Case {
    std::vector<uint64_t> pattern;
    int lead, rtt;
    int catching;
    const char* line;
  } cases[] = {
      // Behind 0 half the time, 1 three tenths, 2 and 7 a tenth each.
      {{0, 0, 0, 0, 0, 1, 1, 1, 2, 7}, 12, -1, 180,
       "[net] the last minute: behind the server median 0, p90 2, at most 7 frames (lead 12), catching up 30 %; "
       "longest frame 200 ms\n"},
      // Far behind: three quarters in the last bucket, with a measured round trip.
      {{70, 80, 63, 5}, 20, 4, 600,
       "[net] the last minute: behind the server median 63, p90 63, at most 63+ frames (lead 20, own round trip 4), "
       "catching up 100 %; longest frame 200 ms\n"},
  };
  net_peer server;
  join(server);
  server.tell("B 2000");  // the frames the server has handed out
  for (const Case& c : cases) {
    net_glue_reset();
    server.tell("LEAD " + std::to_string(c.lead) + (c.rtt < 0 ? "" : " " + std::to_string(c.rtt)));
    const uint64_t t0 = fake_ns;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 600; ++i) {
      frame_count = 2000 - c.pattern[size_t(i) % c.pattern.size()];
      net_gentle = i < c.catching && i % 2 == 0;
      net_far = i < c.catching && i % 2 == 1;
      fake_ns = t0 + uint64_t(i) * 100000000ull + (i >= 300 ? 100000000ull : 0);
      net_minute();
      if (i == 598) {
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // not yet a minute
        testing::internal::CaptureStderr();
      }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    // The next minute starts afresh.
    testing::internal::CaptureStderr();
    for (int i = 1; i <= 10; ++i) fake_ns += 100000000ull, ++frame_count, net_minute();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    net_gentle = net_far = 0;
  }
}

}  // namespace
