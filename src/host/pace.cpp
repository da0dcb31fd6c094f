// Pacing: emulated time follows real time, by the audio queue when a device plays, else by the
// wall clock.
#include <cstdlib>
#include <ctime>

#include "core/clock.h"
#include "host/host.h"

int realtime = 1;
uint64_t wall_start_ns = 0;
int audio_dev = 0;
int net_gentle = 0;
int net_far = 0;

namespace {

constexpr uint64_t MS = 1000000;

double pace_scale() {
  static const double s = [] {
    const char* v = std::getenv("PACE_SCALE");
    double x = v ? std::atof(v) : 0;
    return x > 0 ? x : 1.0;
  }();
  return s;
}

}  // namespace

void host_sleep_ns(uint64_t ns) {
  timespec ts{time_t(ns / 1000000000ull), long(ns % 1000000000ull)};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

uint64_t host_wall_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

void host_audio_queue(const int16_t* samples, size_t frames) {
  (void)samples, (void)frames;
  if (!audio_dev) return;
  // audio device: the queue, its lead adaptation and the statistics come with the device.
}

void host_sleep_until_T(uint64_t t) {
  if (!realtime) return;
  net_gentle = net_far = 0;
  // network game: the catch-up against the server's frames decides net_gentle and net_far here.
  if (audio_dev) {
    // audio device: pacing by the queue length, re-anchoring wall_start_ns as it goes.
    return;
  }
  static uint64_t last_call = 0;
  uint64_t now = host_wall_ns();
  if (net_gentle && last_call && now > last_call) wall_start_ns -= (now - last_call) / 8;
  last_call = now;
  const int64_t target = int64_t(wall_start_ns) + int64_t(pace_scale() * (double(t) / insns_per_us * 1000.0));
  const int64_t n = int64_t(now);
  if (n + int64_t(MS) < target) {
    int64_t due = target - n;
    if (due > int64_t(50 * MS)) {
      wall_start_ns -= uint64_t(due - int64_t(50 * MS));
      due = 50 * MS;
    }
    host_sleep_ns(uint64_t(due));
  } else if (target < n - int64_t(200 * MS)) {
    wall_start_ns += uint64_t(n - int64_t(200 * MS) - target);
  }
}
