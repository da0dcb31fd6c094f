// The network savegame ("QLMMPSV1"): each night of a game with human seats one file per day in
// the --mp-save folder, holding a description for the launcher, the shared world's savegame
// image and each human's private part. --mp-load resumes from one: seat 0 loads the world and
// its own part at the start, every other human seat applies its part when it joins.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t MPSAVE_IMAGE_MIN = 37605;
constexpr uint32_t MPSAVE_IMAGE_MAX = 65535;
constexpr uint32_t MPSAVE_HUMAN_BYTES = 627;
constexpr uint32_t MPSAVE_DESC_MAX = 4095;

struct mpsave_parts {
  const uint8_t* desc;
  uint32_t desc_len;
  const uint8_t* image;
  uint32_t image_len;
  const uint8_t* humans;
  uint32_t humans_len;
};

// 1 when the file is valid (its parts in out), else 0 with the reason in msg.
int parts_of(const uint8_t* file, size_t length, mpsave_parts* out, char* msg, size_t size);
int mpsave_check(const uint8_t* file, size_t length, char* msg, size_t size);
// Appends formatted text to the 4,096-byte description buffer; pos never passes 4,095. Returns
// what the format produced.
int jput(char* buf, uint32_t* pos, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// Appends text as a JSON string of at most max_chars characters of it.
void jput_string(char* buf, uint32_t* pos, const char* text, size_t max_chars);
// The night's file; nothing without human seats or a save folder.
void mpsave_night();
// The start of a game from the --mp-load file: the world and seat 0.
void mpsave_load_start();
// A joining human seat's own part into the data segment in memory.
bool mpsave_apply_human(int station);
// Set once mpsave_load_start loaded the file.
extern int mp_loaded;
// Gives the game's main routine the network load at start and the question whether it happened,
// and the joining human seats their saved parts.
void mpsave_install();
