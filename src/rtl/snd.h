// The music driver's interface: the game's interface segment 371E (absolute 38CEh), which holds
// the module signatures, the linked byte, thirteen far-jump slots into the linked driver and the
// no-driver routine, and the native callers of the driver's functions.
//
// How others use it:
// - snd_code_init is the built-in image's load callback: it writes the segment's bytes.
// - Native code calls a driver function with its rtl_snd_drv_* caller; each returns DX:AX as the
//   driver left them (-1 while no driver is linked). Output, load song and play go through
//   drv_entry, which keeps another seat's calls away from the world's driver.
// - A native that must leave on the emulated stack what a call from the game's sound module
//   would leave uses call_frame, then calls its callee, then frame_drop.
// - The sound host for the heard seat plugs in through snd_host_hooks (null while absent).
// The driver, detection module and songs are the user's data and always run interpreted.
#pragma once

#include <cstdint>

constexpr uint16_t SND_SEG = 0x38CE;            // the interface segment (relative 371E)
constexpr uint16_t SND_SOUND_MODULE = 0x37A8;   // the game's sound module (relative 35F8)
constexpr uint16_t SND_SIG_DETECT = 0x0000;     // 36 bytes
constexpr uint16_t SND_DETECT = 0x0024;
constexpr uint16_t SND_DRIVER_SEG = 0x0060;     // the linked driver's segment (word)
constexpr uint16_t SND_LINKED = 0x0062;
constexpr uint16_t SND_SIG_DRIVER = 0x0063;     // 32 bytes
constexpr uint16_t SND_SLOTS = 0x0083;          // 13 far jumps of 5 bytes
constexpr uint16_t SND_NO_DRIVER = 0x00C4;
constexpr uint16_t SND_RESET = 0x00C9;
constexpr uint16_t SND_LINK = 0x00E5;
constexpr uint16_t SND_UNLINK = 0x0164;
constexpr int SND_SLOT_COUNT = 13;
constexpr uint16_t SND_DRIVER_TABLE = 0x20;     // the module's 13 function offsets
constexpr uint16_t SND_DETECT_CODE = 0x24;      // the detection module's code

// The driver functions in slot order.
enum snd_slot : int {
  SND_INIT, SND_SHUTDOWN, SND_NAME, SND_SET_TICKS, SND_GET_TICKS, SND_OUTPUT, SND_LOAD_SONG,
  SND_SONG, SND_SONG_SIZE, SND_PLAY, SND_STATUS, SND_EFFECT, SND_REPEAT,
};
constexpr uint16_t snd_slot_off(int k) { return uint16_t(SND_SLOTS + 5 * k); }

extern const uint8_t snd_sig_detect[36];
extern const uint8_t snd_sig_driver[32];

// The load callback of the built-in data image (the argument, the data's address, is not used).
void snd_code_init(uint32_t data_lin);

// --- support routines ---
// Pushes the words (the last first) and the far return address 38CEh:FFFFh.
void stub_frame(int count, const uint16_t* words);
// Pushes the words (the last first) and the far return address 37A8h:ret_off, the frame a call
// from the game's sound module leaves.
void call_frame(uint16_t ret_off, int count, const uint16_t* words);
// Removes such a frame after the call: the return address and the words.
void frame_drop(int count);
// The seat-aware call of a driver function through its slot.
uint32_t drv_entry(uint16_t slot, int count, const uint16_t* words);

// --- the segment's routines (also behind their entry stubs) ---
// With the far return address at SS:SP and the module's pointer above it; returns through the
// module's own return on a match, else DX:AX = 0 and its own return.
void detect_enter();
uint32_t rtl_snd_detect_w(uint16_t off, uint16_t seg);

// --- native callers of the driver functions: DX:AX as the driver left them ---
uint32_t rtl_snd_drv_init(uint16_t w1, uint16_t w2, uint16_t w3, uint16_t w4);
uint32_t rtl_snd_drv_shutdown();
uint32_t rtl_snd_drv_name();
uint32_t rtl_snd_drv_set_ticks_w(uint16_t off, uint16_t seg);
uint32_t rtl_snd_drv_get_ticks();
uint32_t rtl_snd_drv_output(uint16_t on);
uint32_t rtl_snd_drv_load_song_w(uint16_t off, uint16_t seg, uint16_t len);
uint32_t rtl_snd_drv_song();
uint32_t rtl_snd_drv_song_size();
uint32_t rtl_snd_drv_play(uint16_t what, uint16_t arg);
uint32_t rtl_snd_drv_status();
uint32_t rtl_snd_drv_effect(uint16_t a, uint16_t b);
uint32_t rtl_snd_drv_repeat_w(uint16_t a, uint16_t b, uint16_t c);

// --- the sound host for the heard seat ---
struct snd_host_hooks {
  int (*heard_seat)();  // the seat whose sound is heard, or -1
  int (*start)();       // 1 when the host runs
  void (*run)(uint16_t slot, int count, const uint16_t* words);
};
inline snd_host_hooks snd_host = {};

// The per-path costs of the register-level routines of the interface, in one place.
struct snd_costs_t {
  uint32_t no_driver = 3, jump = 1;
  uint32_t reset = 4, reset_slot = 6;
  uint32_t link = 18, link_bad = 9, link_slot = 7, link_compare = 3, link_done = 8;
  uint32_t unlink = 12;
  uint32_t detect = 16, detect_compare = 3, detect_fail = 9;
  uint32_t load_song = 40;
  uint32_t stop_test = 24, stop_free = 10;
};
inline constexpr snd_costs_t snd_costs{};
