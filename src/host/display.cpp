/*
 * Opens the window and its textures, turns the emulated screen into a picture and paces how often
 * that picture is shown. At the end of a frame display_pace checks the due time and calls
 * present_shown, which goes through present_seen, in the shown seat's context where needed, to
 * present_screen; that composes the frame and hands it to present_now. The duration present_now
 * leaves in present_took_ns comes back to display_pace, which then may leave out a refresh. The
 * renderer must exist before the textures, and the textures before the first layout, which reads
 * targets_ok.
 */
#include "host/display.h"

#include <SDL_syswm.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/events.h"
#include "core/options.h"
#include "core/plat.h"
#include "core/settings.h"
#include "host/audio.h"
#include "host/hooks.h"
#include "host/input.h"
#include "host/host.h"

SDL_Window* win = nullptr;
SDL_Renderer* ren = nullptr;
SDL_Texture* tex = nullptr;
SDL_Texture* tex4 = nullptr;
SDL_Texture* tex_up = nullptr;
int up_k = 0;
uint32_t rgba[320 * 200];
SDL_Rect view{0, 0, 0, 0};
float view_xpt = 0, view_ypt = 0, view_wpt = 0, view_hpt = 0;
uint64_t present_period_ns = 15000000;
uint64_t present_took_ns = 0;
uint64_t present_due_ns = 0;
// Until this time display_unseen reports the window as unseen; present_now moves it 3 s ahead
// after a present of more than 100 ms.
uint64_t present_blocked_until = 0;
uint64_t close_asked = 0;
int tv_panel_up = 0, seen_grip_ok = 0, seen_grip_x = 0, seen_grip_y = 0;
int limits_changed = 0;

host_hook_set host_hooks{};
host_game_hook_set host_game_hooks{};
void (*hr_frame_hook)() = nullptr;

namespace {

constexpr uint64_t PERIOD_70HZ = 14285714;
bool targets_ok = false;  // the renderer can draw into textures (the sharp filter)

// A display of SWAPCHAIN_TEST refreshes per second with a queue of N frames, simulated from the first
// present on, so that a blocking swap chain can be tried on any machine.
struct swapchain_sim {
  double hz = 0;
  int depth = 0;
  // Refreshes already accounted for since start; shown becomes 1 with the first frame on screen
  // and stays so, since a display keeps its last frame.
  uint64_t start = 0, refreshes = 0;
  int queued = 0, shown = 0;
};

// Blocks like a full swap chain. With "60:3" three immediate presents pass and fill the queue; the
// fourth waits for the second refresh, because the first one only moves a frame from queued to
// shown and leaves the sum at 3. Without a positive rate it returns at once, and a depth of 1 or
// less becomes 3.
void swapchain_wait() {
  static swapchain_sim s = [] {
    swapchain_sim v;
    if (const char* e = std::getenv("SWAPCHAIN_TEST")) std::sscanf(e, "%lf:%d", &v.hz, &v.depth);
    if (v.depth <= 1) v.depth = 3;
    return v;
  }();
  if (s.hz <= 0) return;
  const double period = 1e9 / s.hz;
  uint64_t now = host_wall_ns();
  if (!s.start) s.start = now;
  auto advance = [&] {
    uint64_t due = uint64_t(double(now - s.start) / period);
    for (; s.refreshes < due; ++s.refreshes)
      if (s.queued > 0) {
        --s.queued;
        s.shown = 1;
      }
  };
  advance();
  while (s.queued + s.shown >= s.depth) {
    // Counted from start rather than from now, so late wake-ups do not shift the simulated
    // refreshes.
    uint64_t next = s.start + uint64_t(double(s.refreshes + 1) * period);
    if (next > now) host_sleep_ns(next - now);
    now = host_wall_ns();
    advance();
  }
  ++s.queued;
}

// Reads the game's facts just before the picture is made, so that they belong to the same seat as
// the picture when seat_view runs this function.
void present_seen() {
  if (mouse_free && host_game_hooks.mouse_limits_changed && host_game_hooks.mouse_limits_changed())
    limits_changed = 1;
  tv_panel_up = host_game_hooks.tv_panel_up ? host_game_hooks.tv_panel_up() : 0;
  int gx = 0, gy = 0;
  seen_grip_ok = host_game_hooks.drag_hot ? host_game_hooks.drag_hot(&gx, &gy) : 0;
  // Without a grab point the last coordinates stay; seen_grip_ok tells whether they count.
  if (seen_grip_ok) seen_grip_x = gx, seen_grip_y = gy;
  present_screen();
}

}  // namespace

