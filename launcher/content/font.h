// The game's bitmap font as a TrueType file: glyph pictures from bank 3, the character map and
// widths from the DOS program's data segment. One pixel is a square of 125 units (em 1000 = 8 px).
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "content/sprites.h"
#include "game_image.h"

namespace content {

// Where the font tables end in the data segment (they start at ds::font_glyph_index).
inline constexpr std::size_t kFontTablesEnd = ds::font_glyph_width.end();
// The data part of the game program: header paragraphs x 16 + this.
inline constexpr std::size_t kDataPartOffset = game_image::DATA_OFFSET;

struct GameFont {
  Bank glyphs;                            // glyph g (from 1) is picture g - 1
  std::array<std::uint8_t, 256> fmap{};   // character -> glyph number, 0 = none
  std::array<std::uint8_t, 256> widths{}; // character -> advance in pixels, before the spacing pixel
  int base = 0;                           // one below the lowest inked row of "A"

  // The whole TrueType file; the editor passes the game's title as the family name.
  Bytes ttf(const std::string& family) const;
};

// Where the game's data segment comes from: the game folder's data image (its game program or data
// image file), else "build/QLM_U.EXE" below the launcher root when it is a DOS program whose data
// part lies inside it, else "build/qlm_data.bin" there, which the engine writes (again when it is
// older than the engine).
struct DataSources {
  std::filesystem::path game;    // the game folder (none: empty)
  std::filesystem::path root;    // the launcher root
  std::filesystem::path engine;  // the engine program
};
Result<Bytes> dataSegment(const DataSources& from);

Result<GameFont> readGameFont(const Resources& res, const DataSources& from);
// The same from a data segment already at hand.
Result<GameFont> readGameFont(const Resources& res, ByteView dataSeg);

struct Px {
  int x, y;
};
struct GlyphData {
  Bytes bytes;
  std::optional<std::array<int, 4>> box;  // xMin, yMin, xMax, yMax
  int points = 0, contours = 0;
};
// One "glyf" entry: one 4-point contour per horizontal run of ink.
GlyphData glyphData(const std::vector<Px>& ink, int base);
Bytes nameTable(const std::map<int, std::string>& names);
Bytes cmapTable(const std::map<std::uint32_t, int>& map);

}  // namespace content
