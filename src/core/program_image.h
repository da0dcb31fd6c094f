// Program images: the game program (an MZ file) loaded with its relocations, or only its
// initialised data segment (the data image) when every routine of the program runs natively.
//
// The build carries none of the game's data: the data image's bytes come at start from the game
// program in the game folder, from a data image file (--data-image, as --write-data writes it), or
// from an image embedded at build time (cmake -DQLM_DATA_IMAGE=FILE).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct data_image {
  uint32_t image_size;      // the whole program load image (the interpreter's poll map covers it)
  uint32_t data_offset;     // of the data within the load image
  uint32_t data_size;       // DGROUP and the rest of the load image behind it
  const uint8_t* data;      // as the bytes stand in the program file; null until fetched
  uint32_t reloc_count;
  const uint32_t* relocs;   // offsets from the data's start of segment words that get LOADSEG added
  uint32_t program_reloc_count;
  int16_t init_ss, init_sp;  // SS relative to LOADSEG
  uint16_t init_cs, init_ip;
  void (*load_callback)(uint32_t lin);  // called with the copy's linear address once placed
};
extern data_image builtin_image;

// Size of the loaded program image (the image size, or the MZ image length).
extern uint32_t image_bytes;

// Fills builtin_image.data from the first source there is: the --data-image file, the game
// program in the game folder, the image embedded at build time. 0 when done, else 1 after a message.
int builtin_image_fetch();
// The game program: --exe, else QLM_U.EXE in the game folder (any case).
std::string game_program_path();
// Loads an MZ program file; ends the process (status 1) on any failure.
void load_exe(const char* path);
// The same from bytes already read; 0 when loaded, 1 after a message ("path" names the file).
int load_exe_bytes(const uint8_t* data, size_t size, const char* path);
// Places the data image in emulated memory and sets the entry registers.
void load_builtin(const data_image& image);
// Writes the relocated data of the built-in image; the exit status.
int write_data_image(const char* path);

// The data image's bytes taken from a game program file; empty after a message when the file is
// not the game program this engine knows.
std::vector<uint8_t> data_from_program(const uint8_t* data, size_t size, const char* path);
