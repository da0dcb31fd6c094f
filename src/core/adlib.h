// The AdLib card: OPL3 emulation behind ports 388h/389h with its two timers, rendered against the
// emulated clock at 44,100 stereo frames per second into the host's audio queue or a WAV file.
#pragma once
#include <cstdint>
#include <cstdio>

#include "core/opl3.h"

struct state_block;

struct adlib_chip {
  opl3_chip chip;
  uint8_t latch;
  uint8_t t1_preset, t2_preset, tctrl;
  uint64_t t1_start, t2_start;
  int t1_run, t2_run;
  uint8_t status;
  uint64_t rendered;
  uint64_t next_write;
  uint8_t shadow[256];
};

extern adlib_chip opl[2];  // 0 the world chip, 1 the seat chip
extern int adlib_enabled;  // 0 with --nosound

// The chips reset and their ports answered.
void adlib_init();
// Installs the clock's flush of the chips' samples (the engine's installer runs it).
void adlib_install();
void adlib_write(int port, uint8_t v);
uint8_t adlib_read(int port);
void render_to(adlib_chip* chip, uint64_t t);
void adlib_sync();
void adlib_flush();
void adlib_select(int which);
void adlib_shift(uint64_t offset);
void adlib_seat_start();
void adlib_wav_open(const char* path);
void wav_close();
int adlib_state_blocks(state_block* out);
// Samples rendered and not yet handed on (two per frame).
size_t adlib_buffered();

// The host's audio queue, set by the host layer: interleaved stereo frames. Without it the
// samples are dropped.
inline void (*host_audio_push)(const int16_t* samples, size_t frames) = nullptr;
