/*
 * Turns SDL events into keyboard and mouse input for the game. host_poll passes the events to
 * host_event, which stores most input in shared variables: keys, relative motion, the latest
 * pointer position and a queue of button states. apply_live_input empties these into the emulated
 * BIOS keyboard and mouse, or sends them as text lines in a net game, letting through at most one
 * button change per call. Touches go through a small state machine that decides between tap, drag
 * and right click before anything is queued.
 */
#include "host/input.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bios.h"
#include "core/events.h"
#include "core/mouse.h"
#include "core/options.h"
#include "host/display.h"
#include "host/hooks.h"
#include "host/host.h"

uint16_t live_keys[64];
int live_nkeys = 0;
int32_t live_dx = 0, live_dy = 0;
// Each entry is the full button state after a change, bit 0 left and bit 1 right. btn_touch runs
// parallel to it: 1 is a tap's press, which waits for the pointer to arrive, 2 a tap's release,
// which waits until the game has read the mouse, and 0 goes at once.
uint32_t btn_queue[32], btn_touch[32];
int btn_n = 0;
uint32_t applied_buttons = 0;
int32_t ptr_x = -1, ptr_y = -1;
bool ptr_moved = false, ptr_touch = false;
int32_t sys_ptr_x = -1, sys_ptr_y = -1;
// 0 is no touch, 1 a finger just put down, 2 a drag, and 3 a touch already dealt with, whose
// motion and lifting have no further effect.
int touch_st = 0;
bool touch_slid = false;
int32_t fingers_down = 0;
bool host_game_arrow = false;
int window_occluded = 0;
FILE* record_fp = nullptr;

