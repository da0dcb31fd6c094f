// Input mapping: host keys to BIOS key words, the mouse modes, buttons and touch gestures, applied
// once a frame to the emulated BIOS and mouse and written to the record file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../devices/fixture.h"
#include "app/engine_main.h"
#include "core/ds_map.h"
#include "core/host_mem.h"
#include "core/options.h"
#include "host/display.h"
#include "host/hooks.h"
#include "host/input.h"
#include "host/notice.h"
#include "net_peer.h"

namespace {

// A key word holds the scan code in its high byte and the character in its low byte: 0x1E61 is
// scan code 1E with 'a' (61), and shift changes only the low byte, to 41. A result of 0 means the
// key gives the game nothing. Comma, minus and delete come through this path with scan code 0.
TEST(Keys, HostKeysToBiosWords) {
  struct Case {
    SDL_Keycode key;
    uint16_t mod;
    uint16_t word;
  } cases[] = {
      {SDLK_RETURN, 0, 0x1C0D},    {SDLK_ESCAPE, 0, 0x011B},       {SDLK_BACKSPACE, 0, 0x0E08},
      {SDLK_TAB, 0, 0x0F09},       {SDLK_SPACE, 0, 0x3920},        {SDLK_UP, 0, 0x4800},
      {SDLK_DOWN, 0, 0x5000},      {SDLK_LEFT, 0, 0x4B00},         {SDLK_RIGHT, 0, 0x4D00},
      {SDLK_F1, 0, 0x3B00},        {SDLK_F10, 0, 0x4400},          {SDLK_F11, 0, 0},
      {SDLK_a, 0, 0x1E61},         {SDLK_a, KMOD_LSHIFT, 0x1E41},  {SDLK_z, 0, 0x2C7A},
      {SDLK_q, KMOD_RSHIFT, 0x1051}, {SDLK_m, 0, 0x326D},          {SDLK_1, 0, 0x0231},
      {SDLK_9, 0, 0x0A39},         {SDLK_0, 0, 0x0B30},            {SDLK_COMMA, 0, 0x002C},
      {SDLK_MINUS, 0, 0x002D},     {SDLK_KP_ENTER, 0, 0},          {SDLK_DELETE, 0, 0x007F},
      {SDLK_HOME, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(sdl_to_bios(c.key, c.mod), c.word) << SDL_GetKeyName(c.key);
}

// Names get full words where sdl_to_bios leaves the scan code out: "-" is 0x0C2D here and 0x002D
// there. A name that is not known counts as its first character, so "F11" gives the word of 'F'
// (0x2146) and "Yes" that of 'Y'. "!" has no scan code and keeps only its character.
TEST(Keys, NamesAndCharacters) {
  struct Case {
    const char* name;
    uint16_t word;
  } cases[] = {{"enter", 0x1C0D}, {"esc", 0x011B},  {"space", 0x3920}, {"up", 0x4800},  {"down", 0x5000},
               {"left", 0x4B00},  {"right", 0x4D00}, {"bksp", 0x0E08}, {"F1", 0x3B00},  {"F10", 0x4400},
               {"F11", 0x2146},   {"x", 0x2D78},     {"Yes", 0x1559},  {"7", 0x0837},   {"-", 0x0C2D},
               {".", 0x342E},     {"0", 0x0B30},     {"!", 0x0021}};
  for (const Case& c : cases) EXPECT_EQ(key_from_name(c.name), c.word) << c.name;
  EXPECT_EQ(ascii_to_bios(' '), 0x3920);
  EXPECT_EQ(ascii_to_bios('K'), 0x254B);
}

// Feeds made-up SDL events to host_event, which only queues them; apply_live_input then stands for
// one frame and carries them to the emulated BIOS and mouse. Positions are in window points, and
// the 800 x 500 view makes 2.5 of them one game pixel.
struct Input : Devices {
  // Taken when the fixture is constructed, before SetUp resets anything, so that TearDown can give
  // the next test the mouse modes this one found.
  int keep_free = mouse_free, keep_system = mouse_system;
  FILE* rec = nullptr;

  void SetUp() override {
    Devices::SetUp();
    input_reset();
    view = {0, 0, 800, 500};
    view_xpt = 0, view_ypt = 0, view_wpt = 800, view_hpt = 500;  // 2.5 points a game pixel
    // The host reads the game's cursor and room through the start's views of the data segment.
    state_drop();
    game_views_install();
    // Pointer movement is worked out as a distance from this cursor, so the expected pend_dx and
    // pend_dy in the tests depend on (100, 50).
    dg_set_word(ds::cursor_x, 100), dg_set_word(ds::cursor_y, 50);
    still(true);
    rec = std::tmpfile();
    record_fp = rec;
  }
  void TearDown() override {
    mouse_free = keep_free, mouse_system = keep_system;
    // Cleared before the file is closed, so that nothing can write to a closed record.
    record_fp = nullptr;
    std::fclose(rec);
    input_reset();
  }
  // The game's cursor has no motion left to apply (still) or has some.
  static void still(bool yes) { dg_set_word(ds::mouse_motion.at(0), yes ? 0 : 1); }
  // Returns everything recorded since SetUp, not just the latest lines. Reading runs to the end of
  // the file, so a later write is appended.
  std::string recorded() {
    std::fflush(rec);
    std::rewind(rec);
    std::string s;
    char buf[256];
    while (std::fgets(buf, sizeof buf, rec)) s += buf;
    return s;
  }
  static void key(SDL_Keycode k, uint16_t mod = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    e.key.keysym.mod = mod;
    host_event(e);
  }
  // The free pointer uses x and y, the captured mouse xrel and yrel. SDL_TOUCH_MOUSEID is how SDL
  // marks mouse events it makes from a finger, and it selects the touch rules.
  static void motion(int x, int y, int xrel, int yrel, bool touch = false) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = touch ? SDL_TOUCH_MOUSEID : 0;
    e.motion.x = x, e.motion.y = y, e.motion.xrel = xrel, e.motion.yrel = yrel;
    host_event(e);
  }
  // The timestamp is the start of a long press, which touch_hold_check measures against; tests
  // that do not care about time leave it at 0.
  static void button(int b, bool down, int x = 0, int y = 0, bool touch = false, uint32_t ms = 0) {
    SDL_Event e{};
    e.button.timestamp = ms;
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.which = touch ? SDL_TOUCH_MOUSEID : 0;
    e.button.button = uint8_t(b);
    e.button.x = x, e.button.y = y;
    host_event(e);
  }
  static void finger(bool down) {
    SDL_Event e{};
    e.type = down ? SDL_FINGERDOWN : SDL_FINGERUP;
    host_event(e);
  }
};

TEST_F(Input, KeysReachTheBiosAtTheFrameAndTheRecord) {
  frame_count = 12;
  key(SDLK_a, KMOD_LSHIFT);
  key(SDLK_RETURN, KMOD_LALT);  // fullscreen toggle: never the game's
  key(SDLK_KP_ENTER);           // nothing
  key(SDLK_RETURN);
  EXPECT_EQ(live_nkeys, 2);
  // A queued key stays invisible to the BIOS until the frame applies it, which keeps the frame
  // number in the record true.
  EXPECT_FALSE(bios_key_available());
  apply_live_input();
  EXPECT_EQ(bios_key_read(), 0x1E41);
  EXPECT_EQ(bios_key_read(), 0x1C0D);
  EXPECT_EQ(recorded(), "12 kcode 1E41\n12 kcode 1C0D\n");
  for (int i = 0; i < 70; ++i) key(SDLK_b);
  EXPECT_EQ(live_nkeys, 64);  // the rest dropped
}

// One point is 0.4 game pixels. Whole pixels go to live_dx and live_dy, cut towards zero, and the
// rest is carried with its sign to the next event; without the carry, slow movement would be lost.
TEST_F(Input, CapturedMotionAccumulatesFractions) {
  mouse_free = 0;
  motion(0, 0, 1, 0);
  motion(0, 0, 1, 0);
  EXPECT_EQ(live_dx, 0);
  motion(0, 0, 1, 0);  // 3 x 0.4 pixels
  EXPECT_EQ(live_dx, 1);
  motion(0, 0, -5, 10);  // 0.2 - 2 = -1.8: -1 now, -0.8 kept
  // The -1 from this event cancels the 1 gathered before it; the vertical part is exactly 10 x 0.4
  // = 4.
  EXPECT_EQ(live_dx, 0);
  EXPECT_EQ(live_dy, 4);
  motion(0, 0, -2, 0);  // -0.8 - 0.8 = -1.6
  EXPECT_EQ(live_dx, -1);
  frame_count = 3;
  apply_live_input();
  EXPECT_EQ(pend_dx, -1);
  EXPECT_EQ(pend_dy, 4);
  EXPECT_EQ(recorded(), "3 move -1 4\n");
}

TEST_F(Input, FreePointerSteersTheGameCursor) {
  mouse_free = 1;
  // 799 / 2.5 = 319.6 is cut to 319, and 250 / 2.5 = 100.
  motion(799, 250, 0, 0);  // the right edge maps to 319, never 320
  frame_count = 5;
  apply_live_input();
  EXPECT_EQ(sys_ptr_x, 319);
  EXPECT_EQ(sys_ptr_y, 100);
  EXPECT_EQ(pend_dx, 219);  // from the game's cursor at (100, 50)
  EXPECT_EQ(pend_dy, 50);
  EXPECT_EQ(recorded(), "5 pointer 319 100\n");
  // Unmoved: nothing more; outside the picture clamps.
  apply_live_input();
  // The game has not moved its cursor yet, so working out the distance again would add another
  // 219. Only a new motion event may do that.
  EXPECT_EQ(pend_dx, 219);
  view_xpt = 100;  // a letterboxed view: left of it and below it clamp to the edges
  // x is 10 - 100 = -90 points from the view's left edge and becomes 0; y is 900 / 2.5 = 360 and
  // becomes 199.
  motion(10, 900, 0, 0);
  int x = -1, y = -1;
  ASSERT_TRUE(free_mouse_pixel(&x, &y));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 199);
  EXPECT_FALSE(free_mouse_pixel(&x, &y));  // taken
}

// Each apply_live_input takes one change from the queue, so a press and release within one frame
// still reach the game as separate states. mouse_buttons is a mask with left as 1 and right as 2,
// hence 1, 3, 2.
TEST_F(Input, MouseButtonsGoAtOnceOnePerFrame) {
  mouse_free = 1;
  frame_count = 7;
  button(SDL_BUTTON_LEFT, true);
  button(SDL_BUTTON_RIGHT, true);
  button(SDL_BUTTON_MIDDLE, true);  // ignored
  button(SDL_BUTTON_LEFT, false);
  EXPECT_EQ(btn_n, 3);
  apply_live_input();
  EXPECT_EQ(mouse_buttons, 1);
  apply_live_input();
  EXPECT_EQ(mouse_buttons, 3);
  apply_live_input();
  EXPECT_EQ(mouse_buttons, 2);
  EXPECT_EQ(mouse_press_cnt[0], 1);
  EXPECT_EQ(mouse_rel_cnt[0], 1);
  EXPECT_EQ(recorded(), "7 down 1\n7 down 2\n7 up 1\n");
  testing::internal::CaptureStderr();
  // Presses and releases alternate, so all 40 are real changes; the queue takes 32 and the others
  // are reported on standard error.
  for (int i = 0; i < 40; ++i) button(SDL_BUTTON_LEFT, i % 2 == 0);
  EXPECT_EQ(btn_n, 32);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("a mouse button left out (32 changes waiting)"),
            std::string::npos);
}

