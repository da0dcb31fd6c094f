// Every route of the launcher's local server, in the order they are tried. To add a route, write its
// handler beside its subject (core/, content/ or mp/) and add its row here; a row's body limit is what
// the TCP server reads of a body at most (kRequestBodyMax when none is given).
#include "app/wire.h"
#include "content/api.h"
#include "core/routes.h"
#include "core/server.h"
#include "mp/api.h"

namespace {

Answer noSuchThing(const RouteCall& c) { return errorAnswer(404, Msg("no such thing").in(c.lang)); }
// A handler that takes only some of its rows' paths (the editor's known tables): 404 for the others.
Answer orNotFound(std::optional<Answer> a, const RouteCall& c) { return a ? std::move(*a) : noSuchThing(c); }

}  // namespace

RouteTable launcherRoutes() {
  using C = const RouteCall&;
  return {
      // ---- the server's own (core) ----
      {"GET", "/api/hello", helloRoute},
      {"GET", "/api/meta",  // ?editor=1: the content editor's meta document
       [](C c) { return queryFlag(c.req, "editor") ? editorMeta(c.s, c.lang) : metaRoute(c); }},
      {"GET", "/api/settings", [](C c) { return c.s.settingsGet(c.req, c.lang); }},
      {"PUT", "/api/settings", [](C c) { return c.s.settingsPut(c.req, c.lang); }},
      {"GET", "/api/mp/defaults", [](C c) { return c.s.mpDefaultsGet(c.req, c.lang); }},
      {"GET", "/api/saves", savesRoute},
      {"POST", "/api/saves/*", savesPostRoute},  // delete, testsave, end
      {"GET", "/api/launch/*", launchStateRoute},
      {"POST", "/api/launch", launchRoute, nullptr, 0, true},
      {"POST", "/api/mods/*/build", modsBuildRoute, nullptr, 0, true},
      {"POST", "/api/mods/*/play", modsPlayRoute, nullptr, 0, true},
      {"POST", "/api/window", windowRoute},
      {"POST", "/api/quit", quitRoute},
      {"GET", "/setup.html", nullptr, setupPageRoute},

      // ---- content: editor, packs, pictures, AI picture sets ----
      {"GET", "/api/strings", [](C c) { return orNotFound(editorGet(c.s, c.route, c.lang, false), c); }},
      {"GET", "/api/original/*",
       [](C c) { return orNotFound(editorGet(c.s, c.route, c.lang, queryFlag(c.req, "layer")), c); }},
      {"GET", "/api/mods/*/*",  // a pack's table
       [](C c) { return orNotFound(editorGet(c.s, c.route, c.lang, queryFlag(c.req, "layer")), c); }},
      {"GET", "/api/selection/*",
       [](C c) { return orNotFound(editorGet(c.s, c.route, c.lang, queryFlag(c.req, "layer")), c); }},
      {"PUT", "/api/mods/*/*",  // a pack's table, saved whole
       [](C c) { return orNotFound(editorPut(c.s, c.req, c.route, c.lang), c); }, nullptr, kTableBodyMax},
      {"POST", "/api/mods", [](C c) { return orNotFound(editorPost(c.s, c.route, c.body, c.lang), c); }},
      {"POST", "/api/mods/*/info", [](C c) { return orNotFound(editorPost(c.s, c.route, c.body, c.lang), c); }},
      {"DELETE", "/api/mods/*", [](C c) { return editorDelete(c.s, c.route, c.lang); }},
      {"GET", "/api/mods", [](C c) { return listModsRoute(c.s, c.lang); }},
      {"GET", "/api/packs/*", [](C c) { return packsInfo(c.s, c.route[1], c.lang); }},
      {"GET", "/api/sprite/*/*", spriteRoute},
      {"GET", "/api/picture/*", pictureRoute},
      {"GET", "/api/room/*", roomRoute},
      {"GET", "/api/plan.png", planRoute},
      {"GET", "/font.ttf", nullptr, [](C c) { return serveFont(c.s, c.lang); }},
      {"GET", "/api/ki", [](C c) { return orNotFound(kiGet(c.s, c.route, c.lang), c); }},
      {"POST", "/api/ki/*", [](C c) { return orNotFound(kiPost(c.s, c.route, c.body, c.lang), c); }},

      // ---- multiplayer ----
      {"GET", "/api/mp", [](C c) { return mpGet(c.s, c.route, c.req, c.lang); }},
      {"GET", "/api/mp/*", [](C c) { return mpGet(c.s, c.route, c.req, c.lang); }},  // saves, find, rooms
      {"POST", "/api/mp/**", [](C c) { return mpPost(c.s, c.route, c.body, c.req, c.lang); }},
  };
}
