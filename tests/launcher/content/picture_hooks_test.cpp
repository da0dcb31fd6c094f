// The server's picture routes over the game in use, and the desktop window's icon.
#include <gtest/gtest.h>

#include <cstdlib>

#include "content/icon.h"
#include "core/content_api.h"
#include "core/server.h"
#include "huffbank.h"
#include "kit.h"
#include "pictures_test_util.h"

TEST(PictureHooks, GameInUse) {
  kit::TempDir dir("zorbel-pics");
  setenv("XDG_CONFIG_HOME", (dir.path / "config").c_str(), 1);
  Server s;
  auto none = spritePNG(s, kit::kSpriteBank, 0, true);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().key(), "no game files");

  ASSERT_TRUE(kit::make_test_game(dir.path / "g"));
  auto g = openGame((dir.path / "g").string());
  ASSERT_TRUE(g) << g.error().what();
  ASSERT_TRUE(s.useGame(*g));
  auto png = spritePNG(s, kit::kSpriteBank, 2, false);
  ASSERT_TRUE(png) << png.error().what();
  auto img = ctest::decodePng(std::vector<uint8_t>(png->begin(), png->end()));
  ASSERT_TRUE(img);
  EXPECT_EQ(img->w, 16);
  auto room = roomPNG(s, kit::kTestRoom);
  ASSERT_TRUE(room) << room.error().what();
  EXPECT_EQ(roomPNG(s, 7).error().what(), "resource 7");

  content::Bytes icon = content::iconPNG(256, true);
  EXPECT_EQ(iconPNG(nullptr, 256, 1), std::string(icon.begin(), icon.end()));
  EXPECT_NE(iconPNG(nullptr, 256, 0), iconPNG(nullptr, 256, 1));
}
