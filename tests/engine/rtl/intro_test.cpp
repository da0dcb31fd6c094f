// The intro player on the test game: scenes load, play their streams for their cycles and show the
// pictures the kit's banks and streams make; keys and buttons stop it only at the end of a step;
// the whole sequence runs in its order and gives back every block.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../devices/fixture.h"
#include "../game/driver_ticks.h"
#include "../in_child.h"
#include "../scripted_host.h"
#include "core/clock.h"
#include "core/dos.h"
#include "core/host_mem.h"
#include "core/options.h"
#include "app/cmdline.h"
#include "core/ds_map.h"
#include "intro.h"
#include "kit.h"
#include "rtl/heap.h"
#include "rtl/rtl.h"
#include "rtl/snd.h"
#include "runtime_fixture.h"
#include "standins.h"
#include "app/natives.h"

namespace {

using kit::Bytes;

Bytes screen_rows(int y0, int rows, int x0 = 0, int w = 320) {
  Bytes b;
  for (int y = y0; y < y0 + rows; ++y)
    b.insert(b.end(), M + 0xA0000 + y * 320 + x0, M + 0xA0000 + y * 320 + x0 + w);
  return b;
}

struct Intro : ::testing::Test {
  static const kit::TestGame& game() {
    static const kit::TestGame g = kit::build_test_game();
    return g;
  }
  std::unique_ptr<kit::TempDir> dir;

  static void close_dos_files() {
    for (int h = 5; h < 64; ++h) dos_close(h);
  }

  void SetUp() override {
    close_dos_files();
    dir = std::make_unique<kit::TempDir>("intro");
    ASSERT_TRUE(kit::write_test_game(game(), dir->path));
    fresh_machine();
    clock_init();
    state_drop();
    options_reset();
    seat_cur = 0, seats_n = 0, seats_humans = 0;
    std::memcpy(M + DGROUP_LIN, game().data.bytes.data(), kit::kDgroupSize);
    state_activate();
    rtl_heap_install();
    dos_init(dir->path.c_str(), "QLM_U.EXE");
    heap_as_started(0x6000, 0x90000000u);
    R.SS = 0x9000, R.SP = 0xFF00;
    res_init_2(uint32_t(DGROUP_SEG) << 16 | ds::disk_words.off);
    dg_set_word(ds::screen_segment, 0xA000);
    use_native = 1;
    native_unplant_all();
    insns_per_us = 0.2;  // the timer's ticks and, after the first, the frames come quickly
    // The driver's timer moves the tick word; a tick lasts longer than a frame, so from the first
    // frame on the frames see every value of it.
    ASSERT_TRUE(kitsnd::driver_ticking());
    standins_plant();
    adlib_enabled = 0;   // nothing to hear: no samples to render
  }
  void TearDown() override {
    clock_trace = 0;
    native_unplant_all();
    close_dos_files();
    state_drop();
    options_reset();
    insns_per_us = 10.0;
    adlib_enabled = 1;
  }

  static Bytes bitmap_pixels(uint32_t b, size_t n) {
    const uint32_t pix = host_read32(seg_of(b), uint16_t(off_of(b) + 4));
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = host_read8(seg_of(pix), uint16_t(off_of(pix) + i));
    return out;
  }

  void scene_bitmap() { dg_set_far(ds::intro_bitmap, bitmap_alloc(kit::kIntroW, kit::kIntroH)); }
  // The scene picture where the intro shows it: x = 32, y.
  static Bytes shown(int y) { return screen_rows(y, kit::kIntroH, 32, kit::kIntroW); }

