// The server's picture routes without a game in use, and the desktop window's icon. (Taking a game
// into use sets process-wide state that other suites of this program read, so the routes over a
// game are covered by the picture cache's own tests.)
#include <gtest/gtest.h>

#include "content/icon.h"
#include "content/api.h"
#include "core/server.h"
#include "huffbank.h"

TEST(PictureHooks, NoGameAndIcon) {
  Server s;
  auto none = spritePNG(s, kit::kSpriteBank, 0, true);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().key(), "no game files");
  content::Bytes icon = content::iconPNG(256, true);
  EXPECT_EQ(iconPNG(nullptr, 256, 1), std::string(icon.begin(), icon.end()));
  EXPECT_NE(iconPNG(nullptr, 256, 0), iconPNG(nullptr, 256, 1));
}
