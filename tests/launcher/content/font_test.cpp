// The game font as TrueType: outlines, the file's tables, FreeType and ots-sanitize, and the data
// segment sources.
#include "content/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "content_test_util.h"
#include "core/messages.h"
#include "huffbank.h"
#include "kit.h"
#include "pictures_test_util.h"

using namespace content;
namespace fs = std::filesystem;

namespace {

// A launcher root whose build folder holds the test game's program.
void putGameExe(const fs::path& root, const kit::TestGame& g) {
  fs::create_directories(root / "build");
  ASSERT_TRUE(kit::write_file(root / "build" / "QLM_U.EXE", kit::make_game_exe(g.data)));
}

uint32_t be32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

void writeScript(const fs::path& p, const std::string& body) {
  std::ofstream(p) << "#!/bin/sh\n" << body;
  fs::permissions(p, fs::perms::owner_all);
}

}  // namespace

TEST(GameFont, GlyphOutlineBytes) {
  GlyphData g = glyphData({{0, 0}, {1, 0}, {3, 0}}, 7);
  EXPECT_EQ(g.contours, 2);
  EXPECT_EQ(g.points, 8);
  ASSERT_TRUE(g.box);
  EXPECT_EQ(*g.box, (std::array<int, 4>{0, 750, 500, 875}));
  EXPECT_EQ(ctest::hex(g.bytes),
            "0002" "0000" "02ee" "01f4" "036b" "0003" "0007" "0000" "0101010101010101"
            "0000" "00fa" "0000" "ff06" "0177" "007d" "0000" "ff83"
            "036b" "0000" "ff83" "0000" "007d" "0000" "ff83" "0000");
  EXPECT_EQ(g.bytes.size(), 56u);
  GlyphData none = glyphData({}, 7);
  EXPECT_TRUE(none.bytes.empty());
  EXPECT_FALSE(none.box);
}