  // The picture a scene shows after `cycles` cycles of its first `streams` streams: the background,
  // redrawn before every cycle except in scene 1, with every frame applied.
  static Bytes composed(int scene, int streams, int cycles) {
    const auto& row = kit::kIntroScenes[size_t(scene - 1)];
    Bytes pix = kit::intro_background(row[0]).pix;
    for (int c = 0; c < cycles; ++c) {
      if (scene != 1) pix = kit::intro_background(row[0]).pix;
      for (int s = 1; s <= streams; ++s) {
        const Bytes stream = kit::intro_stream(row[size_t(s)]);
        for (auto f : kit::intro_frames(stream)) kit::delta_apply(pix, f);
      }
    }
    return pix;
  }
  static int frames_of(int resource) { return int8_t(kit::intro_stream(resource)[0]); }
  // Plays the scene and counts, from the clock's trace of routine entries, the frames it decoded
  // and the timer starts (one per scene step, plus the waits of the still pictures).
  struct Played {
    int decodes, timer_starts;
  };
  static Played play_scene_traced() {
    clock_trace = 1;
    ::testing::internal::CaptureStderr();
    intro_play_scene();
    const std::string trace = ::testing::internal::GetCapturedStderr();
    clock_trace = 0;
    const auto count = [&](const std::string& line) {
      int n = 0;
      for (size_t at = trace.find(line); at != std::string::npos; at = trace.find(line, at + 1)) ++n;
      return n;
    };
    return {count("E intro_decode_frame\n"), count("E timer_start\n")};
  }
};

TEST_F(Intro, SceneLoadFreesTheOldBlocksAndShowsTheBackground) {
  scene_bitmap();
  const int before = standins_blocks_in_use();
  // Leftovers of a previous scene in all four places.
  for (uint16_t off : {ds::intro_streams.at(0), ds::intro_streams.at(1), ds::intro_streams.at(2), ds::intro_bank.off})
    dg_set_far(off, mem_calloc(100, 1));
  dg_set_word(ds::intro_scene, 2);
  dg_set_word(ds::intro_y, 17);
  intro_scene_load();
  const Bytes bg = kit::intro_background(301).pix;
  EXPECT_EQ(bitmap_pixels(dg_far(ds::intro_bitmap), bg.size()), bg);
  EXPECT_EQ(shown(17), bg);
  EXPECT_NE(dg_far(ds::intro_bank), 0u);
  EXPECT_EQ(dg_far(ds::intro_streams.at(1)), 0u);
  EXPECT_EQ(dg_far(ds::intro_streams.at(2)), 0u);
  const uint32_t s1 = dg_far(ds::intro_streams.at(0));
  const Bytes want = kit::intro_stream(300);
  Bytes got(want.size());
  for (size_t i = 0; i < got.size(); ++i) got[i] = host_read8(seg_of(s1), uint16_t(off_of(s1) + i));
  EXPECT_EQ(got, want);
  // The bank and the stream replace the four leftovers.
  EXPECT_EQ(standins_blocks_in_use(), before + 2);

  // Scene 1 gives its bank back at once: its picture is drawn only here.
  dg_set_word(ds::intro_scene, 1);
  intro_scene_load();
  EXPECT_EQ(dg_far(ds::intro_bank), 0u);
  EXPECT_EQ(shown(17), kit::intro_background(305).pix);
  EXPECT_EQ(standins_blocks_in_use(), before + 3);
}

// Each scene plays its streams for its cycles: scenes 9 and 3 three, scene 5 two, the others one;
// the screen then holds the last cycle's last frame.
TEST_F(Intro, ScenesPlayTheirCyclesAndShowTheComposedPicture) {
  struct row {
    int scene, streams, cycles;
  } rows[] = {{7, 1, 1}, {9, 1, 3}, {5, 1, 2}, {3, 2, 3}, {13, 2, 1}, {1, 3, 1}, {12, 3, 1}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.scene);
    SetUp();
    scene_bitmap();
    dg_set_word(ds::intro_scene, uint16_t(r.scene));
    dg_set_word(ds::intro_y, 16);
    intro_scene_load();
    dg_set_word(ds::intro_streams_per_cycle, uint16_t(r.streams));
    dg_set_word(ds::intro_ticks_per_step, 2);
    dg_set_word(ds::intro_cycles, 0);
    const Played p = play_scene_traced();
    int frames = 0;
    for (int s = 1; s <= r.streams; ++s) frames += frames_of(kit::kIntroScenes[size_t(r.scene - 1)][size_t(s)]);
    EXPECT_EQ(p.decodes, r.cycles * frames);
    // One step starts each stream, one decodes each frame, and one more finds the scene done.
    EXPECT_EQ(p.timer_starts, r.cycles * (frames + r.streams) + 1);
    EXPECT_EQ(dg_word(ds::intro_cycles), r.cycles);
    EXPECT_EQ(dg_word(ds::intro_next_stream), 1);
    EXPECT_EQ(dg_word(ds::intro_stop), 0);
    EXPECT_EQ(shown(16), composed(r.scene, r.streams, r.cycles));
  }
}