// btn_touch marks what a queued change waits for: 1 for the pointer to arrive and the cursor to
// settle, 2 for the game to have read the mouse. A real mouse button has no such wait.
TEST_F(Input, TouchTapWaitsForThePointerAndForTheGamesRead) {
  mouse_free = 1;
  motion(250, 250, 0, 0, true);
  button(SDL_BUTTON_LEFT, true, 250, 250, true);
  button(SDL_BUTTON_LEFT, false, 250, 250, true);
  ASSERT_EQ(btn_n, 2);
  EXPECT_EQ(btn_touch[0], 1u);
  EXPECT_EQ(btn_touch[1], 2u);
  still(false);
  apply_live_input();  // the pointer is applied; the press waits for the cursor to settle
  EXPECT_EQ(mouse_buttons, 0);
  // Plays the game taking the pending motion. The motion word set by still(false) is nonzero on
  // its own account and must still hold the press back.
  pend_dx = pend_dy = 0;
  apply_live_input();
  EXPECT_EQ(mouse_buttons, 0);  // the game's cursor still moves
  still(true);
  apply_live_input();
  EXPECT_EQ(mouse_buttons, 1);
  apply_live_input();
  EXPECT_EQ(mouse_buttons, 1);  // the release waits until the game read the mouse
  // Stands for the game reading the mouse; without that, a quick tap could be released before the
  // game ever saw it pressed.
  ++mouse_reads;
  apply_live_input();
  EXPECT_EQ(mouse_buttons, 0);
  EXPECT_EQ(btn_n, 0);
}

