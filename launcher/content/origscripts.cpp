/*
 * Completes unfinished screenplay records, and the series and films they need, from a rule held as
 * JSON, and can undo this record by record. layerWith does the work on a copy of the documents:
 * series first, then films, then screenplays, because an episode depends on its series. A
 * screenplay is completed if the hash of its packed bytes matches the expected head, taken from
 * the opened original or from the rule entry itself. For trees with ordered members, layerOrdered
 * swaps in just the records that changed. Unlayering lays the rule over the pack again and
 * compares, so it needs no note of what was added.
 */
#include "content/origscripts.h"

#include <map>
#include <optional>
#include <set>

#include "content/pack.h"
#include "content/tables.h"

// The rule and the head hash are shared with the engine (common/), made from one authored source.
#include <origscripts.h>

namespace content {

namespace {

// A missing key or a value that is not a list gives an empty list, so a rule without one of its
// groups still parses and completes nothing there.
JsonList objectsOf(const Json& rule, const char* key) {
  JsonList out;
  if (const Json* l = rule.get(key); l && l->list())
    for (auto& e : *l->list())
      if (e.isObject()) out.push_back(e);
  return out;
}

int64_t intOr0(const Json& o, std::string_view k) { return intOf(o, k).value_or(0); }

// The records of a document by id, for changing in place (none when the check fails).
std::map<int64_t, Json*> index(Json& doc) {
  std::map<int64_t, Json*> out;
  // records() is called for its check alone: the loop below dereferences the list and each id
  // without testing them. The pointers lead into doc and hold as long as its list is not rebuilt.
  if (!records(doc)) return out;
  for (auto& r : *doc["records"].list()) out[*r.get("id")->integer()] = &r;
  return out;
}

}  // namespace

Result<OrigScripts> parseOrigScripts(std::string_view text) {
  auto v = parseJSON(text);
  if (!v) return fail(v.error());
  return OrigScripts{objectsOf(*v, "screenplays"), objectsOf(*v, "series"), objectsOf(*v, "films")};
}

const Result<OrigScripts>& loadOrigScripts() {
  static const Result<OrigScripts> rule = parseOrigScripts(zorbel::origscripts_rule_text());
  return rule;
}

std::string spHeadHash(ByteView rec) { return zorbel::head_hash_hex(zorbel::head_hash(rec)); }

// If the screenplays table is missing or unreadable, the result is empty, and layerWith with empty
// heads completes no screenplay.
Heads expectedHeads(const OrigScripts& rule, const Docs& original) {
  Heads out;
  const TableDef* sp = tableDef("screenplays");
  auto it = original.find("screenplays");
  if (!sp || it == original.end()) return out;
  auto recs = records(it->second);
  if (!recs) return out;
  for (auto& e : rule.screenplays) {
    int64_t id = intOr0(e, "id");
    auto r = recs->byId.find(id);
    if (r == recs->byId.end()) continue;
    // Both the unfinished test and the hash work on packed bytes, so a record that cannot be
    // packed gets no head and stays as it is.
    auto b = packRecord(*sp, id, *r->second);
    if (!b) continue;
    // Unfinished: no price and no role requirement (bytes 0-3 and 360-419).
    bool unfinished = true;
    for (size_t i = 0; i < b->size(); ++i)
      if ((i < 4 || (i >= 360 && i < 420)) && (*b)[i]) unfinished = false;
    if (unfinished) out[id] = spHeadHash(*b);
  }
  return out;
}

bool isLayeredTable(std::string_view t) { return t == "screenplays" || t == "series" || t == "films"; }

LayerResult layerWith(const OrigScripts& rule, const Docs& docs, const Heads* heads) {
  LayerResult out{docs, {}};
  // These pointers lead into out.docs, so they are taken after the copy. Later changes assign to
  // the records in place, which keeps the pointers valid.
  std::map<std::string, std::map<int64_t, Json*>> byId;
  for (const char* t : {"screenplays", "series", "films"})
    if (auto it = out.docs.find(t); it != out.docs.end()) byId[t] = index(it->second);
  // For a table that is not among the documents, byId[t] creates an empty map, so it behaves like
  // a table without the record.
  auto find = [&](const char* t, int64_t id) -> Json* {
    auto& m = byId[t];
    auto it = m.find(id);
    return it == m.end() ? nullptr : it->second;
  };
  std::set<int64_t> completed;
  for (auto& e : rule.series) {
    Json* s = find("series", intOr0(e, "id"));
    if (!s) continue;
    int64_t flags = intOr0(*s, "flags");
    // A series is completed only while it still has the rule's genre and original episode count
    // and the other values are unset. One that a pack has already filled in is left alone and does
    // not enter completed.
    if (intOr0(*s, "genre") != intOr0(e, "genre") || intOr0(*s, "episodes") != intOr0(e, "episodes_orig") ||
        intOr0(*s, "blocks") || (flags & 0x1F) || intOr0(*s, "episode_price") || intOr0(*s, "critics") ||
        intOr0(*s, "press"))
      continue;
    // The low five flag bits, known to be zero here, take the entry's family, and the higher bits
    // stay: flags 0x40 with family 3 become 0x43.
    for (const char* k : {"episodes", "blocks", "episode_price", "critics", "press"}) (*s)[k] = intOr0(e, k);
    (*s)["flags"] = intOr0(e, "family") | (flags & ~int64_t(0x1F));
    // A price the record already has wins over the rule's.
    if (intOr0(*s, "price") == 0) (*s)["price"] = intOr0(e, "price");
    completed.insert(intOr0(e, "id"));
  }
  for (auto& e : rule.films) {
    Json* f = find("films", intOr0(e, "id"));
    if (!f || intOr0(*f, "genre") != intOr0(e, "genre")) continue;
    // The low two bits of flags2 are left out of the comparison and kept from the record. With
    // 0x15 in the record, flags2_orig 0x14 and flags2 0x24, the result is 0x25.
    int64_t f2 = intOr0(*f, "flags2");
    if ((f2 & ~int64_t(3)) != (intOr0(e, "flags2_orig") & ~int64_t(3))) continue;
    (*f)["flags2"] = (f2 & 3) | (intOr0(e, "flags2") & ~int64_t(3));
  }
  const TableDef* sp = tableDef("screenplays");
  for (auto& e : rule.screenplays) {
    int64_t id = intOr0(e, "id");
    Json* r = find("screenplays", id);
    if (!r || !sp) continue;
    auto bytes = packRecord(*sp, id, *r);
    if (!bytes) continue;
    // Given heads replace the entries' own: an id without a head there is skipped, even if the
    // entry carries a matching "head".
    if (heads) {
      auto h = heads->find(id);
      if (h == heads->end() || h->second != spHeadHash(*bytes)) continue;
    } else {
      const Json* head = e.get("head");
      if (!head || !head->str() || *head->str() != spHeadHash(*bytes)) continue;
    }
    const Json* rec = e.get("record");
    if (!rec || !rec->isObject()) continue;
    // With bit 0 set, the screenplay belongs to the series in "target". It is completed only if
    // that series was completed above or already has both episodes and blocks; otherwise it would
    // point to a series without them.
    if (intOr0(*rec, "flags") & 1) {
      int64_t target = intOr0(*rec, "target");
      Json* s = find("series", target);
      if (!completed.count(target) && !(s && intOr0(*s, "episodes") != 0 && intOr0(*s, "blocks") != 0)) continue;
    }
    // The new record starts with the present id and text and then takes the rule's members, which
    // win. Other members of the old record are dropped.
    JsonObject next;
    for (const char* k : {"id", "text"})
      if (const Json* v = r->get(k)) next[k] = *v;
    for (auto& [k, v] : *rec->obj()) next[k] = v;
    // Texts from the rule go into empty slots only, so what a pack has written stays. Lists of
    // different lengths are skipped, since their slots would not correspond.
    if (const Json* et = e.get("text"); et && et->isObject())
      if (Json* rt = next.count("text") ? &next["text"] : nullptr; rt && rt->isObject())
        for (const char* lang : {"de", "en"}) {
          const Json* el = et->get(lang);
          Json* rl = rt->obj()->count(lang) ? &(*rt)[lang] : nullptr;
          if (!el || !el->list() || !rl || !rl->list() || el->list()->size() != rl->list()->size()) continue;
          for (size_t i = 0; i < el->list()->size(); ++i) {
            const Json& given = (*el->list())[i];
            Json& slot = (*rl->list())[i];
            bool empty = !slot.str() || slot.str()->empty();
            if (given.str() && empty) slot = given;
          }
        }
    *r = Json(std::move(next));
    out.ids.push_back(id);
  }
  return out;
}

// call_once lets several threads ask at the same time while one of them builds the layer. If the
// rule does not parse, the result is the plain original with no ids and no heads.
const Layered& layered(const Game& game) {
  std::call_once(game.layerOnce, [&] {
    auto l = std::make_shared<Layered>();
    l->docs = game.original;
    if (auto& rule = loadOrigScripts()) {
      l->heads = expectedHeads(*rule, game.original);
      auto r = layerWith(*rule, game.original, &l->heads);
      l->docs = std::move(r.docs);
      l->ids = std::move(r.ids);
    }
    game.layer = std::move(l);
  });
  return *game.layer;
}

// The heads come from the original, not from docs, so a pack's screenplay is completed only while
// its hashed bytes still equal the original's unfinished ones.
Result<LayerResult> layerOrigScripts(const Game& game, const Docs& docs) {
  auto& rule = loadOrigScripts();
  if (!rule) return fail(rule.error());
  return layerWith(*rule, docs, &layered(game).heads);
}

namespace {
int64_t nodeIdOf(const Json& v) { return intOf(v, "id").value_or(0); }
}  // namespace

// canonicalDoc works on a whole table document, so the record is wrapped in one and taken out
// again.
ONode canonicalRecord(const std::string& table, const Json& rec) {
  ONode doc = canonicalDoc(table, Json(JsonObject{{"records", JsonList{rec}}}));
  return doc.get("records")->items().at(0);
}

// Records equal to their layered form keep their own nodes, and with them their member order. If
// none differs, the tree is returned as it came.
ONode layerOrdered(const std::string& table, const ONode& tree, const Json& layeredDoc) {
  auto recs = records(layeredDoc);
  const ONode* list = tree.kind() == 'o' ? tree.get("records") : nullptr;
  if (!recs || !list || list->kind() != 'a') return tree;
  NodeList<ONode> items = list->items();
  bool changed = false;
  for (auto& item : items) {
    Json v = item.value();
    if (!v.isObject()) continue;
    auto it = recs->byId.find(nodeIdOf(v));
    if (it == recs->byId.end() || equal(v, *it->second)) continue;
    item = canonicalRecord(table, *it->second);
    changed = true;
  }
  if (!changed) return tree;
  ONode out = tree.copy();
  out.get("records")->items() = std::move(items);
  return out;
}

// Without the series table in the selection, screenplays that belong to a series stay unfinished,
// because their series cannot be found. at() finds each table, since the layered documents have
// the same keys as plain.
std::map<std::string, ONode> layerSelection(const Game& game, const std::map<std::string, ONode>& tables) {
  Docs plain;
  for (auto& [t, tree] : tables)
    if (isLayeredTable(t)) {
      Json v = tree.value();
      if (v.isObject()) plain[t] = std::move(v);
    }
  auto l = layerOrigScripts(game, plain);
  if (!l) return tables;
  auto out = tables;
  for (auto& [t, doc] : l->docs) out[t] = layerOrdered(t, tables.at(t), doc);
  return out;
}

// active_ is set last, so after an early return apply() leaves each record alone. layer_ must be
// filled before lay_, which points into it. packDocs should hold the series as well when
// screenplays are unlayered, as their completion depends on them.
Unlayering::Unlayering(const OrigScripts* rule, const Heads* heads, const std::string& table, const Docs& packDocs)
    : table_(table) {
  if (!rule || !isLayeredTable(table)) return;
  layer_ = layerWith(*rule, packDocs, heads);
  auto plainIt = packDocs.find(table);
  auto layIt = layer_.docs.find(table);
  if (plainIt == packDocs.end() || layIt == layer_.docs.end()) return;
  auto plain = records(plainIt->second);
  auto lay = records(layIt->second);
  if (!plain || !lay) return;
  plain_ = std::move(*plain);
  lay_ = std::move(*lay);
  active_ = true;
}

Unlayering::Unlayering(const Game& game, const std::string& table, const Docs& packDocs)
    : Unlayering(loadOrigScripts() ? &*loadOrigScripts() : nullptr,
                 loadOrigScripts() && isLayeredTable(table) ? &layered(game).heads : nullptr, table, packDocs) {}

bool Unlayering::apply(ONode& item) const {
  if (!active_ || item.kind() != 'o') return false;
  Json v = item.value();
  int64_t id = nodeIdOf(v);
  auto p = plain_.byId.find(id);
  auto q = lay_.byId.find(id);
  if (p == plain_.byId.end() || q == lay_.byId.end()) return false;
  // Taken back only if the rule changed this record and the sent one still equals the layered
  // form. A record edited on top of the layer differs from it and is kept whole, with the values
  // the rule added.
  if (equal(*p->second, *q->second) || !equal(v, *q->second)) return false;
  item = canonicalRecord(table_, *p->second);
  return true;
}

ONode unlayerWith(const OrigScripts& rule, const Heads* heads, const std::string& table, const ONode& recsTree,
                  const Docs& packDocs) {
  if (!isLayeredTable(table) || recsTree.kind() != 'a') return recsTree;
  Unlayering u(&rule, heads, table, packDocs);
  ONode out = recsTree;
  bool changed = false;
  for (auto& item : out.items()) changed |= u.apply(item);
  return changed ? out : recsTree;
}

}  // namespace content
