// The server's own routes below "/api/" (the table that lists them: app/routes.cpp).
#include <unistd.h>

#include <cmath>

#include "core/content_api.h"
#include "core/files.h"
#include "core/messages.h"
#include "core/route_table.h"
#include "core/safes.h"
#include "core/saves.h"
#include "core/server.h"
#include "core/settings.h"
#include "core/text.h"

namespace {

constexpr std::size_t kBodyMax = kRequestBodyMax;

Answer noSuchThing(int status, const std::string& lang) { return errorAnswer(status, Msg("no such thing").in(lang)); }

// A slot field: absent or null means none (0); otherwise an integer 1-10, else an error.
std::optional<int> slotField(const Json& body, bool& bad) {
  // Callers must test bad before they dereference the result: nullopt comes back only with bad
  // set.
  bad = false;
  const Json* v = body.get("slot");
  if (!v || v->isNull()) return 0;
  auto n = v->integer();
  // An explicit 0 is refused like 11; only an absent or null slot gives 0.
  if (!n || *n < 1 || *n > 10) {
    bad = true;
    return std::nullopt;
  }
  return int(*n);
}

}  // namespace

// Too long, blank, unparsable and non-object bodies all give nullopt, so a caller that treats one
// of them differently must test for it itself.
std::optional<Json> requestObject(const HttpRequest& req) {
  std::string_view b = req.body;
  // A body cut at the limit is no object either.
  if (b.size() > kBodyMax) return std::nullopt;
  if (b.find_first_not_of(" \t\r\n") == std::string_view::npos) return std::nullopt;
  auto v = parseJSON(b);
  if (!v || !v->isObject()) return std::nullopt;
  return std::move(*v);
}

// Searches depth first for a number JSON cannot write (infinity or NaN) and returns the path to
// the first one, or nullopt when there is none. An infinite b in {"a": [1, {"b": ...}]} is
// reported as "a[1].b": at grows by one key or index per level of the recursion.
std::optional<std::string> unwritableMember(const Json& v, const std::string& at) {
  if (v.isFloat()) {
    if (std::isfinite(*v.number())) return std::nullopt;
    return at.empty() ? std::string("(the body)") : at;
  }
  if (const JsonList* l = v.list()) {
    for (std::size_t i = 0; i < l->size(); i++)
      if (auto m = unwritableMember((*l)[i], at + "[" + std::to_string(i) + "]")) return m;
  } else if (const JsonObject* o = v.obj()) {
    for (const auto& [k, m] : *o)
      if (auto found = unwritableMember(m, at.empty() ? std::string(k) : at + "." + std::string(k))) return found;
  }
  return std::nullopt;
}

bool queryFlag(const HttpRequest& req, std::string_view name) { return req.query(name) == "1"; }

// The counterpart of helloRoute: the names and values of launcher and install must stay the same
// in both, or a running launcher is no longer recognised. Each member is checked to be present and
// a string before it is dereferenced.
bool helloIsOurs(const std::string& body) {
  auto v = parseJSON(body);
  if (!v || !v->isObject()) return false;
  const Json* l = v->get("launcher");
  const Json* i = v->get("install");
  return l && l->str() && *l->str() == "zorbel" && i && i->str() && *i->str() == installID();
}

Answer helloRoute(const RouteCall& c) {
  JsonObject o;
  o["launcher"] = Json("zorbel");
  o["version"] = Json(versionString());
  o["pid"] = Json(std::int64_t(getpid()));
  o["install"] = Json(installID());
  // What a second start compares with its own, to say which of its options it drops.
  auto g = c.s.game();
  // With no game loaded the member is an empty string, so it is present in the answer either way.
  o["game"] = Json(g ? g->dir : std::string());
  o["settings"] = Json(settingsPath());
  return Answer::json(200, Json(std::move(o)));
}

Answer metaRoute(const RouteCall& c) {
  JsonObject o;
  o["player"] = Json(true);
  o["version"] = Json(versionString());
  o["play"] = Json("./play.sh");
  o["window"] = Json(c.s.native.load());
  // The stations' names as the game shows them: its texts 71, 76 and 145 in each language.
  JsonObject stations;
  if (auto g = c.s.game())
    for (const auto& [lang, texts] : g->texts) {
      JsonList names;
      // The size test guards languages with short text lists. With 100 texts only 71 and 76 are
      // found, and the language is then left out whole, so a page never gets a partial list.
      for (std::size_t i : {71u, 76u, 145u})
        if (i < texts.size()) names.push_back(Json(texts[i]));
      if (names.size() == 3) stations[lang] = Json(std::move(names));
    }
  o["stations"] = Json(std::move(stations));
  return Answer::json(200, Json(std::move(o)));
}

Answer savesRoute(const RouteCall& c) {
  auto doc = safeDoc(c.req.query("mod"));
  if (!doc) return failure(doc.error(), c.lang);
  return Answer::json(200, std::move(*doc));
}

// route leaves out "api", so in launch/<pid> piece 0 is "launch" and piece 1 the pid. The pattern
// in the table must guarantee that second piece, as route[1] is not checked here.
Answer launchStateRoute(const RouteCall& c) { return c.s.launchState(c.route[1], c.lang); }

