// The picture banks the screens read: the cursors and frame glyphs (2), the panel's background (9)
// and its pictures (15). Every entry is filled with a colour telling its entry and carries a corner
// mark telling its bank; where the game draws it transparent its top-left pixel is 0.
#include "huffbank.h"
#include "kit.h"

namespace kit {

namespace {

Pic marked(int w, int h, uint8_t fill, uint8_t bank_mark, bool clear_corner = true) {
  Pic p{w, h, Bytes(static_cast<size_t>(w * h), fill)};
  if (clear_corner) p.pix[0] = 0;
  p.pix.back() = bank_mark;
  return p;
}

}  // namespace

std::vector<Pic> test_cursor_pics() {
  std::vector<Pic> v;
  for (int k = 1; k <= 3; ++k) v.push_back(marked(16, 10, static_cast<uint8_t>(kCursorColour + k), kCursorMark));
  for (int k = 4; k <= 21; ++k) v.push_back(marked(8, 8, static_cast<uint8_t>(kCursorColour + k), kCursorMark));
  // The bands' end pictures of styles 1..4 (entries 3s + 19 and 3s + 21, style 0's are 19 and 21):
  // a band of a style past the bank's end would read pixels as headers. Two rows each, the bank
  // stays small beside the building's in the game heap.
  for (int k = 22; k <= kCursorBankEntries; ++k) v.push_back(marked(8, 2, static_cast<uint8_t>(kBandEndColour + k - 22), kCursorMark));
  return v;
}

std::vector<Pic> test_panel_back_pics() {
  // Rows in bands of four, so a strip taken from row 64 on shows where it came from.
  Pic left{120, 78, Bytes(120 * 78)};
  for (int y = 0; y < 78; ++y)
    for (int x = 0; x < 120; ++x) left.pix[static_cast<size_t>(y * 120 + x)] = panel_back_colour(y);
  left.pix.back() = kPanelBackMark;
  // The right part holds the status strip (x 152..199 of the screen, from x 120 here). The money
  // line (row 127, 5 down here) counts in thousands of dollars, as the game writes it: "K$" before
  // it says so, left of the strip, which the status texts redraw from a copy of its own.
  Pic right = marked(200, 78, kPanelBackRight, kPanelBackMark, false);
  draw_letters(right, 19, 7, "K$", kPanelCaption);
  return {left, right};
}

std::vector<Pic> test_panel_pics() {
  std::vector<Pic> v;
  v.push_back(marked(24, 16, static_cast<uint8_t>(kPanelColour + 1), kPanelMark));
  for (int k = 2; k <= 16; ++k) v.push_back(marked(8, 8, static_cast<uint8_t>(kPanelColour + k), kPanelMark));
  // The TV family's frame draws these unclipped into its 104 x 58 bitmap: the switching bars (8) at
  // rows 5i and 53 - 5i, the set's bottom edge (11) at row 51. Taller ones wrote past the frame
  // over the next heap block.
  v[7] = marked(104, 5, static_cast<uint8_t>(kPanelColour + 8), kPanelMark);
  v[10] = marked(104, 7, static_cast<uint8_t>(kPanelColour + 11), kPanelMark);
  // The Vizar meter's lit and unlit pixel columns.
  v[11] = Pic{1, 2, Bytes(2, kMeterLit)};
  v[12] = Pic{1, 2, Bytes(2, kMeterUnlit)};
  return v;
}

void add_screen_banks(TestGame& g) {
  g.source1.set(kCursorBank, encode_bank(test_cursor_pics()));
  g.source1.set(kPanelBackBank, encode_bank(test_panel_back_pics()));
  g.source1.set(kPanelBank, encode_bank(test_panel_pics()));
}

}  // namespace kit
