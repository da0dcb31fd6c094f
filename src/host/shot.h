// Screenshots: the 320 x 200 picture as PPM or PNG, the 1280 x 800 filter pictures as PNG. The PNG
// encoder is our own and stores the image data uncompressed (stored deflate blocks), which every
// reader accepts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

extern uint32_t shot_requests;

// The emulated screen of the seat in memory; PNG when the path ends in ".png", else PPM. Returns
// the count of shots written so far, 0 when the file could not be opened.
int save_png_or_ppm(const char* path);
// The 1280 x 800 picture of the 4x renderer (hr set) or of MMPX, as PNG.
int save_png_4x(const char* path, int hr);
// A complete PNG of ARGB pixels (alpha dropped); false on a write error.
bool write_png(FILE* f, const uint32_t* argb, int w, int h);
void png_chunk(FILE* f, const char* type, const uint8_t* data, size_t len);
uint32_t png_crc(uint32_t crc, const uint8_t* p, size_t n);
