// The DOS test programs (tests/dos/*.asm) run through the real engine binary and end with the
// emulated DOS's exit line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "kit.h"

namespace {

// The status stays -1 when the engine did not exit by itself, for example after a signal, so it
// matches no expected exit code.
struct ProgramRun {
  int status = -1;
  std::string err;
};

// Runs one test program under the engine and collects its exit status and stderr. The log is
// written into the game folder as stderr.txt, and stdout is dropped. The extra text goes into the
// shell command as it is, so a caller must quote the paths in it.
ProgramRun run_program(const std::string& prog, const kit::TempDir& game, const std::string& extra = "") {
  std::string engine = std::string(ZORBEL_BINARY_DIR) + "/bin/qlm-dec";
  std::string exe = std::string(ZORBEL_TESTS_BINARY_DIR) + "/" + prog + ".exe";
  auto log = game.path / "stderr.txt";
  std::string cmd = engine + " --interp --headless --exe '" + exe + "' --game '" + game.path.string() + "' " + extra +
                    " 2>'" + log.string() + "' >/dev/null";
  ProgramRun r;
  int s = std::system(cmd.c_str());
  r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  kit::Bytes b = kit::read_file(log);
  r.err.assign(b.begin(), b.end());
  return r;
}

TEST(DosPrograms, RunToTheirExitLine) {
  struct Case {
    const char* prog;
    const char* says;
  } cases[] = {
      {"files", "files ok"},  {"video", "video ok"}, {"keys", "keys ok"}, {"timer", "timer ok"},
      {"mouse", "mouse ok"},  {"div0", "div0 ok"},
  };
  for (const Case& c : cases) {
    kit::TempDir game("dosprog");
    ASSERT_TRUE(kit::make_test_game(game.path));
    ProgramRun r = run_program(c.prog, game);
    EXPECT_EQ(r.status, 0) << c.prog << " failed its check number " << r.status << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.prog << "\n" << r.err;
    // The leading newline demands that the exit line starts a line of its own.
    EXPECT_NE(r.err.find("\n[DOS] program exit code 0 at T="), std::string::npos) << c.prog << "\n" << r.err;
  }
}

TEST(DosPrograms, FilesProgramLeavesOnlyTheGameFiles) {
  kit::TempDir game("dosprog");
  ASSERT_TRUE(kit::make_test_game(game.path));
  ASSERT_EQ(run_program("files", game).status, 0);
  EXPECT_FALSE(std::filesystem::exists(game.path / "TEST.DAT"));
  EXPECT_TRUE(std::filesystem::exists(game.path / "SOURCE1.RSC"));
}

TEST(DosPrograms, DivideErrorWithoutHandlerHalts) {
  kit::TempDir game("dosprog");
  ProgramRun r = run_program("div0_nohandler", game);
  // A halt ends the engine with status 3, which keeps it apart from a program's normal exit with
  // 0.
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("*** HALT: divide error (INT 0) with no handler"), std::string::npos) << r.err;
}

TEST(DosPrograms, AdlibDetectionAndAToneRecordedAsWav) {
  kit::TempDir game("dosprog");
  auto wav = game.path / "tone.wav";
  ProgramRun r = run_program("adlib", game, "--wav '" + wav.string() + "'");
  ASSERT_EQ(r.status, 0) << "failed check " << r.status << "\n" << r.err;
  EXPECT_NE(r.err.find("[DOS] program exit code 0 at T="), std::string::npos);
  kit::Bytes b = kit::read_file(wav);
  ASSERT_GT(b.size(), 44u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  // In the 44-byte WAV header, offset 40 holds the length of the samples and offset 4 the length
  // of all that follows the first 8 bytes.
  EXPECT_EQ(kit::get_u32(b, 40), b.size() - 44);  // sizes written at exit
  EXPECT_EQ(kit::get_u32(b, 4), b.size() - 8);
  // Six timer ticks of tone (about a third of a second) and a clearly audible peak.
  EXPECT_GT(b.size() - 44, 44100u * 4 / 4);
  int peak = 0;
  // Samples are signed 16-bit, low byte first: bytes 18 FC make FC18, which the cast turns into
  // -1000, a peak of 1000.
  for (size_t i = 44; i + 1 < b.size(); i += 2) peak = std::max(peak, std::abs(int16_t(b[i] | b[i + 1] << 8)));
  EXPECT_GT(peak, 1000);
}

}  // namespace
