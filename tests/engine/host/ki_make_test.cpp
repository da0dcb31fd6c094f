// The picture-set maker: its colour arithmetic, the scenes and jobs it lays out, and whole runs of
// qlm-dec --make-ki on the test game with the small test models (tools/make_test_models.py) and
// the ONNX Runtime library of the npm package.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/hr/ki_set.h"
#include "app/engine_main.h"
#include "host/ki_make/ki_make.h"
#include "huffbank.h"
#include "kit.h"

namespace {

namespace fs = std::filesystem;

// ---- colours ----

TEST(KiColours, LabOfWhiteAndRedMatchPublishedValues) {
  const struct {
    uint8_t r, g, b;
    float L, a, bb;
  } rows[] = {{255, 255, 255, 100.0f, 0.0f, 0.0f}, {255, 0, 0, 53.2408f, 80.0925f, 67.2032f}, {0, 0, 0, 0.0f, 0.0f, 0.0f}};
  for (const auto& r : rows) {
    const ki_lab c = lab_of(r.r, r.g, r.b);
    EXPECT_NEAR(c.L, r.L, 0.05) << int(r.r) << "," << int(r.g);
    EXPECT_NEAR(c.a, r.a, 0.05);
    EXPECT_NEAR(c.b, r.bb, 0.05);
  }
}

TEST(KiColours, MaskOpacityStartsAtLuminanceOneHalf) {
  // 19595 r + 38470 g + 7471 b: 8,355,840 (127.5 x 65536) is opaque, 8,355,839 is not.
  const uint8_t edge[3] = {227, 54, 245}, below[3] = {168, 126, 29};
  EXPECT_TRUE(ki_mask_opaque(edge));
  EXPECT_FALSE(ki_mask_opaque(below));
}

TEST(KiColours, QuantKeepsTheLowColourWhenClose) {
  // Colours 5 and 6 close together; a colour between them nearer to 6 keeps 5 when 5 is its hint.
  std::memset(ki_game_pal, 0, sizeof ki_game_pal);
  for (int i = 1; i < 32; ++i) ki_game_pal[3 * i] = uint8_t(8 * i), ki_game_pal[3 * i + 1] = 40, ki_game_pal[3 * i + 2] = 90;
  uint8_t own[768];
  for (int i = 0; i < 768; ++i) own[i] = uint8_t(i * 37 % 256);
  ki_quant_init(own, false);
  const uint8_t mid[3] = {uint8_t(8 * 5 + 6), 40, 90};
  const ki_lab c = lab_of(mid[0], mid[1], mid[2]);
  EXPECT_EQ(quant1(c, mid, 5), 5);
  EXPECT_EQ(quant1(c, mid, 0), 6);
  EXPECT_EQ(quant1(c, mid, 40), 6);  // a hint beyond 31 is no hint
  // Without own colours nothing beyond 31 comes out; with them, never 0 or 255.
  for (int v = 0; v < 256; v += 15) {
    const uint8_t rgb[3] = {uint8_t(v), uint8_t(255 - v), uint8_t(v / 2)};
    EXPECT_LE(quant1(lab_of(rgb[0], rgb[1], rgb[2]), rgb, 0), 31);
  }
  ki_quant_init(own, true);
  for (int v = 0; v < 256; v += 5) {
    const uint8_t rgb[3] = {uint8_t(v), uint8_t(v * 3), uint8_t(255 - v)};
    const int q = quant1(lab_of(rgb[0], rgb[1], rgb[2]), rgb, 0);
    EXPECT_GE(q, 1);
    EXPECT_LE(q, 254);
  }
}

TEST(KiColours, ModelOutputIsClampedAndEightTimesIsAveraged) {
  // 1 x 1 input: s = 4 gives 4 x 4 values per plane; the first three of the red plane tell.
  std::vector<float> out(3 * 16, 0.0f);
  out[0] = -1.0f, out[1] = 2.0f, out[2] = 0.5f / 255.0f, out[3] = 0.49f / 255.0f;
  uint8_t rgb[16 * 3];
  ort_convert(out.data(), 4, 1, 1, rgb);
  EXPECT_EQ(rgb[0], 0);
  EXPECT_EQ(rgb[3], 255);
  EXPECT_EQ(rgb[6], 1);
  EXPECT_EQ(rgb[9], 0);
  // s = 8: each result pixel is the mean of a 2 x 2 block, clamped first.
  std::vector<float> out8(3 * 64, 0.0f);
  out8[0] = 1.0f, out8[1] = 3.0f, out8[8] = 0.0f, out8[9] = -5.0f;  // block (0,0): 1, 1, 0, 0 -> 0.5
  ort_convert(out8.data(), 8, 1, 1, rgb);
  EXPECT_EQ(rgb[0], 128);
}

TEST(KiColours, RunCodingLoadsBack) {
  std::vector<uint8_t> px;
  for (int i = 0; i < 300; ++i) px.push_back(uint8_t(i < 140 ? 7 : i % 5));
  px.push_back(9);
  const std::vector<uint8_t> code = ki_run_code(px.data(), px.size());
  std::vector<uint8_t> back;
  for (size_t i = 0; i < code.size();) {
    const uint8_t c = code[i++];
    if (c < 128) back.insert(back.end(), code.begin() + long(i), code.begin() + long(i + c + 1)), i += c + 1u;
    else back.insert(back.end(), size_t(c - 126), code[i++]);
  }
  EXPECT_EQ(back, px);
}

// ---- scenes and jobs on the test game's banks ----

struct KiJobs : ::testing::Test {
  void SetUp() override {
    const kit::TestGame g = kit::build_test_game();
    std::vector<std::vector<uint8_t>> res(600);
    for (const kit::Rsc* r : {&g.source1, &g.source2})
      for (const auto& [n, b] : r->res) res[size_t(n)] = b;
    ki_reset();
    ki_set_resources(std::move(res));
    ki_make_jobs();
  }
  const ki_job* job(const std::string& name) {
    for (const ki_job& j : jobs)
      if (name == j.name) return &j;
    return nullptr;
  }
};

TEST_F(KiJobs, RoomsGroupsSinglesAndContextJobs) {
  // Room 103: one job with both halves, the right one at x 160.
  const ki_job* room = job("room103");
  ASSERT_TRUE(room);
  EXPECT_EQ(room->w, 320);
  EXPECT_EQ(room->h, 109);
  ASSERT_TRUE(sp_find(53, 0));
  EXPECT_EQ(sp_find(53, 0)->jx, 160);
  // Room 107's left half is 161 wide: no room job, both halves alone.
  EXPECT_FALSE(job("room107"));
  EXPECT_TRUE(job("107_0"));
  EXPECT_TRUE(job("057_0"));
  // Group 307 joins the title's three pictures at x 0, 112 and 208.
  const ki_job* grp = job("grp307_0");
  ASSERT_TRUE(grp);
  ASSERT_EQ(grp->nparts, 3);
  EXPECT_EQ(grp->parts[1].res, 308);
  EXPECT_EQ(grp->parts[1].x, 112);
  EXPECT_EQ(grp->parts[2].x, 208);
  EXPECT_TRUE(sp_find(309, 0)->member);
  // Empty pictures never enter a set.
  EXPECT_FALSE(sp_find(kit::kMakerLoose, 5));
  EXPECT_FALSE(ki_want(kit::kMakerLoose, 5));
  // 185/23 stands on 185/22, which stands on room 103: one link, the positions added.
  const ki_pic* p = sp_find(185, 23);
  ASSERT_TRUE(p && p->has_scene);
  EXPECT_EQ(p->room, 103);
  ASSERT_EQ(p->nlinks, 1);
  EXPECT_EQ(p->links[0].pic, 22);
  EXPECT_EQ(p->sx, 214 + 11);
  EXPECT_EQ(p->sy, 28 + 10);
  EXPECT_TRUE(job("ctx185_23") && job("und185_23"));
  EXPECT_EQ(job("ctx185_23")->w, 8 + 16);
  // Small fillers (9 pixels) are neither searched for nor linked.
  EXPECT_FALSE(sp_find(185, 7)->has_scene);
  EXPECT_EQ(sp_find(185, 7)->nframes, 0);
}

TEST_F(KiJobs, PicturesInsideLargerOnesAndFrames) {
  // Picture 4 of the unlisted bank was cut out of picture 3 at (9, 5).
  const ki_pic* in = sp_find(kit::kMakerLoose, 4);
  ASSERT_TRUE(in && in->has_scene);
  EXPECT_EQ(in->room, 0);
  EXPECT_EQ(in->root_res, kit::kMakerLoose);
  EXPECT_EQ(in->root_pic, 3);
  EXPECT_EQ(in->sx, 9);
  EXPECT_EQ(in->sy, 5);
  // Frames 1 and 2 link to the frame before them; frame 2 also to the first of the run.
  EXPECT_EQ(sp_find(kit::kMakerLoose, 0)->nframes, 0);
  ASSERT_EQ(sp_find(kit::kMakerLoose, 1)->nframes, 1);
  const ki_pic* f2 = sp_find(kit::kMakerLoose, 2);
  ASSERT_EQ(f2->nframes, 2);
  EXPECT_EQ(f2->frames[0].pic, 1);
  EXPECT_EQ(f2->frames[1].pic, 0);
}

TEST(KiScenes, ChainsAndTheirLimits) {
  ki_reset();
  ki_set_resources({});
  std::vector<int> visited;
  ki_scene s;
  // A kind-2 row on a kind-1 row: the room, one link, the sum of both positions.
  ASSERT_TRUE(chain_rec(185, 4, visited, 0, s));  // 185/4 -> 185/3 (alone): the root is 185/3
  EXPECT_EQ(s.root_res, 185);
  EXPECT_EQ(s.root_pic, 3);
  EXPECT_EQ(s.nlinks, 0);
  visited.clear();
  ASSERT_TRUE(chain_rec(185, 5, visited, 0, s));  // 185/5 -> 185/4 -> 185/3
  EXPECT_EQ(s.nlinks, 1);
  EXPECT_EQ(s.x, 1 + 0);
  EXPECT_EQ(s.y, -1 + 2);
  visited.clear();
  EXPECT_FALSE(chain_rec(9, 1, visited, 0, s));    // a group member
  visited.clear();
  EXPECT_FALSE(chain_rec(2, 0, visited, 0, s));    // alone
  visited.clear();
  EXPECT_FALSE(chain_rec(123, 4, visited, 0, s));  // neither in the table nor found
  visited.clear();
  EXPECT_FALSE(chain_rec(185, 5, visited, 65, s));  // too deep
  // The table is sorted, so the binary search finds every row.
  for (int i = 0; i < ki_part_count; ++i) EXPECT_EQ(ki_part_find(ki_parts[i].res, ki_parts[i].pic), &ki_parts[i]);
}

// The game's two files alone: another resource file of the folder, sorted before them or after,
// changes no picture.
TEST(KiGameFiles, OnlyTheGamesTwoFilesCount) {
  kit::TempDir dir{"ki_files"};
  const std::string game = (dir.path / "game").string();
  ASSERT_TRUE(kit::write_test_game(kit::build_test_game(), game));
  const kit::Pic mine{5, 4, kit::Bytes(20, 17)};
  kit::Rsc other;
  other.set(kit::kMakerLoose, kit::encode_bank({mine}));
  other.set(kit::kMakerPieces, kit::encode_bank({mine}));
  ASSERT_TRUE(kit::write_file(dir.path / "game" / "zpack.rsc", other.image()));
  ASSERT_TRUE(kit::write_file(dir.path / "game" / "AAA.RSC", other.image()));
  ki_reset();
  ki_read_game(game);
  ki_lowpic p;
  ASSERT_TRUE(ki_picture(kit::kMakerLoose, 0, p));
  EXPECT_FALSE(p.w == 5 && p.h == 4 && p.px[0] == 17) << "the other file's picture";
  EXPECT_TRUE(ki_picture(kit::kMakerLoose, 1, p)) << "the game's bank has more than one picture";
  ASSERT_TRUE(ki_picture(kit::kMakerPieces, 23, p));  // the game's own bank
}

// ---- whole runs ----

struct MakerRun {
  int status = -1;
  std::string out, err;
};

struct KiMake : ::testing::Test {
  kit::TempDir dir{"ki_make"};
  std::string game, models = ZORBEL_KI_MODELS, ort = ZORBEL_ORT_LIB;
  void SetUp() override {
    game = (dir.path / "game").string();
    ASSERT_TRUE(kit::write_test_game(kit::build_test_game(), game));
  }
  MakerRun make(const std::string& args) {
    const std::string engine = std::string(ZORBEL_BINARY_DIR) + "/bin/qlm-dec";
    const auto out = dir.path / "out.txt", err = dir.path / "err.txt";
    const std::string cmd = engine + " " + args + " >'" + out.string() + "' 2>'" + err.string() + "'";
    MakerRun r;
    const int s = std::system(cmd.c_str());
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    kit::Bytes b = kit::read_file(out);
    r.out.assign(b.begin(), b.end());
    b = kit::read_file(err);
    r.err.assign(b.begin(), b.end());
    return r;
  }
  std::string model(const char* name) { return models + "/" + name; }
  std::string base(const char* m, const std::string& out) {
    return "--make-ki " + model(m) + " --game " + game + " --ki-out " + out + " --ki-ort " + ort;
  }
  std::string path(const char* name) { return (dir.path / name).string(); }
};

TEST_F(KiMake, NearestModelGivesEveryPictureEnlarged) {
  const std::string set = path("s.ki");
  const MakerRun r = make(base("up4-nearest.onnx", set));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("ki 1 of "), std::string::npos);
  const size_t last = r.out.rfind("ki done: ");
  ASSERT_NE(last, std::string::npos);
  EXPECT_NE(r.out.find(" -> " + set + " ("), std::string::npos);