// SDL reports the first finger as a left press, and the second finger turns the gesture into a
// right click. btn_queue holds the button mask after each change: 2 is right down, 0 is all up.
// The press lacks the mark 1 that a tap's press carries.
TEST_F(Input, TwoFingersMakeOneRightClick) {
  mouse_free = 1;
  testing::internal::CaptureStderr();
  button(SDL_BUTTON_LEFT, true, 100, 100, true);
  finger(true);
  finger(true);
  button(SDL_BUTTON_LEFT, false, 100, 100, true);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("two fingers = right button"), std::string::npos);
  ASSERT_EQ(btn_n, 2);
  EXPECT_EQ(btn_queue[0], 2u);
  EXPECT_EQ(btn_queue[1], 0u);
  EXPECT_EQ(btn_touch[0], 0u);
}

TEST_F(Input, TapOnTheTvMonitorIsARightClickWithTvBack) {
  mouse_free = 1;
  tv_back_opt = 1;
  tv_panel_up = 1;
  testing::internal::CaptureStderr();
  button(SDL_BUTTON_LEFT, true, 650, 400, true);  // game pixel (260, 160)
  button(SDL_BUTTON_LEFT, false, 650, 400, true);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("a tap on the TV family's monitor = right button"),
            std::string::npos);
  EXPECT_EQ(btn_queue[0], 2u);
  // TearDown does not restore these two, so they are put back here; otherwise taps in later tests
  // could turn into right clicks.
  tv_back_opt = 0;
  tv_panel_up = 0;
}

