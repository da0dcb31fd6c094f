// A network engine for the lobby's end-to-end tests, started by a launcher in place of qlm-dec: it
// takes the seat and the game address from the command line the lobby built,
// its seat key from QLM_MP_KEY (never from the command line), plays FAKE_FRAMES frames (280 by
// default) through the address with the scripted client of the server tests and says BYE; an END,
// DESYNC or REFUSE from the server becomes the engine's "[end]" line. Like the engine it saves the
// game's nights into its --mp-save folder after a played game: "tag-001.qlmmp" and "tag-002.qlmmp"
// for a new game, the next night after the one it went on from with --mp-load, whose bytes' hash
// it prints ("fake engine: loaded HASH day N"). The files hold the played inputs' hash, so every
// player of one game writes the same bytes.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fake_engine.h"
#include "mp/mpsaves.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The pieces of a text split at ",".
std::vector<std::string> pieces(const std::string& s) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    auto c = s.find(',', at);
    out.push_back(s.substr(at, c - at));
    if (c == std::string::npos) return out;
    at = c + 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  mptest::FakeEngine e;
  std::string address, saveDir, load, humans, names, game;
  for (int i = 1; i + 1 < argc; ++i) {
    std::string a = argv[i];
    if (a == "--seat") e.seat = std::atoi(argv[i + 1]);
    if (a == "--mp") address = argv[i + 1];
    if (a == "--mp-save") saveDir = argv[i + 1];
    if (a == "--mp-load") load = argv[i + 1];
    if (a == "--humans") humans = argv[i + 1];
    if (a == "--names") names = argv[i + 1];
    if (a == "--game") game = argv[i + 1];
    if (a == "--mp-key") {
      std::fprintf(stderr, "fake engine: a key on the command line\n");
      return 2;
    }
  }
  if (const char* k = std::getenv("QLM_MP_KEY")) e.key = k;
  if (const char* f = std::getenv("FAKE_FRAMES")) e.frames = std::atoi(f);
  auto colon = address.rfind(':');
  if (colon == std::string::npos || address.substr(0, colon) != "127.0.0.1") {
    std::fprintf(stderr, "fake engine: no loopback game address: '%s'\n", address.c_str());
    return 2;
  }
  // The night it goes on from: its humans and day.
  JsonList savedHumans;
  std::int64_t day = 0;
  if (!load.empty()) {
    const std::string bytes = slurp(load);
    auto meta = mp::saveMeta(bytes);
    if (!meta) {
      std::printf("[end] --mp-load %s: %s\n", load.c_str(), meta.error().what().c_str());
      return 2;
    }
    day = meta->get("day") ? meta->get("day")->integer().value_or(0) : 0;
    if (const Json* h = meta->get("humans"); h && h->isList()) savedHumans = *h->list();
    std::printf("fake engine: loaded %s day %lld\n", mp::saveHash(bytes).c_str(), static_cast<long long>(day));
  }
  e.run(std::atoi(address.c_str() + colon + 1));
  // A played game ends with the engine's BYE, as the engine's quit does: no "[end]" line then.
  const bool all = e.allowed >= e.frames;  // a batch may reach past the last frame
  std::printf("fake engine: seat %d %s %ld frames, key %s\n", e.seat, all ? "played all" : "stopped after",
              all ? long(e.frames) : e.allowed, e.key.empty() ? "none" : "given");
  if (!all) std::printf("fake engine: the server's last words: %s\n", e.seen.empty() ? "none" : e.seen.back().c_str());
  if (all && e.refused.empty() && e.desync.empty() && !saveDir.empty()) {
    if (load.empty()) {
      const auto n = pieces(names);
      for (auto& st : pieces(humans)) {
        const int s = std::atoi(st.c_str());
        savedHumans.push_back(JsonObject{{"station", s}, {"out", false},
                                         {"name", s >= 1 && std::size_t(s) <= n.size() ? n[std::size_t(s - 1)] : ""}});
      }
    }
    char state[17];
    std::snprintf(state, sizeof state, "%016llx", static_cast<unsigned long long>(e.hash));
    std::filesystem::create_directories(saveDir);
    for (std::int64_t d = day + 1; d <= (load.empty() ? 2 : day + 1); ++d) {
      Json desc = JsonObject{{"format", 1},           {"day", d},       {"difficulty", 2},
                             {"files", mp::hex16(mp::contentHash(game).first)},
                             {"fixes", "all"},        {"speed4", 0},    {"humans", savedHumans}};
      char file[32];
      std::snprintf(file, sizeof file, "/tag-%03lld.qlmmp", static_cast<long long>(d));
      std::ofstream(saveDir + file, std::ios::binary) << mp::sampleSave(desc, state);
    }
  }
  if (!e.refused.empty()) std::printf("[end] %s\n", e.refused.c_str());
  else if (!e.end.empty()) std::printf("[end] %s\n", e.end.c_str());
  std::fflush(stdout);
  return all && e.refused.empty() && e.desync.empty() ? 0 : 3;
}
