// The game's picture banks, its palette and PNG pictures for the pages.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "content/rsc.h"
#include "core/result.h"

namespace content {

struct GameFont;

// One unpacked picture: palette indices row by row; index 0 is the sprites' transparent colour.
struct Sprite {
  int w = 0, h = 0;
  Bytes pix;
  std::uint8_t at(int x, int y) const { return pix[std::size_t(y) * std::size_t(w) + std::size_t(x)]; }
};
using Bank = std::vector<Sprite>;

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};
using Palette = std::array<Rgba, 256>;

// An RGBA picture, 4 bytes a pixel, not premultiplied.
struct Picture {
  int w = 0, h = 0;
  Bytes px;
  Picture() = default;
  Picture(int w_, int h_) : w(w_), h(h_), px(std::size_t(w_ > 0 ? w_ : 0) * std::size_t(h_ > 0 ? h_ : 0) * 4, 0) {}
  Rgba get(int x, int y) const {
    const std::uint8_t* p = &px[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  void set(int x, int y, Rgba c) {
    std::uint8_t* p = &px[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
  }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
};

// Unpacks one Huffman picture bank. Banks may come from other players' packs: every read and
// every tree index is checked, and trees are read without recursion.
Result<Bank> decodeBank(ByteView bytes);

// The palette resource (6-bit components) as 256 opaque colours.
Result<Palette> palette(ByteView bytes);

// PNG at zlib level `level` (9: best, -1: libpng's default). Pictures of at most 256 colours are
// written indexed unless `truecolour` is asked; fully opaque true-colour pictures lose their alpha.
Result<Bytes> encodePNG(const Picture& pic, int level = 9, bool truecolour = false);

// The picture cache of the local server's game: banks, palette and PNG files, each computed once.
// Every PNG operation holds `mu` from its lookup to its store.
struct Pictures {
  explicit Pictures(Resources r) : res(std::move(r)) {}

  Result<std::shared_ptr<const Bank>> bank(int n);
  Result<Palette> palette();
  Result<Bytes> spritePNG(int bank, int picture, bool transparent);
  Result<Bytes> roomPNG(int room);
  Resources res;

 private:
  std::mutex mu;
  std::map<int, std::shared_ptr<const Bank>> banks;
  std::map<std::string, Bytes> pngs;
  std::optional<Palette> pal;

  Result<std::shared_ptr<const Bank>> bankLocked(int n);
  Result<Palette> paletteLocked();
  friend Result<Bytes> planPNG(Pictures& pics, ByteView floors, ByteView studios,
                               const std::function<Result<GameFont>()>& font);
};

}  // namespace content