  ki_reset();
  ki_read_game(game);
  // The maker's engine made the dealer's tapes with the rules' composer (the start's tool
  // installers): so does this process.
  engine_install_tools();
  ki_make_tapes();
  ASSERT_TRUE(hr_ki_load(set));
  size_t checked = 0;
  bool room = false, piece = false, frame = false;
  for (const ki_entry& e : ki_index) {
    ki_lowpic p;
    ASSERT_TRUE(ki_picture(e.res, e.pic, p));
    ASSERT_EQ(p.w, e.width);
    if (std::any_of(p.px, p.px + size_t(p.w) * size_t(p.h), [](uint8_t v) { return v > 31; })) continue;
    const uint8_t* big = ki_pixels(&e);
    ASSERT_TRUE(big) << e.res << "/" << e.pic;
    for (int y = 0; y < 4 * p.h; ++y)
      for (int x = 0; x < 4 * p.w; ++x)
        ASSERT_EQ(big[size_t(y) * size_t(4 * p.w) + size_t(x)], p.px[size_t(y / 4) * size_t(p.w) + size_t(x / 4)])
            << e.res << "/" << e.pic << " at " << x << "," << y;
    ++checked;
    room |= e.res == 103;
    piece |= e.res == 185 && e.pic == 23;
    frame |= e.res == kit::kMakerLoose && e.pic == 2;
  }
  EXPECT_TRUE(room && piece && frame);
  EXPECT_GT(checked, 20u);
  hr_ki_unload();
}

