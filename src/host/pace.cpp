// Pacing: emulated time follows real time, by the audio queue when a device plays, else by the
// wall clock. The device's queue length decides how long the engine sleeps, so emulated time runs
// exactly as fast as the sound is heard.
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/clock.h"
#include "core/events.h"
#include "host/audio.h"
#include "host/hooks.h"
#include "host/host.h"

int realtime = 1;
uint64_t wall_start_ns = 0;
int audio_dev = 0;
int net_gentle = 0;
int net_far = 0;

// The length of one device buffer. This is a starting value; audio_open replaces it with what the
// device granted.
double audio_piece_ms = 1024 * 1000.0 / 44100;
// How much sound is to lie ahead of the ear. host_audio_queue moves it between 100 and 250 ms, and
// host_sleep_until_T sleeps until the sound ahead is down to it.
double audio_lead_ms = 100;
// Milliseconds queued so far, milliseconds the device has taken out of the queue, and the estimate
// of what it took but has not played yet.
double audio_pushed_ms = 0, audio_taken_ms = 0, audio_ahead_ms = 0;
uint64_t audio_ahead_ns = 0;
// Set when the queue was emptied on purpose, so that the next push does not mistake the silence
// for a stall.
bool audio_cleared = false;
double pace_scale = 0;
aw_record aw_sec{}, aw_min{};
uint32_t aw_lines = 0;

namespace {

constexpr uint64_t MS = 1000000;

uint32_t sdl_queued() { return SDL_GetQueuedAudioSize(SDL_AudioDeviceID(audio_dev)); }
int sdl_queue(const void* d, uint32_t n) { return SDL_QueueAudio(SDL_AudioDeviceID(audio_dev), d, n); }
void sdl_clear() { SDL_ClearQueuedAudio(SDL_AudioDeviceID(audio_dev)); }

// Reads PACE_SCALE on first use and keeps it in pace_scale. Unset, zero, negative or unreadable
// values give 1.0.
double scale_now() {
  if (pace_scale <= 0) {
    const char* v = std::getenv("PACE_SCALE");
    double x = v ? std::atof(v) : 0;
    pace_scale = x > 0 ? x : 1.0;
  }
  return pace_scale;
}

// 4 bytes per stereo sample frame, 44.1 frames per ms.
double queued_ms() { return double(pace_io().queued_bytes()) / 4.0 / 44.1; }

// State of the lead's growth and shrinking. armed means the queue has been over half the lead
// since the last growth, so one dry spell raises the lead once.
struct lead_adapt {
  uint64_t pushes = 0, calm_since = 0;
  bool armed = false;
};
lead_adapt adapt;
bool stats_started = false;
uint64_t aw_last_look = 0;
uint64_t last_wall_call = 0;
unsigned gentle_count = 0;

void aw_start(aw_record& r, uint64_t now) {
  r = aw_record{};
  r.start = now;
  r.start_frame = frame_no();
  // Larger than a real queue, so the first look replaces it; aw_line prints -1 if no look came.
  r.least_queued = 1e9;
}

// Runs one update on the second's and the minute's record, which keeps the two in step.
template <class F>
void both(F f) {
  f(aw_sec);
  f(aw_min);
}

}  // namespace

const pace_io_set host_pace_io{host_wall_ns, host_sleep_ns, sdl_queued, sdl_queue, sdl_clear};

namespace {
const pace_io_set* pace_io_in_use = &host_pace_io;
}  // namespace

const pace_io_set& pace_io() { return *pace_io_in_use; }

void host_sleep_ns(uint64_t ns) {
  timespec ts{time_t(ns / 1000000000ull), long(ns % 1000000000ull)};
  // A signal ends nanosleep early and leaves the rest in ts, so the loop sleeps what remains.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

uint64_t host_wall_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

// Switches to another set of clock, sleep and queue functions and forgets what was measured with
// the old one. io is kept by address, so it must outlive its use.
void audio_reset(const pace_io_set& io) {
  pace_io_in_use = &io;
  audio_lead_ms = 100;
  audio_pushed_ms = audio_taken_ms = audio_ahead_ms = 0;
  audio_ahead_ns = 0;
  audio_cleared = false;
  adapt = lead_adapt{};
  stats_started = false;
  aw_last_look = last_wall_call = 0;
  gentle_count = 0;
  aw_lines = 0;
  aw_sec = aw_min = aw_record{};
}

void audio_open(const char* renderer_name) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  SDL_AudioSpec want{}, got{};
  want.freq = 44100;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = 1024;
  want.callback = nullptr;
  SDL_AudioDeviceID d = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
  if (!d) {
    std::fprintf(stderr, "SDL audio: %s (continuing without sound)\n", SDL_GetError());
    return;
  }
  audio_dev = int(d);
  // Computed from got, not want: 1024 samples at 44100 Hz are 23.2 ms.
  audio_piece_ms = double(got.samples) * 1000.0 / got.freq;
  const char* drv = SDL_GetCurrentAudioDriver();
  std::fprintf(stderr, "[audio] device: %s, %d Hz, %d channels, pieces of %d samples (%.1f ms); picture: %s\n",
               drv ? drv : "?", got.freq, got.channels, got.samples, audio_piece_ms, renderer_name);
  SDL_PauseAudioDevice(d, 0);
}

