// The intro in whole engine runs: qlm-dec-standins on the test game, headless, driven by scripts.
// The game's start (the language given, so no prompt waits) sets up sound and plays the intro; the scene
// word follows the sequence, a key in the title's wait is swallowed, a key or a button later stops
// the intro after its step, the screen then goes black and every block the intro took is back;
// shots show the pictures the kit's banks and streams make.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "huffbank.h"
#include "intro.h"
#include "kit.h"

namespace {

using kit::Bytes;

struct EngineRun {
  int status = -1;
  std::string out, err;
};

EngineRun run_engine(const kit::TempDir& dir, const std::string& script, const std::string& extra = "") {
  kit::write_file(dir.path / "s.txt", kit::bytes_of(script));
  const std::string engine = std::string(ZORBEL_BINARY_DIR) + "/bin/qlm-dec-standins";
  const auto out = dir.path / "out.txt", err = dir.path / "err.txt";
  const std::string cmd = "cd '" + dir.path.string() + "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + engine +
                          " --headless --nosound --args e " + extra + " --game '" + dir.path.string() + "' --script s.txt >'" + out.string() +
                          "' 2>'" + err.string() + "'";
  EngineRun r;
  const int s = std::system(cmd.c_str());
  r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  Bytes b = kit::read_file(out);
  r.out.assign(b.begin(), b.end());
  b = kit::read_file(err);
  r.err.assign(b.begin(), b.end());
  return r;
}

// PEEK lines of one place, by frame.
std::map<uint64_t, unsigned> peeks(const std::string& out, const std::string& place) {
  std::map<uint64_t, unsigned> m;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    unsigned long long f = 0;
    char at[16] = {};
    unsigned v = 0;
    if (std::sscanf(line.c_str(), "PEEK frame %llu %15s %u", &f, at, &v) == 3 && place == at) m[f] = v;
  }
  return m;
}

// The scene word's values as they change, without the zero of the title.
std::vector<unsigned> scene_changes(const std::map<uint64_t, unsigned>& scenes) {
  std::vector<unsigned> v;
  for (const auto& [f, s] : scenes)
    if (s != 0 && (v.empty() || v.back() != s)) v.push_back(s);
  return v;
}

// A script's lines, written in frame order (lines of one frame in the order given).
struct Script {
  std::multimap<uint64_t, std::string> lines;
  Script& at(uint64_t f, const std::string& cmd) {
    lines.emplace(f, cmd);
    return *this;
  }
  Script& peek_every_frame(uint64_t from, uint64_t to, const std::vector<std::string>& places) {
    for (uint64_t f = from; f <= to; ++f)
      for (const std::string& p : places) at(f, "peek16 " + p);
    return *this;
  }
  std::string text() const {
    std::string s;
    for (const auto& [f, cmd] : lines) s += std::to_string(f) + " " + cmd + "\n";
    return s;
  }
};

Bytes ppm_rgb(const std::filesystem::path& p) {
  const Bytes b = kit::read_file(p);
  const std::string head = "P6\n320 200\n255\n";
  if (b.size() != head.size() + 192000 || std::string(b.begin(), b.begin() + long(head.size())) != head) return {};
  return {b.begin() + long(head.size()), b.end()};
}

// Palette indices to the colours a shot shows.
Bytes rgb_of(const Bytes& indices) {
  const auto pal = kit::test_palette();
  Bytes out;
  for (uint8_t i : indices) {
    const auto c = kit::palette_rgb8(pal[i]);
    out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}

// The panel's rows (120 to 199) of a shot. The intro leaves them black; the start-up then shows its
// panel there, and enters the new-game screen above.
Bytes panel_rows(const Bytes& rgb) {
  if (rgb.size() != 192000) return {};
  return {rgb.begin() + 120 * 320 * 3, rgb.end()};
}

// The panel rows of a start without the intro, once the start-up has shown the panel.
Bytes panel_after_start() {
  kit::TempDir dir("intro_panel");
  EXPECT_TRUE(kit::make_test_game(dir.path));
  const EngineRun r = run_engine(dir, Script{}.at(600, "shot p.ppm").at(601, "quit").text(), "--skip-intro");
  EXPECT_EQ(r.status, 0) << r.err;
  const Bytes rows = panel_rows(ppm_rgb(dir.path / "p.ppm"));
  EXPECT_NE(rows, panel_rows(Bytes(192000, 0)));
  return rows;
}

Bytes title_screen() {
  Bytes s(320 * 200, 0);
  for (int i = 0; i < 3; ++i) {
    const kit::Pic p = kit::intro_title_pic(i);
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) s[size_t((y + 1) * 320 + kit::kIntroTitleX[i] + x)] = p.at(x, y);
  }
  return s;
}

const std::string SCENE = "39D4:9052", STEP = "39D4:9054", HOLD = "39D4:905E", BITMAP_SEG = "39D4:9058";

struct IntroRun : ::testing::Test {
  static inline EngineRun first;
  static inline std::map<uint64_t, unsigned> scenes, steps, holds, bitmap;
  static inline uint64_t last_frame = 6000;
  static void SetUpTestSuite() {
    kit::TempDir dir("intro_run");
    ASSERT_TRUE(kit::make_test_game(dir.path));
    first = run_engine(dir, Script{}.peek_every_frame(1, last_frame, {SCENE, STEP, HOLD, BITMAP_SEG})
                                .at(last_frame + 1, "quit")
                                .text());
    scenes = peeks(first.out, SCENE), steps = peeks(first.out, STEP), holds = peeks(first.out, HOLD);
    bitmap = peeks(first.out, BITMAP_SEG);
  }
  // The first frame from which the title stands and the scene bitmap exists: the title's wait.
  static uint64_t title_wait() {
    for (const auto& [f, seg] : bitmap)
      if (seg != 0 && scenes[f] == 0) return f;
    return 0;
  }
  static uint64_t first_frame_where(auto pred) {
    for (const auto& [f, s] : scenes)
      if (pred(f)) return f;
    return 0;
  }
};

