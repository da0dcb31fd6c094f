/*
 * Turns port writes to the sound chip into samples. A write goes through the current chip's latch
 * to chip_write, which first renders the audible chip up to the moment of the write and only then
 * changes the register, so earlier samples keep the earlier sound. Samples gather in one buffer
 * that both chips share, until adlib_flush passes them on. The chip that ports reach and the chip
 * that is heard are set separately.
 */
#include "core/adlib.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/clock.h"
#include "core/events.h"
#include "core/machine.h"
#include "core/ports.h"
#include "core/wav.h"

adlib_chip opl[2];
int adlib_enabled = 1;

static adlib_chip* cur = &opl[0];
static int audible = 0;
static uint64_t shift1 = 0;
static int16_t* buf = nullptr;
// Both count single samples, not frames, so a stereo frame takes two.
static size_t buf_n = 0, buf_cap = 0;
static std::FILE* wav = nullptr;
static uint64_t wav_bytes = 0;

constexpr uint32_t kRate = 44100;


// Registers, timers and status go on working while this is true; just the samples are left out.
static bool rendering_off() { return !adlib_enabled || difftest_active; }

// At 10 steps per microsecond, t = 10,000,000 is one second and gives frame 44100. The cast drops
// a frame not yet complete.
static uint64_t frame_at(uint64_t t) {
  return static_cast<uint64_t>(static_cast<double>(t) / insns_per_us * kRate / 1000000.0);
}

static uint8_t adlib_port_in(uint16_t port) { return adlib_read(port); }
static void adlib_port_out(uint16_t port, uint8_t v) { adlib_write(port, v); }

void adlib_init() {
  // Only chip 0 is set up here; adlib_seat_start prepares chip 1.
  std::memset(&opl[0], 0, sizeof opl[0]);
  OPL3_Reset(&opl[0].chip, kRate);
  cur = &opl[0];
  audible = 0;
  buf_n = 0;
  port_set_handler(0x388, adlib_port_in, adlib_port_out);
  port_set_handler(0x389, adlib_port_in, adlib_port_out);
}

void adlib_install() { runtime_hooks.adlib_flush = adlib_flush; }

void render_to(adlib_chip* chip, uint64_t t) {
  if (chip != &opl[audible] || rendering_off()) return;
  uint64_t n = frame_at(t);
  if (chip->rendered >= n) return;
  uint64_t cnt = n - chip->rendered;
  if (cnt > kRate) {  // over a second behind: only the last second is worth hearing
    chip->rendered = n - kRate;
    cnt = kRate;
  }
  size_t need = buf_n + cnt * 2;
  if (need > buf_cap) {
    size_t cap = buf_cap ? buf_cap : 4096;
    while (cap < need) cap *= 2;
    auto* nb = static_cast<int16_t*>(std::realloc(buf, cap * sizeof(int16_t)));
    // The old buffer stays valid and the frames stay unrendered, so the next call tries them
    // again.
    if (!nb) return;
    buf = nb;
    buf_cap = cap;
  }
  for (uint64_t i = 0; i < cnt; ++i) {
    OPL3_GenerateResampled(&chip->chip, buf + buf_n);
    buf_n += 2;
  }
  chip->rendered = n;
}

void adlib_sync() { render_to(&opl[audible], T); }

// The buffer is emptied whichever way the samples went, so none is handed on twice. While a WAV
// file is open the host gets nothing.
static void hand_on() {
  if (!buf_n) return;
  if (wav) {
    size_t w = std::fwrite(buf, sizeof(int16_t), buf_n, wav);
    wav_bytes += w * sizeof(int16_t);
  } else {
    if (host_audio_push) host_audio_push(buf, buf_n / 2);
  }
  buf_n = 0;
}

void adlib_flush() {
  adlib_sync();
  hand_on();
}

size_t adlib_buffered() { return buf_n; }

