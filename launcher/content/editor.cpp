#include "content/editor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "content/checks.h"
#include "content/font.h"
#include "content/origscripts.h"
#include "content/packs.h"
#include "content/studios.h"
#include "content/table_body.h"
#include "core/files.h"
#include "core/messages.h"
#include "core/play.h"
#include "core/server.h"
#include "core/webdata.h"
#include "cp437.h"

namespace content {

// ---- editor data ----

std::vector<std::string> gameStrings(ByteView t) {
  std::vector<std::string> list;
  size_t s = 0;
  for (size_t i = 0; i <= t.size(); ++i)
    if (i == t.size() || t[i] == 0) {
      std::string text = zorbel::cp437_decode(t.subspan(s, i - s));
      for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
      list.push_back(std::move(text));
      s = i + 1;
    }
  return list;
}

Result<std::string> pageFile(const Server& s, const std::string& name) {
  if (pathExists(joinPath(s.staticDir, "index.html"))) return readFile(joinPath(s.staticDir, name));
  if (auto f = webFile(name)) return std::string(*f);
  return fail(Error::system("open", "web/" + name, ENOENT));
}

namespace {

Json stringAt(const std::vector<std::string>& list, size_t i) { return i < list.size() ? Json(list[i]) : Json(); }

// One language object per name of the meta document.
Json perLang(const std::map<std::string, std::vector<std::string>>& strings, int from, int to) {
  JsonObject o;
  for (auto& [lang, list] : strings) {
    JsonList l;
    for (int i = from; i <= to; ++i) l.push_back(stringAt(list, size_t(i)));
    o[lang] = Json(std::move(l));
  }
  return Json(std::move(o));
}

constexpr int kCards[] = {39,  40,  77,  78,  79,  80,  206, 207, 376, 377, 382,
                          383, 385, 412, 413, 414, 415, 416, 417, 418, 419, 425};
constexpr size_t kGenreAudAt = 5956, kGenreAudMax = 128;

Status load(Server& s, EditorData& d) {
  auto g = s.game();
  if (!g) return fail(msgError("no game files"));
  auto res = readResources(std::vector<std::filesystem::path>(g->paths.begin(), g->paths.end()));
  if (!res) return fail(res.error());
  auto font = readGameFont(*res, {g->dir, s.root, enginePath()});
  if (!font) return fail(font.error());
  d.font = font->ttf("Zorbel");
  for (auto [lang, n] : {std::pair{"de", 199}, std::pair{"en", 253}}) {
    auto t = res->get(n);
    if (!t) return fail(t.error());
    d.strings[lang] = gameStrings(*t);
  }

  JsonObject meta;
  JsonObject tables;
  for (auto& t : tableList())
    tables[std::string(t.name)] = JsonObject{{"count", t.count}, {"size", t.recordSize}, {"max", t.top()}};
  meta["tables"] = std::move(tables);
  meta["film_genres"] = perLang(d.strings, 27, 36);
  meta["series_genres"] = perLang(d.strings, 293, 297);
  meta["countries"] = perLang(d.strings, 318, 327);
  JsonObject card;
  for (auto& [lang, list] : d.strings) {
    JsonObject o;
    for (int i : kCards) o[std::to_string(i)] = stringAt(list, size_t(i));
    card[lang] = std::move(o);
  }
  meta["card"] = std::move(card);
  meta["audience_classes"] = JsonList{0, 0.25, 0.5, 1, 2.5, 5, 10, 25, 50, 100};
  JsonObject metrics, glyphs;
  for (int c = 1; c < 256; ++c) {
    if (!font->fmap[size_t(c)]) continue;
    unsigned char b = static_cast<unsigned char>(c);
    std::string ch = zorbel::cp437_decode(std::span<const unsigned char>(&b, 1));
    int w = font->widths[size_t(c)];
    metrics[ch] = (w == 0 ? 1 : w) + 1;
    // A code whose glyph lies past the bank's pictures has no picture to ask for (the font file
    // leaves it out as well); its width still counts.
    if (font->fmap[size_t(c)] <= font->glyphs.size()) glyphs[ch] = font->fmap[size_t(c)] - 1;
  }
  metrics[" "] = 4;
  meta["metrics"] = std::move(metrics);
  meta["glyphs"] = std::move(glyphs);
  JsonList tv;
  for (int i = 220; i <= 238; ++i) tv.push_back(i);
  meta["tv_pictures"] = std::move(tv);
  meta["datafixes"] = Json(g->datafixes);
  JsonList ids;
  for (int64_t id : layeredIds(*g)) ids.push_back(id);
  meta["origscripts"] = std::move(ids);
  JsonList aud;
  if (auto r = res->get(208); r && r->size() > kGenreAudAt)
    for (size_t i = kGenreAudAt; i < r->size() && i < kGenreAudAt + kGenreAudMax; ++i) aud.push_back(int((*r)[i]));
  meta["genre_aud"] = std::move(aud);
  JsonList doors;
  for (auto& door : g->doors) doors.push_back(door.json());
  meta["studio_doors"] = std::move(doors);

  // The field labels keep their own order: the answer is written member by member.
  ONode en = ONode::object(), de = ONode::object();
  if (auto f = pageFile(s, "fields.json"))
    if (auto t = parseOrdered(*f); t && t->kind() == 'o') {
      const ONode* e = t->get("en");
      const ONode* dd = t->get("de");
      if (e && e->kind() != 'z' && dd && dd->kind() != 'z') {
        en = *e;
        de = *dd;
      }
    }
  meta["fields"] = JsonObject{};
  meta["fields_de"] = JsonObject{};
  std::string text = "{";
  for (auto& [k, v] : meta) {
    if (text.size() > 1) text += ',';
    pyString(text, k);
    text += ':';
    if (k == "fields") text += en.marshal();
    else if (k == "fields_de") text += de.marshal();
    else pyDump(text, v);
  }
  text += '}';
  d.meta = std::move(text);
  return {};
}

}  // namespace

const EditorData& editorData(Server& s) {
  std::call_once(s.editorOnce, [&] {
    auto d = std::make_shared<EditorData>();
    auto st = load(s, *d);
    if (st) d->ok = true;
    else d->err = st.error();
    s.editor = std::move(d);
  });
  return *s.editor;
}

// ---- ordered documents ----

namespace {

int64_t nodeId(const ONode& rec) {
  const ONode* id = rec.get("id");
  if (!id || id->kind() != 'n') return 0;
  return numberValue(id->text()).integer().value_or(0);
}

ONode numNode(int64_t n) { return ONode::num(std::to_string(n)); }

const Json& originalDoc(const Game& game, const std::string& table) {
  static const Json none = JsonObject{};
  auto it = game.original.find(table);
  return it == game.original.end() ? none : it->second;
}

// A pack's file as a tree (see readPackFile).
Result<ONode> readTree(const std::string& path, std::size_t maxBytes = kFileReadMax) {
  auto b = readPackFile(path, maxBytes);
  if (!b) return fail(b.error());
  auto t = parseOrdered(*b);
  if (!t) return fail(path + ": " + t.error().what());
  return t;
}

}  // namespace

ONode originalTree(const Game& game, const std::string& table) { return canonicalDoc(table, originalDoc(game, table)); }

Result<ONode> orderedTable(const Game& game, const std::string& pack, const std::string& table) {
  auto dir = modDir(pack);
  if (!dir) return fail(dir.error());
  std::string p = joinPath(*dir, table + ".json");
  if (!pathExists(p)) return originalTree(game, table);
  auto tree = readTree(p);
  if (!tree) return fail(tree.error());
  Json plain = tree->value();
  if (!plain.isObject()) return fail(p + ": not a table");
  auto recs = records(plain);
  if (!recs) return tree;
  auto orig = records(originalDoc(game, table));
  if (!orig) return tree;
  NodeList<ONode> list = std::as_const(*tree).get("records")->items();
  bool added = false;
  for (const Json* r : orig->list) {
    int64_t id = *r->get("id")->integer();
    if (recs->byId.count(id)) continue;
    list.push_back(canonicalRecord(table, *r));
    added = true;
  }
  if (!added) return tree;
  std::stable_sort(list.begin(), list.end(), [](const ONode& a, const ONode& b) { return nodeId(a) < nodeId(b); });
  ONode out = tree->copy();
  out.get("records")->items() = std::move(list);
  return out;
}

Result<Trees> orderedDocs(const Game& game, const std::string& pack) {
  Trees out;
  for (auto& t : tableList()) {
    auto tree = orderedTable(game, pack, std::string(t.name));
    if (!tree) return fail(tree.error());
    out.emplace(std::string(t.name), std::move(*tree));
  }
  return out;
}

Result<OrderedSelection> orderedSelection(const Game& game, const std::string& spec) {
  OrderedSelection out;
  if (spec.empty() || spec == "original") {
    for (auto& t : tableList()) out.tables.emplace(std::string(t.name), originalTree(game, std::string(t.name)));
    out.report["packs"] = JsonList{};
    out.report["conflicts"] = JsonList{};
    return out;
  }
  auto names = packNames(spec);
  if (!names) return fail(names.error());
  std::vector<Pack> packs;
  std::vector<Trees> trees;
  for (auto& n : *names) {
    auto d = modDocs(game, n);
    if (!d) return fail(d.error());
    auto o = orderedDocs(game, n);
    if (!o) return fail(o.error());
    packs.push_back({n, std::move(*d)});
    trees.push_back(std::move(*o));
  }
  auto c = combineFrom(game.original, packs);
  if (!c) return fail(c.error());
  out.report = std::move(c->report);
  if (packs.size() == 1) {
    out.tables = std::move(trees[0]);
    return out;
  }
  for (auto& t : tableList()) {
    std::string tn(t.name);
    const Json& doc = c->docs[tn];
    ONode tree = canonicalDoc(tn, doc);
    auto recs = records(doc);
    if (!recs) {
      out.tables.emplace(tn, std::move(tree));
      continue;
    }
    auto& src = c->sources[tn];
    NodeList<ONode> list;
    list.reserve(recs->list.size());
    for (const Json* r : recs->list) {
      int64_t id = *r->get("id")->integer();
      const ONode* own = nullptr;
      if (auto it = src.find(id); it != src.end()) {
        auto& [at, ownId] = it->second;
        if (const ONode* rs = trees[size_t(at)].at(tn).get("records"))
          for (auto& item : rs->items())
            if (item.kind() == 'o' && nodeId(item) == ownId && item.get("id") && item.get("id")->kind() == 'n') {
              own = &item;
              break;
            }
      }
      if (!own) {
        list.push_back(canonicalRecord(tn, *r));
        continue;
      }
      ONode rec = own->copy();
      rec.set("id", numNode(id));
      if (tn == "screenplays")
        if (const Json* tg = r->get("target")) rec.set("target", ordered(*tg, nullptr));
      list.push_back(std::move(rec));
    }
    if (ONode* rs = tree.get("records")) rs->items() = std::move(list);
    out.tables.emplace(tn, std::move(tree));
  }
  return out;
}

std::string treesText(const Trees& t) {
  std::string s = "{";
  for (auto& def : tableList()) {
    auto it = t.find(std::string(def.name));
    if (it == t.end()) continue;
    if (s.size() > 1) s += ',';
    pyString(s, it->first);
    s += ':';
    s += it->second.marshal();
  }
  return s + "}";
}

// ---- pack editing ----

namespace {

bool isSet(const Json* v) { return v && v->truth(); }

Result<std::string> existingPack(const std::string& name) {
  auto dir = modDir(name);
  if (!dir) return fail(dir.error());
  if (!isDir(*dir)) return fail(msgError("no mod {name}", {{"name", name}}));
  return dir;
}

// The files of a new pack: the eight tables in table-list order, then mod.json.
std::map<std::string, std::string> packFiles(const Trees& tables, const ONode& meta) {
  std::map<std::string, std::string> files;
  for (auto& [t, tree] : tables) files[t + ".json"] = tree.indented();
  files["mod.json"] = meta.indented();
  return files;
}

}  // namespace

Result<JsonObject> createMod(const Game& game, const std::string& name, const std::string& title,
                             const Json& description, const std::string& from, bool complete,
                             const std::string& lang) {
  auto dir = modDir(name);
  if (!dir) return fail(dir.error());
  if (name == "original") return fail(msgError("\"{name}\" names the original game", {{"name", name}}));
  if (pathExists(*dir) || std::filesystem::is_symlink(*dir))
    return fail(msgError("mod \"{name}\" exists already", {{"name", name}}));
  Trees tables;
  std::vector<std::string> fromList;
  if (complete) {
    auto sel = orderedSelection(game, from);
    if (!sel) return fail(sel.error());
    tables = std::move(sel->tables);
    if (!from.empty() && from != "original") fromList = *packNames(from);
  } else if (!from.empty()) {
    auto docs = orderedDocs(game, from);
    if (!docs) return fail(docs.error());
    tables = std::move(*docs);
    fromList = {from};
  } else {
    for (auto& t : tableList()) tables.emplace(std::string(t.name), originalTree(game, std::string(t.name)));
  }
  ONode meta = ONode::object();
  meta.set("title", ONode::str(title.empty() ? name : title));
  meta.set("description", ordered(description, nullptr));
  if (!fromList.empty()) meta.set("from", ordered(Json(fromList), nullptr));
  if (complete) meta.set("complete", ONode::boolean(true));
  // The folder comes into being whole (a temporary folder renamed), so a failure leaves no half pack.
  if (auto st = writePackFolder(name, packFiles(tables, meta)); !st) return fail(st.error());
  return modInfo(game, name, *dir, lang);
}

Result<JsonObject> deleteMod(const std::string& name) {
  auto dir = existingPack(name);
  if (!dir) return fail(dir.error());
  auto meta = modMeta(name);
  if (!meta) return fail(meta.error());
  if (auto p = meta->find("protected"); p != meta->end() && p->second.truth())
    return fail(msgError("\"{name}\" is protected and stays", {{"name", name}}));
  if (auto st = removeAll(*dir); !st) return fail(st.error());
  return JsonObject{{"deleted", name}};
}

Result<JsonObject> setModInfo(const Game& game, const std::string& name, const Json* title, const Json& description,
                              const std::string& lang) {
  auto dir = existingPack(name);
  if (!dir) return fail(dir.error());
  std::string p = joinPath(*dir, "mod.json");
  ONode meta = ONode::object();
  if (pathExists(p)) {
    auto t = readTree(p, kModJsonMax);
    if (!t) return fail(t.error());
    if (t->kind() != 'o') return fail(p + ": not an object");
    meta = std::move(*t);
  }
  meta.set("title", isSet(title) ? ordered(*title, nullptr) : ONode::str(name));
  meta.set("description", ordered(description, nullptr));
  if (auto st = writeOrdered(p, meta); !st) return fail(st.error());
  return modInfo(game, name, *dir, lang);
}

std::size_t jsonValueCount(std::string_view b) {
  std::size_t n = 0;
  bool inValue = false;  // inside a number or a literal
  for (std::size_t i = 0; i < b.size(); i++) {
    char c = b[i];
    if (c == '"') {
      n++;
      inValue = false;
      for (i++; i < b.size() && b[i] != '"'; i++)
        if (b[i] == '\\') i++;
      continue;
    }
    bool scalar = c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (scalar) {
      if (!inValue) n++;
      inValue = true;
      continue;
    }
    inValue = false;
    if (c == '{' || c == '[') n++;
  }
  return n;
}

std::size_t tableValueMax(const TableDef& def) {
  // Per record: its keys and values (a list field counts each element), the texts of both
  // languages with room to spare, and the layer's bookkeeping.
  std::size_t perRecord = 64;
  for (const Field& f : def.fields) perRecord += 2 + std::size_t(f.count > 0 ? f.count : 1);
  return (std::size_t(def.top()) + 1) * perRecord + 64;
}

namespace {

// What the game-problem checks read of a record: its number, the table's fields, its unknown
// bytes and its texts.
Json checkedPart(const ONode& rec, const TableDef& def) {
  JsonObject::Members m;
  for (auto& [k, v] : rec.members()) {
    bool read = k == "id" || k == "unknown" || k == "text" ||
                std::any_of(def.fields.begin(), def.fields.end(), [&](const Field& f) { return f.name == k; });
    if (read) m.emplace_back(k, v.value());
  }
  return Json(JsonObject::adopt(std::move(m)));
}

// The records of a save as the checks see them, gathered one record at a time: the checks read a
// table's records by number (of one number the last), so only the last record of each number is
// kept, with a stand-in for an earlier one that a new game could hand out. The first record that
// is no entry, or numbers out of the table's range, fail the checks whatever else the list holds:
// then only what their answer names is kept.
struct CheckedRecords {
  explicit CheckedRecords(const TableDef& d) : def(d) {}
  const TableDef& def;
  struct Last {
    Json rec;
    bool freeBefore = false;
  };
  std::map<int64_t, Last> byId;
  std::optional<Json> notAnEntry;
  std::optional<int64_t> lo, hi;
  bool outOfRange = false;