// Scene 2 stands for five steps after its 34th frame, then plays on.
TEST_F(Intro, SceneTwoHoldsItsPictureForFiveSteps) {
  scene_bitmap();
  dg_set_word(ds::intro_scene, 2);
  dg_set_word(ds::intro_y, 17);
  intro_scene_load();
  dg_set_word(ds::intro_streams_per_cycle, 1);
  dg_set_word(ds::intro_ticks_per_step, 2);
  const Played p = play_scene_traced();
  const int frames = frames_of(300);
  ASSERT_GT(frames, 35);
  EXPECT_EQ(p.decodes, frames);
  EXPECT_EQ(p.timer_starts, frames + 2 + 5);
  EXPECT_EQ(shown(17), composed(2, 1, 1));
}

// A key or a button read at the end of a step stops the scene after that step.
TEST_F(Intro, AKeyOrAButtonStopsTheSceneAfterItsStep) {
  for (int input : {0, 1}) {
    SCOPED_TRACE(input ? "button" : "key");
    SetUp();
    scene_bitmap();
    dg_set_word(ds::intro_scene, 7);
    dg_set_word(ds::intro_y, 16);
    intro_scene_load();
    dg_set_word(ds::intro_streams_per_cycle, 1);
    dg_set_word(ds::intro_ticks_per_step, 3);
    if (input) mouse_buttons = 1;
    else bios_key_push(0x3920);
    const Played p = play_scene_traced();
    EXPECT_EQ(dg_word(ds::intro_stop), 1);
    EXPECT_EQ(p.timer_starts, 1);
    EXPECT_EQ(p.decodes, 0);
    EXPECT_EQ(dg_word(ds::intro_step), 1) << "the first step started the stream";
  }
}

// Frames the scripts cover from the start of the intro: more than the title lasts, and more than
// its first pass and a scene.
constexpr uint64_t kTitleFrames = 16000, kFrames = 100000;

// The whole intro in a child, under the shipped headless host. Its script reads the scene word at
// every frame up to `last`, takes a shot at frame `title_at` and puts a key there and at `key_at`.
// `then` runs in the child after the intro.
struct IntroRun {
  std::filesystem::path dir;
  std::string scene = scripted::data_address(ds::intro_scene.off), ticks = scripted::data_address(ds::timer_ticks.off),
              bitmap = scripted::data_address(ds::intro_bitmap.off), stop = scripted::data_address(ds::intro_stop.off);
  std::filesystem::path out() const { return dir / "out.txt"; }
  std::filesystem::path title() const { return dir / "title.ppm"; }

