// Program images: the MZ loader with its relocations and its checks of files from outside, and the
// data image taken from the test game's program, placed in memory and written out.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/dispatch.h"
#include "core/machine.h"
#include "core/options.h"
#include "app/cmdline.h"
#include "core/program_image.h"
#include "kit.h"

namespace {

int load(const kit::Bytes& b, std::string* err = nullptr) {
  testing::internal::CaptureStderr();
  int r = load_exe_bytes(b.data(), b.size(), "P.EXE");
  std::string e = testing::internal::GetCapturedStderr();
  if (err) *err = e;
  return r;
}

struct ProgramImage : ::testing::Test {
  void SetUp() override {
    machine_init();
    options_reset();
    builtin_image.data = nullptr;
  }
  void TearDown() override {
    builtin_image.data = nullptr;
    exe_code_loaded = 1;  // as a fresh engine starts
    options_reset();
  }
};

TEST_F(ProgramImage, LoadsAndRelocates) {
  kit::MzSpec s;
  s.image = kit::Bytes(0x10100, 0x90);
  kit::put_u16(s.image, 0x20, 0x1234);        // at 0000:0020
  s.image[0x100FF] = 0x11, s.image[0x100] = 0x22;  // the word at 0010:FFFF wraps to 0010:0000
  s.relocs = {{0x0020, 0x0000}, {0xFFFF, 0x0010}};
  s.ss = 0x1000, s.sp = 0x0400, s.cs = 0x0002, s.ip = 0x0010;
  std::string err;
  ASSERT_EQ(load(kit::make_mz(s), &err), 0) << err;
  EXPECT_EQ(rw(0x1B0, 0x20), 0x1234 + 0x1B0);
  EXPECT_EQ(rw(0x1C0, 0xFFFF), 0x2211 + 0x1B0);
  EXPECT_EQ(M[0x1C00 + 0xFFFF], 0x11 + 0xB0);
  EXPECT_EQ(M[0x1C00], 0x22 + 0x01);
  EXPECT_EQ(M[0x1B00 + 0x1000], 0x90);
  EXPECT_EQ(R.SS, 0x11B0);
  EXPECT_EQ(R.SP, 0x0400);
  EXPECT_EQ(R.CS, 0x01B2);
  EXPECT_EQ(R.IP, 0x0010);
  EXPECT_EQ(R.DS, 0x1A0);
  EXPECT_EQ(R.ES, 0x1A0);
  EXPECT_EQ(R.IF, 1);
  EXPECT_EQ(image_bytes, 0x10100u);
  EXPECT_EQ(exe_code_loaded, 1);
  EXPECT_EQ(err, "[load] P.EXE: 65792 bytes at 01B0, 2 relocs, entry 01B2:0010\n");
}

TEST_F(ProgramImage, LastPageOfZeroIsAFullPage) {
  kit::MzSpec s;
  s.image = kit::Bytes(1024 - 32, 0x5A);
  kit::Bytes b = kit::make_mz(s);
  ASSERT_EQ(kit::get_u16(b, 2), 0);
  ASSERT_EQ(load(b), 0);
  EXPECT_EQ(image_bytes, 1024u - 32);
  EXPECT_EQ(M[0x1B00 + 1024 - 33], 0x5A);
}

TEST_F(ProgramImage, MalformedFilesEndWithAMessage) {
  kit::MzSpec s;
  s.image = kit::Bytes(600, 1);
  s.relocs = {{0, 0}};
  const kit::Bytes good = kit::make_mz(s);
  struct Case {
    const char* what;
    kit::Bytes bytes;
    std::string message;
  };
  auto with = [&](size_t at, uint16_t v) {
    kit::Bytes b = good;
    kit::put_u16(b, at, v);
    return b;
  };
  Case cases[] = {
      {"empty", {}, "P.EXE: not an MZ exe\n"},
      {"not MZ", kit::bytes_of("ZM and more bytes than a header has at all"), "P.EXE: not an MZ exe\n"},
      {"cut header", kit::bytes_of("MZ\x01\x02"), "P.EXE: the MZ header is cut off\n"},
      {"header past the end", with(8, 0x100), "P.EXE: the MZ header (4096 bytes) runs past the end of the file\n"},
      {"relocations past the end", with(6, 500), "P.EXE: the relocation table runs past the end of the file\n"},
      {"table offset past the end", with(24, 0xFFF0), "P.EXE: the relocation table runs past the end of the file\n"},
      {"image larger than the file", with(4, 3), "P.EXE: the program image (1112 bytes) is larger than the file\n"},
      {"negative image", with(4, 0), "P.EXE: the program image (-424 bytes) is larger than the file\n"},
  };
  for (const auto& c : cases) {
    std::string err;
    EXPECT_EQ(load(c.bytes, &err), 1) << c.what;
    EXPECT_EQ(err, c.message) << c.what;
  }
  // An image too large for the memory above the load address.
  kit::MzSpec big;
  big.image = kit::Bytes(0x110000 - 0x1B00 + 1, 0);
  std::string err;
  EXPECT_EQ(load(kit::make_mz(big), &err), 1);
  EXPECT_EQ(err, "P.EXE: the program image (1107201 bytes) does not fit into memory above 01B00\n");
  big.image.pop_back();
  EXPECT_EQ(load(kit::make_mz(big)), 0);
}

TEST_F(ProgramImage, DataImageFromTheGameProgram) {
  kit::TempDir dir("image");
  kit::TestGame game = kit::build_test_game();
  game.data.set_u16(6166, 0x0123);
  game.data.set_u16(100, 0xBEEF);
  ASSERT_TRUE(kit::write_test_game(game, dir.path));
  game_dir = dir.path.string();

  // Written: the data part with the three segment words relocated.
  std::string out = (dir.path / "qlm_data.bin").string();
  ASSERT_EQ(write_data_image(out.c_str()), 0);
  kit::Bytes written = kit::read_file(out);
  EXPECT_EQ(written, game.data.relocated());
  EXPECT_EQ(kit::get_u16(written, 6166), 0x0123 + 0x1B0);

  // Placed in memory: the same bytes at DGROUP, the entry registers of the image.
  testing::internal::CaptureStderr();
  load_builtin(builtin_image);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::memcmp(M + 0x3B840, written.data(), written.size()), 0);
  EXPECT_EQ(R.SS, 0x4447 + 0x1B0);
  EXPECT_EQ(R.SP, 0x00E6);
  EXPECT_EQ(R.CS, 0x1B0);
  EXPECT_EQ(R.IP, 0);
  EXPECT_EQ(image_bytes, 280001u);
  EXPECT_EQ(exe_code_loaded, 0);
  // The line names where the data came from: the game program, which is needed for it.
  EXPECT_EQ(err, "[load] built in: data segment 43137 bytes at 3B84, 3 of 4503 relocs, entry 01B0:0000 (data from " +
                     (dir.path / "QLM_U.EXE").string() + ")\n");