Answer windowRoute(const RouteCall& c) {
  Server& s = c.s;
  // A body without dirty clears the flag.
  s.dirty = c.body.get("dirty") && c.body.get("dirty")->truth();
  {
    // The lock covers only the assignment and is released before the answer is built.
    std::lock_guard lk(s.langMu);
    s.pageLang = c.lang;
  }
  return Answer::json(200, Json(JsonObject{}));
}

Answer quitRoute(const RouteCall& c) {
  mpLeave(c.s);
  JsonObject o;
  o["quit"] = Json(true);
  return Answer::json(200, Json(std::move(o)));
}

Answer launchRoute(const RouteCall& c) {
  const Json& body = c.body;
  bool bad;
  auto slot = slotField(body, bad);
  if (bad) return noSuchThing(400, c.lang);
  // An absent key counts as false, so classic and dry are off unless the body turns them on.
  auto truth = [&](const char* k) { return body.get(k) && body.get(k)->truth(); };
  return c.s.launch(body.text("mod"), body.text("lang"), truth("classic"), *slot, truth("dry"), c.lang);
}

Answer modsBuildRoute(const RouteCall& c) { return c.s.modsBuild(c.route[1], c.body.text("lang"), c.lang); }
Answer modsPlayRoute(const RouteCall& c) { return c.s.modsPlay(c.route[1], c.body.text("lang"), c.lang); }

// Handles delete, testsave and end. The operation, slot and spec are checked in that order before
// anything is changed, and each success answers with a safeDoc read after the change.
Answer savesPostRoute(const RouteCall& c) {
  Server& s = c.s;
  const Json& body = c.body;
  const std::string& lang = c.lang;
  const std::string& op = c.route[1];
  if (op != "delete" && op != "testsave" && op != "end") return noSuchThing(404, lang);
  bool bad;
  auto slot = slotField(body, bad);
  if (bad) return noSuchThing(400, lang);
  std::string spec = body.text("mod");
  // The spec comes from the request and is used below to find, delete and build folders, so this
  // check must stay ahead of those uses.
  if (auto ck = checkSpec(spec); !ck) return failure(ck.error(), lang);
  // endSafeGame returns once SIGTERM is sent, and its own thread follows with SIGKILL after about
  // five seconds if needed. The safeDoc read here may therefore still show the game as playing.
  if (op == "end") {
    // The game that plays from the safe, started here or by ./play.sh: asked to end.
    if (!endSafeGame(safeFolder(spec))) return errorAnswer(400, Msg("no game plays from this safe").in(lang));
    auto doc = safeDoc(spec);
    if (!doc) return failure(doc.error(), lang);
    return Answer::json(200, std::move(*doc));
  }
  if (op == "delete") {
    // Held to the end of the block, so that no other holder of safeMu can change safeUse between
    // the check and the deletion.
    std::lock_guard lk(s.safeMu);
    std::string key = lowerClean(safeFolder(spec));
    // Two sources are asked: the count in safeUse, and the lock file behind safePlaying, which
    // also shows games started by another process. An entry whose count is 0 does not block.
    if (auto it = s.safeUse.find(key); (it != s.safeUse.end() && it->second >= 1) || safePlaying(safeFolder(spec)))
      return errorAnswer(400, Msg("a game plays from this safe -- end it first").in(lang));
    Status st;
    // Slot 0, which an absent slot also gives, deletes the whole safe; 1 to 10 delete just that
    // tape and need a built safe.
    if (*slot == 0) {
      st = deleteSafe(spec);
    } else if (!pathExists(joinPath(safeFolder(spec), "SOURCE1.RSC"))) {
      return errorAnswer(400, Msg("no safe of {spec}", {{"spec", spec}}).in(lang));
    } else {
      st = deleteTape(safeFolder(spec), *slot);
    }
    if (!st) return failure(st.error(), lang);
    auto doc = safeDoc(spec);
    if (!doc) return failure(doc.error(), lang);
    return Answer::json(200, std::move(*doc));
  }
  // Only testsave gets this far. It works on the selftest spec alone and needs a real slot, so 0
  // is refused here although delete accepts it.
  if (spec != "selftest" || *slot == 0) return noSuchThing(400, lang);
  // A missing or non-integer day becomes 0 and is not an error.
  std::int64_t day = body.get("day") && body.get("day")->integer() ? *body.get("day")->integer() : 0;
  auto [folder, built] = safeDir(spec);
  // Without a build there is no folder to write the save into, so one is made first. That needs a
  // loaded game, and folder then takes the path buildMod returned.
  if (!built) {
    auto g = s.game();
    if (!g) return noSuchThing(400, lang);
    auto b = buildMod(*g, spec);
    if (!b) return failure(b.error(), lang);
    folder = *b;
  }
  if (auto st = safeTestSave(folder, *slot, body.text("name"), int(day), body.text("rules")); !st)
    return failure(st.error(), lang);
  auto doc = safeDoc(spec);
  if (!doc) return failure(doc.error(), lang);
  return Answer::json(200, std::move(*doc));
}