void host_audio_queue(const int16_t* samples, size_t frames) {
  if (!audio_dev) return;
  const uint64_t now = pace_io().now();
  double q = queued_ms();
  both([&](aw_record& r) {
    ++r.looks;
    if (q < audio_piece_ms) ++r.under_piece;
    if (q < 0.01) ++r.empty;
    r.least_queued = std::min(r.least_queued, q);
  });

  // The lead grows when the sound ran dry after it had been filled (the game stood), and shrinks
  // again after each calm minute.
  q = queued_ms();
  if (adapt.pushes == 0) adapt.calm_since = now;
  if (q > audio_lead_ms * 0.5) adapt.armed = true;
  ++adapt.pushes;
  // The first 100 pushes are exempt, as the queue is still filling. The lead grows by half up to
  // the cap: 100, 150, 225, 250.
  if (q < 1.0 && adapt.pushes > 100 && adapt.armed && !audio_cleared) {
    audio_lead_ms = std::min(audio_lead_ms * 1.5, 250.0);
    adapt.calm_since = now;
    adapt.armed = false;
    std::fprintf(stderr, "[audio] the sound ran dry (the game stood): %.0f ms ahead from now on\n", audio_lead_ms);
  } else if (now - adapt.calm_since > 60000 * MS) {
    adapt.calm_since = now;
    // From 150 ms it takes five calm minutes to come back to 100, the floor.
    if (audio_lead_ms > 100) audio_lead_ms = std::max(audio_lead_ms - 10, 100.0);
  }
  audio_cleared = false;

  static const bool log = std::getenv("AUDIO_LOG") != nullptr;
  if (log) {
    static uint64_t origin = 0, n = 0;
    if (!origin) origin = now;
    if (n % 20 == 0 || (n >= 50 && q < 10))
      std::fprintf(stderr, "AQ wall=%.3f frame=%llu frames_pushed=%zu queued_ms=%.1f%s\n", double(now - origin) / 1e9,
                   (unsigned long long)frame_no(), frames, q, q < 10 ? " LOW" : "");
    ++n;
  }

  // A queue this long would add delay, so the piece is dropped. It does not enter audio_pushed_ms
  // either.
  if (q > audio_lead_ms + 130) {
    both([](aw_record& r) { ++r.left_out; });
    return;
  }
  // Slightly behind the server, every eighth piece is left out. The queue then drains sooner, the
  // engine sleeps less and emulated time gains on real time.
  if (net_gentle && ++gentle_count % 8 == 0) return;
  // Counted after success alone; a failed push would otherwise look like sound the device had
  // taken.
  if (pace_io().queue(samples, uint32_t(frames * 4)) == 0) audio_pushed_ms += double(frames) / 44.1;
}

// The statistics are for logs: wanted when AUDIO_LOG is set or stderr is not a terminal.
bool pace_lines_wanted() {
  static const bool asked = std::getenv("AUDIO_LOG") != nullptr;
  return asked || !isatty(STDERR_FILENO);
}

void aw_line(const char* name, const aw_record& r, uint64_t now) {
  const double e = double(now - r.start) / 1e9;
  if (e <= 0 || aw_lines >= 5000 || !pace_lines_wanted()) return;
  ++aw_lines;
  char clock[16];
  time_t t = time(nullptr);
  tm lt;
  localtime_r(&t, &lt);
  strftime(clock, sizeof clock, "%H:%M:%S", &lt);
  const double frames = double(frame_no() - r.start_frame);
  std::fprintf(stderr,
               "[audio] %s %s, frame %llu: queue at least %.0f ms, %u of %u looks under a piece (%u empty), %u pieces "
               "left out; %.1f frames/s; %u presents (%.1f ms each, longest %.0f ms, %u unseen, %u left out after a "
               "wait), drawing %.0f ms/s, sleeping %.0f ms/s, longest stand %.0f ms; lead %.0f ms\n",
               clock, name, (unsigned long long)frame_no(), r.least_queued > 1e8 ? -1.0 : r.least_queued, r.under_piece,
               r.looks, r.empty, r.left_out, frames / e, r.presents,
               r.presents ? double(r.presenting) / r.presents / 1e6 : 0.0, double(r.longest_present) / 1e6, r.unseen,
               r.left_out_wait, double(r.drawing) / 1e6 / e, double(r.sleeping) / 1e6 / e,
               double(r.longest_stand) / 1e6, audio_lead_ms);
}

void aw_count_present(uint64_t took) {
  both([&](aw_record& r) {
    ++r.presents;
    r.presenting += took;
    r.longest_present = std::max(r.longest_present, took);
  });
}
void aw_count_unseen() {
  both([](aw_record& r) { ++r.unseen; });
}
void aw_count_drawing(uint64_t ns) {
  both([&](aw_record& r) { r.drawing += ns; });
}
void aw_count_left_out() {
  both([](aw_record& r) { ++r.left_out_wait; });
}

