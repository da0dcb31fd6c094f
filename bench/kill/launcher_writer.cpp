// The launcher's side of the kill tests (bench/kill-tests.sh). Modes:
//   settings DIR        rewrite [display] scale of DIR/settings.ini and DIR/multiplayer.ini again and again
//   check-settings DIR  each file is whole: the base text with one of the scales written
//   pack DIR            build the test game in DIR/game into DIR/out again and again
//   check-pack DIR      DIR/out holds what a whole build writes
// Every check first makes one more write, as the next start does, and then wants no temporary left.
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "content/packs.h"
#include "core/content_api.h"
#include "core/files.h"
#include "core/settings.h"
#include "kit.h"
#include "settings_default.h"

namespace fs = std::filesystem;

namespace {

bool noTemporaries(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().ends_with(".new") || e.path().filename().string().ends_with(".old")) {
      std::fprintf(stderr, "%s: left behind\n", e.path().c_str());
      return false;
    }
  return true;
}

// The file is the default text with scale set to one of 1..8 (never a mix of two writes).
bool wholeSettings(const fs::path& file) {
  auto text = readFile(file.string());
  if (!text) return true;  // not written yet
  std::string base(zorbel::settings_default_text());
  for (int k = 1; k <= 8; ++k) {
    std::string want;
    for (const auto& l : setLine(splitKeepEnds(base), "display", "scale", std::to_string(k))) want += l;
    if (*text == want) return true;
  }
  std::fprintf(stderr, "%s: not a whole write\n", file.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kill_launcher_writer settings|check-settings|pack|check-pack DIR\n");
    return 2;
  }
  std::string mode = argv[1];
  fs::path dir = argv[2];
  std::string s1 = (dir / "settings.ini").string(), mp = (dir / "multiplayer.ini").string();
  if (mode == "settings") {
    for (unsigned i = 0;; ++i) {
      std::string v = std::to_string(i % 8 + 1);
      std::lock_guard g(settingsLock());
      (void)writeSettingsLocked({{"display", "scale", v}}, s1);
      (void)writeSettingsLocked({{"display", "scale", v}}, mp);
    }
  }
  if (mode == "check-settings") {
    bool ok = wholeSettings(s1) && wholeSettings(mp);
    ok = writeSettings({{"display", "scale", "3"}}, s1).has_value() && ok;
    ok = writeSettings({{"display", "scale", "3"}}, mp).has_value() && ok;
    return ok && noTemporaries(dir) ? 0 : 1;
  }
  // Pack builds: the test game in DIR/game built with its own tables into DIR/out; the whole
  // result is what an uninterrupted build writes into DIR/ref.
  auto game = openGame((dir / "game").string());
  if (!game) {
    std::fprintf(stderr, "%s\n", game.error().what().c_str());
    return 1;
  }
  auto build = [&](const fs::path& out) {
    fs::create_directories(out);
    return buildDocs(**game, (*game)->original, (*game)->paths, out.string());
  };
  if (mode == "pack")
    for (;;) (void)build(dir / "out");
  if (mode == "check-pack") {
    if (!build(dir / "ref")) return 1;
    bool ok = true;
    for (const char* name : {"SOURCE1.RSC", "SOURCE2.RSC"}) {
      auto got = readFile((dir / "out" / name).string());
      if (got && *got != *readFile((dir / "ref" / name).string())) {
        std::fprintf(stderr, "%s: not a whole build\n", (dir / "out" / name).c_str());
        ok = false;
      }
    }
    ok = build(dir / "out").has_value() && ok;
    return ok && noTemporaries(dir / "out") ? 0 : 1;
  }
  std::fprintf(stderr, "kill_launcher_writer: no mode %s\n", mode.c_str());
  return 2;
}
