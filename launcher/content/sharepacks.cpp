/*
 * Hands packs on to other players and takes theirs in. packOffer turns each folder into a name, a
 * title and one compressed text holding its files. On the receiving side decodeOffer checks and
 * unpacks such a list, offerStates compares it with the local folders without writing, and
 * keepOffered stores packs through keepPack. A pack whose name is taken by different content goes
 * into a numbered folder, and packState searches those numbers in the same order as keepPack.
 */
#include "content/sharepacks.h"

#include "content/docs.h"
#include "content/packs.h"
#include "content/tables.h"
#include "core/files.h"
#include "core/messages.h"

namespace content {

const std::vector<std::string>& packFileNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n{"mod.json"};
    for (auto& t : tableList()) n.push_back(std::string(t.name) + ".json");
    return n;
  }();
  return names;
}

namespace {

bool isPackFile(std::string_view f) {
  for (auto& n : packFileNames())
    if (n == f) return true;
  return false;
}

// A non-empty "title" text of a mod.json object, else the fallback.
std::string titleOf(const Json& meta, const std::string& fallback) {
  const Json* t = meta.get("title");
  return t && t->str() && !t->str()->empty() ? *t->str() : fallback;
}

// The titles are blanked on both sides because keepPack rewrites the title of a copy it stores
// under another name. Texts that are not JSON objects match nothing.
bool sameModJson(const std::string& a, const std::string& b) {
  auto x = parseJSON(a), y = parseJSON(b);
  if (!x || !y || !x->isObject() || !y->isObject()) return false;
  (*x)["title"] = Json();
  (*y)["title"] = Json();
  return equal(*x, *y);
}

// A name that modDir refuses counts as having no folder.
bool folderExists(const std::string& name) {
  auto d = modDir(name);
  return d && pathExists(*d);
}

}  // namespace

// It is all or nothing: one unreadable file or too large a sum fails the whole offer. Files a pack
// lacks are left out, and the title falls back to the name.
Result<JsonList> packOffer(const std::vector<std::string>& names) {
  JsonList out;
  std::size_t sum = 0;
  for (auto& name : names) {
    auto dir = modDir(name);
    if (!dir) return fail(dir.error());
    JsonObject files;
    std::string title = name;
    for (auto& f : packFileNames()) {
      std::string p = joinPath(*dir, f);
      if (!pathExists(p)) continue;
      auto b = readPackFile(p, f == "mod.json" ? kModJsonMax : kFileReadMax);
      if (!b) return fail(b.error());
      if (f == "mod.json")
        if (auto meta = parseJSON(*b); meta && meta->isObject()) title = titleOf(*meta, name);
      files[f] = Json(std::move(*b));
    }
    std::string data = base64Encode(deflateBytes(pyDump(Json(std::move(files)))));
    // The sum counts the encoded text, the same measure offerOK applies to what arrives.
    sum += data.size();
    if (sum > kOfferMax)
      return fail(msgError("the packs are too large to hand on (more than {n} MB)", {{"n", int(kOfferMax >> 20)}}));
    JsonObject e;
    e["name"] = Json(name);
    e["title"] = Json(title);
    e["data"] = Json(std::move(data));
    out.push_back(Json(std::move(e)));
  }
  return out;
}

// An absent or null value is a valid empty offer, while nullopt means a malformed one. The data is
// measured here but not unpacked. A title that is not a text passes; decodeOffer turns it down.
std::optional<JsonList> offerOK(const Json* value) {
  if (!value || value->isNull()) return JsonList{};
  const JsonList* l = value->list();
  if (!l || l->size() > kOfferPacks) return std::nullopt;
  std::size_t sum = 0;
  for (auto& e : *l) {
    if (!e.isObject()) return std::nullopt;
    const Json* n = e.get("name");
    if (!n || !n->str() || !validModName(*n->str())) return std::nullopt;
    const Json* t = e.get("title");
    if (t && t->str() && t->str()->size() > 200) return std::nullopt;
    const Json* d = e.get("data");
    if (!d || !d->str() || d->str()->empty()) return std::nullopt;
    sum += d->str()->size();
  }
  if (sum > kOfferMax) return std::nullopt;
  return *l;
}

Result<PackFiles> decodePack(std::string_view data) {
  // The limit applies to the unpacked size, so a small text cannot grow without bound.
  auto raw = inflateBytes(data, kPackInflateMax);
  if (!raw) return fail(raw.error());
  auto v = parseJSON(*raw);
  if (!v) return fail(v.error());
  const JsonObject* o = v->obj();
  if (!o) return fail(msgError("not a pack's files"));
  PackFiles out;
  for (auto& [file, text] : *o) {
    auto bad = [&] { return fail(msgError("not a pack's file: {file}", {{"file", file}})); };
    // Only names from packFileNames pass, so a key cannot carry a path of its own into the folder
    // written later.
    if (!isPackFile(file) || !text.str() || text.str()->size() > kPackFileMax) return bad();
    auto doc = parseJSON(*text.str());
    if (!doc || !doc->isObject()) return bad();
    if (file != "mod.json" && !records(*doc)) return bad();
    out[file] = *text.str();
  }
  if (!out.count("mod.json")) return fail(msgError("not a pack's files"));
  return out;
}