// 60 Hz gives 16666666 ns; 70 Hz and more, or an unknown rate of 0, give the 70 Hz period, so a
// faster display does not raise the present rate.
uint64_t refresh_period_ns(int hz) {
  if (hz > 0 && hz < 70) return 1000000000ull / uint64_t(hz);
  return PERIOD_70HZ;
}

// Centres the largest picture that fits. 1920 x 1080 with square and integer 0 gives s = min(6,
// 4.5) = 4.5, a view of 1440 x 1080 at x 240, and k = max(5, 6) = 6. With integer set, s drops to
// 4 and the view is 1280 x 960 at (320, 60).
layout_result layout_compute(int w, int h, int wpt, int hpt, int square, int integer) {
  layout_result r{};
  const int ref_h = square == 1 ? 200 : 240;
  double s = std::min(double(w) / 320.0, double(h) / ref_h);
  // Below 1 the scale stays fractional, as rounding down would make it 0.
  if (integer && s >= 1) s = std::floor(s);
  int vw = int(320 * s + 0.5), vh = int(ref_h * s + 0.5);
  if (square == 2) vw = w, vh = h;
  vw = std::max(vw, 1), vh = std::max(vh, 1);
  r.view = {(w - vw) / 2, (h - vh) / 2, vw, vh};
  // Points per pixel: on a high-density display the window has fewer points than the output has
  // pixels, for example 0.5 for 1440 points over 2880 pixels.
  const float fx = w > 0 ? float(wpt) / float(w) : 1.0f, fy = h > 0 ? float(hpt) / float(h) : 1.0f;
  r.xpt = float(r.view.x) * fx, r.ypt = float(r.view.y) * fy;
  r.wpt = float(vw) * fx, r.hpt = float(vh) * fy;
  // Rounded up, so that up to the cap of 16 the enlarged texture is at least as large as the view
  // and the linear copy only has to shrink it.
  r.k = std::min(16, std::max((vw + 319) / 320, (vh + 199) / 200));
  return r;
}

// Runs for each composed frame, so a resize or a move to another display takes effect without an
// event; an unknown refresh rate keeps the previous period.
void display_layout() {
  if (!ren) return;
  if (win) {
    SDL_DisplayMode mode;
    int di = SDL_GetWindowDisplayIndex(win);
    if (di >= 0 && SDL_GetCurrentDisplayMode(di, &mode) == 0 && mode.refresh_rate > 0)
      present_period_ns = refresh_period_ns(mode.refresh_rate);
  }
  int w = 0, h = 0, wpt = 0, hpt = 0;
  SDL_GetRendererOutputSize(ren, &w, &h);
  if (win) {
    SDL_GetWindowSize(win, &wpt, &hpt);
  } else {
    wpt = w, hpt = h;
  }
  layout_result r = layout_compute(w, h, wpt, hpt, display_square, display_integer);
  view = r.view;
  view_xpt = r.xpt, view_ypt = r.ypt, view_wpt = r.wpt, view_hpt = r.hpt;
  // The target is rebuilt only for a new factor, or tried again after a failed creation; meanwhile
  // compose_frame falls back to tex.
  if (display_filter == 0 && !tex4 && targets_ok && (r.k != up_k || !tex_up)) {
    if (tex_up) SDL_DestroyTexture(tex_up);
    tex_up = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, r.k * 320, r.k * 200);
    if (tex_up) SDL_SetTextureScaleMode(tex_up, SDL_ScaleModeLinear);
    up_k = r.k;
  }
}