TEST(GameFont, TestGameFontLoadsInFreeTypeAndOts) {
  kit::TestGame g = kit::build_test_game();
  ctest::TempDir root("font");
  putGameExe(root.path, g);
  auto font = readGameFont(ctest::testGameResources(g), {{}, root.path, root.path / "build/bin/qlm-dec"});
  ASSERT_TRUE(font) << font.error().what();
  EXPECT_EQ(font->base, 7);  // the test font's A has ink down to row 6
  Bytes ttf = font->ttf("Zorbel");

  // Directory: ten tables, the first ("OS/2") right behind it at 172; the whole file sums to the magic.
  EXPECT_EQ(be32(ttf, 0), 0x00010000u);
  EXPECT_EQ(ttf[4] << 8 | ttf[5], 10);
  EXPECT_EQ(std::string(ttf.begin() + 12, ttf.begin() + 16), "OS/2");
  EXPECT_EQ(be32(ttf, 12 + 8), 172u);
  uint32_t sum = 0;
  for (size_t i = 0; i < ttf.size(); i += 4) sum += be32(ttf, i);
  EXPECT_EQ(ttf.size() % 4, 0u);
  EXPECT_EQ(sum, 0xB1B0AFBAu);

  ctest::TempDir tmp("ots");
  ASSERT_TRUE(kit::write_file(tmp.path / "f.ttf", ttf));
  std::string cmd = "ots-sanitize '" + (tmp.path / "f.ttf").string() + "' '" + (tmp.path / "o.ttf").string() + "' >'" +
                    (tmp.path / "log").string() + "' 2>&1";
  Bytes log = ctest::readFile(tmp.path / "log");
  EXPECT_EQ(std::system(cmd.c_str()), 0) << std::string(log.begin(), log.end());

  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Memory_Face(lib, ttf.data(), FT_Long(ttf.size()), 0, &face), 0);
  EXPECT_EQ(face->units_per_EM, 1000);
  EXPECT_EQ(face->ascender, 875);
  EXPECT_EQ(face->descender, -125);
  EXPECT_STREQ(face->family_name, "Zorbel");
  FT_SfntName nm;
  std::map<int, std::string> names;
  for (FT_UInt i = 0; i < FT_Get_Sfnt_Name_Count(face); ++i)
    if (FT_Get_Sfnt_Name(face, i, &nm) == 0) {
      std::string s;
      for (FT_UInt k = 1; k < nm.string_len; k += 2) s += char(nm.string[k]);
      names[nm.name_id] = s;
    }
  EXPECT_EQ(names[3], "Zorbel-Regular-1.0");
  EXPECT_EQ(names[6], "Zorbel-Regular");

  // At 8 pixels per em every glyph renders exactly as its picture.
  ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 8), 0);
  std::vector<kit::Pic> pics = kit::test_font_glyphs();
  for (char ch : std::string("AZ09q?")) {
    SCOPED_TRACE(ch);
    FT_UInt gi = FT_Get_Char_Index(face, FT_ULong(uint8_t(ch)));
    ASSERT_NE(gi, 0u);
    ASSERT_EQ(FT_Load_Glyph(face, gi, FT_LOAD_RENDER | FT_LOAD_NO_HINTING), 0);
    const FT_GlyphSlot s = face->glyph;
    EXPECT_EQ(s->advance.x, (kit::test_font_width(uint8_t(ch)) + 1) * 64);
    const kit::Pic& p = pics[kit::test_font_glyph(uint8_t(ch)) - 1];
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) {
        int bx = x - s->bitmap_left, by = y - (7 - s->bitmap_top);
        bool in = bx >= 0 && by >= 0 && bx < int(s->bitmap.width) && by < int(s->bitmap.rows);
        uint8_t cov = in ? s->bitmap.buffer[by * s->bitmap.pitch + bx] : 0;
        EXPECT_EQ(cov > 127, p.at(x, y) != 0) << x << "," << y;
      }
  }
  // The code page maps: Ä (0x8E) is U+00C4. A width of 0 still advances 2 pixels; a glyph number
  // beyond the bank gives no glyph.
  EXPECT_NE(FT_Get_Char_Index(face, 0xC4), 0u);
  FT_Load_Char(face, '-', FT_LOAD_NO_HINTING);
  EXPECT_EQ(face->glyph->advance.x, 2 * 64);
  EXPECT_EQ(FT_Get_Char_Index(face, '#'), 0u);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

TEST(GameFont, FontRecordFaults) {
  kit::TestGame g = kit::build_test_game();
  Resources res = ctest::testGameResources(g);
  Bytes seg(kit::make_game_exe(g.data));
  seg.erase(seg.begin(), seg.begin() + std::ptrdiff_t(kit::game_exe_data_offset(seg)));
  auto err = [&](ByteView s) {
    auto f = readGameFont(res, s);
    return f ? "" : f.error().what();
  };
  EXPECT_EQ(err(seg), "");
  EXPECT_EQ(err(ByteView(seg).first(813)), "the game's data segment is too short");
  Bytes noA = seg;
  noA[ds::font_glyph_index.off + 'A'] = 0;
  EXPECT_EQ(err(noA), "the game's font has no A");
  noA[ds::font_glyph_index.off + 'A'] = 200;
  EXPECT_EQ(err(noA), "the game's font has no A");
  Resources empty;
  auto f = readGameFont(empty, ByteView(seg));
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().what(), "resource 3");
}