static void chip_write(adlib_chip* c, uint8_t r, uint8_t v) {
  if (r == 0x04) {
    // With bit 7 set the write just clears the status; the timers and their masks keep their
    // values.
    if (v & 0x80) {
      c->status = 0;
    } else {
      // The start time is taken only when a stopped timer starts, so setting the bit again does
      // not restart a running period.
      if ((v & 1) && !c->t1_run) c->t1_start = T;
      if ((v & 2) && !c->t2_run) c->t2_start = T;
      c->tctrl = v;
      c->t1_run = v & 1;
      c->t2_run = (v >> 1) & 1;
    }
  } else if (r == 0x03) {
    c->t2_preset = v;
  } else if (r == 0x02) {
    c->t1_preset = v;
  }
  // Successive writes are heard at least 28 microseconds apart, each after the samples before it.
  uint64_t at = T + (c == &opl[1] ? shift1 : 0);
  if (!rendering_off()) {
    // At 10 steps per microsecond, two writes at the same T are placed 280 steps apart.
    if (c->next_write > at) at = c->next_write;
    render_to(c, at);
    c->next_write = at + static_cast<uint64_t>(insns_per_us * 28);
  }
  static const bool log = std::getenv("OPL_LOG") != nullptr;
  if (log)
    std::fprintf(stderr, "OPL%d T=%llu %02X=%02X heard T=%llu\n", c == &opl[1] ? 1 : 0,
                 static_cast<unsigned long long>(T), r, v, static_cast<unsigned long long>(at));
  c->shadow[r] = v;
  OPL3_WriteReg(&c->chip, r, v);
}

void adlib_write(int port, uint8_t v) {
  if (port == 0x388) cur->latch = v;
  else if (port == 0x389) chip_write(cur, cur->latch, v);
}

// No event marks a timer's end: each read compares the elapsed time with the period. Timer 1 with
// preset 255 runs out after 80 microseconds, with preset 0 after 20,480. A masked timer sets no
// flag.
uint8_t adlib_read(int port) {
  if (port != 0x388) return 0xFF;
  adlib_chip* c = cur;
  double us_now = static_cast<double>(T) / insns_per_us;
  if (c->t1_run && !(c->tctrl & 0x40) &&
      us_now - static_cast<double>(c->t1_start) / insns_per_us >= 80.0 * (256 - c->t1_preset))
    c->status |= 0xC0;
  if (c->t2_run && !(c->tctrl & 0x20) &&
      us_now - static_cast<double>(c->t2_start) / insns_per_us >= 320.0 * (256 - c->t2_preset))
    c->status |= 0xA0;
  return c->status | 0x06;
}

void adlib_select(int which) { cur = which ? &opl[1] : &opl[0]; }
void adlib_shift(uint64_t offset) { shift1 = offset; }

// Gives chip 1 the sound settings of chip 0 by replaying its shadow registers. Registers 2 to 4
// are skipped, so the timers start out stopped.
void adlib_seat_start() {
  adlib_chip& s = opl[1];
  std::memset(&s, 0, sizeof s);
  OPL3_Reset(&s.chip, kRate);
  for (int r = 0x01; r <= 0xFF; ++r) {
    if (r >= 0x02 && r <= 0x04) continue;
    s.shadow[r] = opl[0].shadow[r];
    OPL3_WriteReg(&s.chip, static_cast<uint16_t>(r), s.shadow[r]);
  }
  // Without this the chip would count as behind since frame 0 and render up to a second of extra
  // sound.
  s.rendered = frame_at(T);
  audible = 1;
}

void adlib_wav_open(const char* path) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) {
    std::fprintf(stderr, "%s: %s\n", path, std::strerror(errno));
    return;
  }
  if (!wav_header(f, 0)) {
    std::fprintf(stderr, "%s: %s\n", path, std::strerror(errno));
    std::fclose(f);
    return;
  }
  std::fflush(f);
  wav = f;
  wav_bytes = 0;
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(wav_close);
  }
}

void wav_close() {
  if (!wav) return;
  // The last samples must reach the file before its sizes are written.
  adlib_flush();
  // The RIFF sizes are 32-bit; a recording past 4 GiB keeps the largest size they can say.
  uint32_t d = wav_bytes > 0xFFFFFFDBull ? 0xFFFFFFDBu : static_cast<uint32_t>(wav_bytes);
  std::fseek(wav, 0, SEEK_SET);
  wav_header(wav, d);
  std::fclose(wav);
  wav = nullptr;
}

// Lists chip 0 alone, without its rendered and next_write positions. The caller's array needs room
// for 11 blocks.
int adlib_state_blocks(state_block* out) {
  adlib_chip& w = opl[0];
  int n = 0;
  out[n++] = {&w.chip, sizeof w.chip};
  out[n++] = {&w.latch, 1};
  out[n++] = {&w.t1_preset, 1};
  out[n++] = {&w.t2_preset, 1};
  out[n++] = {&w.tctrl, 1};
  out[n++] = {&w.t1_start, 8};
  out[n++] = {&w.t2_start, 8};
  out[n++] = {&w.t1_run, 4};
  out[n++] = {&w.t2_run, 4};
  out[n++] = {&w.status, 1};
  out[n++] = {w.shadow, 256};
  return n;
}