  void add(const ONode& item) {
    if (notAnEntry) return;
    const ONode* idNode = item.kind() == 'o' ? item.get("id") : nullptr;
    std::optional<int64_t> id = idNode ? idNode->value().integer() : std::nullopt;
    if (!id) {
      notAnEntry = item.value();
      byId.clear();
      return;
    }
    lo = std::min(lo.value_or(*id), *id);
    hi = std::max(hi.value_or(*id), *id);
    if (*id < 0 || *id >= def.top()) {
      outOfRange = true;
      byId.clear();
    }
    if (outOfRange) return;
    Last& l = byId[*id];
    if (!l.rec.isNull()) l.freeBefore |= freeAtStart(def.name, l.rec);
    l.rec = checkedPart(item, def);
  }

  Json list() && {
    if (notAnEntry) return JsonList{std::move(*notAnEntry)};
    if (outOfRange) return JsonList{JsonObject{{"id", *lo}}, JsonObject{{"id", *hi}}};
    JsonList out;
    for (auto& [id, l] : byId) {
      if (l.freeBefore && !freeAtStart(def.name, l.rec)) out.push_back(JsonObject{{"id", id}, {"flags2", 0x10}});
      out.push_back(std::move(l.rec));
    }
    byId.clear();
    return out;
  }
};

// The first member (as "records[3].price") of a record's tree that holds a number too large for a
// double (1e999): the writer would write it as none the reader takes back.
std::optional<std::string> unwritableNode(const ONode& n, const std::string& at) {
  if (n.kind() == 'n') {
    std::string literal(n.text());
    if (std::isfinite(std::strtod(literal.c_str(), nullptr))) return std::nullopt;
    return at;
  }
  if (n.kind() == 'a')
    for (std::size_t i = 0; i < n.items().size(); i++)
      if (auto m = unwritableNode(n.items()[i], at + "[" + std::to_string(i) + "]")) return m;
  if (n.kind() == 'o')
    for (std::size_t i = 0; i < n.members().size(); i++)
      if (auto m = unwritableNode(n.members()[i].second, at + "." + n.members()[i].first)) return m;
  return std::nullopt;
}

}  // namespace

Result<std::string> tableVersion(const std::string& pack, const std::string& table) {
  auto dir = modDir(pack);
  if (!dir) return fail(dir.error());
  std::string p = joinPath(*dir, table + ".json");
  if (!pathExists(p) && !std::filesystem::is_symlink(p)) return std::string("original");
  auto b = readPackFile(p);
  if (!b) return fail(b.error());
  return sha1Hex(*b);
}

Result<JsonObject> saveTable(const Game& game, const std::string& pack, const std::string& table,
                             std::string_view body, const std::string& lang, const std::string* ifMatch,
                             std::string* version) {
  const TableDef* def = tableDef(table);
  if (!def) return fail(msgError("no table {name}", {{"name", table}}));
  auto dir = existingPack(pack);
  if (!dir) return fail(dir.error());
  // From the version check to the rename no other save of this launcher comes between.
  auto held = lockDir(*dir);
  if (ifMatch) {
    auto now = tableVersion(pack, table);
    if (!now) return fail(now.error());
    if (*now != *ifMatch) return fail(msgError(kTableChanged, {{"table", table}, {"name", pack}}));
  }
  // The document costs memory by its values, many times their text: a body of more values than
  // the table can hold is refused before it is read.
  if (jsonValueCount(body) > tableValueMax(*def))
    return fail(msgError("more than the table {name} can hold", {{"name", table}}));
  // The body is read whole here, but its records one at a time below: no tree of all of them.
  auto req = readTableBody(body);
  if (!req || !req->records) return fail(msgError("no list of records"));
  // Records are read one at a time, each into a tree of many times its text: a record's text longer
  // than any record can be (four times room for the page's own layout) is refused before it is read.
  if (largestElement(*req->records) > 4 * kTableRecordMax)
    return fail(msgError("more than the table {name} can hold", {{"name", table}}));
  auto meta = modMeta(pack);
  if (!meta) return fail(meta.error());
  auto flag = [](const JsonObject& o, const char* k) {
    auto it = o.find(k);
    return it != o.end() && it->second.truth();
  };
  if (flag(*meta, "protected") && !textTruth(req->unlock))
    return fail(msgError("\"{name}\" is protected: unlock it in the overview to change it directly", {{"name", pack}}));
  auto docs = modDocs(game, pack);
  if (!docs) return fail(docs.error());
  auto current = orderedTable(game, pack, table);
  if (!current) return fail(current.error());
  std::optional<Unlayering> unlayering;
  if (textTruth(req->layer)) unlayering.emplace(game, table, *docs);
  // A pack that is not complete keeps only the records that differ from the original's.
  bool complete = flag(*meta, "complete");
  auto orig = records(originalDoc(game, table));
  const Records* own = complete || !orig ? nullptr : &*orig;

  // The current document with the new records in the place of its own; its text goes straight
  // into the staged file, record by record, and the file takes the path only once the checks pass.
  ONode frame = std::move(*current);
  frame.set("records", ONode::array());
  Json doc = frame.value();
  auto staged = StagedFile::open(joinPath(*dir, table + ".json"));
  std::string text = "{";
  auto flush = [&] {
    if (staged) staged->write(text);
    text.clear();
  };
  CheckedRecords checked(*def);
  std::optional<std::string> unwritable;
  bool isList = (*req->records)[0] == '[';
  for (size_t m = 0; m < frame.members().size(); m++) {
    auto& [k, v] = frame.members()[m];
    text += m ? ",\n " : "\n ";
    pyString(text, k);
    text += ": ";
    if (k != "records") {
      v.write(text, 1, true);
      continue;
    }
    if (!isList) continue;  // no list: the checks fail, and nothing is written
    size_t kept = 0, n = 0;
    bool read = eachElement(*req->records, [&](ONode& item) {
      if (!unwritable) unwritable = unwritableNode(item, "records[" + std::to_string(n) + "]");
      n++;
      if (unlayering) unlayering->apply(item);
      checked.add(item);
      if (complete || ownRecord(item, own)) {
        text += kept++ ? ",\n  " : "[\n  ";
        item.write(text, 2, true);
        if (text.size() >= (std::size_t(1) << 16)) flush();
      }
    });
    if (!read) return fail(msgError("no list of records"));
    text += kept ? "\n ]" : "[]";
  }
  text += "\n}";
  flush();
  std::string().swap(text);
  (*doc.obj())["records"] = isList ? std::move(checked).list() : Json();
  if (unwritable) return fail(msgError("{member}: the number is out of range", {{"member", *unwritable}}));
  (*docs)[table] = std::move(doc);
  if (auto st = gameProblems(game, *docs); !st) return fail(st.error());
  *docs = Docs{};
  if (!isList) return fail(msgError("no list of records"));  // the checks never take it
  if (!staged) return fail(staged.error());
  if (auto st = staged->commit(); !st) return fail(st.error());
  if (version)
    if (auto v = tableVersion(pack, table)) *version = *v;
  return modInfo(game, pack, *dir, lang);
}

}  // namespace content
