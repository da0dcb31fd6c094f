// Launchers meeting in a public room through their HTTP API and playing a game to its end, and the
// network game folders they keep.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "core/json.h"
#include "fake_engine.h"
#include "hub_runs.h"

namespace mptest {

namespace fs = std::filesystem;

inline const JsonList& playersOf(const Json& snap) {
  static const JsonList none;
  const Json* st = snap.get("state");
  const Json* p = st ? st->get("players") : nullptr;
  return p && p->isList() ? *p->list() : none;
}

inline std::size_t problemCount(const Json& snap) {
  const Json* st = snap.get("state");
  const Json* p = st ? st->get("problems") : nullptr;
  return p && p->isList() ? p->list()->size() : 99u;
}

inline Json part(const Json& snap, const char* key) {
  const Json* m = snap.get(key);
  return m ? *m : Json();
}

// The one network game folder in a saves folder, or "".
inline fs::path onlyGame(const fs::path& saves) {
  std::vector<fs::path> dirs;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(saves, ec))
    if (e.is_directory()) dirs.push_back(e.path());
  return dirs.size() == 1 ? dirs[0] : fs::path();
}

// The launchers' meeting in a public room: run[0] hosts, the others join one after the other.
struct Meeting {
  lt::LauncherRun* run;
  int n;
  std::vector<std::string> seen;  // every answer and game log, for the key check

  Json snap(int k) { return parsedBody(run[k].get("/api/mp").body); }
  Json post(int k, const std::string& path, const std::string& body) {
    auto r = run[k].send("POST", path, body);
    seen.push_back(r.body);
    return parsedBody(r.body);
  }
  std::string gameLog(int k) { return lt::slurp(run[k].root / "build/game.log"); }

  // Hosts a room on the relay and lets the guests join by its code; true when all are in.
  // On false, why holds the answer that failed.
  std::string why;
  bool meet() {
    Json host = post(0, "/api/mp/host", R"({"name":"Ann","internet":true})");
    if (host.text("role") != "host") return why = "host: " + seen.back(), false;
    for (int k = 1; k < n; ++k) {
      Json g = post(k, "/api/mp/join", R"({"room":")" + host.text("room") + R"(","name":")" + (k == 1 ? "Bo" : "Cy") + R"("})");
      if (g.text("role") != "guest") return why = "join " + std::to_string(k) + ": " + seen.back(), false;
      // One after the other, so that each takes the next station as in the first game.
      if (!waitFor([&] { return playersOf(snap(0)).size() == std::size_t(k + 1); }))
        return why = "players after join " + std::to_string(k) + ": " + run[0].get("/api/mp").body, false;
    }
    return true;
  }
  // Ready, start, and each engine's game log showing every text of wants; false with the failure
  // in why.
  bool play(const std::vector<std::string>& wants, std::string& why, double seconds = 60) {
    auto played = [&](int k) {
      const std::string log = gameLog(k);
      for (auto& w : wants)
        if (log.find(w) == std::string::npos) return false;
      return true;
    };
    for (int k = 1; k < n; ++k) post(k, "/api/mp/me", R"({"ready":true})");
    if (!waitFor([&] { return problemCount(snap(0)) == 0; }, 30)) {
      why = "problems remain: " + run[0].get("/api/mp").body;
      return false;
    }
    Json started = post(0, "/api/mp/start", "{}");
    if (started.get("error") && !started.get("error")->isNull()) {
      why = "start: " + started.text("error");
      return false;
    }
    // A game that ended without showing them fails at once.
    auto over = [&](int k) {
      Json s = snap(k);
      const Json* go = s.get("go");
      return (go && go->get("ended")) || part(s, "state").text("phase") == "ended";
    };
    for (int k = 0; k < n; ++k) {
      // (The log's last lines may come a moment after the lobby's end.)
      if (!waitFor([&] { return played(k) || over(k); }, seconds) || !waitFor([&] { return played(k); }, 5)) {
        why = "launcher " + std::to_string(k) + " did not play through:\n";
        for (int j = 0; j < n; ++j)
          why += "launcher " + std::to_string(j) + ": " + gameLog(j) + "\n" + run[j].get("/api/mp").body + "\n";
        return false;
      }
      seen.push_back(gameLog(k));
      seen.push_back(run[k].get("/api/mp").body);
    }
    return true;
  }
  void leave() {
    for (int k = n - 1; k >= 0; --k) post(k, "/api/mp/leave", "{}");
  }
};

}  // namespace mptest