// The hold begins 300 ms after the press at 1000: 1299 is too early, 1300 is enough. touch_st goes
// from 1 (finger down) to 2 (holding), and the arrow shows until the finger leaves.
TEST_F(Input, ALongPressDragsAndDropsWhereTheFingerLeft) {
  mouse_free = 1;
  button(SDL_BUTTON_LEFT, true, 100, 100, true, 1000);
  touch_hold_check(1299);
  EXPECT_EQ(touch_st, 1);
  touch_hold_check(1300);
  EXPECT_EQ(touch_st, 2);
  EXPECT_TRUE(host_game_arrow);
  motion(105, 102, 5, 2, true);  // a small move: no slide
  button(SDL_BUTTON_LEFT, false, 105, 102, true, 1500);
  ASSERT_EQ(btn_n, 2);
  EXPECT_EQ(btn_queue[0], 1u);
  EXPECT_EQ(btn_touch[0], 1u);
  EXPECT_EQ(btn_touch[1], 2u);
  EXPECT_FALSE(host_game_arrow);
  int x = 0, y = 0;
  ASSERT_TRUE(free_mouse_pixel(&x, &y));
  EXPECT_EQ(x, 42);  // 105 / 2.5
  EXPECT_EQ(y, 40);
}

// The finger moves 40 points, or 16 game pixels, with no time passing, so distance alone makes
// this a slide. In room 31 its release queues neither press nor release; in room 20 both are
// queued.
TEST_F(Input, SlideInThePlannerIsCancelled) {
  mouse_free = 1;
  dg_set_word(ds::current_room, 31);
  button(SDL_BUTTON_LEFT, true, 100, 100, true);
  motion(140, 100, 40, 0, true);
  EXPECT_TRUE(host_game_arrow);
  button(SDL_BUTTON_LEFT, false, 140, 100, true);
  EXPECT_EQ(btn_n, 0);
  EXPECT_FALSE(host_game_arrow);
  dg_set_word(ds::current_room, 20);
  button(SDL_BUTTON_LEFT, true, 100, 100, true);
  motion(140, 100, 40, 0, true);
  button(SDL_BUTTON_LEFT, false, 140, 100, true);
  EXPECT_EQ(btn_n, 2);  // elsewhere the slide drops at the finger
}