// Both sides must have the same files of packFileNames with the same bytes; other files in the
// folder are not looked at. With keptCopy, mod.json may differ in its title and in how it is
// written.
bool samePack(const std::string& name, const PackFiles& files, bool keptCopy) {
  auto dir = modDir(name);
  if (!dir) return false;
  for (auto& f : packFileNames()) {
    std::string p = joinPath(*dir, f);
    auto it = files.find(f);
    if (pathExists(p) != (it != files.end())) return false;
    if (it == files.end()) continue;
    auto local = readPackFile(p, f == "mod.json" ? kModJsonMax : kFileReadMax);
    if (!local) return false;  // unreadable: matches nothing
    if (*local == it->second) continue;
    if (!(keptCopy && f == "mod.json" && sameModJson(*local, it->second))) return false;
  }
  return true;
}

std::string packState(const std::string& name, const PackFiles& files) {
  if (!folderExists(name)) return "new";
  if (samePack(name, files, false)) return "same";
  // If "town" differs, this tries "town-2", "town-3" and so on. A match gives "same"; the first
  // unused number ends the search with "differs", so copies behind a gap in the numbers are not
  // found.
  for (int n = 2;; ++n) {
    auto k = keptName(name, n);
    if (!k || !folderExists(*k)) return "differs";
    if (samePack(*k, files, true)) return "same";
  }
}

Result<std::string> keptName(const std::string& name, int n) {
  std::string num = std::to_string(n);
  std::string base = name;
  // Cuts the base so that the result is at most 40 characters: for n = 12 it keeps 37, plus the
  // dash and two digits.
  if (base.size() + 1 + num.size() > 40) base.resize(39 - num.size());
  std::string out = base + "-" + num;
  if (!validModName(out)) return fail(msgError("a mod name is 1-40 letters, digits, - or _"));
  return out;
}

// Returns the folder name the pack is found or stored under. Nothing is written when an equal pack
// is already there, and the title is changed only when the name is taken.
Result<std::string> keepPack(const std::string& name, const PackFiles& given, const std::string& host,
                             const std::string& lang) {
  if (auto d = modDir(name); !d) return fail(d.error());
  if (samePack(name, given, false)) return name;
  PackFiles files = given;
  std::string as = name;
  if (folderExists(name)) {
    auto mj = files.find("mod.json");
    if (mj != files.end()) {
      auto meta = parseJSON(mj->second);
      // Parsed twice: meta serves to read the title, while the ordered tree is what gets the new
      // title and is written out.
      auto tree = parseOrdered(mj->second);
      if (meta && meta->isObject() && tree && tree->kind() == 'o') {
        Msg title("{title} (from {host})", {{"title", titleOf(*meta, name)}, {"host", host}});
        tree->set("title", ONode::str(title.in(lang)));
        mj->second = tree->indented();
      }
    }
    for (int n = 2;; ++n) {
      auto k = keptName(name, n);
      if (!k) return fail(k.error());
      if (!folderExists(*k)) {
        as = *k;
        break;
      }
      // The title is ignored here, so a copy kept earlier from another host or in another language
      // is found again and not stored twice.
      if (samePack(*k, files, true)) return *k;
    }
  }
  if (auto st = writePackFolder(as, files); !st) return fail(st.error());
  return as;
}

// A malformed list gives an empty offer, not an error, but a title that is not a text fails the
// call. A pack that cannot be unpacked stays in the list without files, which offerStates reports
// as "bad".
Result<std::vector<Offered>> decodeOffer(const Json* packs) {
  std::vector<Offered> out;
  auto list = offerOK(packs);
  if (!list) return out;
  for (auto& e : *list) {
    Offered o;
    // offerOK has already made sure that name and data are texts, so neither is tested again.
    o.name = *e.get("name")->str();
    const Json* t = e.get("title");
    if (t && !t->str()) return fail("an offered pack's title is not a text");
    o.title = t ? *t->str() : std::string();
    if (auto f = decodePack(*e.get("data")->str())) o.files = std::move(*f);
    out.push_back(std::move(o));
  }
  return out;
}

JsonList offerStates(const std::vector<Offered>& offer) {
  JsonList out;
  for (auto& o : offer) {
    JsonObject e;
    e["name"] = Json(o.name);
    e["title"] = Json(o.title);
    if (o.files) e["state"] = Json(packState(o.name, *o.files));
    else e["state"] = Json("bad");
    out.emplace_back(std::move(e));
  }
  return out;
}

std::string hostOf(const Json& state) {
  std::string host = "Host";
  if (const Json* p = state.get("players"); p && p->list())
    for (auto& pl : *p->list()) {
      const Json* h = pl.get("host");
      const Json* n = pl.get("name");
      // With several hosts marked, the last one with a non-empty name wins.
      if (h && h->truth() && n && n->str() && !n->str()->empty()) host = *n->str();
    }
  return host;
}

// A text in wanted picks packs by that name, and failing to read one is then an error. Anything
// else takes the whole offer and skips unreadable packs. If storing fails midway, the packs stored
// before it stay.
Result<JsonList> keepOffered(const std::vector<Offered>& offer, const Json* wanted, const std::string& host,
                             const std::string& lang) {
  const JsonText* one = wanted ? wanted->str() : nullptr;
  JsonList out;
  bool seen = false;
  for (auto& o : offer) {
    if (one && o.name != *one) continue;
    seen = true;
    if (!o.files) {
      if (one) return fail(msgError("this pack of the host's cannot be read here"));
      continue;
    }
    auto as = keepPack(o.name, *o.files, host, lang);
    if (!as) return fail(as.error());
    JsonObject e;
    e["name"] = Json(o.name);
    e["as"] = Json(*as);
    out.push_back(Json(std::move(e)));
  }
  // An empty text in wanted also ends here, since no valid pack name is empty.
  if (one && !seen) return fail(msgError("no such thing"));
  return out;
}

}  // namespace content
