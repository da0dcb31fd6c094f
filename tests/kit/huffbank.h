// Huffman picture banks and the palette resource, written from the format alone.
//
// A bank: n, n (width, height) pairs, u16 big-endian node limit, u32 big-endian pixel total, then a
// bit stream (least significant bit of each byte first): the fallback tree, 256 context trees (for
// previous pixel 0..255) and the pixel codes. A tree is pre-order, 0 = inner node (0-branch first),
// 1 = leaf; each tree's first leaf is the escape, every later leaf carries 8 value bits.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "../../src/core/ds_map.h"

#include "kit.h"

namespace kit {

struct Pic {
  int w = 0, h = 0;
  Bytes pix;  // w * h palette indices, row by row
  uint8_t at(int x, int y) const { return pix[static_cast<size_t>(y * w + x)]; }
};

// A w x h picture of stripes in colours c and c + 1; bank_of's picture i is stripes(w, h, c + 2i).
Pic stripes(int w, int h, uint8_t c);

// Bits least significant first, as the banks read them.
struct BitWriter {
  Bytes out;
  int used = 8;
  void bit(unsigned b);
  void bits(unsigned v, int n);  // n bits of v, lowest first
  void byte(unsigned v) { bits(v, 8); }
};

// The bank header for pictures of these sizes with the given node limit and pixel total.
Bytes bank_header(const std::vector<std::pair<int, int>>& sizes, uint16_t node_limit, uint32_t total);

struct BankOptions {
  int context_symbols = 12;   // most frequent successors kept in each context tree
  int fallback_symbols = 24;  // most frequent escaped values kept in the fallback tree
  int extra_node_limit = 0;   // added to the node limit the trees need
};
// Packs the pictures (widths and heights 1..255) into a bank. Values that no tree holds are coded
// through two escapes and 8 literal bits, so with the default options all three paths occur.
Bytes encode_bank(const std::vector<Pic>& pics, const BankOptions& opt = {});

// Palette resource: u16 little-endian count, then count (red, green, blue) triples of 6-bit values.
Bytes palette_resource(const std::vector<std::array<uint8_t, 3>>& colours);
// The test game's 256 colours (6-bit components): a fixed made-up table, entry 0 black, no two alike.
std::vector<std::array<uint8_t, 3>> test_palette();
// The 8-bit form that a reader of the palette resource must produce (v * 255 / 63).
std::array<uint8_t, 3> palette_rgb8(const std::array<uint8_t, 3>& c6);

// ---- the test game's pictures ----
inline constexpr int kPaletteResource = 1;
inline constexpr int kFontBank = 3;
inline constexpr int kFrameBank = 4;
inline constexpr int kSpriteBank = 16;
inline constexpr int kPlanBank = 160;
inline constexpr int kTestRoom = 100;  // background: bank 100 (left half) and bank 50 (right half), a pair no room uses
inline constexpr int kOfficeRoom = 116;  // the office with its safe (320 x 109): banks 116 and 66
inline constexpr int kTapeBank = 182;    // picture 4: the safe's tape plate
// Font tables in the data segment (DGROUP offsets): glyph numbers and widths per character.
inline constexpr size_t kFontMap = ds::font_glyph_index.off, kFontWidths = ds::font_glyph_width.off;
inline constexpr uint8_t kInk = 15;  // the font's ink colour

// The source pictures of each bank the test game holds.
std::vector<Pic> test_font_glyphs();
// Glyph number (1-based, 0 = none) and width of a character in the test game's font.
uint8_t test_font_glyph(uint8_t ch);
uint8_t test_font_width(uint8_t ch);
std::vector<Pic> test_frame_pics();
std::vector<Pic> test_plan_pics();
std::vector<Pic> test_sprite_pics();
Pic test_room_left();
Pic test_room_right();
// The office background, one half (160 x 109), and the tape bank's pictures (the plate is 79 x 8).
Pic test_office_half(bool right);
std::vector<Pic> test_tape_pics();

// Puts the palette, the font (bank and data-segment tables) and the picture banks into the game.
void add_test_pictures(TestGame& g);

// The screens' banks (screen_banks.cpp). 2: cursor shapes 1..3 (16 x 10) and the frame glyph sets
// 4..12 and 13..21 (8 x 8), entry k in kCursorColour + k, then the band ends 22..33 (8 x 2, in
// kBandEndColour + k - 22). 9: the panel's background, entry 1
// 120 x 78 in row bands, entry 2 200 x 78. 15: the panel's pictures, entry 1 24 x 16, the rest
// 8 x 8 in kPanelColour + k but for the Vizar meter's one-pixel columns 12 (lit) and 13 (unlit).
// Each entry's last pixel is its bank's mark.
inline constexpr int kCursorBank = 2, kPanelBackBank = 9, kPanelBank = 15;
inline constexpr uint8_t kCursorColour = 110, kCursorMark = 202, kBandEndColour = 216;
inline constexpr int kCursorBankEntries = 33;
inline constexpr uint8_t kPanelBackMark = 209, kPanelBackRight = 151, kPanelCaption = 194;
inline constexpr uint8_t kPanelColour = 160, kPanelMark = 215, kMeterLit = 180, kMeterUnlit = 181;
inline uint8_t panel_back_colour(int y) { return static_cast<uint8_t>(130 + y / 4); }
// The font's letters (5 x 7, 6 apart) painted into a picture from (x, y), in one colour.
void draw_letters(Pic& p, int x, int y, std::string_view text, uint8_t colour);
std::vector<Pic> test_cursor_pics();
std::vector<Pic> test_panel_back_pics();
std::vector<Pic> test_panel_pics();
void add_screen_banks(TestGame& g);

// The film dealer's ten tapes (dealer_tapes.cpp), resource 155: the game's sizes, bodies in
// kDealerTapeColour + 3p .. + 2, an edge in 1, a foot in 31, a label of colours 4 and 2 near the right.
inline constexpr int kDealerTapeBank = 155;
inline constexpr uint8_t kDealerTapeColour = 60;
std::vector<Pic> test_dealer_tape_pics();
void add_dealer_tapes(TestGame& g);

}  // namespace kit