TEST_F(KiMake, DumpedPicturesEnlargedByTheTestGiveTheSameSet) {
  const std::string dump = path("dump"), from = path("from");
  fs::create_directories(dump);
  fs::create_directories(from);
  const MakerRun d = make("--make-ki " + model("up4-nearest.onnx") + " --game " + game + " --ki-dump " + dump);
  ASSERT_EQ(d.status, 0) << d.err;
  EXPECT_NE(d.out.find(" pictures -> " + dump), std::string::npos);
  EXPECT_TRUE(fs::exists(dump + "/room103.ppm"));
  EXPECT_TRUE(fs::exists(dump + "/room103_m.ppm"));  // the room has holes of colour 0
  // The test's own enlargement of every dumped picture.
  for (const auto& f : fs::directory_iterator(dump)) {
    const kit::Bytes b = kit::read_file(f.path());
    int w = 0, h = 0;
    ASSERT_EQ(std::sscanf(reinterpret_cast<const char*>(b.data()), "P6\n%d %d\n", &w, &h), 2);
    // The pixels start after the header's third line end (pixel bytes may look like white space).
    size_t n = 0;
    for (int lines = 0; lines < 3; ++n) lines += b[n] == '\n';
    kit::Bytes out;
    const std::string head = "P6\n" + std::to_string(4 * w) + " " + std::to_string(4 * h) + "\n255\n";
    out.assign(head.begin(), head.end());
    for (int y = 0; y < 4 * h; ++y)
      for (int x = 0; x < 4 * w; ++x)
        for (int c = 0; c < 3; ++c) out.push_back(b[size_t(n) + (size_t(y / 4) * size_t(w) + size_t(x / 4)) * 3 + size_t(c)]);
    ASSERT_TRUE(kit::write_file(fs::path(from) / f.path().filename(), out));
  }
  ASSERT_EQ(make(base("up4-nearest.onnx", path("a.ki"))).status, 0);
  const MakerRun r = make("--make-ki none.onnx --game " + game + " --ki-out " + path("b.ki") + " --ki-from " + from);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(kit::read_file(path("a.ki")), kit::read_file(path("b.ki")));
  // Eight times, averaged back, is the same as four times.
  ASSERT_EQ(make(base("up8-nearest.onnx", path("c.ki"))).status, 0);
  EXPECT_EQ(kit::read_file(path("a.ki")), kit::read_file(path("c.ki")));
}

