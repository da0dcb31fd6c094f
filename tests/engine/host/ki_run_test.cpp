// AI pictures in a whole engine run: the shipped engine on the test game with the hr-pixel filter and a
// set of the intro title's three pictures. In the title's wait, the 4x shot shows the set's pixels
// where the title stands and the plain cells everywhere else; after the switch it is the shot of a
// run without any set.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "golden.h"
#include "intro.h"
#include "ki_set.h"
#include "kit.h"

namespace {

constexpr uint8_t kMark = 200;  // the set's own colour for one subpixel of every title block
constexpr uint8_t kMarkRgb[3] = {1, 2, 3};

int run(const kit::TempDir& dir, const std::string& script, const std::string& extra, std::string* out = nullptr) {
  kit::write_file(dir.path / "s.txt", kit::bytes_of(script));
  const std::string engine = std::string(ZORBEL_BINARY_DIR) + "/bin/qlm-dec";
  const std::string cmd = "cd '" + dir.path.string() + "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + engine +
                          " --headless --nosound --args e --filter hr-pixel " + extra + " --game '" + dir.path.string() +
                          "' --script s.txt >out.txt 2>err.txt";
  const int s = std::system(cmd.c_str());
  if (out) {
    const kit::Bytes b = kit::read_file(dir.path / "out.txt");
    out->assign(b.begin(), b.end());
  }
  return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
}

// The set: each title picture's 4x version is its own enlargement with the top-left subpixel of
// every non-zero block in the set's own colour.
kit::Bytes title_set() {
  kit::KiSet set;
  set.own_colours = true;
  set.palette[3 * kMark] = kMarkRgb[0], set.palette[3 * kMark + 1] = kMarkRgb[1], set.palette[3 * kMark + 2] = kMarkRgb[2];
  for (int i = 0; i < 3; ++i) {
    const kit::Pic p = kit::intro_title_pic(i);
    kit::Bytes big = kit::ki_enlarge(p);
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x)
        if (p.at(x, y)) big[size_t(4 * y) * size_t(4 * p.w) + size_t(4 * x)] = kMark;
    set.pics.push_back({uint16_t(kit::kIntroTitleBanks[i]), 0, p, big, {}});
  }
  return set.file();
}

TEST(KiRun, TitleShowsTheSetUntilSwitchedOff) {
  kit::TempDir dir("ki_run");
  ASSERT_TRUE(kit::make_test_game(dir.path));
  ASSERT_TRUE(kit::write_file(dir.path / "t.ki", title_set()));
  // The title's wait: the first frame where the scene bitmap exists and the scene word is still 0.
  std::string peeks;
  std::string script;
  for (int f = 1; f <= 3000; ++f) script += std::to_string(f) + " peek16 39D4:9058\n" + std::to_string(f) + " peek16 39D4:9052\n";
  script += "3001 quit\n";
  ASSERT_EQ(run(dir, script, "", &peeks), 0);
  std::map<uint64_t, unsigned> seg, scene;
  std::istringstream in(peeks);
  for (std::string line; std::getline(in, line);) {
    unsigned long long f = 0;
    char at[16] = {};
    unsigned v = 0;
    if (std::sscanf(line.c_str(), "PEEK frame %llu %15s %u", &f, at, &v) != 3) continue;
    (std::string(at) == "39D4:9058" ? seg : scene)[f] = v;
  }
  uint64_t wait = 0;
  for (const auto& [f, s] : seg)
    if (s && scene[f] == 0) {
      wait = f;
      break;
    }
  ASSERT_NE(wait, 0u) << "the title's wait was not reached";

  auto at = [](uint64_t f, const char* cmd) { return std::to_string(f) + " " + cmd + "\n"; };
  ASSERT_EQ(run(dir, at(wait + 2, "shothr a.png") + at(wait + 3, "kitoggle") + at(wait + 5, "shothr b.png") + at(wait + 6, "quit"),
                "--ai-pictures t.ki"),
            0);
  ASSERT_EQ(run(dir, at(wait + 5, "shothr c.png") + at(wait + 6, "quit"), ""), 0);
  int aw = 0, ah = 0, bw = 0, bh = 0, cw = 0, ch = 0;
  const std::vector<uint8_t> a = png_rgb(dir.path / "a.png", &aw, &ah), b = png_rgb(dir.path / "b.png", &bw, &bh),
                             c = png_rgb(dir.path / "c.png", &cw, &ch);
  ASSERT_EQ(aw, 1280);
  ASSERT_EQ(ah, 800);
  ASSERT_EQ(c.size(), a.size());
  // Switched off: the plain cells, as a run without a set shows them.
  EXPECT_TRUE(b == c);
  // Switched on: the mark in every non-zero title block; elsewhere the plain cells.
  std::vector<uint8_t> title(size_t(1280) * 800, 0);
  size_t marks = 0;
  for (int i = 0; i < 3; ++i) {
    const kit::Pic p = kit::intro_title_pic(i);
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) {
        if (!p.at(x, y)) continue;
        const int X = 4 * (kit::kIntroTitleX[i] + x), Y = 4 * (1 + y);
        for (int k = 0; k < 16; ++k) title[size_t(Y + k / 4) * 1280 + size_t(X + k % 4)] = 1;
        const size_t px = (size_t(Y) * 1280 + size_t(X)) * 3;
        ASSERT_EQ(a[px], kMarkRgb[0]) << i << ": " << x << "," << y;
        ASSERT_EQ(a[px + 1], kMarkRgb[1]);
        ASSERT_EQ(a[px + 2], kMarkRgb[2]);
        ASSERT_FALSE(c[px] == kMarkRgb[0] && c[px + 1] == kMarkRgb[1] && c[px + 2] == kMarkRgb[2]);
        ++marks;
      }
  }
  EXPECT_GT(marks, 100u);
  for (size_t i = 0; i < title.size(); ++i) {
    if (title[i]) continue;
    ASSERT_TRUE(a[3 * i] == c[3 * i] && a[3 * i + 1] == c[3 * i + 1] && a[3 * i + 2] == c[3 * i + 2]) << i % 1280 << "," << i / 1280;
  }
}

