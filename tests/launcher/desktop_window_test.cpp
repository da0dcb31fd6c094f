// The desktop window under a virtual display: it opens on the first-run setup page, and a second
// start brings it forward. tests/sh/desktop_window.sh runs these under xvfb-run; elsewhere they skip.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include "launcher_run.h"

namespace {

struct Shot {
  int width = 0, height = 0;
  long bg = 0, red = 0, yellow = 0, green = 0;  // pixels of the setup page's colours and of the cover
};

bool near(const guchar* p, int r, int g, int b) { return std::abs(p[0] - r) + std::abs(p[1] - g) + std::abs(p[2] - b) < 24; }

// The whole screen, saved as PNG, with its colours counted.
Shot screenshot(const std::string& file) {
  Shot s;
  GdkWindow* root = gdk_get_default_root_window();
  s.width = gdk_window_get_width(root);
  s.height = gdk_window_get_height(root);
  GdkPixbuf* pb = gdk_pixbuf_get_from_window(root, 0, 0, s.width, s.height);
  if (!pb) return s;
  gdk_pixbuf_save(pb, file.c_str(), "png", nullptr, nullptr);
  int n = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
  const guchar* px = gdk_pixbuf_read_pixels(pb);
  for (int y = 0; y < s.height; y++)
    for (int x = 0; x < s.width; x++) {
      const guchar* p = px + y * stride + x * n;
      s.bg += near(p, 0x11, 0x12, 0x14);
      s.red += near(p, 0xd4, 0x2a, 0x20);
      s.yellow += near(p, 0xf5, 0xd9, 0x0a);
      s.green += near(p, 0, 0xff, 0);
    }
  g_object_unref(pb);
  return s;
}

void pump(int ms) {
  auto end = g_get_monotonic_time() + ms * 1000;
  while (g_get_monotonic_time() < end) {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    g_usleep(10000);
  }
}

// Waits until the screen shows the setup page (its panel, button and heading colours).
bool setupShown(const std::string& file, int ms) {
  for (int waited = 0; waited < ms; waited += 250) {
    Shot s = screenshot(file);
    if (s.bg > 200000 && s.red > 2000 && s.yellow > 200) return true;
    pump(250);
  }
  return false;
}

}  // namespace

TEST(DesktopWindow, OpensOnTheSetupPageAndComesForward) {
  if (!std::getenv("ZORBEL_XVFB_TEST") || !std::getenv("DISPLAY")) GTEST_SKIP() << "needs tests/sh/desktop_window.sh";
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  // The screenshots go to the run's own folder; ZORBEL_DESKTOP_SHOTS names a folder that keeps them.
  kit::TempDir own("zorbel-desktop-shots");
  const char* keep = std::getenv("ZORBEL_DESKTOP_SHOTS");
  std::string shots = keep && *keep ? keep : own.path.string();

  lt::LauncherRun run;
  std::string nogame = (run.dir.path / "nogame").string();
  ASSERT_TRUE(run.start({}, {"GAME=" + nogame}));
  ASSERT_TRUE(run.waitFor("Tarvisk: in its window, asking for the game files (")) << run.out;
  EXPECT_NE(run.out.find(nogame + "/SOURCE1.RSC not found"), std::string::npos) << run.out;
  ASSERT_TRUE(setupShown(shots + "/desktop-setup.png", 30000)) << "see desktop-setup.png (ZORBEL_DESKTOP_SHOTS keeps it); " << run.out;

  // Cover the screen with a window of our own, then start the launcher again.
  GtkWidget* cover = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_move(GTK_WINDOW(cover), 0, 0);
  gtk_window_set_default_size(GTK_WINDOW(cover), 1600, 1000);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background: #00ff00; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(cover), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_widget_show_all(cover);
  // Waits for the cover to be drawn over the window.
  Shot covered;
  for (int waited = 0; waited < 15000; waited += 250) {
    covered = screenshot(shots + "/desktop-covered.png");
    if (covered.red == 0 && covered.green > 1000000) break;
    pump(250);
  }
  EXPECT_EQ(covered.red, 0) << "the cover hides the window";
  EXPECT_GT(covered.green, 1000000);

  lt::LauncherRun second;
  second.root = run.root;
  ASSERT_TRUE(second.start({"launcher", "--page", "settings"}, {"GAME=" + nogame}));
  EXPECT_EQ(second.wait(15000), 0) << second.out;
  EXPECT_EQ(second.out.find("in its window"), std::string::npos) << "the second start opens no window: " << second.out;
  EXPECT_TRUE(setupShown(shots + "/desktop-forward.png", 15000)) << "see desktop-forward.png (ZORBEL_DESKTOP_SHOTS keeps it)";
  gtk_widget_destroy(cover);
}