  // The written file serves as a data image in its own right, and gives the same bytes again.
  builtin_image.data = nullptr;
  game_dir = "/nonexistent";
  data_image_path = out;
  std::string again = (dir.path / "again.bin").string();
  ASSERT_EQ(write_data_image(again.c_str()), 0);
  EXPECT_EQ(kit::read_file(again), written);
}

TEST_F(ProgramImage, MissingOrWrongDataSources) {
  kit::TempDir dir("nodata");
  game_dir = dir.path.string();
  std::string out = (dir.path / "d.bin").string();
  testing::internal::CaptureStderr();
  EXPECT_EQ(write_data_image(out.c_str()), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[load] no game data: put the game program QLM_U.EXE into the game folder (" + game_dir +
                "), or name a data image with --data-image FILE\n");
  EXPECT_FALSE(std::filesystem::exists(out));

  // A program of another size is not taken for the game's.
  kit::MzSpec s;
  s.image = kit::Bytes(1000, 0);
  kit::write_file(dir.path / "qlm_u.exe", kit::make_mz(s));
  testing::internal::CaptureStderr();
  EXPECT_EQ(builtin_image_fetch(), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("not the game program this engine knows"), std::string::npos);

  kit::write_file(dir.path / "short.bin", kit::Bytes(100, 0));
  data_image_path = (dir.path / "short.bin").string();
  testing::internal::CaptureStderr();
  EXPECT_EQ(builtin_image_fetch(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[load] " + data_image_path + ": a data image has 43137 bytes, not 100\n");
}

}  // namespace