TEST_F(KiMake, LinearRunsRepeatAndOwnColoursStayInRange) {
  ASSERT_EQ(make(base("up4-linear.onnx", path("a.ki"))).status, 0);
  ASSERT_EQ(make(base("up4-linear.onnx", path("b.ki"))).status, 0);
  EXPECT_EQ(kit::read_file(path("a.ki")), kit::read_file(path("b.ki")));
  kit::Bytes pal(768);
  for (size_t i = 0; i < pal.size(); ++i) pal[i] = uint8_t(i * 7);
  ASSERT_TRUE(kit::write_file(path("own.pal"), pal));
  const MakerRun r = make(base("up4-linear.onnx", path("o.ki")) + " --ki-palette " + path("own.pal") + " --ki-model \"x\\\"y\"");
  ASSERT_EQ(r.status, 0) << r.err;
  const kit::Bytes o = kit::read_file(path("o.ki"));
  const std::string desc(o.begin() + 12, o.begin() + 12 + o[8]);
  EXPECT_EQ(desc, "{\"model\": \"x\\\"y\", \"colours\": 254, \"tool\": 1}");
  ASSERT_TRUE(hr_ki_load(path("o.ki")));
  EXPECT_TRUE(ki_ext);
  for (const ki_entry& e : ki_index) {
    const uint8_t* big = ki_pixels(&e);
    ASSERT_TRUE(big);
    for (size_t i = 0; i < size_t(16) * e.width * e.height; ++i) ASSERT_NE(big[i], 255);
  }
  hr_ki_unload();
}