// Without render targets filter 0 becomes 1. If the 4x texture fails, display_filter keeps its
// value, so later code must test tex4 rather than the filter.
void display_textures() {
  targets_ok = SDL_RenderTargetSupported(ren);
  if (display_filter == 0 && !targets_ok) display_filter = 1;
  tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
  if (tex) SDL_SetTextureScaleMode(tex, display_filter == 2 ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  if (display_filter == 3 || display_filter == 4) {
    tex4 = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 1280, 800);
    if (tex4) {
      SDL_SetTextureScaleMode(tex4, SDL_ScaleModeLinear);
    } else {
      std::fprintf(stderr, "SDL: no 1280x800 texture (%s): plain display\n", SDL_GetError());
    }
  }
}

void display_open(int window_scale) {
  // At 0, SDL does not add a quit event when the last window is asked to close, which leaves room
  // for the two-step rule in window_closed.
  SDL_SetHint("SDL_QUIT_ON_LAST_WINDOW_CLOSE", "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
    std::exit(1);
  }
  const int s = std::max(window_scale, 1);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (display_fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  win = SDL_CreateWindow("Tarvisk", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * s,
                         (display_square == 1 ? 200 : 240) * s, flags);
  if (!win) {
    std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
    std::exit(1);
  }
  SDL_SetHint(SDL_HINT_FORCE_RAISEWINDOW, "1");
  SDL_RaiseWindow(win);
  // The process activity that keeps a hidden window from being throttled is a desktop matter here:
  // the window's own shown/hidden events stand in for it (display_unseen).
  ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED);
  // Without flags SDL may choose any driver, including its software renderer.
  if (!ren) ren = SDL_CreateRenderer(win, -1, 0);
  if (!ren) {
    std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
    std::exit(1);
  }
  display_textures();
  SDL_SetRelativeMouseMode(mouse_free ? SDL_FALSE : SDL_TRUE);
}

const char* display_renderer_name() {
  SDL_RendererInfo info;
  if (ren && SDL_GetRendererInfo(ren, &info) == 0 && info.name) return info.name;
  return "?";
}

bool display_unseen(uint64_t now) {
  if (win) {
    Uint32 f = SDL_GetWindowFlags(win);
    if (f & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) return true;
    if (window_occluded) return true;
  }
  // A present that blocked for long counts as unseen too, even if the window flags say otherwise.
  return now < present_blocked_until;
}

// The layout comes first because it sets the view and may replace tex_up.
void compose_frame() {
  display_layout();
  SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
  SDL_RenderClear(ren);
  SDL_Texture* src = tex;
  if (tex4) {
    if (display_filter == 4) {
      render_hr();
    } else {
      render_mmpx();
    }
    SDL_UpdateTexture(tex4, nullptr, rgba4, 1280 * 4);
    src = tex4;
  } else {
    plain_picture(rgba);
    SDL_UpdateTexture(tex, nullptr, rgba, 320 * 4);
    if (display_filter == 0 && tex_up) {
      // The caller's target is put back, since a frame may be composed into something other than
      // the window.
      SDL_Texture* target = SDL_GetRenderTarget(ren);
      SDL_SetRenderTarget(ren, tex_up);
      // Nearest scaling by a whole factor keeps the pixels even; the later linear copy into the
      // view then blends only at their edges.
      SDL_RenderCopy(ren, tex, nullptr, nullptr);
      SDL_SetRenderTarget(ren, target);
      src = tex_up;
    }
  }
  SDL_RenderCopy(ren, src, nullptr, &view);
  if (host_hooks.draw_drag) host_hooks.draw_drag();
  if (host_hooks.draw_notice) host_hooks.draw_notice();
}