// Holds the engine back until real time has caught up with emulated time t. Far behind the server
// it returns without sleeping; otherwise the audio queue sets the pace, or the wall clock when no
// device is open.
void host_sleep_until_T(uint64_t t) {
  if (!realtime) return;
  net_gentle = net_far = 0;
  uint64_t complete = 0;
  int lead = 0, rtt = -1;
  if (host_hooks.net_timing && host_hooks.net_timing(&complete, &lead, &rtt)) {
    const uint64_t behind = complete > frame_no() ? complete - frame_no() : 0;
    // The distance that counts as normal. With lead 12 and a round trip of 4 it is max(8, 2) + 2 =
    // 10, so 11 to 35 frames behind is gentle catching up and 36 is far.
    const uint64_t target = uint64_t(rtt < 0 ? lead + 2 : std::max(lead - rtt, 2) + 2);
    if (behind > target + 25) {
      if (audio_dev && queued_ms() > 4 * audio_lead_ms) {
        pace_io().clear();
        audio_cleared = true;
        // Cleared sound was not played, so the three sums start over; kept, they would show the
        // cleared part as taken by the device.
        audio_ahead_ms = audio_taken_ms = audio_pushed_ms = 0;
      }
      net_far = 1;
      return;
    }
    net_gentle = behind > target;
  }

  if (audio_dev) {
    const uint64_t now = pace_io().now();
    const double q = queued_ms();
    const double taken = audio_pushed_ms - q;
    // What the device holds is played in real time, so the estimate shrinks by the time since the
    // last look, down to 0.
    if (audio_ahead_ns) audio_ahead_ms = std::max(0.0, audio_ahead_ms - double(now - audio_ahead_ns) / 1e6);
    audio_ahead_ns = now;
    // The device takes the queue in chunks; what it took is still being heard.
    if (taken > audio_taken_ms + 0.5) {
      const double chunk = taken - audio_taken_ms;
      // Limited to one and a half chunks, so that errors in the estimate cannot pile up: with
      // chunks of 20 ms it stays at 30 or less.
      audio_ahead_ms = std::min(audio_ahead_ms + chunk, 1.5 * chunk);
      audio_taken_ms = taken;
    } else if (taken < audio_taken_ms - 0.5) {
      audio_taken_ms = taken;
      audio_ahead_ms = 0;
    }
    if (!stats_started) {
      stats_started = true;
      aw_start(aw_sec, now);
      aw_start(aw_min, now);
    } else {
      const uint64_t stand = now - aw_last_look;
      both([&](aw_record& r) { r.longest_stand = std::max(r.longest_stand, stand); });
    }
    if (now - aw_sec.start > 1000 * MS) {
      const double fps = double(frame_no() - aw_sec.start_frame) / (double(now - aw_sec.start) / 1e9);
      if (aw_sec.under_piece || aw_sec.left_out || fps < 66) aw_line("second", aw_sec, now);
      aw_start(aw_sec, now);
    }
    if (now - aw_min.start >= 60000 * MS) {
      aw_line("minute", aw_min, now);
      aw_start(aw_min, now);
    }
    if (q + audio_ahead_ms > audio_lead_ms + 2) {
      // With 90 ms queued, 30 ms in the device and a lead of 100, the sleep is 20 ms. The cap of
      // 50 keeps one call from standing long.
      const double ms = std::min(q + audio_ahead_ms - audio_lead_ms, 50.0);
      const uint64_t before = pace_io().now();
      pace_io().sleep(uint64_t(ms * 1e6));
      const uint64_t slept = pace_io().now() - before;
      both([&](aw_record& r) { r.sleeping += slept; });
    }
    const uint64_t look = pace_io().now();
    aw_last_look = look;
    // Keeps the wall-clock start in line with the present moment, so pacing by the wall clock can
    // take over without a jump.
    wall_start_ns = look - uint64_t(double(t) / insns_per_us * 1000.0);
    return;
  }

  const uint64_t now = pace_io().now();
  // Moving the start back by an eighth of the time passed lets emulated time run 9/8 as fast.
  if (net_gentle && last_wall_call && now > last_wall_call) wall_start_ns -= (now - last_wall_call) / 8;
  last_wall_call = now;
  const int64_t target = int64_t(wall_start_ns) + int64_t(scale_now() * (double(t) / insns_per_us * 1000.0));
  const int64_t n = int64_t(now);
  if (n + int64_t(MS) < target) {
    int64_t due = target - n;
    if (due > int64_t(50 * MS)) {
      // The part over 50 ms is given up, not slept later: 80 ms early moves the start back by 30
      // and sleeps 50.
      wall_start_ns -= uint64_t(due - int64_t(50 * MS));
      due = 50 * MS;
    }
    pace_io().sleep(uint64_t(due));
  } else if (target < n - int64_t(200 * MS)) {
    // After a long stand at most 200 ms are made up for; the rest is written off, else the game
    // would race until it had caught up.
    wall_start_ns += uint64_t(n - int64_t(200 * MS) - target);
  }
}
