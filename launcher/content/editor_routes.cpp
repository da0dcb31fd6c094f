// The content editor's routes: the editor data (strings, meta document, font) and the tables of
// the original, of packs and of selections, with creating, describing, saving and deleting packs.
#include "content/api.h"
#include "content/editor.h"
#include "content/origscripts.h"
#include "content/packs.h"
#include "core/content_api.h"
#include "core/messages.h"
#include "core/server.h"
#include "core/text.h"

using namespace content;

namespace {

Answer treeAnswer(const ONode& t) { return Answer::text(200, t.marshal()); }

Answer infoAnswer(const Result<JsonObject>& r, const std::string& lang) {
  if (!r) return failure(r.error(), lang);
  return Answer::json(200, Json(*r));
}

// The editor data, or its error's answer.
const EditorData* dataOr(Server& s, Answer& no, const std::string& lang) {
  // The pointer goes into the object editorData returns, and "no" is written only when null is
  // returned.
  const EditorData& d = editorData(s);
  if (d.ok) return &d;
  no = failure(d.err, lang);
  return nullptr;
}

// A table's version as the "ETag" header's value, and back (a weak mark or the quotes dropped).
std::string etagOf(const std::string& version) { return "\"" + version + "\""; }
std::string versionOf(std::string_view tag) {
  // For example W/"3f" and "3f" both give 3f, and a tag without quotes stays as it is. The size
  // test keeps a lone quote, which is both front and back, from being cut.
  if (tag.starts_with("W/")) tag.remove_prefix(2);
  if (tag.size() >= 2 && tag.front() == '"' && tag.back() == '"') tag = tag.substr(1, tag.size() - 2);
  return std::string(tag);
}

Answer modTree(const Game& g, const std::string& pack, const std::string& table, bool layer, const std::string& lang) {
  // The version first: a save between the two reads then fails its check rather than passing it.
  auto version = tableVersion(pack, table);
  if (!version) return failure(version.error(), lang);
  auto tree = orderedTable(g, pack, table);
  if (!tree) return failure(tree.error(), lang);
  Answer a;
  // Layering applies only to the tables isLayeredTable accepts. An error from modDocs fails the
  // request, but when layerOrigScripts fails the pack's own tree is answered instead.
  if (!layer || !isLayeredTable(table)) {
    a = treeAnswer(*tree);
  } else if (auto docs = modDocs(g, pack); !docs) {
    return failure(docs.error(), lang);
  } else if (auto l = layerOrigScripts(g, *docs); !l) {
    a = treeAnswer(*tree);
  } else {
    a = treeAnswer(layerOrdered(table, *tree, l->docs[table]));
  }
  // The tag is the stored table's version even when the tree was layered, since saveTable compares
  // it with the stored table and not with what was sent.
  a.etag = etagOf(*version);
  return a;
}

}  // namespace

// nullopt says the route is none of the four forms tested below, which an unknown table name also
// gives; errors of a matching route come back as an Answer. The sizes are tested before r[1] and
// r[2] are read.
std::optional<Answer> editorGet(Server& s, const Route& r, const std::string& lang, bool layer) {
  if (r.empty()) return std::nullopt;
  const std::string& a = r[0];
  bool ours = (a == "strings" && r.size() == 1) || (a == "original" && r.size() == 2 && tableDef(r[1])) ||
              (a == "mods" && r.size() == 3 && tableDef(r[2])) || (a == "selection" && r.size() == 2);
  if (!ours) return std::nullopt;
  // Strings come from the editor data, which carries its own error, so they are answered before
  // the game is asked for.
  if (a == "strings") {
    Answer no;
    const EditorData* d = dataOr(s, no, lang);
    if (!d) return no;
    JsonObject o;
    for (auto& [lang2, list] : d->strings) o[lang2] = Json(list);
    return Answer::json(200, Json(std::move(o)));
  }
  auto g = s.game();
  if (!g) return errorAnswer(400, Msg("no game files").in(lang));
  if (a == "original") {
    const Docs& docs = layer ? layered(*g).docs : g->original;
    // A table the original doesn't have is answered as an empty document, not as an error.
    auto it = docs.find(r[1]);
    return treeAnswer(canonicalDoc(r[1], it == docs.end() ? Json(JsonObject{}) : it->second));
  }
  if (a == "mods") return modTree(*g, r[1], r[2], layer, lang);
  auto sel = orderedSelection(*g, r[1]);
  if (!sel) return failure(sel.error(), lang);
  // Without layering the trees are moved out of sel, so after this line only sel->report may be
  // read.
  Trees tables = layer ? layerSelection(*g, sel->tables) : std::move(sel->tables);
  std::string text = "{\"report\":";
  pyDump(text, Json(sel->report));
  // treesText already gives JSON text in table-list order, so the answer is joined as text rather
  // than built as one Json value.
  text += ",\"tables\":" + treesText(tables) + "}";
  return Answer::text(200, std::move(text));
}

