// Pictures the AI picture-set maker lays out: two rooms with pieces drawn on them, a room whose left
// half is one pixel too wide for a room job, and a bank no placement names, with three frames that
// share pixels, a picture lying inside a larger one, and an empty picture. Every picture here is
// drawn in colours 1..31 so that an upscaled set of them decodes to the pictures enlarged.
#include "huffbank.h"
#include "kit.h"

namespace kit {

namespace {

// A w x h picture of colour c with a frame of colour f and a diagonal of colour d.
Pic framed(int w, int h, uint8_t c, uint8_t f, uint8_t d) {
  Pic p{w, h, Bytes(static_cast<size_t>(w * h), c)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t& v = p.pix[static_cast<size_t>(y * w + x)];
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) v = f;
      else if ((x + y) % 7 == 0) v = d;
    }
  return p;
}

// A room half: bands of colours, a few holes of colour 0 at the bottom.
Pic room_half(int w, uint8_t base) {
  Pic p{w, 109, Bytes(static_cast<size_t>(w * 109), 0)};
  for (int y = 0; y < 109; ++y)
    for (int x = 0; x < w; ++x)
      p.pix[static_cast<size_t>(y * w + x)] = y > 104 && x % 9 == 0 ? 0 : static_cast<uint8_t>(base + (y / 12 + x / 40) % 6);
  return p;
}

// Tiny fillers for pictures no placement names: too small to be searched for or linked.
Pic filler(uint8_t c) { return Pic{3, 3, Bytes(9, c)}; }

}  // namespace

void add_maker_banks(TestGame& g) {
  // Room 103: 185/2 and 185/22 stand on it, 185/23 on 185/22.
  g.source1.set(kMakerRoomA, encode_bank({room_half(160, 1)}));
  g.source1.set(kMakerRoomA - 50, encode_bank({room_half(160, 7)}));
  // The banks are the script agency's (185) and the film dealer's (187) scene pictures too: enough
  // entries for the scenes (27 and 11), each within the bitmap the scene draws it into (the pile
  // 3 at row 28 of 40, the flying screenplays 18..22 into 32 x 20).
  std::vector<Pic> pieces;
  for (int i = 0; i < 28; ++i) pieces.push_back(filler(static_cast<uint8_t>(20 + i % 8)));
  pieces[2] = framed(12, 12, 13, 14, 15);
  pieces[22] = framed(30, 20, 16, 17, 18);
  pieces[23] = framed(8, 6, 19, 20, 21);
  g.source1.set(kMakerPieces, encode_bank(pieces));
  // Room 106 with bank 187's four pieces.
  g.source1.set(kMakerRoomB, encode_bank({room_half(150, 2)}));
  g.source1.set(kMakerRoomB - 50, encode_bank({room_half(120, 8)}));
  std::vector<Pic> room_pieces{framed(10, 12, 22, 23, 24), framed(10, 12, 22, 23, 25), framed(9, 9, 26, 27, 28),
                               framed(9, 9, 26, 27, 29)};
  for (int i = 4; i < 11; ++i) room_pieces.push_back(filler(static_cast<uint8_t>(20 + i % 8)));
  g.source1.set(kMakerRoomPieces, encode_bank(room_pieces));
  // Room 107's left half is 161 wide: its halves are single pictures.
  g.source1.set(kMakerWideRoom, encode_bank({room_half(161, 3)}));
  g.source1.set(kMakerWideRoom - 50, encode_bank({room_half(100, 9)}));
  // The unlisted bank: frames 0..2 (frame 1 and 2 like frame 0 but for a corner), a large picture 3,
  // picture 4 cut out of it, picture 5 all 0.
  Pic f0 = framed(16, 12, 4, 5, 6);
  Pic f1 = f0, f2 = f0;
  f1.pix[0] = 7;
  f2.pix[15] = 8;
  // The large picture has no repeating pattern, so the small one fits it in one place only.
  Pic large{32, 20, Bytes(640, 0)};
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 32; ++x) large.pix[static_cast<size_t>(y * 32 + x)] = static_cast<uint8_t>(1 + ((x * 73 + y * 151) ^ (x * y * 17)) % 31);
  Pic inside{10, 8, Bytes(80, 0)};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) inside.pix[static_cast<size_t>(y * 10 + x)] = large.at(x + 9, y + 5);
  g.source1.set(kMakerLoose, encode_bank({f0, f1, f2, large, inside, Pic{6, 5, Bytes(30, 0)}}));
}

}  // namespace kit