namespace {

float accx = 0, accy = 0;  // fractions of a game pixel carried over (captured mode)
uint32_t touch_t0 = 0;
float touch_x0 = 0, touch_y0 = 0;
uint64_t tap_reads = 0;
int release_waited = 0, press_waited = 0;
bool press_held = false;
bool cursor_hidden = false;

// Letter scan codes of the US layout.
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                     0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

uint64_t frame() { return frame_no(); }

void record(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void record(const char* fmt, ...) {
  if (!record_fp) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(record_fp, fmt, ap);
  va_end(ap);
}

void queue_button(uint32_t state, uint32_t kind) {
  if (btn_n >= 32) {
    std::fprintf(stderr, "[input] frame %llu: a mouse button left out (32 changes waiting)\n",
                 (unsigned long long)frame());
    return;
  }
  btn_queue[btn_n] = state, btn_touch[btn_n] = kind;
  ++btn_n;
}

// New changes build on the newest waiting state, not on what the game has seen. With left still
// queued, pressing right must queue 3, or left would seem released.
uint32_t last_buttons() { return btn_n ? btn_queue[btn_n - 1] : applied_buttons; }

bool net_game() { return host_hooks.net_game && host_hooks.net_game(); }

void net_sendf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void net_sendf(const char* fmt, ...) {
  char line[96];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  if (host_hooks.net_send) host_hooks.net_send(line);
}

bool outside_picture(float x, float y) {
  return x < view_xpt || y < view_ypt || x >= view_xpt + view_wpt || y >= view_ypt + view_hpt;
}

void show_cursor(bool show) {
  if (show == !cursor_hidden) return;
  cursor_hidden = !show;
  SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace

bool host_fullscreen_key(SDL_Keycode sym, uint16_t mod) {
  // Cmd's shortcuts answer to Ctrl as well, where there is no Cmd key.
  const bool cmd = mod & (KMOD_GUI | KMOD_CTRL);
  return sym == SDLK_F11 || ((mod & KMOD_ALT) && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER)) ||
         (cmd && sym == SDLK_f);
}

namespace {

void key_down(const SDL_KeyboardEvent& k) {
  const SDL_Keycode sym = k.keysym.sym;
  const uint16_t mod = k.keysym.mod;
  const bool cmd = mod & (KMOD_GUI | KMOD_CTRL);
  // Tested before the key is translated, so Alt+Enter or Ctrl+F does not also reach the game. A
  // held key is swallowed but toggles once.
  if (host_fullscreen_key(sym, mod)) {
    if (!k.repeat) host_toggle_fullscreen();
    return;
  }
  if (sym == SDLK_F12) {
    char path[64];
    std::snprintf(path, sizeof path, "shot_%llu.ppm", (unsigned long long)frame());
    if (host_hooks.screenshot) host_hooks.screenshot(path);
    return;
  }
  if (cmd && sym == SDLK_k) {
    if (k.repeat) return;
    int on = hr_ki_toggle();
    // The toggle gives -1 without a renderer, and then no notice appears.
    if ((on == 0 || on == 1) && host_hooks.notice) {
      static const char* text[2][2] = {{"AI upscaling off", "AI upscaling on"}, {"KI-Upscaling aus", "KI-Upscaling an"}};
      host_hooks.notice(text[notice_german ? 1 : 0][on], 2);
    }
    return;
  }
  if (sym == SDLK_PAUSE) {
    if (!mouse_free) SDL_SetRelativeMouseMode(SDL_GetRelativeMouseMode() ? SDL_FALSE : SDL_TRUE);
    return;
  }
  uint16_t w = sdl_to_bios(sym, mod);
  // Keys without a BIOS code give 0 and are left out, as are keys beyond 64 waiting.
  if (w && live_nkeys < 64) live_keys[live_nkeys++] = w;
}

void mouse_motion(const SDL_MouseMotionEvent& m) {
  if (view_wpt < 1) display_layout();
  if (!mouse_free) {
    if (view_wpt < 1 || view_hpt < 1) return;
    // Window motion is scaled to game pixels and the fraction kept. In a view 1280 wide, 3 units
    // are 0.75 pixel and move nothing; 3 more make 1.5, which moves 1 and carries 0.5. Without the
    // carry, slow movement would be lost.
    accx += float(m.xrel) * 320.0f / view_wpt;
    accy += float(m.yrel) * 200.0f / view_hpt;
    const int ix = int(accx), iy = int(accy);
    live_dx += ix, live_dy += iy;
    accx -= float(ix), accy -= float(iy);
    return;
  }
  ptr_touch = m.which == SDL_TOUCH_MOUSEID;
  if (ptr_touch) {
    if (touch_st == 3) return;
    if (touch_st == 1 || touch_st == 2) {
      if (std::abs(float(m.x) - touch_x0) >= 10 || std::abs(float(m.y) - touch_y0) >= 10) touch_slid = true;
      // Any motion turns a press into a drag; the distance of 10 matters just for touch_slid.
      if (touch_st == 1) touch_st = 2, host_game_arrow = true;
    }
  }
  ptr_x = m.x, ptr_y = m.y;
  ptr_moved = true;
  if (!mouse_system) show_cursor(outside_picture(float(m.x), float(m.y)));
}

void mouse_button(const SDL_MouseButtonEvent& b, bool down) {
  // A finger going down queues no button yet. On lifting, state 1 is a tap, state 2 ends a drag
  // with a click, and state 3 gives none.
  if (mouse_free && b.button == SDL_BUTTON_LEFT && b.which == SDL_TOUCH_MOUSEID) {
    if (down) {
      touch_st = 1, touch_slid = false, fingers_down = 0;
      touch_t0 = b.timestamp, touch_x0 = float(b.x), touch_y0 = float(b.y);
      return;
    }
    const int room = host_game_hooks.game_room ? host_game_hooks.game_room() : 0;
    // In room 31, outside a net game, lifting after a slide must not click.
    if (touch_slid && !net_game() && room == 31) touch_st = 3;
    if (touch_st == 1) {
      // A tap is judged by where the finger went down. The divisor falls back to 1 while the view
      // has no size.
      int px = int((touch_x0 - view_xpt) * 320 / (view_wpt > 0 ? view_wpt : 1));
      int py = int((touch_y0 - view_ypt) * 200 / (view_hpt > 0 ? view_hpt : 1));
      if (tv_back_opt > 0 && tv_panel_up && px >= 208 && px <= 311 && py >= 127 && py <= 184) {
        touch_click(2, 0);
        std::fprintf(stderr, "[input] frame %llu: a tap on the TV family's monitor = right button\n",
                     (unsigned long long)frame());
      } else {
        touch_click(1, 1);
      }
    } else if (touch_st == 2) {
      touch_click(1, 1);
    }
    touch_st = 0;
    host_game_arrow = false;
    return;
  }
  uint32_t bit = b.button == SDL_BUTTON_LEFT ? 1 : b.button == SDL_BUTTON_RIGHT ? 2 : 0;
  if (!bit) return;
  const uint32_t prev = last_buttons(), next = down ? prev | bit : prev & ~bit;
  // Repeated presses of a button already down leave the state equal and take no queue space.
  if (next != prev) queue_button(next, 0);
}

}  // namespace

// The high byte is the scan code and the low byte the character: a is 0x1E61, F1 is 0x3B00. Other
// ASCII keys get scan code 0, and a result of 0 means no key.
uint16_t sdl_to_bios(SDL_Keycode key, uint16_t mod) {
  switch (key) {
    case SDLK_RETURN: return 0x1C0D;
    case SDLK_ESCAPE: return 0x011B;
    case SDLK_BACKSPACE: return 0x0E08;
    case SDLK_TAB: return 0x0F09;
    case SDLK_SPACE: return 0x3920;
    case SDLK_UP: return 0x4800;
    case SDLK_DOWN: return 0x5000;
    case SDLK_LEFT: return 0x4B00;
    case SDLK_RIGHT: return 0x4D00;
    default: break;
  }
  if (key >= SDLK_F1 && key <= SDLK_F10) return uint16_t((0x3B + (key - SDLK_F1)) << 8);
  if (key >= SDLK_a && key <= SDLK_z) {
    const int c = (mod & KMOD_SHIFT) ? 'A' + (key - SDLK_a) : int(key);
    return uint16_t(kLetterScan[key - SDLK_a] << 8 | c);
  }
  if (key >= SDLK_1 && key <= SDLK_9) return uint16_t((0x02 + (key - SDLK_1)) << 8 | key);
  if (key == SDLK_0) return 0x0B30;
  if (key >= 0 && key < 128) return uint16_t(key);
  return 0;
}

uint16_t ascii_to_bios(int c) {
  c &= 0xFF;
  if (c == ' ') return 0x3920;
  if (c == '-') return 0x0C2D;
  if (c == '.') return 0x342E;
  if (c == '0') return 0x0B30;
  if (c >= '1' && c <= '9') return uint16_t((0x02 + c - '1') << 8 | c);
  if (c >= 'a' && c <= 'z') return uint16_t(kLetterScan[c - 'a'] << 8 | c);
  if (c >= 'A' && c <= 'Z') return uint16_t(kLetterScan[c - 'A'] << 8 | c);
  return uint16_t(c);
}

uint16_t key_from_name(const char* name) {
  static const struct {
    const char* n;
    uint16_t w;
  } names[] = {{"enter", 0x1C0D}, {"esc", 0x011B},  {"space", 0x3920}, {"up", 0x4800},
               {"down", 0x5000},  {"left", 0x4B00}, {"right", 0x4D00}, {"bksp", 0x0E08}};
  for (const auto& e : names)
    if (std::strcmp(name, e.n) == 0) return e.w;
  if (name[0] == 'F' && name[1]) {
    char* end = nullptr;
    long n = std::strtol(name + 1, &end, 10);
    // F5 gives 0x3A00 + 0x500 = 0x3F00. A name such as F11 fails the range and falls through to
    // its first letter, F.
    if (*end == 0 && n >= 1 && n <= 10) return uint16_t(0x3A00 + 0x100 * n);
  }
  return ascii_to_bios(static_cast<unsigned char>(name[0]));
}

int host_text_entry(int value) { return value; }

// Turns an absolute target into relative motion. Motion the game has not consumed yet counts as
// done, or it would be sent twice: cursor 100, pending 20 and target 150 give 30.
void steer_motion(int px, int py, int32_t* dx, int32_t* dy) {
  int cx = mouse_x / 2, cy = mouse_y;
  if (host_game_hooks.cursor) host_game_hooks.cursor(&cx, &cy);
  int pdx = 0, pdy = 0;
  mouse_pending(&pdx, &pdy);
  *dx = px - (cx + pdx);
  *dy = py - (cy + pdy);
}

// Both states are worked out from the same earlier one, so a tap leaves other held buttons as they
// were.
void touch_click(uint32_t bits, uint32_t kind) {
  const uint32_t prev = last_buttons();
  queue_button(prev | bits, kind);
  queue_button(prev & ~bits, 2);
}

// Reports each pointer change once: success clears ptr_moved. The result is clamped to 0..319 and
// 0..199, so a pointer outside the picture rests at its edge.
bool free_mouse_pixel(int* x, int* y) {
  if (!mouse_free || ptr_x < 0 || !ptr_moved || view_wpt < 1 || view_hpt < 1) return false;
  ptr_moved = false;
  int px = int((float(ptr_x) - view_xpt) * 320 / view_wpt);
  int py = int((float(ptr_y) - view_ypt) * 200 / view_hpt);
  // While something is dragged by touch, the grip offset is added, taken from the net state or
  // from the local game.
  if (ptr_touch) {
    int gx = 0, gy = 0;
    if (net_game()) {
      if (seen_grip_ok) px += seen_grip_x, py += seen_grip_y;
    } else if (host_game_hooks.drag_hot && host_game_hooks.drag_hot(&gx, &gy)) {
      px += gx, py += gy;
    }
  }
  *x = px < 0 ? 0 : px > 319 ? 319 : px;
  *y = py < 0 ? 0 : py > 199 ? 199 : py;
  return true;
}

void host_event(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: std::exit(0);
    case SDL_WINDOWEVENT:
      present_blocked_until = 0;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: window_closed(); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
          std::fprintf(stderr, "[window] frame %llu: focus %s; buttons held: SDL %u, the game %d\n",
                       (unsigned long long)frame(), e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ? "gained" : "lost",
                       unsigned(SDL_GetMouseState(nullptr, nullptr)), int(applied_buttons));
          if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && host_hooks.net_away) host_hooks.net_away();
          break;
        // The window's own visibility events say when nobody sees it.
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED: window_occluded = 1; break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED: window_occluded = 0; break;
        default: break;
      }
      break;
    case SDL_KEYDOWN:
      present_blocked_until = 0;
      key_down(e.key);
      break;
    case SDL_MOUSEMOTION:
      present_blocked_until = 0;
      mouse_motion(e.motion);
      break;
    case SDL_MOUSEBUTTONDOWN:
      present_blocked_until = 0;
      mouse_button(e.button, true);
      break;
    case SDL_MOUSEBUTTONUP: mouse_button(e.button, false); break;
    case SDL_FINGERDOWN:
      // A second finger before any drag is a right click. State 3 then keeps the lifting of the
      // first finger from adding a left click; during a drag it cancels that final click as well.
      if (++fingers_down == 2) {
        if (touch_st == 1) {
          touch_click(2, 0);
          std::fprintf(stderr, "[input] frame %llu: two fingers = right button\n", (unsigned long long)frame());
        }
        if (touch_st == 1 || touch_st == 2) touch_st = 3;
      }
      break;
    case SDL_FINGERUP:
      if (fingers_down > 0) --fingers_down;
      break;
    default: break;
  }
}