void present_screen() {
  if (!ren) return;
  // Before composing, because this step decides whether draw_drag has an item to draw.
  if (mouse_system && host_hooks.system_pointer) host_hooks.system_pointer();
  compose_frame();
  present_now();
}

void present_now() {
  uint64_t start = pace_io().now();
  swapchain_wait();
  SDL_RenderPresent(ren);
  uint64_t now = pace_io().now();
  present_took_ns = now - start;
  aw_count_present(present_took_ns);
  if (present_took_ns > 100000000ull) {
    present_blocked_until = now + 3000000000ull;
    std::fprintf(stderr, "[display] a present took %llu ms: none for a while (the window unseen?)\n",
                 (unsigned long long)(present_took_ns / 1000000));
  }
}

int host_shown_seat() {
  if (host_hooks.net_game && host_hooks.net_game() && host_hooks.net_seat) return host_hooks.net_seat();
  return host_view_seat;
}

void present_shown() {
  int seat = host_shown_seat();
  // A nonzero answer means present_seen already ran in that seat's context; falling through then
  // would present twice.
  if (seat > 0 && host_game_hooks.seat_view && host_game_hooks.seat_view(seat, present_seen)) return;
  present_seen();
}

// Presentation pacing: at most one present per display refresh on a grid that restarts after a late
// frame; unseen windows draw nothing; a slow present leaves out the next one.
void display_pace() {
  uint64_t& due = present_due_ns;
  uint64_t now = pace_io().now();
  // Up to 2 ms early counts as due; adding to now instead of subtracting from due avoids unsigned
  // wrap-around while due is 0.
  if (now + 2000000 < due) return;
  const uint64_t period = present_period_ns;
  // Keeps the grid when less than a period late, else restarts it. In ms, with due 100 and period
  // 15, a frame at 101 gives 115 and one at 120 gives 135.
  due = (now < due + period ? due : now) + period;
  if (display_unseen(now)) {
    aw_count_unseen();
    return;
  }
  // Cleared because present_screen returns without a measurement when there is no renderer, and an
  // old value would leave out a refresh.
  present_took_ns = 0;
  present_shown();
  aw_count_drawing(pace_io().now() - now);
  // With a period of 15 ms, a present of 8 ms moves due from 115 to 130.
  if (present_took_ns > period / 2) {
    due += period;
    aw_count_left_out();
  }
}

bool host_close_hint() { return close_asked && host_wall_ns() - close_asked < 5000000000ull; }

// Outside a started network game the first request exits. In one, it only warns; a second within 5
// s exits, and a later one counts as a first again.
void window_closed() {
  const bool net = host_hooks.net_game && host_hooks.net_game() && host_hooks.net_started && host_hooks.net_started();
  if (!net) std::exit(0);
  uint64_t now = host_wall_ns();
  if (close_asked && now - close_asked < 5000000000ull) std::exit(0);
  close_asked = now;
  std::fprintf(stderr, "[net] the window asked to close: once more within 5 s leaves the game\n");
  // The German literal is split after the bytes of the sharp s because a hex escape takes in all
  // hex digits that follow, and the next letter is an e.
  if (host_hooks.notice)
    host_hooks.notice(notice_german ? "Noch einmal schlie\xc3\x9f"
                                      "en beendet das Netzspiel f\xc3\xbc"
                                      "r dich.\nDie anderen spielen ohne dich weiter."
                                    : "Close once more to leave the network game.\nThe others play on without you.",
                      5);
}

void host_toggle_fullscreen() {
  if (!win) return;
  // The desktop fullscreen mode contains this bit as well, so the test covers both kinds.
  const bool full = SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN;
  SDL_SetWindowFullscreen(win, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  display_fullscreen = !full;
  settings_set("display", "fullscreen", full ? "no" : "yes");
  display_layout();
}
