// The API routes below "/api/".
#include <unistd.h>

#include "core/content_api.h"
#include "core/files.h"
#include "core/messages.h"
#include "core/safes.h"
#include "core/saves.h"
#include "core/server.h"
#include "core/text.h"

namespace {

constexpr std::size_t kBodyMax = kRequestBodyMax;

Answer noSuchThing(int status, const std::string& lang) { return errorAnswer(status, Msg("no such thing").in(lang)); }

// A slot field: absent or null means none (0); otherwise an integer 1-10, else an error.
std::optional<int> slotField(const Json& body, bool& bad) {
  bad = false;
  const Json* v = body.get("slot");
  if (!v || v->isNull()) return 0;
  auto n = v->integer();
  if (!n || *n < 1 || *n > 10) {
    bad = true;
    return std::nullopt;
  }
  return int(*n);
}

// A picture number: decimal with an optional sign; the last piece may end in ".png".
std::optional<int> pictureNumber(std::string piece, bool last) {
  if (last && piece.size() > 3 && piece.ends_with(".png")) piece.resize(piece.size() - 4);
  auto v = parseWhole(piece, INT32_MIN, INT32_MAX);
  if (!v) return std::nullopt;
  return int(*v);
}

Answer pngOr400(Result<std::string> r) {
  if (!r) return errorAnswer(400, r.error().what());
  return Answer::picture(std::move(*r));
}

}  // namespace

std::optional<Json> requestObject(const HttpRequest& req) {
  std::string_view b = req.body;
  // A body cut at the limit is no object either.
  if (b.size() > kBodyMax) return std::nullopt;
  if (b.find_first_not_of(" \t\r\n") == std::string_view::npos) return std::nullopt;
  auto v = parseJSON(b);
  if (!v || !v->isObject()) return std::nullopt;
  return std::move(*v);
}

bool startsSomething(const Route& route) {
  if (route.size() == 1 && route[0] == "launch") return true;
  return route.size() == 3 && route[0] == "mods" && (route[2] == "build" || route[2] == "play");
}

bool queryFlag(const HttpRequest& req, std::string_view name) { return req.query(name) == "1"; }

bool helloIsOurs(const std::string& body) {
  auto v = parseJSON(body);
  if (!v || !v->isObject()) return false;
  const Json* l = v->get("launcher");
  const Json* i = v->get("install");
  return l && l->str() && *l->str() == "zorbel" && i && i->str() && *i->str() == installID();
}

Answer Server::get(const Route& route, const HttpRequest& req, const std::string& lang) {
  if (auto a = editorGet(*this, route, lang, queryFlag(req, "layer"))) return std::move(*a);
  if (auto a = kiGet(*this, route, lang)) return std::move(*a);
  if (route.empty()) return noSuchThing(404, lang);
  const std::string& r0 = route[0];
  std::size_t n = route.size();
  if (n == 1 && r0 == "hello") {
    JsonObject o;
    o["launcher"] = Json("zorbel");
    o["version"] = Json(versionString());
    o["pid"] = Json(std::int64_t(getpid()));
    o["install"] = Json(installID());
    return Answer::json(200, Json(std::move(o)));
  }
  if (n == 1 && r0 == "meta") {
    if (queryFlag(req, "editor")) return editorMeta(*this, lang);
    JsonObject o;
    o["player"] = Json(true);
    o["version"] = Json(versionString());
    o["play"] = Json("./play.sh");
    o["window"] = Json(native.load());
    return Answer::json(200, Json(std::move(o)));
  }
  if (n == 1 && r0 == "mods") return listModsRoute(*this, lang);
  if (n == 1 && r0 == "settings") return settingsGet(req, lang);
  if (n == 2 && r0 == "mp" && route[1] == "defaults") return mpDefaultsGet(req, lang);
  if (r0 == "mp" && n <= 2) return mpGet(*this, route, req, lang);
  if (n == 1 && r0 == "saves") {
    auto doc = safeDoc(req.query("mod"));
    if (!doc) return failure(doc.error(), lang);
    return Answer::json(200, std::move(*doc));
  }
  if (n == 2 && r0 == "packs") return packsInfo(*this, route[1], lang);
  if (n == 3 && r0 == "sprite") {
    auto b = pictureNumber(route[1], false), p = pictureNumber(route[2], true);
    if (!b || !p) return noSuchThing(400, lang);
    return pngOr400(spritePNG(*this, *b, *p, true));
  }
  if (n == 2 && r0 == "picture") {
    auto b = pictureNumber(route[1], true);
    if (!b) return noSuchThing(400, lang);
    return pngOr400(spritePNG(*this, *b, 0, false));
  }
  if (n == 2 && r0 == "room") {
    auto p = pictureNumber(route[1], true);
    if (!p) return noSuchThing(400, lang);
    return pngOr400(roomPNG(*this, *p));
  }
  if (n == 1 && r0 == "plan.png") return pngOr400(planPNG(*this));
  if (n == 2 && r0 == "launch") return launchState(route[1], lang);
  return noSuchThing(404, lang);
}