std::optional<Answer> editorPost(Server& s, const Route& r, const Json& body, const std::string& lang) {
  bool create = r.size() == 1 && r[0] == "mods";
  bool info = r.size() == 3 && r[0] == "mods" && r[2] == "info";
  if (!create && !info) return std::nullopt;
  auto g = s.game();
  if (!g) return errorAnswer(400, Msg("no game files").in(lang));
  const Json* d = body.get("description");
  Json description = d ? *d : Json("");
  if (create) {
    const Json* c = body.get("complete");
    return infoAnswer(createMod(*g, body.text("name"), body.text("title"), description, body.text("from"),
                                c && c->truth(), lang),
                      lang);
  }
  // The title goes on as a pointer, null when the body has none, so a missing title can be told
  // from an empty one.
  return infoAnswer(setModInfo(*g, r[1], body.get("title"), description, lang), lang);
}

std::optional<Answer> editorPut(Server& s, const HttpRequest& req, const Route& r, const std::string& lang) {
  if (r.size() != 3 || r[0] != "mods" || !tableDef(r[2])) return std::nullopt;
  auto g = s.game();
  if (!g) return errorAnswer(400, Msg("no game files").in(lang));
  std::string_view body = req.body;
  if (body.size() > kTableBodyMax) body = body.substr(0, kTableBodyMax);
  // "If-Match" names the version the page loaded ("*": any); a table changed since is a 409.
  std::optional<std::string> ifMatch;
  // No header, or "*", leaves ifMatch empty; saveTable then gets null and the save doesn't depend
  // on a version.
  if (const std::string* h = req.header("If-Match"); h && trimText(*h) != "*") ifMatch = versionOf(trimText(*h));
  std::string version;
  auto saved = saveTable(*g, r[1], r[2], body, lang, ifMatch ? &*ifMatch : nullptr, &version);
  // The error is known by its key, which doesn't depend on lang. This test has to come before
  // infoAnswer, which would answer it like the other failures.
  if (!saved && saved.error().key() == kTableChanged) return errorAnswer(409, failureText(saved.error(), lang));
  Answer a = infoAnswer(saved, lang);
  // With the new version the page can save again without loading the table first.
  if (saved && !version.empty()) a.etag = etagOf(version);
  return a;
}

Answer editorDelete(Server&, const Route& r, const std::string& lang) {
  // This handler has no nullopt to hand a route on with, so whatever isn't "mods" and a name ends
  // as a 404.
  if (r.size() == 2 && r[0] == "mods") return infoAnswer(deleteMod(r[1]), lang);
  return errorAnswer(404, Msg("no such thing").in(lang));
}

Answer editorMeta(Server& s, const std::string& lang) {
  Answer no;
  const EditorData* d = dataOr(s, no, lang);
  if (!d) return no;
  return Answer::text(200, d->meta);
}

// The game's bitmap font as TrueType under the family name the pages use.
HttpResponse serveFont(Server& s, const std::string& lang) {
  Answer no;
  const EditorData* d = dataOr(s, no, lang);
  if (!d) return sendJSON(no.status, no.value);
  HttpResponse r;
  r.body.assign(d->font.begin(), d->font.end());
  r.set("Content-Type", "font/ttf");
  r.set("Cache-Control", "max-age=86400");
  r.set("Content-Length", std::to_string(r.body.size()));
  return r;
}
