// The engine's side of the kill tests (bench/kill-tests.sh): writes that a kill -9 may cut at any
// moment, and the checks the next start must pass. Modes:
//   settings FILE   rewrite one key of FILE again and again (the fullscreen switch)
//   check-settings FILE  FILE is whole; the next start leaves no temporary
//   plant DIR       put a savegame into SOURCE2.RSC of the test game in DIR (and DIR/save.expected)
//   tidy DIR        one start's save tidy
//   check-tidy DIR  the planted save is the one the game reads; exit 1 when not
#include <cstdio>
#include <cstring>
#include <optional>
#include <filesystem>
#include <string>

#include "core/dos.h"
#include "core/machine.h"
#include "core/settings.h"
#include "kit.h"
#include "settings_default.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kill_engine_writer settings|start|plant|tidy|check-tidy PATH\n");
    return 2;
  }
  std::string mode = argv[1];
  fs::path p = argv[2];
  if (mode == "settings") {
    if (!settings_load(p.string())) return 1;
    for (unsigned i = 0;; ++i) settings_set("display", "fullscreen", i % 2 ? "yes" : "no");
  }
  if (mode == "check-settings") {
    // Whole: the default text with the switch's line in one of its two states.
    auto bytes = kit::read_file(p);
    std::string text(bytes.begin(), bytes.end()), base(zorbel::settings_default_text()), other = base;
    auto at = other.find("fullscreen = no\n");
    if (at != std::string::npos) other.replace(at, 15, "fullscreen = yes");
    bool ok = text.empty() || text == base || text == other;
    if (!ok) std::fprintf(stderr, "%s: not a whole write\n", p.c_str());
    // The next start removes what a killed write left.
    ok = settings_load(p.string()) && ok;
    for (const auto& e : fs::directory_iterator(p.parent_path()))
      if (e.path().filename().string().ends_with(".new")) {
        std::fprintf(stderr, "%s: left behind\n", e.path().c_str());
        ok = false;
      }
    return ok ? 0 : 1;
  }
  if (mode == "plant") {
    auto two = kit::read_rsc(kit::read_file(p / "SOURCE2.RSC"));
    if (!two) return 1;
    kit::Rsc r;
    for (int n = 0; n < kit::kRscEntries; ++n)
      if (two->has(n)) r.set(n, kit::Bytes(two->bytes(n).begin(), two->bytes(n).end()));
    kit::Bytes save(37605);
    for (size_t i = 0; i < save.size(); ++i) save[i] = uint8_t(i * 7 + 3);
    r.set(212, save);
    return kit::write_file(p / "SOURCE2.RSC", r.image()) && kit::write_file(p / "save.expected", save) ? 0 : 1;
  }
  machine_init();
  dos_init(p.c_str(), "QLM.EXE");
  if (mode == "tidy") {
    dos_rsc_saves_tidy();
    return 0;
  }
  if (mode == "check-tidy") {
    auto want = kit::read_file(p / "save.expected");
    auto got = kit::read_resources({p / "SOURCE1.RSC", p / "SOURCE2.RSC"});
    std::optional<kit::Bytes> now;
    if (got) now = got->get(212);
    if (!now || *now != want) {
      std::fprintf(stderr, "%s: the planted save is lost\n", p.c_str());
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "kill_engine_writer: no mode %s\n", mode.c_str());
  return 2;
}
