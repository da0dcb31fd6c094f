// The host layer: the engine's window, sound and pacing against real time.
//
// host_install installs the frame and host-step hooks of the clock, host_init opens the window and
// the audio device (none headless); host_present runs the frame's host duties in a fixed order and shows the
// picture when a display refresh is due; pacing follows the audio queue, else the wall clock
// (scaled by PACE_SCALE). display.h, audio.h and input.h hold the parts; hooks.h is where scripts,
// recording, notices, screenshots and the arrow hook in.
#pragma once
#include <cstddef>
#include <cstdint>

extern int realtime;          // pace emulated time against real time (0 with --fast or --headless)
extern uint64_t wall_start_ns;  // monotonic ns at which emulated time 0 would have been
extern int audio_dev;          // the audio device (0: none, pacing by the wall clock)
extern int net_gentle;         // network catch-up: a little behind the server
extern int net_far;            // far behind: no pacing at all

// Once at start, after the emulated hardware and before the program image: reads the script file
// and opens the window and the audio device.
void host_init(int headless, int window_scale);
// Installs the clock's frame and host-step hooks, the audio push and the host's own hooks (script,
// notices, arrow); the engine's installer runs it.
void host_install();
// The frame entry point (the clock calls it once per emulated frame).
void host_present();
// Pacing at every host step (every 5,000 emulated microseconds).
void host_sleep_until_T(uint64_t t);
// Queues rendered sound (44,100 Hz, 16-bit stereo); the AdLib reaches it through host_audio_push.
// Nothing happens without a device.
void host_audio_queue(const int16_t* samples, size_t frames);
// The monotonic clock in nanoseconds, and a sleep on it.
uint64_t host_wall_ns();
void host_sleep_ns(uint64_t ns);
// The 4x renderer is ready for the hr-pixel filter.
bool host_hr_ready();
