// The launcher's side of the kill tests (bench/kill-tests.sh). Modes:
//   settings DIR          rewrite [display] scale of DIR/settings.ini and DIR/multiplayer.ini together, again and again
//   settings-once DIR V   that write once, with scale V
//   check-settings DIR    after the next start each file is whole (the base text with one of the scales) and both agree
//   pack DIR              build the test game in DIR/game into DIR/out again and again
//   pack-plant DIR        DIR/out holds the game's own files (the old pair), DIR/ref a whole build (the new one)
//   pack-once DIR         one build into DIR/out
//   check-pack DIR        after the next start DIR/out holds the old pair or the new one
// Every check then makes one more write, as the next start does, and wants no temporary left.
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "app/wire.h"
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
    if (e.path().filename().string().ends_with(".new") || e.path().filename().string().ends_with(".old") ||
        e.path().filename().string().ends_with(".next") || e.path().filename().string().ends_with(".journal")) {
      std::fprintf(stderr, "%s: left behind\n", e.path().c_str());
      return false;
    }
  return true;
}

// The scale the file was written with: the default text with scale set to one of 1..8 (never a
// mix of two writes); 0 when not written yet, -1 when not whole.
int writtenScale(const fs::path& file) {
  auto text = readFile(file.string());
  if (!text) return 0;
  std::string base(zorbel::settings_default_text());
  for (int k = 1; k <= 8; ++k) {
    std::string want;
    for (const auto& l : setLine(splitKeepEnds(base), "display", "scale", std::to_string(k))) want += l;
    if (*text == want) return k;
  }
  std::fprintf(stderr, "%s: not a whole write\n", file.c_str());
  return -1;
}

bool sameFiles(const fs::path& a, const fs::path& b) {
  for (const char* name : {"SOURCE1.RSC", "SOURCE2.RSC"}) {
    auto x = readFile((a / name).string()), y = readFile((b / name).string());
    if (!x || !y || *x != *y) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kill_launcher_writer MODE DIR [SCALE]\n");
    return 2;
  }
  // The launcher's services (opening a game, building a pack) as the launcher itself wires them.
  wireLauncher();
  std::string mode = argv[1];
  fs::path dir = argv[2];
  std::string s1 = (dir / "settings.ini").string(), mp = (dir / "multiplayer.ini").string();
  auto pair = [&](const std::string& v) {
    std::lock_guard g(settingsLock());
    return writeSettingsPairLocked({{"display", "scale", v}}, s1, {{"display", "scale", v}}, mp);
  };
  if (mode == "settings")
    for (unsigned i = 0;; ++i) (void)pair(std::to_string(i % 8 + 1));
  if (mode == "settings-once") return pair(argc > 3 ? argv[3] : "5") ? 0 : 1;
  if (mode == "check-settings") {
    settleSettings(s1);  // as the next start does
    int a = writtenScale(s1), b = writtenScale(mp);
    bool ok = a >= 0 && b >= 0;
    // Both written or neither, and with the same scale: the pair is never half of two writes.
    if (ok && a != b) {
      std::fprintf(stderr, "%s: scale %d, %s: scale %d\n", s1.c_str(), a, mp.c_str(), b);
      ok = false;
    }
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
  if (mode == "pack-once") return build(dir / "out") ? 0 : 1;
  if (mode == "pack-plant") {
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    for (const char* name : {"SOURCE1.RSC", "SOURCE2.RSC"})
      fs::copy_file(dir / "game" / name, dir / "out" / name, fs::copy_options::overwrite_existing);
    return build(dir / "ref") ? 0 : 1;
  }
  if (mode == "check-pack") {
    if (!build(dir / "ref")) return 1;
    // As the next build does before it reads the folder.
    (void)settleFiles((dir / "out" / ".build.journal").string());
    bool ok = true;
    if (fs::exists(dir / "out" / "SOURCE1.RSC") && !sameFiles(dir / "out", dir / "ref") &&
        !sameFiles(dir / "out", dir / "game")) {
      std::fprintf(stderr, "%s: neither the old pair nor a whole build\n", (dir / "out").c_str());
      ok = false;
    }
    ok = build(dir / "out").has_value() && ok;
    return ok && noTemporaries(dir / "out") ? 0 : 1;
  }
  std::fprintf(stderr, "kill_launcher_writer: no mode %s\n", mode.c_str());
  return 2;
}
