// MMPX pixel-art magnification (McGuire and Gagiu, 2021) as a 2x step on ARGB words, and the cached
// two-pass 4x picture of the 320 x 200 screen that the mmpx filter shows.
#pragma once
#include <cstdint>
#include <vector>

// Copies a w x h picture into one 3 pixels larger on every side, repeating the edge pixels.
void pad3(const uint32_t* src, int width, int height, uint32_t* out);

// One 2x pass over the source rows first..end-1 of a bordered picture (stride width + 6, as pad3
// makes it) into out (stride 2 * width). Reads up to 3 pixels around each source pixel.
void mmpx2_rows(const uint32_t* bordered, int width, int first, int end, uint32_t* out);

// The 4x picture and what it was made from; persists between frames so that a frame recomputes only
// the band of rows that changed (plus the 3-row margins each pass needs).
struct Mmpx4Cache {
  bool valid = false;
  std::vector<uint32_t> prev;       // 320 x 200, the last plain picture
  std::vector<uint32_t> bordered1;  // 326 x 206
  std::vector<uint32_t> mid;        // 640 x 400
  std::vector<uint32_t> bordered2;  // 646 x 406
  std::vector<uint32_t> pic;        // 1280 x 800, the last result
  // The output buffer the last call filled: it still holds pic, so the next call into it copies only
  // the rows it recomputes. Whoever else writes into that buffer resets this to nullptr.
  const uint32_t* out_last = nullptr;
  // The rows the last call recomputed, for tests: first pass [c, d), second pass [c2, d2); all -1
  // when the cached picture was reused.
  int last_c = -1, last_d = -1, last_c2 = -1, last_d2 = -1;
};
extern Mmpx4Cache mmpx4;

// plain: 320 x 200 ARGB words; out: 1280 x 800 ARGB words.
void mmpx_render(const uint32_t* plain, uint32_t* out, Mmpx4Cache& cache = mmpx4);