TEST_F(KiMake, CommandLineAndModelFailures) {
  const struct {
    std::string args;
    int status;
    std::string err;  // expected on standard error
  } rows[] = {
      {"--make-ki m.onnx --game G --fullscreen", 1, "(not --fullscreen)\n"},
      {"--make-ki m.onnx --game", 1, "(not --game)\n"},
      {"--make-ki m.onnx --ki-out s.ki", 1, "--make-ki: usage: --make-ki MODEL.onnx --game DIR --ki-out SET.ki ... (see src/host/ki_make)\n"},
      {"--make-ki m.onnx --game /nonexistent --ki-out s.ki", 1, "--make-ki: no /nonexistent/SOURCE1.RSC\n"},
      {"--make-ki " + model("up2-nearest.onnx") + " --game " + game + " --ki-out " + path("x.ki") + " --ki-ort " + ort, 1,
       "--make-ki: the model's output is not 4 or 8 times its input (an ESRGAN model?)\n"},
      {"--make-ki " + model("up4-nearest.onnx") + " --game " + game + " --ki-out " + path("x.ki") + " --ki-ort " + path("no.so"), 1,
       "--make-ki: no ONNX Runtime library ("},
      {"--make-ki " + model("up4-nearest.onnx") + " --game " + game + " --ki-out " + path("x.ki") + " --ki-ort " + ort + " --ki-parent 1", 1,
       "--make-ki: the launcher (--ki-parent) has ended\n"},
      {"--make-ki " + model("up4-nearest.onnx") + " --game " + game + " --ki-out " + path("x.ki") + " --ki-from " + path("none"), 1,
       "--make-ki: no " + path("none") + "/room103.ppm\n"},
      {"--make-ki " + model("up4-nearest.onnx") + " --game " + game + " --ki-out " + path("x.ki") + " --ki-ort " + ort + " --ki-palette " + ort + "x", 1,
       ": not a palette (768 bytes)\n"},
  };
  for (const auto& row : rows) {
    const MakerRun r = make(row.args);
    EXPECT_EQ(r.status, row.status) << row.args;
    EXPECT_NE(r.err.find(row.err), std::string::npos) << row.args << "\n" << r.err;
  }
  EXPECT_FALSE(fs::exists(path("x.ki")));
}

TEST_F(KiMake, LimitAndCoreMLFallBack) {
  MakerRun r = make(base("up4-nearest.onnx", path("l.ki")) + " --ki-limit 3");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("ki 3 of "), std::string::npos);
  EXPECT_EQ(r.out.find("ki 4 of "), std::string::npos);
  EXPECT_NE(r.out.find("ki 3 pictures (--ki-limit)\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(path("l.ki")));
  r = make(base("up4-nearest.onnx", path("g.ki")) + " --ki-limit 1 --ki-gpu --ki-cache " + path("cache"));
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t at = r.err.find("[ki] CoreML: ");
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" -- the CPU instead\n", at), std::string::npos);
  EXPECT_EQ(r.err.find("[ki] CoreML", at + 1), std::string::npos);
}

}  // namespace
