/*
 * Connects the host to the runtime, starts it and does its work for each frame. host_install hands
 * out the function pointers, host_init reads the script and opens window and sound, and
 * host_present then runs once per frame: live input first, then the test switches and the scripted
 * steps, and last the paced present. Headless runs open no window or sound device and leave
 * host_present before the pacing.
 */
#include "host/host.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "core/adlib.h"
#include "core/bios.h"
#include "core/clock.h"
#include "core/events.h"
#include "core/options.h"
#include "host/arrow.h"
#include "host/audio.h"
#include "host/display.h"
#include "host/hooks.h"
#include "host/input.h"
#include "host/notice.h"
#include "host/script.h"

namespace {

// Environment switches of the frame entry, each read once.
struct stall_test {
  int ms = 0, spacing_s = 0;
  // Wall time of the next stall; 0 until the first frame has set it.
  uint64_t mark = 0;
};

bool net_game() { return host_hooks.net_game && host_hooks.net_game(); }

}  // namespace

void host_install() {
  runtime_hooks.host_present = host_present;
  runtime_hooks.host_poll = host_poll;
  runtime_hooks.host_sleep_until_T = host_sleep_until_T;
  host_audio_push = host_audio_queue;
  script_install();
  notice_install();
  arrow_install();
}

void host_init(int headless, int window_scale) {
  if (window_scale < 1) window_scale = 1;  // the window opens at 320 x 240 times this
  // The script file is read here, before any window exists.
  script_init();
  wall_start_ns = host_wall_ns();
  if (headless) {
    realtime = 0;
    return;
  }
  display_open(window_scale);
  // After the window, because the audio line names the renderer that display_open created.
  if (adlib_enabled) audio_open(display_renderer_name());
}

void host_present() {
  if (hr_frame_hook) hr_frame_hook();
  static const bool frame_log = std::getenv("FRAME_LOG") != nullptr;
  if (frame_log) {
    uint64_t complete = 0;
    int lead = 0, rtt = 0;
    // Without a network game the third number of the line is 0.
    if (!(host_hooks.net_timing && host_hooks.net_timing(&complete, &lead, &rtt))) complete = 0;
    std::fprintf(stderr, "FT %" PRIu64 " %" PRIu64 " %" PRIu64 "\n", host_wall_ns(), frame_no(), complete);
  }

  if (!host_headless && win) {
    apply_live_input();
    if (net_game() && host_hooks.net_minute) host_hooks.net_minute();
  }

  static stall_test stall = [] {
    stall_test s;
    if (const char* v = std::getenv("STALL_TEST")) std::sscanf(v, "%d:%d", &s.ms, &s.spacing_s);
    return s;
  }();
  if (stall.ms > 0 && stall.spacing_s > 0) {
    uint64_t now = host_wall_ns(), spacing = uint64_t(stall.spacing_s) * 1000000000ull;
    // The first frame only sets the mark. "200:10" sleeps 200 ms about every 10 s, measured from
    // stall start to stall start, since now was read before the sleep.
    if (!stall.mark) {
      stall.mark = now + spacing;
    } else if (now >= stall.mark) {
      host_sleep_ns(uint64_t(stall.ms) * 1000000ull);
      stall.mark = now + spacing;
    }
  }

  static unsigned long long trace_f0 = 0, trace_f1 = 0;
  static const bool trace_read = [] {
    if (const char* v = std::getenv("CLOCK_TRACE"))
      if (std::sscanf(v, "%llu-%llu", &trace_f0, &trace_f1) != 2) trace_f0 = trace_f1 = 0;
    return true;
  }();
  (void)trace_read;
  // The end is exclusive: "100-200" traces frames 100 to 199. With no range, or a malformed one,
  // clock_trace is left as it is.
  if (trace_f1) clock_trace = frame_no() >= trace_f0 && frame_no() < trace_f1;

  if (host_hooks.pointer_step) host_hooks.pointer_step();
  // An absent seat 0 that is still in the game answers the game's questions so it can go on.
  if (host_game_hooks.seat_gone && host_game_hooks.seat_gone() && frame_no() % 100 == 0) {
    // One key every 100 frames: space in room -5, escape elsewhere, also when no hook names the
    // room.
    const int room = host_game_hooks.game_room ? host_game_hooks.game_room() : 0;
    bios_key_push(key_from_name(room == -5 ? "space" : "esc"));
  }
  if (host_hooks.script_frame) host_hooks.script_frame();

  if (host_headless || !win) return;
  // Last, so the picture includes what input and script did in this frame.
  display_pace();
}
