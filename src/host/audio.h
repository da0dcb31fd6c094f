// The audio device, its queue and the pacing against it, and the audio-and-window statistics.
#pragma once
#include <cstddef>
#include <cstdint>

extern double audio_piece_ms;
extern double audio_lead_ms;
extern double audio_pushed_ms, audio_taken_ms, audio_ahead_ms;
extern uint64_t audio_ahead_ns;
extern bool audio_cleared;
// Wall pacing runs emulated time this many times slower (PACE_SCALE; 0 until read).
extern double pace_scale;

// The clock, the sleep and the device's queue as the pacing sees them.
struct pace_io_set {
  uint64_t (*now)();
  void (*sleep)(uint64_t ns);
  uint32_t (*queued_bytes)();
  int (*queue)(const void* data, uint32_t bytes);  // 0 on success
  void (*clear)();
};
// The host's: the monotonic wall clock, nanosleep and the SDL device's queue.
extern const pace_io_set host_pace_io;
// The set the pacing, the network client and the window read: the host's unless audio_reset was
// handed another (a test's fake clock and queue).
const pace_io_set& pace_io();

struct aw_record {
  uint64_t start, start_frame;
  uint32_t looks, under_piece, empty, left_out, presents, unseen, left_out_wait;
  double least_queued;
  uint64_t drawing, presenting, longest_present, sleeping, longest_stand;
};
extern aw_record aw_sec, aw_min;
extern uint32_t aw_lines;

// Opens the audio device in queue mode (sound on); prints its line. The renderer name goes into it.
void audio_open(const char* renderer_name);
// Back to the start: lead 100 ms, counters zero, statistics not started; the pacing reads its clock
// and queue from io from now on (io must outlive that use).
void audio_reset(const pace_io_set& io = host_pace_io);
void aw_line(const char* name, const aw_record& r, uint64_t now);
// The periodic pacing statistics (audio per second and minute, the network's minute) belong in a
// log: printed when standard error is not a terminal (the launcher's game.log, a redirect), or
// with the environment variable AUDIO_LOG set.
bool pace_lines_wanted();
void aw_count_present(uint64_t took_ns);
void aw_count_unseen();
void aw_count_drawing(uint64_t ns);
void aw_count_left_out();
