// The engine's side of the kill tests (bench/kill-tests.sh): writes that a kill -9 may cut at any
// moment, and the checks the next start must pass. Modes:
//   settings FILE   rewrite one key of FILE again and again (the fullscreen switch)
//   check-settings FILE  FILE is whole; the next start leaves no temporary
//   plant DIR       put a savegame into SOURCE2.RSC of the test game in DIR (and DIR/save.expected)
//   tidy DIR        one start's save tidy
//   check-tidy DIR  the planted save is the one the game reads; exit 1 when not
//   save-plant DIR  a test game in DIR with all ten save slots saved by the game
//   save DIR        the game saves its slots again and again, each time with another stamp and a
//                   rules line of another length (so a slot's image changes length)
//   check-save DIR  every slot holds a whole save of one moment: none lost, none mixed, none cut
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <filesystem>
#include <string>

#include "core/dos.h"
#include "core/machine.h"
#include "core/settings.h"
#include "core/ds_map.h"
#include "game/savegame.h"
#include "app/natives.h"
#include "game_fixture.h"
#include "rtl/rtl.h"
#include "kit.h"
#include "settings_default.h"

namespace fs = std::filesystem;

namespace {

// The rules line a save of a stamp carries: its length changes from one save of a slot to the
// next (the stamps of one slot step by 10), so the image does too.
std::string rules_for(uint32_t stamp) {
  std::string s = "rules of day " + std::to_string(stamp) + ":";
  s.append((4 - stamp / 10 % 5) * 37, 'r');
  return s;
}

uint16_t g_stamp = 0;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kill_engine_writer settings|check-settings|plant|tidy|check-tidy|save-plant|save|check-save PATH\n");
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
  if (mode == "save-plant" || mode == "save") {
    // A stamp in two places of the image far apart (the day and station 1's money): a save of one
    // moment has them equal.
    const auto stamp = [](uint16_t v) {
      g_stamp = v;
      dg_set_word(ds::game_day, v);
      dg_set_far(uint16_t(ds::player_record.at(1) + 8), v);
    };
    gfix::use_game_dir(p);
    gfix::setup_game(mode == "save-plant");
    save_svc.saverules_needed = [] { return 1; };
    save_svc.saverules_text = [](char* dst, uint16_t cap) {
      const std::string s = rules_for(g_stamp);
      const uint16_t n = uint16_t(std::min<size_t>(s.size(), cap));
      std::memcpy(dst, s.data(), n);
      return n;
    };
    for (uint32_t i = 0;; ++i) {
      const uint16_t slot = uint16_t(SAVE_RES_SLOT1 + i % 10);
      stamp(uint16_t(mode == "save-plant" ? slot : 1000 + i % 30000));
      game_save(slot, 0);
      if (dg_word(ds::save_failed)) {
        std::fprintf(stderr, "%s: saving slot %u failed\n", p.c_str(), slot);
        return 1;
      }
      if (mode == "save-plant" && slot == SAVE_RES_SLOT10) return 0;
    }
  }
  if (mode == "check-save") {
    auto files = kit::read_resources(kit::rsc_files_in(p));
    if (!files) {
      std::fprintf(stderr, "%s: the resource files are damaged\n", p.c_str());
      return 1;
    }
    bool ok = true;
    const auto word = [](const kit::Bytes& b, uint32_t at) { return uint32_t(b[at] | b[at + 1] << 8); };
    for (uint16_t slot = SAVE_RES_SLOT1; slot <= SAVE_RES_SLOT10; ++slot) {
      auto b = files->get(slot);
      if (!b || b->size() < SAVE_IMAGE_SIZE) {
        std::fprintf(stderr, "%s: slot %u is lost\n", p.c_str(), slot);
        ok = false;
        continue;
      }
      const uint32_t day = word(*b, SAVE_AT_DAY), cash = word(*b, save_at_cash(1));
      if (day != cash || (day != slot && day < 1000)) {
        std::fprintf(stderr, "%s: slot %u is mixed (day %u, money %u)\n", p.c_str(), slot, day, cash);
        ok = false;
        continue;
      }
      // The image ends with its own rules line: a slot whose entry holds the new place with the old
      // length reads cut short or runs on past its end.
      const std::string want = rules_for(day);
      if (b->size() < SAVE_IMAGE_SIZE + want.size() ||
          !std::equal(want.begin(), want.end(), b->end() - std::ptrdiff_t(want.size()))) {
        std::fprintf(stderr, "%s: slot %u is cut (%zu bytes, day %u)\n", p.c_str(), slot, b->size(), day);
        ok = false;
      }
    }
    return ok ? 0 : 1;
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
