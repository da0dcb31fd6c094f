// What the game loop's own rooms load beside the screens' pictures: the language prompt, the
// office's, the boss's and the new-game screen's banks, the TV family's sprite banks, and the data
// image's key table, TV picture cache and text entry mark.
#include <string_view>

#include "../../src/core/ds_map.h"
#include "huffbank.h"
#include "kit.h"

namespace kit {

namespace {

// The prompt: two 20-byte entries, German first, each the key code that picks it and its text.
Bytes language_prompt() {
  Bytes b(48, 0);
  const std::string_view texts[2] = {"D: Deutsch", "E: English"};
  for (int i = 0; i < 2; ++i) {
    b[20 * i] = static_cast<uint8_t>(kKeyA + (i == 0 ? 'D' : 'E') - 'A');
    for (size_t k = 0; k < texts[i].size(); ++k) b[20 * i + 1 + k] = static_cast<uint8_t>(texts[i][k]);
  }
  return b;
}

// The keyboard routine's table: entry c for a key with character c (below 128), 130 + scan code for
// the others; 255 where a key has no code.
void key_table(DataImage& d) {
  Bytes t(258, 255);
  const auto ch = [&](int c, int code) { t[static_cast<size_t>(c)] = static_cast<uint8_t>(code); };
  const auto scan = [&](int s, int code) { t[static_cast<size_t>(130 + s)] = static_cast<uint8_t>(code); };
  for (int k = 0; k < 10; ++k) scan(0x3B + k, k), ch('0' + k, 10 + k);  // F1..F10, digits
  ch(27, 20), scan(0x48, 21), scan(0x50, 22), scan(0x4B, 23), scan(0x4D, 24);
  ch('-', 29), ch('+', 30), ch('\r', 31), ch(' ', 32), ch(8, 33), ch(',', 34), ch('.', 35), ch('\t', 64);
  for (int k = 0; k < 26; ++k) ch('A' + k, kKeyA + k), ch('a' + k, kKeyA + k);
  d.set_bytes(ds::rt_key_table, t);
}

// The tile bank (150, the first room bank of the newsroom, the dealer, the planner and the new-game
// screen): the tile boxes of styles 0..7 use entries f..f+8 from the data image's style table, the
// game's firsts 12, 21, 34, 43, 52, 61, 70, 79, each tile 8 x 2; the planner's background tiles 7
// and 8 are 8 x 8; the other entries (drag icons, planner marks, 88 the planner's letter) 16 x 12.
// Every entry a style names must exist: a box reads its tiles' headers without a check, and a
// header read past the bank's table (or entry 0, the heap block's own header) blits rows far past
// the screen bitmap.
constexpr uint8_t kTileStyleFirst[8] = {12, 21, 34, 43, 52, 61, 70, 79};
constexpr int kTileBankEntries = 88;
constexpr uint8_t kDarkBlue = 194;  // (2, 5, 43) in the test palette

// A w x h picture in colour c, c + 1 at its corner (never 0, so it shows).
Pic plain(int w, int h, uint8_t c) {
  Pic p{w, h, Bytes(static_cast<size_t>(w * h), c)};
  p.pix[0] = static_cast<uint8_t>(c + 1);
  return p;
}

Bytes tile_bank() {
  const auto is_tile = [](int k) {
    for (uint8_t f : kTileStyleFirst)
      if (k >= f && k <= f + 8) return true;
    return false;
  };
  // Style 1's fill (its entry f + 4) lies under the new-game screen's title and the planner's rows:
  // a dark blue, so that the font's white reads on it (its colour in the run below is pale yellow).
  std::vector<Pic> pics;
  for (int k = 1; k <= kTileBankEntries; ++k) {
    const uint8_t c = k == kTileStyleFirst[1] + 4 ? kDarkBlue : static_cast<uint8_t>(70 + 2 * (k % 60));
    pics.push_back(is_tile(k) ? plain(8, 2, c) : k == 7 || k == 8 ? plain(8, 8, c) : plain(16, 12, c));
  }
  return encode_bank(pics);
}

}  // namespace

void add_room_assets(TestGame& g) {
  g.source1.set(41, language_prompt());
  // Backgrounds: the left half in bank N, the right in N - 50, as tall as every room's (drawn from
  // row 4 down to the frame): a shorter one left the rows above the frame showing the picture
  // before the room (the building, the safe).
  for (int n : {104, 105}) {
    g.source1.set(n, bank_of(1, kRoomHalfW, kRoomHalfH, static_cast<uint8_t>(n + 50)));
    g.source1.set(n - 50, bank_of(1, kRoomHalfW, kRoomHalfH, static_cast<uint8_t>(n + 60)));
  }
  // The office computer's key pad and paper: the hotkeys draw up to header 21.
  g.source1.set(181, bank_of(24, 16, 12, 120));
  g.source1.set(150, tile_bank());
  // The TV family, members 0, 2, 3, 4 and 1: poses up to 14, member 4's moving pictures up to 19.
  // The painters draw unclipped into the 104 x 58 family room, the lowest at row 47 (member 0's
  // entry 14), so 11 rows at most: a twelfth wrote over the heap block after the room.
  for (int n = 176; n <= 180; ++n) g.source1.set(n, bank_of(20, 8, 11, static_cast<uint8_t>(2 * n - 200)));
  DataImage& d = g.data;
  key_table(d);
  for (int s = 0; s < 8; ++s) d.set_u8(ds::tile_box_styles.at(s), kTileStyleFirst[s]);
  const uint16_t cache[4][2] = {{220, 14}, {236, 9}, {237, 10}, {238, 11}};
  for (int i = 0; i < 4; ++i) {
    d.set_u16(ds::tv_picture_cache.at(i), cache[i][0]);
    d.set_u16(ds::tv_picture_cache.at(i) + 2u, cache[i][1]);
  }
  d.set_bytes(ds::entry_mark, bytes_of(std::string_view("[\0", 2)));
}

}  // namespace kit
