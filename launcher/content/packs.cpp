/*
 * Turns folders of JSON table documents into game resource files. openGame loads the game's own
 * files into a Game, which the other functions take as the constant base. A selection such as
 * "a+b" is checked by packNames, read pack by pack through modDocs and merged by combineFrom;
 * buildMod then hands the merged documents to buildDocs, which packs them and swaps the new files
 * in together. A table read by modTable is filled up with the original's records, so later steps
 * compare whole tables instead of single edits. Failures travel up as Result or Status values.
 */
#include "content/packs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "content/checks.h"
#include "content/pack.h"
#include "content/studios.h"
#include "core/files.h"
#include "core/messages.h"
#include "core/safes.h"
#include "cp437.h"
#include "game_files.h"
#include "stale_temps.h"
#include "core/text.h"

namespace content {

// ---- the game folder ----

Result<std::shared_ptr<const Game>> openGame(const std::string& folder) {
  // Filled here while still mutable and handed out as a pointer to const, so nothing after this
  // function changes it.
  auto g = std::make_shared<Game>();
  g->dir = absPath(folder);
  for (auto n : zorbel::kRscSources) {
    std::string p = joinPath(g->dir, std::string(n));
    if (!pathExists(p)) return fail(p + " not found (--game DIR: the directory with the original game files)");
  }
  // The engine's own check of the two files it is given (the safe holds copies of these alone): a
  // folder it would refuse is refused here, in its words.
  if (std::string fault = zorbel::game_sources_fault(g->dir); !fault.empty()) return fail(fault);
  // The game's own two files and no others: the network game's files hash covers just these, so an
  // extra resource file in one player's folder must not change the content that player sees.
  for (auto n : zorbel::kRscSources) g->paths.push_back(joinPath(g->dir, std::string(n)));
  // The order of g->paths matters beyond this call: buildDocs names its output files by the same
  // index.
  auto res = readResources(std::vector<std::filesystem::path>(g->paths.begin(), g->paths.end()));
  if (!res) return fail(res.error());
  auto docs = exportTables(*res);
  if (!docs) return fail(docs.error());
  // The fixed tables become the original, so every later test for "changed" compares with them and
  // not with the raw export.
  auto [fixed, names] = applyDataFixes(*docs);
  g->original = std::move(fixed);
  g->datafixes = std::move(names);
  auto save = res->get(43);
  if (!save) return fail(save.error());
  // Guards the copy below: the floors are kFloorBytes long and start at byte 23544 of the start
  // savegame.
  if (save->size() < 23544 + kFloorBytes) return fail("the start savegame is too short");
  g->floors.assign(save->begin() + 23544, save->begin() + 23544 + kFloorBytes);
  g->doors = studioDoors(g->floors);
  for (auto [lang, n] : {std::pair{"de", 199}, std::pair{"en", 253}}) {
    auto t = res->get(n);
    // A language whose text resource cannot be had is left out of g->texts; that is no error.
    if (!t) continue;
    std::vector<std::string> list;
    size_t s = 0;
    // Runs one step past the last byte so that a text without a closing zero is kept too. The
    // bytes "A", 0, "B" give two texts; "A", 0 gives "A" and an empty one.
    for (size_t i = 0; i <= t->size(); ++i)
      if (i == t->size() || (*t)[i] == 0) {
        list.push_back(zorbel::cp437_decode(t->subspan(s, i - s)));
        s = i + 1;
      }
    g->texts[lang] = std::move(list);
  }
  return std::shared_ptr<const Game>(std::move(g));
}

// ---- pack folders ----

std::string modsDir() {
  const char* m = std::getenv("ZORBEL_MODS");
  // A variable that is set but empty counts as unset.
  if (m && *m) return m;
  return rootPath("mods");
}

// The letters are compared as plain ASCII ranges, so the locale has no say. Dots and slashes are
// out, which keeps a name to one path component, and so is "+", which packNames uses as its
// separator.
bool validModName(std::string_view n) {
  if (n.empty() || n.size() > 40) return false;
  return std::all_of(n.begin(), n.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// A folder that does not exist is no error here: writePackFolder needs the path of a pack still to
// be made, and readers test with isDir themselves.
Result<std::string> modDir(const std::string& name) {
  if (!validModName(name)) return fail(msgError("a mod name is 1-40 letters, digits, - or _"));
  std::string dir = joinPath(modsDir(), name);
  // A pack folder that is a link to a folder elsewhere is neither read nor written through.
  if (pathExists(dir) && realPlaceIn(dir, modsDir()).empty()) return fail(outsideMods(dir));
  return dir;
}

Error outsideMods(const std::string& path) {
  return msgError("{file}: lies outside the mods folder", {{"file", rel(path)}});
}

Result<std::string> readPackFile(const std::string& path, std::size_t maxBytes) {
  // The place is checked before the file is opened, so a link inside a pack folder cannot lead the
  // read elsewhere. An empty answer counts as outside.
  if (realPlaceIn(path, modsDir()).empty()) return fail(outsideMods(path));
  return readFile(path, maxBytes);
}

Result<Json> readPackJSON(const std::string& path, std::size_t maxBytes) {
  auto b = readPackFile(path, maxBytes);
  if (!b) return fail(b.error());
  return parseJSON(*b);
}

bool isDir(const std::string& path) { return isDirectory(path); }

Result<JsonObject> modMeta(const std::string& name) {
  auto dir = modDir(name);
  if (!dir) return fail(dir.error());
  std::string p = joinPath(*dir, "mod.json");
  // A pack without "mod.json" has no flags and no sources, the same as one whose file is an empty
  // object.
  if (!pathExists(p)) return JsonObject{};
  auto v = readPackJSON(p, kModJsonMax);
  if (!v) return fail(p + ": " + v.error().what());
  if (!v->isObject()) return fail(p + ": not an object");
  return *v->obj();
}

// Adds the original records whose ids the pack does not have; on a shared id the pack's record
// stays. With original ids 1, 2, 3 and pack ids 2, 7 the result is 1, 2, 3, 7, where 2 is the
// pack's. If either document has no usable records, the pack's comes back unchanged and
// combineFrom reports it.
Json withOriginal(const Json& doc, const Json& original) {
  auto recs = records(doc);
  if (!recs) return doc;
  auto orig = records(original);
  if (!orig) return doc;
  JsonList add;
  for (auto& [id, r] : orig->byId)
    if (!recs->byId.count(id)) add.push_back(*r);
  if (add.empty()) return doc;
  Json out = doc;
  JsonList& list = *out["records"].list();
  list.insert(list.end(), add.begin(), add.end());
  // The ids are dereferenced without a test, which relies on records() having accepted both lists
  // above.
  std::stable_sort(list.begin(), list.end(),
                   [](const Json& a, const Json& b) { return *a.get("id")->integer() < *b.get("id")->integer(); });
  return out;
}

Result<Json> modTable(const Game& game, const std::string& name, const std::string& table) {
  auto dir = modDir(name);
  if (!dir) return fail(dir.error());
  auto orig = game.original.find(table);
  // Static because the reference below is bound to it when the game has no such table.
  static const Json none = JsonObject{};
  const Json& original = orig == game.original.end() ? none : orig->second;
  std::string p = joinPath(*dir, table + ".json");
  if (!pathExists(p)) return original;
  auto v = readPackJSON(p);
  if (!v) return fail(p + ": " + v.error().what());
  if (!v->isObject()) return fail(p + ": not a table");
  return withOriginal(*v, original);
}

// The result has an entry for each table, also where the pack has no file for it. One unreadable
// table fails the whole pack.
Result<Docs> modDocs(const Game& game, const std::string& name) {
  Docs out;
  for (auto& t : tableList()) {
    auto d = modTable(game, name, std::string(t.name));
    if (!d) return fail(d.error());
    out[std::string(t.name)] = std::move(*d);
  }
  return out;
}

// Only a record equal to the original of the same id is not the pack's own. Whatever cannot be
// compared (no original, not an object, no id) counts as own, so that ownEntries does not drop it.
bool ownRecord(const ONode& item, const Records* original) {
  if (!original || item.kind() != 'o') return true;
  Json v = item.value();
  auto id = intOf(v, "id");
  if (!id) return true;
  auto it = original->byId.find(*id);
  return !(it != original->byId.end() && equal(v, *it->second));
}

std::vector<bool> ownRecords(const NodeList<ONode>& items, const Json& original) {
  auto orig = records(original);
  std::vector<bool> own(items.size(), true);
  for (size_t k = 0; k < items.size(); k++) own[k] = ownRecord(items[k], orig ? &*orig : nullptr);
  return own;
}

ONode ownEntries(ONode out, const Json& original) {
  ONode* recs = out.get("records");
  if (!recs || recs->kind() != 'a') return out;
  auto& items = recs->items();
  // Decided for all items before the loop below starts to move them out.
  auto own = ownRecords(items, original);
  NodeList<ONode> kept;
  for (size_t k = 0; k < items.size(); k++)
    if (own[k]) kept.push_back(std::move(items[k]));
  items = std::move(kept);
  return out;
}

// Collects the pack's own name and, for a complete pack, the names it was made from, at any depth.
// The caller's seen set is shared by the whole recursion: if a names b and b names a, the second
// visit to a returns an empty set and the walk ends.
Result<std::set<std::string>> packContents(const std::string& name, std::set<std::string>& seen) {
  if (seen.count(name)) return std::set<std::string>{};
  seen.insert(name);
  std::set<std::string> out{name};
  auto meta = modMeta(name);
  if (!meta) return fail(meta.error());
  auto c = meta->find("complete");
  // Without "complete" the pack stands for itself alone, even if "from" lists others.
  if (c == meta->end() || !c->second.truth()) return out;
  std::vector<std::string> from;
  if (auto f = meta->find("from"); f != meta->end()) {
    if (auto* s = f->second.str()) from.push_back(*s);
    else if (auto* l = f->second.list())
      for (auto& e : *l)
        if (auto* s = e.str()) from.push_back(*s);
  }
  for (auto& n : from) {
    auto d = validModName(n) ? modDir(n) : Result<std::string>(fail("no mod"));
    // A source that is not installed, or whose name is not valid, is skipped; it does not make the
    // pack unusable.
    if (!d || !isDir(*d)) continue;
    auto sub = packContents(n, seen);
    if (!sub) return fail(sub.error());
    out.insert(sub->begin(), sub->end());
  }
  return out;
}

Result<std::vector<std::string>> packNames(const std::string& spec) {
  std::vector<std::string> parts;
  size_t s = 0;
  while (true) {
    // Empty parts are kept, so "a++b" and an empty spec fail in modDir below.
    size_t p = spec.find('+', s);
    parts.push_back(spec.substr(s, p == std::string::npos ? std::string::npos : p - s));
    if (p == std::string::npos) break;
    s = p + 1;
  }
  for (auto& part : parts) {
    auto dir = modDir(part);
    if (!dir) return fail(dir.error());
    if (!isDir(*dir)) return fail(msgError("no mod {name}", {{"name", part}}));
  }
  // Names are compared in lower case: "Foo+foo" is one pack twice, also where the file system
  // keeps the two apart.
  std::set<std::string> lower;
  for (auto& part : parts) {
    if (!lower.insert(lowerAscii(part)).second) return fail(msgError("a mod twice in {spec}", {{"spec", spec}}));
  }
  // Maps each contained pack to the part of the spec that brought it in.
  std::map<std::string, std::string> owner;
  for (auto& part : parts) {
    std::set<std::string> seen;
    auto names = packContents(part, seen);
    if (!names) return fail(names.error());
    for (auto& n : *names) {  // std::set walks in byte order
      if (auto it = owner.find(n); it != owner.end()) {
        // Names the pack that contains n, whichever came first. If b is complete and made from a,
        // both "a+b" and "b+a" report that "a" is in "b". If a and b both contain c, the earlier
        // part is named.
        std::string other = it->second == n ? part : it->second;
        return fail(msgError("\"{pack}\" is in \"{other}\" already", {{"pack", n}, {"other", other}}));
      }
      owner[n] = part;
    }
  }
  return parts;
}

// ---- combining ----

Result<Combined> combineFrom(const Docs& original, const std::vector<Pack>& packs) {
  // Working state of one table: result is the merged outcome by id, orig holds the ids the game
  // itself has, and versions gathers the packs' changed copies of original records, in pack order,
  // for the conflict report.
  struct Table {
    const TableDef* def;
    std::map<int64_t, Json> result;
    std::set<int64_t> orig;
    std::map<int64_t, std::vector<std::pair<std::string, Json>>> versions;
  };
  std::vector<Table> tables;
  for (auto& t : tableList()) {
    Table tb{&t, {}, {}, {}};
    auto o = original.find(t.name);
    if (o != original.end()) {
      auto recs = records(o->second);
      if (!recs) return fail(recs.error());
      for (auto& [id, r] : recs->byId) {
        tb.result[id] = *r;
        tb.orig.insert(id);
      }
    }
    tables.push_back(std::move(tb));
  }
  Combined out;
  JsonList added;
  for (size_t i = 0; i < packs.size(); ++i) {
    const Pack& pk = packs[i];
    // Old to new number of this pack's added entries, by table. It starts empty for each pack,
    // because two packs may use the same number for different entries. The first pass over the
    // tables fills it completely before the second one looks up screenplay targets.
    std::map<std::string, std::map<int64_t, int64_t>> renum;
    JsonObject addedBy, moved;
    for (auto& tb : tables) {
      std::string tn(tb.def->name);
      if (tb.def->max == 0) continue;  // only films, series and ads take new entries
      auto d = pk.docs.find(tn);
      if (d == pk.docs.end()) continue;
      auto recs = records(d->second);
      if (!recs) return fail(recs.error());
      std::vector<const Json*> fresh;
      for (auto* r : recs->list)
        if (!tb.orig.count(*r->get("id")->integer())) fresh.push_back(r);
      std::stable_sort(fresh.begin(), fresh.end(),
                       [](const Json* a, const Json* b) { return *a->get("id")->integer() < *b->get("id")->integer(); });
      // The map is ordered, so its last key is the highest number in use. The first pack keeps its
      // numbers and later ones continue after the highest: with originals up to 100 and a first
      // pack adding 105, the second pack's 101 and 102 become 106 and 107.
      int64_t max = tb.result.empty() ? 0 : tb.result.rbegin()->first;
      int64_t lo = 0, hi = 0, count = 0, movedCount = 0;
      for (auto* r : fresh) {
        int64_t own = *r->get("id")->integer();
        int64_t id = i == 0 ? own : ++max;
        // Original ids were left out of fresh, so a number already taken at this point comes from
        // the same pack.
        if (i == 0 && tb.result.count(id))
          return fail(msgError("pack {pack}: {entry} #{id} twice", {{"pack", pk.name}, {"entry", tb.def->singular}, {"id", id}}));
        // The limit applies to the number itself, so a first pack with a single new entry numbered
        // 1000 is refused too.
        if (id > 999)
          return fail(msgError("more than 999 {table} with pack {pack}", {{"table", tb.def->plural}, {"pack", pk.name}}));
        renum[tn][own] = id;
        Json copy = *r;
        copy["id"] = id;
        tb.result[id] = std::move(copy);
        out.sources[tn][id] = {int(i), own};
        lo = count == 0 ? id : std::min(lo, id);
        hi = count == 0 ? id : std::max(hi, id);
        ++count;
        if (id != own) ++movedCount;
      }
      // Reported as lowest number, highest number and count; the range may have gaps, so the count
      // cannot be worked out from the other two.
      if (count > 0) addedBy[tn] = JsonList{lo, hi, count};
      if (movedCount > 0) moved[tn] = movedCount;
    }
    for (auto& tb : tables) {
      std::string tn(tb.def->name);
      auto d = pk.docs.find(tn);
      if (d == pk.docs.end()) continue;
      auto recs = records(d->second);
      if (!recs) return fail(recs.error());
      auto origDoc = original.find(tn);
      auto origRecs = origDoc == original.end() ? Result<Records>(Records{}) : records(origDoc->second);
      for (auto* r : recs->list) {
        int64_t id = *r->get("id")->integer();
        // Ids the game does not have were dealt with in the first pass, or are left out if their
        // table takes no new entries.
        if (!tb.orig.count(id)) continue;
        // Packs read by modDocs carry the untouched originals as well. Without this test a later
        // pack would undo an earlier pack's change with its plain copy of the original.
        if (origRecs && origRecs->byId.count(id) && equal(*r, *origRecs->byId.at(id))) continue;
        Json copy = *r;
        if (tn == "screenplays")
          if (auto* tg = copy.get("target"); tg && tg->truth())
            if (auto target = tg->integer()) {
              // The lowest bit of "flags" tells whether the target is a series or a film, and so
              // which renumbering applies. If this pack's film 101 became 106, a target of 101
              // becomes 106; a number not in the map, such as an original film's, stays.
              bool series = lenientInt(copy, "flags") & 1;
              auto& m = renum[series ? "series" : "films"];
              if (auto it = m.find(*target); it != m.end()) copy["target"] = it->second;
            }
        tb.versions[id].emplace_back(pk.name, copy);
        // Overwrites what an earlier pack put there, so the last pack in the spec wins.
        tb.result[id] = std::move(copy);
        out.sources[tn][id] = {int(i), id};
      }
    }
    added.emplace_back(JsonObject{{"name", pk.name}, {"added", std::move(addedBy)}, {"moved", std::move(moved)}});
  }
  JsonList conflicts;
  for (auto& tb : tables)
    for (auto& [id, vs] : tb.versions) {
      if (vs.size() < 2) continue;
      bool differ = false;
      // Comparing each version with the last is enough: if all equal it, they equal one another,
      // and packs that made the same change are no conflict.
      for (size_t k = 0; k + 1 < vs.size(); ++k) differ |= !equal(vs[k].second, vs.back().second);
      if (!differ) continue;
      JsonList names;
      for (auto& v : vs) names.emplace_back(v.first);
      conflicts.emplace_back(JsonObject{
          {"table", std::string(tb.def->name)}, {"id", id}, {"packs", std::move(names)}, {"wins", vs.back().first}});
    }
  out.report["packs"] = std::move(added);
  out.report["conflicts"] = std::move(conflicts);
  for (auto& tb : tables) {
    std::string tn(tb.def->name);
    // Everything but the records comes from the original document; other fields of a pack's
    // document do not reach a merged table.
    Json doc = original.count(tn) ? original.at(tn) : Json(JsonObject{});
    JsonList list;
    list.reserve(tb.result.size());
    // Moves the records out, so tb.result must not be read after this. The map's order leaves them
    // sorted by id.
    for (auto& [id, r] : tb.result) list.push_back(std::move(r));
    doc["records"] = std::move(list);
    out.docs[tn] = std::move(doc);
  }
  return out;
}

Result<Selection> packsDocs(const Game& game, const std::string& spec) {
  auto names = packNames(spec);
  if (!names) return fail(names.error());
  std::vector<Pack> packs;
  for (auto& n : *names) {
    auto d = modDocs(game, n);
    if (!d) return fail(d.error());
    packs.push_back({n, std::move(*d)});
  }
  auto c = combineFrom(game.original, packs);
  if (!c) return fail(c.error());
  Selection sel;
  // A single pack keeps its own documents, with fields and records that merging would leave out;
  // combineFrom still ran for the report. It works on copies, so the documents can be moved out
  // here.
  sel.docs = packs.size() == 1 ? std::move(packs[0].docs) : std::move(c->docs);
  sel.report = std::move(c->report);
  return sel;
}

// ---- building ----

namespace {

std::atomic<unsigned long long> stageCounter{0};

// The process id keeps two processes apart and the atomic counter two calls within one, so no two
// running stages share a name.
std::string sideName(const std::string& path, const char* what) {
  return path + "." + std::to_string(::getpid()) + "-" + std::to_string(++stageCounter) + what;
}

// Writes the bytes beside the target, on the disk before it is swapped in.
Result<std::string> stage(const std::string& path, const Bytes& bytes) {
  // What a killed build left beside this file goes first.
  zorbel::remove_stale_temps(path, ".new");
  zorbel::remove_stale_temps(path, ".old");
  std::string tmp = sideName(path, ".new");
  // O_EXCL makes the call fail if the name exists already, so no other file is ever overwritten or
  // written through a link.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return fail(Error::system("open", tmp, errno));
  size_t done = 0;
  int err = 0;
  // write may take fewer bytes than asked, so the loop goes on from done; an interrupted call is
  // simply repeated.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    done += size_t(n);
  }
  // The first error is the one reported: a failed write skips fsync, and an error from close
  // counts only if there was none before.
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (err) {
    ::unlink(tmp.c_str());
    return fail(Error::system("write", tmp, err));
  }
  return tmp;
}

}  // namespace

namespace {
std::string buildJournal(const std::string& folder) { return joinPath(folder, kBuildJournal); }
}  // namespace

// The numbers of the resources a build replaces. The studios have no record resource of their own
// in this list, because buildDocs writes them into 43 and 208.
std::vector<int> packBuildResources() {
  std::vector<int> out = {43, 208};
  for (auto& t : tableList()) {
    if (t.name != "studios") out.push_back(t.resource);
    if (t.texts.kind != TextKind::None)
      for (auto lang : kLangs) out.push_back(t.texts.resource(lang));
  }
  return out;
}

Status buildDocs(const Game& game, const Docs& given, const std::vector<std::string>& sources, const std::string& folder) {
  // A build a kill interrupted is completed before anything reads the folder's files.
  if (auto s = settleFiles(buildJournal(folder)); !s) return s;
  const Docs* docs = &given;
  Docs withStudios;
  // The studios are needed below for resources 43 and 208, so documents without them get the
  // game's own. The copy lives beside the pointer, which must stay valid to the end.
  if (!given.count("studios")) {
    withStudios = given;
    if (auto o = game.original.find("studios"); o != game.original.end()) withStudios["studios"] = o->second;
    docs = &withStudios;
  }
  if (auto s = gameProblems(game, *docs); !s) return s;
  // Runs before any resource is read or packed, so an unfinished pack leaves the files as they
  // are.
  auto inc = incomplete(*docs, game.original);
  if (!inc.empty()) return fail(msgError("not playable yet -- {list}", {{"list", Joined{"; ", std::move(inc)}}}));
  auto res = readResources(std::vector<std::filesystem::path>(sources.begin(), sources.end()));
  if (!res) return fail(res.error());
  auto packed = buildTables(*docs);
  if (!packed) return fail(packed.error());
  // kStudiosKey is -1 and no resource number; it has to be gone before the loop below asks
  // res->where for the file of each entry.
  Bytes studios = std::move((*packed)[kStudiosKey]);
  packed->erase(kStudiosKey);
  auto r43 = res->get(43);
  if (!r43) return fail(r43.error());
  // The packed tables go in first and the studios are then put into that result, so both changes
  // end up in 43. The 23544 passed there is the offset from which openGame took the floors.
  Bytes save = patchStartSave(*r43, *packed);
  (*packed)[43] = putStudios(save, studios, game.floors, 34642, 23544, game.doors);
  auto r208 = res->get(208);
  if (!r208) return fail(r208.error());
  (*packed)[208] = putStudios(*r208, studios, game.floors, 8, 4248, game.doors);

  // Sorts the packed resources by the file that holds each one, since writeRsc makes one file's
  // image at a time.
  std::vector<std::map<int, Bytes>> perFile(res->files.size());
  for (auto& [n, bytes] : *packed) {
    auto w = res->where(n);
    if (!w) return fail(w.error());
    perFile[*w][n] = std::move(bytes);
  }
  // Every image is made before anything is written; then all are staged and swapped in together.
  std::vector<Bytes> images;
  for (size_t i = 0; i < res->files.size(); ++i) {
    auto img = writeRsc(res->files[i].data, perFile[i]);
    if (!img) return fail(img.error());
    images.push_back(std::move(*img));
  }
  // The resource files of one build belong together (a safe's tapes and the content span both):
  // after a kill the folder holds the old build or the new one, never one file of each.
  std::vector<std::pair<std::string, std::string_view>> files;
  for (size_t i = 0; i < images.size(); ++i) {
    // The name comes from the game's own path where there is one, so the build keeps the game's
    // file names wherever the source was read from. The views stored below point into images,
    // which must not change until replaceFiles returns.
    std::string target = joinPath(folder, baseName(game.paths.size() > i ? game.paths[i] : sources[i]));
    // What builds of an earlier kind left when a kill stopped them: their staged files and the
    // copies of the old files they kept while they swapped.
    zorbel::remove_stale_temps(target, ".new");
    zorbel::remove_stale_temps(target, ".old");
    files.emplace_back(target, std::string_view(reinterpret_cast<const char*>(images[i].data()), images[i].size()));
  }
  return replaceFiles(buildJournal(folder), files);
}

Result<std::string> buildMod(const Game& game, const std::string& spec) {
  auto sel = packsDocs(game, spec);
  if (!sel) return fail(sel.error());
  // Each set of game files has its own build of the selection, and with it its own tapes.
  std::string folder = packSafeFor(spec, game.dir);
  // Held until the function returns, so settling, choosing the sources and writing all happen
  // under the same lock.
  auto lock = lockSafe(folder, true);
  if (auto s = mkdirAll(folder); !s) return fail(s.error());
  // The folder's own files are sources of the build: a build a kill interrupted is completed first.
  if (auto s = settleFiles(buildJournal(folder)); !s) return fail(s.error());
  std::vector<std::string> sources;
  for (auto& p : game.paths) {
    std::string mine = joinPath(folder, baseName(p));
    // A file from an earlier build is preferred to the game's own, so resources the build does not
    // replace keep the folder's contents.
    sources.push_back(pathExists(mine) ? mine : p);
  }
  if (auto s = buildDocs(game, sel->docs, sources, folder); !s) return fail(s.error());
  return folder;
}

// Builds the pack in a temporary folder and renames that into place at the end, so the pack
// appears with all its files or not at all. A target folder that already has files makes the last
// rename fail and stays untouched.
Status writePackFolder(const std::string& name, const std::map<std::string, std::string>& files) {
  auto target = modDir(name);
  if (!target) return fail(target.error());
  // The leading dot is not allowed by validModName, so the half-written folder is never listed or
  // opened as a pack. The name depends only on the pack's, so two saves of one pack meet at the
  // same lock.
  std::string tmp = joinPath(modsDir(), ".keep-" + sha1Hex(name).substr(0, 8));
  auto lock = lockDir(tmp);
  // Clears what an interrupted save of the same pack left, which would otherwise be renamed into
  // the new pack.
  if (auto s = removeAll(tmp); !s) return s;
  if (auto s = mkdirAll(tmp); !s) return s;
  for (auto& [file, bytes] : files) {  // byte order of the names
    // Only plain names are taken, as a slash or ".." would place the file outside the temporary
    // folder.
    if (file.find('/') != std::string::npos || file == "." || file == "..") {
      removeAll(tmp);
      return fail(file + ": not a pack file name");
    }
    auto st = stage(joinPath(tmp, file), Bytes(bytes.begin(), bytes.end()));
    if (!st) {
      removeAll(tmp);
      return fail(st.error());
    }
    if (::rename(st->c_str(), joinPath(tmp, file).c_str()) != 0) {
      int e = errno;
      removeAll(tmp);
      return fail(Error::system("rename", *st, e));
    }
  }
  if (::rename(tmp.c_str(), target->c_str()) != 0) {
    int e = errno;
    removeAll(tmp);
    return fail(Error::system("rename", tmp, e));
  }
  return {};
}

}  // namespace content
