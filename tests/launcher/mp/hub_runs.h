// Launchers of their own (root, test game, settings, saves) served on 127.0.0.1 with a public hub
// as their relay, and the JSON of their answers.
#pragma once
#include <string>

#include "core/json.h"
#include "kit.h"
#include "../launcher_run.h"

namespace mptest {

inline Json parsedBody(const std::string& body) {
  auto j = parseJSON(body);
  return j ? *j : Json();
}

inline bool serveOnHub(lt::LauncherRun& r, const std::string& relay) {
  return kit::make_test_game(r.game) &&
         r.serve({"--game", r.game.string(), "--idle", "0"},
                 {"GAME=" + r.game.string(), "ZORBEL_SERVER=" + relay, "ZORBEL_MP_SAVES=" + (r.dir.path / "mp-saves").string()});
}

}  // namespace mptest