Answer Server::post(const Route& route, const HttpRequest& req, const std::string& lang) {
  // A body that is not the object a route takes is refused before any route acts on it: a probe's
  // garbage must not start a game as if no field were given. Routes that start nothing may get no body.
  std::optional<Json> read = requestObject(req);
  bool blank = req.body.find_first_not_of(" \t\r\n") == std::string::npos;
  if (!read && !(blank && !startsSomething(route)))
    return errorAnswer(400, Msg("the request is not the JSON object this action takes").in(lang));
  Json body = read ? std::move(*read) : Json(JsonObject{});
  if (auto a = editorPost(*this, route, body, lang)) return std::move(*a);
  if (auto a = kiPost(*this, route, body, lang)) return std::move(*a);
  if (route.empty()) return noSuchThing(404, lang);
  const std::string& r0 = route[0];
  std::size_t n = route.size();
  if (n == 1 && r0 == "window") {
    dirty = body.get("dirty") && body.get("dirty")->truth();
    {
      std::lock_guard lk(langMu);
      pageLang = lang;
    }
    return Answer::json(200, Json(JsonObject{}));
  }
  if (n == 1 && r0 == "quit") {
    mpLeave(*this);
    JsonObject o;
    o["quit"] = Json(true);
    return Answer::json(200, Json(std::move(o)));
  }
  if (n == 1 && r0 == "launch") {
    bool bad;
    auto slot = slotField(body, bad);
    if (bad) return noSuchThing(400, lang);
    auto truth = [&](const char* k) { return body.get(k) && body.get(k)->truth(); };
    return launch(body.text("mod"), body.text("lang"), truth("classic"), *slot, truth("dry"), lang);
  }
  if (n == 3 && r0 == "mods" && route[2] == "build") return modsBuild(route[1], body.text("lang"), lang);
  if (n == 3 && r0 == "mods" && route[2] == "play") return modsPlay(route[1], body.text("lang"), lang);
  if (r0 == "mp" && n >= 2) return mpPost(*this, route, body, req, lang);
  if (n == 2 && r0 == "saves") {
    const std::string& op = route[1];
    if (op != "delete" && op != "testsave" && op != "end") return noSuchThing(404, lang);
    bool bad;
    auto slot = slotField(body, bad);
    if (bad) return noSuchThing(400, lang);
    std::string spec = body.text("mod");
    if (auto c = checkSpec(spec); !c) return failure(c.error(), lang);
    if (op == "end") {
      // The game that plays from the safe, started here or by ./play.sh: asked to end.
      if (!endSafeGame(safeFolder(spec))) return errorAnswer(400, Msg("no game plays from this safe").in(lang));
      auto doc = safeDoc(spec);
      if (!doc) return failure(doc.error(), lang);
      return Answer::json(200, std::move(*doc));
    }
    if (op == "delete") {
      std::lock_guard lk(safeMu);
      std::string key = lowerClean(safeFolder(spec));
      if (auto it = safeUse.find(key); (it != safeUse.end() && it->second >= 1) || safePlaying(safeFolder(spec)))
        return errorAnswer(400, Msg("a game plays from this safe -- end it first").in(lang));
      Status st;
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
    if (spec != "selftest" || *slot == 0) return noSuchThing(400, lang);
    std::int64_t day = body.get("day") && body.get("day")->integer() ? *body.get("day")->integer() : 0;
    auto [folder, built] = safeDir(spec);
    if (!built) {
      auto g = game();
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
  return noSuchThing(404, lang);
}

Answer Server::put(const Route& route, const HttpRequest& req, const std::string& lang) {
  if (auto a = editorPut(*this, req, route, lang)) return std::move(*a);
  if (route.size() == 1 && route[0] == "settings") return settingsPut(req, lang);
  return noSuchThing(404, lang);
}
