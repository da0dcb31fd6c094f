// The game program's layout, as both programs read it: where the data segment lies in the program's
// load image, and the places of the data segment the launcher reads too. The engine's whole map of
// the segment (src/core/ds_map.h) builds on these.
#pragma once

#include <cstdint>

namespace game_image {

// The load image of "QLM_U.EXE" and the data part inside it.
inline constexpr uint16_t DATA_PARA = 0x39D4;                      // data segment, paragraphs from the load segment
inline constexpr uint32_t DATA_OFFSET = uint32_t(DATA_PARA) * 16;  // 236,864 bytes into the load image
inline constexpr uint32_t DATA_BYTES = 42800;                      // the data segment proper
inline constexpr uint32_t DATA_IMAGE_BYTES = 43137;                // the data segment and the 337 bytes behind it
inline constexpr uint32_t LOAD_IMAGE_BYTES = 280001;
// Segment words in the data image the loader relocates: the far pointers at 0x1814, 0x1818, 0x181C.
inline constexpr uint32_t DATA_RELOCS[3] = {6166, 6170, 6174};
inline constexpr uint16_t ENTRY_SS = 0x4447, ENTRY_SP = 0x00E6;
// Where the engine loads the program (its DOS block at 0x1A0), and so the data segment's segment.
inline constexpr uint16_t LOAD_SEG = 0x1B0;
inline constexpr uint16_t DATA_SEG = LOAD_SEG + DATA_PARA;
inline constexpr uint16_t PSP_SEG = LOAD_SEG - 0x10;

static_assert(DATA_OFFSET == 236864 && DATA_SEG == 0x3B84);

}  // namespace game_image

namespace ds {

// A place of the data segment: offset, width of one entry, entries in use counted from `first`,
// and the index of the first entry (1 for tables whose record 0 is no place of its own).
struct place {
  uint16_t off;
  uint16_t width;
  uint16_t count = 1;
  uint16_t first = 0;
  constexpr operator uint16_t() const { return off; }
  constexpr uint16_t at(int i) const { return uint16_t(off + width * i); }
  constexpr uint32_t bytes() const { return uint32_t(width) * count; }
  constexpr uint32_t end() const { return off + uint32_t(width) * (first + count); }
};

// A place whose entry width is part of its type, as every named place is: the data-segment
// accessors take it only at their own width (dg_word a 2-byte place, dg_far a 4-byte one ...).
template <uint16_t W>
struct place_w : place {
  constexpr place_w(uint16_t off, uint16_t count = 1, uint16_t first = 0) : place{off, W, count, first} {}
};

// The font's character map (character -> glyph, 0 none) and advance widths.
inline constexpr place_w<1> font_glyph_index{0x12E, 256};
inline constexpr place_w<1> font_glyph_width{0x22E, 256};
static_assert(font_glyph_index.end() == font_glyph_width.off);

}  // namespace ds