TEST(GameFont, DataSegmentSources) {
  kit::TestGame g = kit::build_test_game();
  ctest::TempDir root("seg");
  fs::create_directories(root.path / "build");
  const fs::path engine = root.path / "build" / "bin" / "qlm-dec";
  const DataSources from{{}, root.path, engine};
  auto seg = dataSegment(from);
  ASSERT_FALSE(seg);
  EXPECT_EQ(seg.error().key(), "the game: {engine} is not built yet (make)");

  // A program whose data part would start at its end is passed over for the engine's file. The
  // stand-in engine counts its runs and writes the data image.
  Bytes shortExe = kit::make_game_exe(g.data);
  shortExe.resize(kit::game_exe_data_offset(shortExe));
  ASSERT_TRUE(kit::write_file(root.path / "build" / "QLM_U.EXE", shortExe));
  ASSERT_TRUE(kit::write_file(root.path / "data.src", g.data.relocated()));
  fs::create_directories(engine.parent_path());
  writeScript(engine, "echo run >> '" + (root.path / "runs").string() + "'\n[ \"$1\" = --write-data ] || exit 9\ncp '" +
                          (root.path / "data.src").string() + "' \"$2\"\n");
  auto runs = [&] { return ctest::readFile(root.path / "runs").size() / 4; };
  seg = dataSegment(from);
  ASSERT_TRUE(seg) << seg.error().what();
  EXPECT_EQ(*seg, g.data.relocated());
  EXPECT_EQ(runs(), 1u);
  ASSERT_TRUE(dataSegment(from));
  EXPECT_EQ(runs(), 1u);
  // A newer engine makes exactly one more run.
  fs::last_write_time(root.path / "build" / "qlm_data.bin", fs::last_write_time(engine) - std::chrono::seconds(5));
  ASSERT_TRUE(dataSegment(from));
  ASSERT_TRUE(dataSegment(from));
  EXPECT_EQ(runs(), 2u);

  // A failing run reports the engine, the failure and its trimmed output.
  fs::remove(root.path / "build" / "qlm_data.bin");
  writeScript(engine, "echo '  no image here  '\nexit 3\n");
  seg = dataSegment(from);
  ASSERT_FALSE(seg);
  EXPECT_EQ(seg.error().what(), engine.string() + " --write-data: exit status 3 no image here");

  // A real DOS program wins: its data part, to the end of the file.
  putGameExe(root.path, g);
  seg = dataSegment(from);
  ASSERT_TRUE(seg);
  EXPECT_EQ(*seg, g.data.bytes);

  // The game folder's own program or data image file comes first, found in any letter case.
  kit::TestGame other = kit::build_test_game();
  fs::create_directories(root.path / "game");
  other.data.bytes[400] ^= 0xFF;
  ASSERT_TRUE(kit::write_file(root.path / "game" / "qlm_u.exe", kit::make_game_exe(other.data)));
  seg = dataSegment({root.path / "game", root.path, engine});
  ASSERT_TRUE(seg);
  EXPECT_EQ(*seg, other.data.bytes);
  fs::remove(root.path / "game" / "qlm_u.exe");
  ASSERT_TRUE(kit::write_file(root.path / "game" / "QLM_DATA.BIN", other.data.relocated()));
  seg = dataSegment({root.path / "game", root.path, engine});
  ASSERT_TRUE(seg);
  EXPECT_EQ(*seg, other.data.relocated());

  // With a game folder that holds no data, the engine is asked for the data of that same folder.
  fs::remove(root.path / "game" / "QLM_DATA.BIN");
  fs::remove(root.path / "build" / "QLM_U.EXE");
  fs::remove(root.path / "build" / "qlm_data.bin");
  writeScript(engine, "echo \"$@\" > '" + (root.path / "args").string() + "'\ncp '" + (root.path / "data.src").string() +
                          "' \"$2\"\n");
  seg = dataSegment({root.path / "game", root.path, engine});
  ASSERT_TRUE(seg) << seg.error().what();
  EXPECT_EQ(*seg, g.data.relocated());
  const auto args = ctest::readFile(root.path / "args");
  EXPECT_EQ(std::string(args.begin(), args.end()),
            "--write-data " + (root.path / "build" / "qlm_data.bin").string() + " --game " + (root.path / "game").string() + "\n");
}