// A room with a set: the office's two background halves (banks 104 and 54, the kit's stripes) in
// a set whose 4x pictures mark one subpixel of every block in the set's own colour. The walk into
// the office is tests/sh/game_rooms.sh's (its frame numbers move with it); with the office drawn the shot
// shows the marks, after the switch none, and a run without the set none.
TEST(KiRun, TheOfficeShowsTheSetsBackground) {
  kit::TempDir dir("ki_room");
  ASSERT_TRUE(kit::make_test_game(dir.path));
  kit::KiSet set;
  set.own_colours = true;
  set.palette[3 * kMark] = kMarkRgb[0], set.palette[3 * kMark + 1] = kMarkRgb[1], set.palette[3 * kMark + 2] = kMarkRgb[2];
  for (int n : {54, 104}) {  // the index is sorted
    const kit::Pic p = kit::stripes(kit::kRoomHalfW, kit::kRoomHalfH, uint8_t(n == 104 ? 154 : 164));
    kit::Bytes big = kit::ki_enlarge(p);
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) big[size_t(4 * y) * size_t(4 * p.w) + size_t(4 * x)] = kMark;
    set.pics.push_back({uint16_t(n), 0, p, big, {}});
  }
  ASSERT_TRUE(kit::write_file(dir.path / "o.ki", set.file()));
  const std::string walk =
      "40 key e\n41 key e\n42 key e\n400 click 60 100\n2300 rclick 160 60\n2510 key space\n2610 rclick 160 60\n2810 click 88 70\n"
      "3200 peek16 39D4:838C\n";
  auto play = [&](const std::string& tail, const std::string& extra) {
    kit::write_file(dir.path / "s.txt", kit::bytes_of(walk + tail));
    const std::string cmd = "cd '" + dir.path.string() + "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " +
                            std::string(ZORBEL_BINARY_DIR) + "/bin/qlm-dec --headless --nosound --skip-intro " +
                            "--filter hr-pixel " + extra + " --game '" + dir.path.string() + "' --script s.txt >out.txt 2>err.txt";
    const int st = std::system(cmd.c_str());
    const kit::Bytes out = kit::read_file(dir.path / "out.txt");
    EXPECT_NE(std::string(out.begin(), out.end()).find("PEEK frame 3200 39D4:838C 1\n"), std::string::npos)
        << "not in the office at frame 3200";
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  };
  ASSERT_EQ(play("3201 shothr a.png\n3202 kitoggle\n3204 shothr b.png\n3205 quit\n", "--ai-pictures o.ki"), 0);
  ASSERT_EQ(play("3204 shothr c.png\n3205 quit\n", ""), 0);
  auto marks = [&](const char* name) {
    int w = 0, h = 0;
    const std::vector<uint8_t> px = png_rgb(dir.path / name, &w, &h);
    EXPECT_EQ(w, 1280);
    size_t n = 0;
    for (size_t i = 0; i + 2 < px.size(); i += 3) n += px[i] == kMarkRgb[0] && px[i + 1] == kMarkRgb[1] && px[i + 2] == kMarkRgb[2];
    return n;
  };
  EXPECT_GT(marks("a.png"), 10000u) << "the background's blocks carry the set's mark";
  EXPECT_EQ(marks("b.png"), 0u);
  EXPECT_EQ(marks("c.png"), 0u);
}

}  // namespace