TEST_F(IntroRun, TheSceneWordFollowsTheSequence) {
  ASSERT_EQ(first.status, 0) << first.err;
  const std::vector<unsigned> order = {7, 2, 9, 8, 13, 1, 10, 5, 10, 3, 4, 3, 6, 3, 12, 14, 11, 7};
  std::vector<unsigned> seen = scene_changes(scenes);
  ASSERT_GE(seen.size(), order.size()) << "raise last_frame";
  seen.resize(order.size());
  EXPECT_EQ(seen, order);
}

// A key in the title's wait is swallowed; "key space" in scene 2, after the shot of its held picture,
// stops the intro after that step: no scene follows, no block is left, and the panel rows hold what
// the start-up draws there after the intro (nothing of it).
TEST_F(IntroRun, AKeyStopsTheIntroOnlyAfterTheTitleAndShotsShowTheKitsPictures) {
  const uint64_t wait = title_wait();
  ASSERT_GT(wait, 0u) << first.err;
  const uint64_t hold = first_frame_where([](uint64_t f) { return scenes[f] == 2 && steps[f] == 35 && holds[f] >= 1002; });
  ASSERT_GT(hold, 0u);
  const uint64_t stop = first_frame_where([&](uint64_t f) { return f > hold && scenes[f] == 2 && steps[f] == 38; });
  ASSERT_GT(stop, 0u);
  kit::TempDir dir("intro_key");
  ASSERT_TRUE(kit::make_test_game(dir.path));
  const EngineRun r = run_engine(dir, Script{}
                                    .at(wait + 2, "shot title.ppm")
                                    .at(wait + 3, "key space")
                                    .at(hold, "shot hold.ppm")
                                    .at(stop, "key space")
                                    .peek_every_frame(1, stop + 400, {SCENE, STEP})
                                    .at(stop + 400, "shot end.ppm")
                                    .at(stop + 401, "quit")
                                    .text());
  ASSERT_EQ(r.status, 0) << r.err;

  const auto sc = peeks(r.out, SCENE), st = peeks(r.out, STEP);
  for (uint64_t f = 1; f <= stop; ++f) ASSERT_EQ(sc.at(f), scenes[f]) << "frame " << f << ": the title's key changed the run";
  // The step under way when the key came ends; none follows.
  EXPECT_EQ(sc.at(stop + 400), 2u);
  EXPECT_LE(st.at(stop + 400), steps[stop] + 1);
  EXPECT_NE(r.err.find("[standins] intro left 0 blocks in use"), std::string::npos) << r.err;

  EXPECT_TRUE(ppm_rgb(dir.path / "title.ppm") == rgb_of(title_screen()));
  // Scene 2 at x = 32, y = 17 after 34 frames of stream 300; the title around it. Row 16 holds the
  // previous scene's top row and is left out.
  Bytes want = title_screen(), pix = kit::intro_background(301).pix;
  const Bytes stream = kit::intro_stream(300);
  const auto frames = kit::intro_frames(stream);
  for (size_t j = 0; j < 34; ++j) kit::delta_apply(pix, frames[j]);
  for (int y = 0; y < kit::kIntroH; ++y)
    for (int x = 0; x < kit::kIntroW; ++x) want[size_t((y + 17) * 320 + 32 + x)] = pix[size_t(y * kit::kIntroW + x)];
  Bytes got = ppm_rgb(dir.path / "hold.ppm");
  ASSERT_EQ(got.size(), 192000u);
  const Bytes want_rgb = rgb_of(want);
  for (size_t i = 16 * 320 * 3; i < 17 * 320 * 3; ++i) got[i] = want_rgb[i];
  EXPECT_TRUE(got == want_rgb);
  EXPECT_TRUE(panel_rows(ppm_rgb(dir.path / "end.ppm")) == panel_after_start());
}

// A mouse button stops it the same way.
TEST_F(IntroRun, AButtonStopsTheIntro) {
  // Pressed while scene 9 plays (its loading takes frames of its own, with nothing read).
  const uint64_t in_scene_9 = first_frame_where([](uint64_t f) { return scenes[f] == 9 && steps[f] == 2; });
  ASSERT_GT(in_scene_9, 0u);
  kit::TempDir dir("intro_button");
  ASSERT_TRUE(kit::make_test_game(dir.path));
  const uint64_t down = in_scene_9;
  // Held longer than a step, so that the read at the step's end sees it.
  const EngineRun r = run_engine(dir, Script{}
                                    .at(down, "down 1")
                                    .at(down + 60, "up 1")
                                    .at(down + 400, "peek16 " + SCENE)
                                    .at(down + 400, "shot end.ppm")
                                    .at(down + 401, "quit")
                                    .text());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(peeks(r.out, SCENE).at(down + 400), 9u);
  EXPECT_NE(r.err.find("[standins] intro left 0 blocks in use"), std::string::npos) << r.err;
  EXPECT_TRUE(panel_rows(ppm_rgb(dir.path / "end.ppm")) == panel_after_start());
}

}  // namespace
