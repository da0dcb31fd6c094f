// The launcher's side of the kill tests (bench/kill-tests.sh). Modes:
//   settings DIR        rewrite [display] scale of DIR/settings.ini and DIR/multiplayer.ini again and again
//   check-settings DIR  each file is whole: the base text with one of the scales written
//   pack DIR            replace DIR/SOURCE1.RSC with one of two pack images again and again
//   check-pack DIR      the file is one of the two images
// Every check first makes one more write, as the next start does, and then wants no temporary left.
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "core/files.h"
#include "core/settings.h"
#include "kit.h"
#include "settings_default.h"

namespace fs = std::filesystem;

namespace {

std::string image(int k) {
  kit::Rsc r;
  r.set(1, std::string(5000 + k * 3000, char('a' + k)));
  r.set(7, "pack " + std::to_string(k));
  auto b = r.image();
  return std::string(b.begin(), b.end());
}

bool noTemporaries(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().ends_with(".new")) {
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
  std::string pack = (dir / "SOURCE1.RSC").string();
  if (mode == "pack")
    for (unsigned i = 0;; ++i) (void)replaceFile(pack, image(int(i % 2)));
  if (mode == "check-pack") {
    auto got = readFile(pack);
    bool ok = !got || *got == image(0) || *got == image(1);
    if (!ok) std::fprintf(stderr, "%s: not a whole image\n", pack.c_str());
    ok = replaceFile(pack, image(0)).has_value() && ok;
    return ok && noTemporaries(dir) ? 0 : 1;
  }
  std::fprintf(stderr, "kill_launcher_writer: no mode %s\n", mode.c_str());
  return 2;
}
