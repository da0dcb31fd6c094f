// The host's side of a network game around the lockstep client: the start (connect, the record's
// network head, the script's inputs sent ahead, the wait for the others), the window kept alive
// while the client blocks, and the one-minute statistics of how far behind the server we run.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/events.h"
#include "core/options.h"
#include "host/audio.h"
#include "host/display.h"
#include "host/hooks.h"
#include "host/host.h"
#include "host/input.h"
#include "host/notice.h"
#include "host/script.h"

namespace {

// One millisecond in nanoseconds, the unit of pace_io's clock.
constexpr uint64_t MS = 1000000;

// When the waiting line was last printed and the picture last shown. The flags mark that a first
// time exists, so the first call acts at once whatever the clock reads.
struct wait_state {
  bool said = false, shown = false;
  uint64_t said_ns = 0, shown_ns = 0;
};
wait_state waits;

// Counts since start_ns. Bucket b holds the frames that ran b behind the server; bucket 63 also
// takes those further behind.
struct minute_state {
  bool on = false;
  uint64_t start_ns = 0, last_ns = 0, longest_ns = 0;
  uint32_t buckets[64] = {};
  uint32_t frames = 0, catching = 0;
};
minute_state minute;

// The first bucket at which the running total reaches num/den of all frames.
unsigned bucket_at(const minute_state& m, uint64_t num, uint64_t den) {
  uint64_t run = 0;
  for (unsigned b = 0; b < 64; ++b) {
    run += m.buckets[b];
    // Cross-multiplied to stay in whole numbers: with 10 frames, 7 in bucket 0, 2 in bucket 1 and
    // 1 in bucket 5, the median is 0 (14 >= 10) and p90 is 1 (90 >= 90).
    if (run * den >= uint64_t(m.frames) * num) return b;
  }
  return 63;
}

}  // namespace

// The connection comes first because the script's inputs go out through net_send; net_ready, where
// installed, is told last, once those lines have been handed over.
void host_net_start(const char* address, int seat, const char* params) {
  host_hooks.net_connect(address, seat, params);
  if (recf) {
    std::fprintf(recf, "# network game: seat %d of %d, build %s\n", seat, seats_n, qlm_build);
    std::fprintf(recf, "# play it again: tools/replay %s (every seat's record of this game)\n", rec_dir.c_str());
    std::fflush(recf);
  }
  host_net_send_script(seat);
  if (host_hooks.net_ready) host_hooks.net_ready();
}

// Meant to be called repeatedly while the client blocks: it empties the event queue, redraws at
// intervals and returns 1 when a plain Enter came during this call, else 0.
int host_net_wait(const char* message, int present) {
  uint64_t now = pace_io().now();
  if (!waits.said || now - waits.said_ns > 3000 * MS) {
    std::fprintf(stderr, "[net] %s ...\n", message);
    waits.said = true, waits.said_ns = now;
  }
  if (host_headless) return 0;
  int result = 0;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      // Quit, close and the window's visibility as in a frame's own poll.
      case SDL_QUIT:
      case SDL_WINDOWEVENT: host_event(e); break;
      case SDL_KEYDOWN: {
        present_blocked_until = 0;
        const SDL_Keycode sym = e.key.keysym.sym;
        const uint16_t mod = e.key.keysym.mod;
        if (host_fullscreen_key(sym, mod)) {
          // A held key repeats its key-down; acting on the repeats would flip the mode back and
          // forth.
          if (!e.key.repeat) host_toggle_fullscreen();
        } else if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && !(mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_GUI))) {
          result = 1;
        }
        break;
      }
      case SDL_MOUSEMOTION:
      case SDL_MOUSEBUTTONDOWN: present_blocked_until = 0; break;
      default: break;
    }
  }
  if (present && ren) {
    now = pace_io().now();
    // One picture per 66 ms at most, about 15 a second, and none while the display counts as
    // unseen.
    if ((!waits.shown || now - waits.shown_ns > 66 * MS) && !display_unseen(now)) {
      present_shown();
      waits.shown = true, waits.shown_ns = now;
    }
  }
  return result;
}

void net_minute() {
  const uint64_t now = pace_io().now();
  uint64_t complete = 0;
  int lead = 12, rtt = -1;
  if (!(host_hooks.net_timing && host_hooks.net_timing(&complete, &lead, &rtt))) complete = 0;
  const uint64_t f = frame_no();
  const uint64_t behind = complete > f ? complete - f : 0;
  minute_state& m = minute;
  if (!m.on) {
    m = {};
    m.on = true, m.start_ns = now;
  } else {
    // Skipped on the first call, when last_ns holds no earlier frame to measure from.
    m.longest_ns = std::max(m.longest_ns, now - m.last_ns);
  }
  m.last_ns = now;
  ++m.buckets[std::min<uint64_t>(behind, 63)];
  ++m.frames;
  if (net_gentle || net_far) ++m.catching;
  if (now - m.start_ns < 60000 * MS) return;

  unsigned most = 0;
  for (unsigned b = 0; b < 64; ++b)
    if (m.buckets[b]) most = b;
  char own[40] = "";
  if (rtt >= 0) std::snprintf(own, sizeof own, ", own round trip %d", rtt);
  if (pace_lines_wanted())
    std::fprintf(stderr,
                 "[net] the last minute: behind the server median %u, p90 %u, at most %u%s frames (lead %d%s), "
                 "catching up %u %%; longest frame %llu ms\n",
                 bucket_at(m, 1, 2), bucket_at(m, 9, 10), most, most == 63 ? "+" : "", lead, own,
                 unsigned(uint64_t(m.catching) * 100 / m.frames), (unsigned long long)(m.longest_ns / MS));
  // The wipe clears last_ns too; carrying it over lets the next call measure a real gap instead of
  // the time since 0.
  const uint64_t last = m.last_ns;
  m = {};
  m.on = true, m.start_ns = now, m.last_ns = last;
}

void net_glue_reset() {
  waits = {};
  minute = {};
}
