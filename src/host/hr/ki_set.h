// An AI picture set (".ki"): for pictures of the game, replacement pictures at four times the
// resolution, already in palette colours. One set is loaded at the renderer's start and laid over
// the game's pictures that it recognises by resource, picture number, size and pixel hash.
//
// File layout (little-endian): "TRSKKI", u16 version 2, u32 L, L bytes of description (JSON
// text, skipped), 768 bytes of palette, u32 flags (bit 0: own colours 32..254), u32 N, N index
// entries of 20 bytes sorted by (resource, picture), then the coded pictures. A coded picture is
// (4w x 4h) palette indices in byte runs: control c < 128 gives c + 1 literal bytes, c >= 128 one
// value byte standing c - 126 times. Index 0 is transparent.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ki_entry {
  uint16_t res, pic;       // the game's picture-bank resource and the picture's index in it
  uint16_t width, height;  // low-resolution size, 1..320 x 1..255
  uint32_t offset, length; // the coded picture in the file
  uint32_t hash;           // FNV-1a 32 over the low-resolution pixels, rows unpadded
};

extern std::vector<uint8_t> ki_file;   // the whole set, empty when none is loaded
extern std::vector<ki_entry> ki_index; // the index in file order
extern uint32_t ki_count;
extern uint8_t ki_pal[768];
extern int ki_ext;      // the set has its own colours
extern int ki_shown;    // AI pictures shown (Ctrl+K)
extern uint32_t ki_used; // AI pictures attached so far

// Loads the set at path (messages on stderr with "[hr] "); false when none is loaded.
bool hr_ki_load(const std::string& path);
// Forgets the loaded set (tests and the renderer's shutdown).
void hr_ki_unload();
// The decoded 4x picture of an entry, null when it does not decode (never tried again then).
const uint8_t* ki_pixels(const ki_entry* e);
// The 32-bit FNV-1a hash the index keys pictures by.
uint32_t ki_fnv1a(uint32_t h, const uint8_t* p, size_t n);
constexpr uint32_t KI_FNV_BASIS = 0x811C9DC5u;
// An unpacked bank picture of the loaded set gets its overlay: picture pic of resource res, units
// 8-pixel columns by rows, at pseg:poff. Only for pictures whose rule lets them carry one (1).
void hr_ki_attach(uint16_t res, unsigned pic, unsigned units, unsigned rows, uint16_t pseg, uint16_t poff);
