// GET /api/mods (the packs with what they change) and GET /api/packs/<spec> (what combining a
// selection gives), over the packs services.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>

#include "content/api.h"
#include "content/checks.h"
#include "content/editor.h"
#include "content/packs.h"
#include "content/studios.h"
#include "core/content_api.h"
#include "core/files.h"
#include "core/messages.h"
#include "core/server.h"

namespace {

using namespace content;

// A pack file that cannot be read: where the JSON reader stopped, else that it has the wrong form.
// The player is told what to do: until the file is mended or gone, the pack is neither saved nor built.
Msg packError(const std::string& file, const Error* e) {
  // A refusal before it was read (not a regular file, too large) names the file itself.
  Msg fault = e && e->isMsg() ? *e->msg
              : e && e->line > 0 ? Msg("\"{file}\" cannot be read (line {line}, column {col})",
                                       {{"file", rel(file)}, {"line", e->line}, {"col", e->column}})
                                 : Msg("\"{file}\" has the wrong form", {{"file", rel(file)}});
  return Msg("{fault} -- mend it in a text editor, or move it out of the pack's folder; until then the pack can "
             "be neither saved nor built",
             {{"fault", std::move(fault)}});
}

// "from" of "mod.json": a text as a list of one, a list's texts, anything else null.
Json fromValue(const Json& v) {
  if (v.str()) return Json(JsonList{v});
  const JsonList* l = v.list();
  if (!l) return Json();
  JsonList out;
  for (const Json& e : *l)
    if (e.str()) out.push_back(e);
  return Json(std::move(out));
}

}  // namespace

JsonObject content::modInfo(const Game& game, const std::string& name, const std::string& dir, const std::string& lang) {
  JsonObject o;
  o["name"] = Json(name);
  o["title"] = Json(name);
  o["description"] = Json("");
  o["changed"] = Json(JsonObject{});
  o["protected"] = Json(false);
  o["complete"] = Json(false);
  JsonObject changed;
  // A fault keeps what was read before it.
  auto bad = [&](const std::string& file, const Error* e) {
    o["changed"] = Json(changed);
    o["error"] = Json(packError(file, e).in(lang));
    return o;
  };
  std::string metaFile = joinPath(dir, "mod.json");
  if (pathExists(metaFile)) {
    auto meta = readPackJSON(metaFile, kModJsonMax);
    if (!meta) return bad(metaFile, &meta.error());
    if (!meta->isObject()) return bad(metaFile, nullptr);
    if (const Json* t = meta->get("title")) o["title"] = *t;
    if (const Json* d = meta->get("description")) o["description"] = *d;
    o["protected"] = Json(meta->get("protected") && meta->get("protected")->truth());
    o["complete"] = Json(meta->get("complete") && meta->get("complete")->truth());
    if (const Json* f = meta->get("from"); f && f->truth()) o["from"] = fromValue(*f);
  }
  for (const auto& t : tableList()) {
    std::string table(t.name);
    std::string file = joinPath(dir, table + ".json");
    if (!pathExists(file)) continue;
    auto doc = readPackJSON(file);
    if (!doc) return bad(file, &doc.error());
    auto recs = records(*doc);
    if (!recs) return bad(file, nullptr);
    auto orig = game.original.find(table);
    std::optional<Records> origRecs;
    if (orig != game.original.end())
      if (auto r = records(orig->second)) origRecs = std::move(*r);
    std::int64_t n = 0;
    for (const auto& [id, rec] : recs->byId) {
      const Json* was = nullptr;
      if (origRecs)
        if (auto it = origRecs->byId.find(id); it != origRecs->byId.end()) was = it->second;
      if (!was || !equal(*rec, *was)) n++;
    }
    if (n > 0) changed[table] = Json(n);
  }
  o["changed"] = Json(std::move(changed));
  return o;
}

namespace {

// The description of a pack, cached under a key of the game folder and, for every "mod.json" and table
// document present, its name, size and modification time in nanoseconds: a file rewritten in place
// changes the key. Callers get copies.
std::mutex modCacheMu;
std::map<std::string, std::pair<std::string, JsonObject>> modCache;  // pack folder -> (key, info)

JsonObject cachedModInfo(const Game& game, const std::string& name, const std::string& dir, const std::string& lang) {
  std::string key = game.dir + "|" + lang;
  auto stamp = [&](const std::string& file) {
    struct stat st;
    if (::stat(joinPath(dir, file).c_str(), &st) != 0) return;
    long long ns = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    key += "|" + file + " " + std::to_string((long long)st.st_size) + " " + std::to_string(ns);
  };
  stamp("mod.json");
  for (const auto& t : tableList()) stamp(std::string(t.name) + ".json");
  {
    std::lock_guard g(modCacheMu);
    auto it = modCache.find(dir);
    if (it != modCache.end() && it->second.first == key) return it->second.second;
  }
  JsonObject info = modInfo(game, name, dir, lang);
  std::lock_guard g(modCacheMu);
  modCache[dir] = {key, info};
  return info;
}

}  // namespace

Answer listModsRoute(Server& s, const std::string& lang) {
  auto g = s.game();
  if (!g) return errorAnswer(400, Msg("no game files").in(lang));
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(content::modsDir(), ec)) {
    std::string n = e.path().filename().string();
    if (validModName(n) && isDir(e.path().string())) names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  JsonList list;
  for (const auto& n : names) {
    auto dir = content::modDir(n);
    if (!dir) {  // shown with its fault, as a pack whose files cannot be read
      list.push_back(Json(JsonObject{{"name", Json(n)}, {"title", Json(n)}, {"error", Json(failureText(dir.error(), lang))}}));
      continue;
    }
    list.push_back(Json(cachedModInfo(*g, n, *dir, lang)));
  }
  return Answer::json(200, Json(std::move(list)));
}

Answer packsInfo(Server& s, const std::string& spec, const std::string& lang) {
  auto g = s.game();
  if (!g) return errorAnswer(200, Msg("no game files").in(lang));
  auto sel = packsDocs(*g, spec);
  if (!sel) return errorAnswer(200, failureText(sel.error(), lang));
  JsonObject report = std::move(sel->report);
  JsonList open;
  for (const Msg& m : incomplete(sel->docs, g->original)) open.push_back(Json(m.in(lang)));
  for (const Msg& m : studioProblems(sel->docs, g->original, g->doors)) open.push_back(Json(m.in(lang)));
  for (const Msg& m : newsProblems(sel->docs, g->original)) open.push_back(Json(m.in(lang)));
  report["incomplete"] = Json(std::move(open));
  JsonList studios = studioViews(*g, sel->docs);
  if (!studios.empty()) report["studios"] = Json(std::move(studios));
  return Answer::json(200, Json(std::move(report)));
}