  template <class F>
  void play(const std::string& script, F then) const {
    forked::in_child([&] {
      scripted::distinct_palette();
      scripted::start_host(dir / "script.txt", script, out());
      intro_play();
      std::fflush(stdout);
      then();
    });
  }
  template <class F>
  void operator()(uint64_t last, uint64_t title_at, uint64_t key_at, F then) const {
    std::string lines;
    for (uint64_t f = frame_no() + 1; f <= last; ++f) {
      const std::string at = std::to_string(f);
      lines += at + " peek16 " + scene + "\n";
      // Swallowed by the flush after the title's wait.
      if (f == title_at) lines += at + " shot " + title().string() + "\n" + at + " kcode 3920\n";
      if (f == key_at) lines += at + " kcode 3920\n";
    }
    play(lines, then);
  }
  // Finds the first frame halfway through the title's wait: the title drawn, the scene bitmap made
  // and the tick word at 50 of its 100 (0: none). The script reads the three words at every frame
  // of the title and, every 1000 frames, sets the stop word, which the intro clears after the
  // title: the run ends in the first scene, and up to the title's wait it is the runs' with keys.
  uint64_t title_frame() const {
    const uint64_t f0 = frame_no();
    std::string lines;
    for (uint64_t f = f0 + 1; f <= f0 + kFrames; ++f) {
      const std::string at = std::to_string(f);
      if (f <= f0 + kTitleFrames)
        lines += at + " peek16 " + scene + "\n" + at + " peek16 " + ticks + "\n" + at + " peek32 " + bitmap + "\n";
      if (f % 1000 == 0) lines += at + " poke16 " + stop + " 1\n";
    }
    play(lines, [] {});
    const auto s = scripted::peeks(out(), scene), t = scripted::peeks(out(), ticks), b = scripted::peeks(out(), bitmap);
    for (const auto& [f, v] : s)
      if (v == 0 && b.count(f) && b.at(f) != 0 && t.count(f) && t.at(f) == 50) return f;
    return 0;
  }
  // The scene word whenever it changed, with the frame that first showed it.
  std::vector<std::pair<uint64_t, uint16_t>> scenes() const {
    std::vector<std::pair<uint64_t, uint16_t>> v;
    for (const auto& [f, w] : scripted::peeks(out(), scene))
      if (w != 0 && (v.empty() || v.back().second != w)) v.emplace_back(f, uint16_t(w));
    return v;
  }
};

// The whole intro: the title, then the 17 entries in their order, again from the start until a key;
// a key in the title's wait is swallowed; at the end the screen is black and every block is back.
TEST_F(Intro, TheSequenceRunsInOrderUntilAKeyAndGivesEverythingBack) {
  const std::vector<uint16_t> order = {7, 2, 9, 8, 13, 1, 10, 5, 10, 3, 4, 3, 6, 3, 12, 14, 11, 7};
  const kit::TempDir tmp("intro_frames");
  const IntroRun run{tmp.path};
  const uint64_t last = frame_no() + kFrames;
  // The engine is deterministic: a first run finds the frame halfway through the title's wait, a
  // second with the title's key there the frame that first shows the second pass's first scene.
  const uint64_t title_at = run.title_frame();
  ASSERT_NE(title_at, 0u);
  run(last, title_at, last, [] {});
  const auto first = run.scenes();
  ASSERT_GE(first.size(), order.size());
  const uint64_t second_pass_at = first[order.size() - 1].first;

  // The run with the key there.
  const int before = standins_blocks_in_use();
  run(last, title_at, second_pass_at, [&] {
    EXPECT_LT(frame_no(), last) << "the script's frames end before the intro";
    EXPECT_EQ(dg_word(ds::intro_stop), 1);
    EXPECT_EQ(screen_rows(0, 200), Bytes(320 * 200, 0));
    EXPECT_EQ(standins_blocks_in_use(), before);
    for (uint16_t off : {ds::intro_streams.at(0), ds::intro_streams.at(1), ds::intro_streams.at(2), ds::intro_bank.off,
                         ds::intro_bitmap.off})
      EXPECT_EQ(dg_far(off), 0u) << std::hex << off;
  });
  const auto seen = run.scenes();
  std::vector<uint16_t> scenes;
  for (const auto& change : seen) scenes.push_back(change.second);
  EXPECT_EQ(scenes, order);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().first, second_pass_at) << "the key came with the second pass's first scene";

  Bytes title(320 * 200, 0);
  for (int i = 0; i < 3; ++i) {
    const kit::Pic p = kit::intro_title_pic(i);
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) title[size_t((y + 1) * 320 + kit::kIntroTitleX[i] + x)] = p.at(x, y);
  }
  EXPECT_EQ(scripted::shot_indices(run.title()), title);
}

}  // namespace
