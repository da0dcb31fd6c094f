// The launcher's self-test writes a sample network game; its night must be a file the engine reads.
// The launcher program (serve on a free loopback port, its own root) writes it; the engine's file
// check takes it apart.
#include <gtest/gtest.h>

#include <string>

#include "../../launcher/launcher_run.h"
#include "app/mpsave.h"

TEST(MpSaveFromLauncher, TheSelfTestsSampleNightHasTheEnginesParts) {
  if (!lt::fs::exists(lt::fs::path(ZORBEL_BINARY_DIR) / "bin/launcher")) GTEST_SKIP() << "the launcher is not built";
  lt::LauncherRun run;
  ASSERT_TRUE(kit::make_test_game(run.game));
  lt::fs::path saves = run.dir.path / "mp-saves";
  ASSERT_TRUE(run.serve({"--game", run.game.string(), "--idle", "0"},
                        {"GAME=" + run.game.string(), "ZORBEL_MP_SAVES=" + saves.string(), "ZORBEL_SERVER=ws://127.0.0.1:9"}))
      << run.out;
  // The sample is written only while the page's lobby runs dry: a dry game on a free loopback port.
  auto host = run.send("POST", "/api/mp/host", R"({"name":"Ann","port":"free","listen":"127.0.0.1","dry":true})");
  ASSERT_EQ(host.status, 200) << host.body;
  auto made = run.send("POST", "/api/mp/testsave", R"({"game":"sample","day":4})");
  EXPECT_EQ(made.status, 200) << made.body;
  run.send("POST", "/api/mp/leave", "{}");
  std::string file = lt::slurp(saves / "sample" / "tag-004.qlmmp");
  mpsave_parts p{};
  char msg[200] = "";
  ASSERT_EQ(parts_of(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &p, msg, sizeof msg), 1) << msg;
  EXPECT_EQ(p.image_len, MPSAVE_IMAGE_MIN);
  ASSERT_GE(p.humans_len, 3u);
  EXPECT_EQ(p.humans[2], 2);
  std::string desc(reinterpret_cast<const char*>(p.desc), p.desc_len);
  EXPECT_NE(desc.find("\"day\": 4"), std::string::npos) << desc;
}