// The pointer goes out before the key although the key came first. After that one button change
// leaves per frame, and the release follows without mouse_reads being raised.
TEST_F(Input, NetworkGameSendsInsteadOfApplying) {
  net_peer server;
  ASSERT_TRUE(server.join());
  std::string sent;
  auto hear = [&] {
    for (const std::string& m : server.heard()) sent += m + "\n";
  };
  mouse_free = 1;
  key(SDLK_x);
  motion(250, 250, 0, 0, true);
  button(SDL_BUTTON_LEFT, true, 250, 250, true);
  button(SDL_BUTTON_LEFT, false, 250, 250, true);
  apply_live_input();  // the touch press is held one frame behind its pointer
  hear();
  EXPECT_EQ(sent, "IN 0 pointer 100 100\nIN 0 kcode 2D78 0\n");
  apply_live_input();
  apply_live_input();
  hear();
  EXPECT_EQ(sent, "IN 0 pointer 100 100\nIN 0 kcode 2D78 0\nIN 0 down 1 0\nIN 0 up 1 0\n");
  EXPECT_EQ(mouse_buttons, 0);  // nothing applied locally
  EXPECT_FALSE(bios_key_available());
  EXPECT_EQ(recorded(), "");
}

}  // namespace

namespace {

// Closing the window: a single-player game ends at once; a network game asks for a second close
// within 5 s and shows why.
TEST(WindowClose, SingleAtOnceNetworkTwice) {
  EXPECT_EXIT(window_closed(), testing::ExitedWithCode(0), "");
  // The block runs in a child process. Its exit codes 4 to 7 tell which step failed, 7 meaning
  // that the second close returned instead of ending the game.
  EXPECT_EXIT(
      {
        // A started network game: the client connected and the server said START.
        net_peer server;
        if (!server.join()) std::exit(4);
        server.tell("START");
        notice_install();
        window_closed();
        if (std::string(notice_text[0]) != "Close once more to leave the network game." ||
            std::string(notice_text[1]) != "The others play on without you.")
          std::exit(5);
        if (!host_close_hint()) std::exit(6);
        window_closed();
        std::exit(7);
      },
      testing::ExitedWithCode(0), "once more within 5 s leaves the game");
  // The child's close request does not reach this process, so no hint may stand here.
  EXPECT_FALSE(host_close_hint());
}

}  // namespace
