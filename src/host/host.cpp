#include "host/host.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "core/adlib.h"
#include "core/clock.h"
#include "core/events.h"

namespace {

// Environment switches of the frame entry, each read once.
struct stall_test {
  int ms = 0, spacing_s = 0;
  uint64_t mark = 0;
};

}  // namespace

bool host_hr_ready() { return false; }

void host_init(int headless, int window_scale) {
  if (window_scale < 1) window_scale = 1;  // window: it opens at 320 x 240 times this
  (void)window_scale;
  runtime_hooks.host_present = host_present;
  runtime_hooks.host_sleep_until_T = host_sleep_until_T;
  host_audio_push = host_audio_queue;
  // scripted input: the script file is read here, before any window exists.
  wall_start_ns = host_wall_ns();
  if (headless) {
    realtime = 0;
    return;
  }
  // window: the window, renderer, textures and the audio device open here. Until then the game
  // runs unseen and is paced by the wall clock.
  std::fprintf(stderr, "[display] no window in this build: the game runs unseen, paced by the wall clock\n");
}

void host_present() {
  static const bool frame_log = std::getenv("FRAME_LOG") != nullptr;
  if (frame_log)
    std::fprintf(stderr, "FT %" PRIu64 " %" PRIu64 " %" PRIu64 "\n", host_wall_ns(), frame_no(), uint64_t(0));

  // window: live input of this frame (and in a network game its statistics) goes here.

  static stall_test stall = [] {
    stall_test s;
    if (const char* v = std::getenv("STALL_TEST")) std::sscanf(v, "%d:%d", &s.ms, &s.spacing_s);
    return s;
  }();
  if (stall.ms > 0 && stall.spacing_s > 0) {
    uint64_t now = host_wall_ns(), spacing = uint64_t(stall.spacing_s) * 1000000000ull;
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
  if (trace_f1) clock_trace = frame_no() >= trace_f0 && frame_no() < trace_f1;

  // scripted input: the script's pointer step, the network frame, the day lines and due script
  // lines, clamps and the dump trigger run here, in this order.

  // window: presentation pacing and the present itself.
}