void host_poll() {
  if (host_headless || !win) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) host_event(e);
  touch_hold_check(SDL_GetTicks());
}

// The unsigned difference stays right when the millisecond counter wraps. It has to be called
// regularly, since a finger held still sends no events.
void touch_hold_check(uint32_t now_ms) {
  // A long press drags.
  if (touch_st == 1 && now_ms - touch_t0 >= 300) touch_st = 2, host_game_arrow = true;
}

void apply_live_input() {
  // Changed limits may have moved the cursor, so the last pointer position is sent again.
  if (mouse_free && limits_changed) {
    limits_changed = 0;
    ptr_moved = true;
  }
  const uint64_t f = frame();
  int px = 0, py = 0;
  if (net_game()) {
    // In a net game, input leaves as messages and the function returns early: nothing goes
    // straight to the local keyboard or mouse, and nothing is recorded.
    const bool pointer = free_mouse_pixel(&px, &py);
    if (pointer) net_sendf("IN 0 pointer %d %d", px, py);
    for (int i = 0; i < live_nkeys; ++i) net_sendf("IN 0 kcode %04X 0", live_keys[i]);
    live_nkeys = 0;
    if (live_dx || live_dy) net_sendf("IN 0 move %d %d", live_dx, live_dy);
    live_dx = live_dy = 0;
    if (!btn_n) return;
    // A touch press waits one frame after its pointer, so the game sees the pointer first.
    if (pointer && btn_touch[0] == 1 && !press_held) {
      press_held = true;
      return;
    }
    press_held = false;
    const uint32_t st = btn_queue[0];
    // Sends the buttons that differ: from 1 to 3 gives just "down 2".
    for (int b = 0; b < 2; ++b)
      if ((st ^ applied_buttons) & (1u << b)) net_sendf("IN 0 %s %d 0", (st >> b) & 1 ? "down" : "up", b + 1);
    applied_buttons = st;
    std::memmove(btn_queue, btn_queue + 1, sizeof btn_queue[0] * size_t(btn_n - 1));
    std::memmove(btn_touch, btn_touch + 1, sizeof btn_touch[0] * size_t(btn_n - 1));
    --btn_n;
    return;
  }

  static uint64_t last_thousand = 0;
  if (record_fp && f / 1000 > last_thousand) {
    last_thousand = f / 1000;
    record("# frame %llu state %016llx\n", (unsigned long long)f,
           (unsigned long long)(host_hooks.state_hash ? host_hooks.state_hash() : 0));
  }
  const bool pointer = free_mouse_pixel(&px, &py);
  if (pointer) {
    sys_ptr_x = px, sys_ptr_y = py;
    // Assigns rather than adds, so an absolute pointer replaces any relative motion collected so
    // far.
    steer_motion(px, py, &live_dx, &live_dy);
  }
  for (int i = 0; i < live_nkeys; ++i) {
    bios_key_push(live_keys[i]);
    record("%llu kcode %04X\n", (unsigned long long)f, live_keys[i]);
  }
  live_nkeys = 0;
  // A pointer is recorded as its position; the relative steps derived from it are left out below,
  // so the same movement is not recorded twice.
  if (pointer) record("%llu pointer %d %d\n", (unsigned long long)f, px, py);
  if (live_dx || live_dy) {
    mouse_move_rel(live_dx, live_dy);
    if (!pointer) record("%llu move %d %d\n", (unsigned long long)f, live_dx, live_dy);
  }
  live_dx = live_dy = 0;

  if (btn_n) {
    bool go = true;
    // A tap's press waits until the motion is used up and the game's cursor stands still, so that
    // it hits the right spot. After 20 calls of waiting, the next lets it through anyway.
    if (btn_touch[0] == 1) {
      const bool still = !mouse_pending_motion() && (!host_game_hooks.cursor_still || host_game_hooks.cursor_still());
      go = still || ++press_waited > 20;
    } else if (btn_touch[0] == 2) {
      // The release waits until the game has read the mouse since the last change, or a quick tap
      // could pass unseen. The 70th call lets it through without a read.
      go = mouse_reads != tap_reads || ++release_waited > 69;
    }
    if (go) {
      press_waited = release_waited = 0;
      const uint32_t st = btn_queue[0];
      for (int b = 0; b < 2; ++b)
        if ((st ^ applied_buttons) & (1u << b))
          record("%llu %s %d\n", (unsigned long long)f, (st >> b) & 1 ? "down" : "up", b + 1);
      if (st != applied_buttons) mouse_set_buttons(int(st));
      // Remembers the read count at this change, against which a following release is compared.
      tap_reads = mouse_reads;
      applied_buttons = st;
      std::memmove(btn_queue, btn_queue + 1, sizeof btn_queue[0] * size_t(btn_n - 1));
      std::memmove(btn_touch, btn_touch + 1, sizeof btn_touch[0] * size_t(btn_n - 1));
      --btn_n;
    }
  }
  if (record_fp) std::fflush(record_fp);
}

// Forgets waiting input, touch state and carried fractions; an open recording stays open.
void input_reset() {
  live_nkeys = 0, live_dx = live_dy = 0, btn_n = 0, applied_buttons = 0;
  ptr_x = ptr_y = -1, ptr_moved = ptr_touch = false, sys_ptr_x = sys_ptr_y = -1;
  touch_st = 0, touch_slid = false, fingers_down = 0, host_game_arrow = false;
  accx = accy = 0, tap_reads = 0, release_waited = press_waited = 0, press_held = false;
}
