// The news tables' checks: values the editor's fields allow but the game's news agency cannot play.
#include <set>

#include "content/checks.h"
#include "content/tables.h"

namespace content {

namespace {

// A node's successor may be 0, a node from 1 to kNodes, or kStoryEnds, so 400 and 9999 pass and
// 401 is reported.
constexpr int64_t kNodes = 400, kTopics = 50, kStoryEnds = 9999;
// A node's value and the phrases' values keep an item's value within the price classes (0 to
// 100): the item is the node's value times 30 % plus 7 % per point of the phrases' mean.
constexpr int64_t kValueMax = 100, kPhraseValueMax = 10;

// The id holds the table, the record number and the faulty value, but no position in a list. A
// pack that swaps one bad value for another bad one is therefore still reported, even where the
// original had a fault in the same record.
struct Found {
  std::string id;  // the same fault in the original is not held against a pack
  Msg m;
};

// Null stands for a missing member as well as for one that is not a list, so callers use list() on
// the result without a further test.
const Json* listOf(const Json& rec, std::string_view key) {
  const Json* l = rec.get(key);
  return l && l->list() ? l : nullptr;
}

// An element that is not a whole number reads as 0, which the checks below take for an empty slot
// or a missing phrase. The index must lie within the list.
int64_t elem(const Json& list, size_t i) {
  auto v = (*list.list())[i].integer();
  return v ? *v : 0;
}

std::vector<Found> newsFaults(const Docs& docs) {
  std::vector<Found> out;
  // A table that is missing or that records() refuses gives nullopt; its checks are skipped
  // without a message.
  auto table = [&](const char* name) -> std::optional<Records> {
    auto d = docs.find(name);
    if (d == docs.end()) return std::nullopt;
    auto r = records(d->second);
    return r ? std::optional<Records>(std::move(*r)) : std::nullopt;
  };
  auto add = [&](const TableDef& t, int64_t id, const Word& what, std::string key, Msg problem) {
    out.push_back({std::string(t.name) + "#" + std::to_string(id) + "/" + key, fieldProblem(t, id, what, std::move(problem))});
  };

  auto nodes = table("news_nodes");
  if (nodes) {
    const TableDef& t = *tableDef("news_nodes");
    for (auto [id, r] : nodes->byId) {
      if (id < 1 || id > kNodes) continue;
      if (int64_t v = lenientInt(*r, "value"); v < 0 || v > kValueMax)
        add(t, id, {"value", "Wert"}, "value=" + std::to_string(v), between(v, 0, kValueMax));
      if (const Json* s = listOf(*r, "successors"))
        for (size_t g = 0; g < s->list()->size(); ++g)
          if (int64_t n = elem(*s, g); n != 0 && n != kStoryEnds && (n < 1 || n > kNodes))
            add(t, id, {"successors", "Nachfolger"}, "next=" + std::to_string(n),
                Msg("{value} is neither a news node (1-400) nor the end (9999)", {{"value", n}}));
    }
  }

  auto topics = table("news_topics");
  // Topics with at least one nonzero phrase value. The set must be complete before the templates
  // are read, because their parts are checked against it.
  std::set<int64_t> withPhrase;
  if (topics) {
    const TableDef& t = *tableDef("news_topics");
    for (auto [id, r] : topics->byId) {
      const Json* p = listOf(*r, "phrase_value");
      if (!p) continue;
      for (size_t k = 0; k < p->list()->size(); ++k) {
        int64_t v = elem(*p, k);
        if (v != 0) withPhrase.insert(id);
        if (id >= 1 && id <= kTopics && (v < 0 || v > kPhraseValueMax))
          add(t, id, {"phrase values", "Phrasenwerte"}, "phrase=" + std::to_string(v), between(v, 0, kPhraseValueMax));
      }
    }
  }

  if (auto templates = table("news_templates")) {
    const TableDef& t = *tableDef("news_templates");
    for (auto [id, r] : templates->byId) {
      if (id < 1 || id > kTopics) continue;
      if (int64_t s = lenientInt(*r, "start_node"); s < 1 || s > kNodes)
        add(t, id, {"start node", "Startnachricht"}, "start=" + std::to_string(s), between(s, 1, kNodes));
      const Json* parts = listOf(*r, "parts");
      if (!parts) continue;
      for (size_t j = 0; j < parts->list()->size(); ++j) {
        const int64_t raw = elem(*parts, j);
        // Values above 32767 wrap to negative ones: 65535 becomes -1, while 32767 stays.
        const int64_t p = raw > 32767 ? raw - 65536 : raw;  // the game reads the word signed
        if (p == 0 || (p >= 1000 && p <= 1999)) continue;  // none, or the word before it
        const Word what{"parts", "Teile"};
        if (p < -999 || p > 2999) {
          add(t, id, what, "part=" + std::to_string(p), between(p, -999, 2999));
          continue;
        }
        // The remainder drops the thousands: 7 and 2007 both mean topic 7, and 2000 gives 0, which
        // is reported as no topic.
        const int64_t topic = p % 1000;
        // The phrase test needs the topics table; without it the set would be empty and each part
        // would be reported.
        if (topic < 1 || topic > kTopics)
          add(t, id, what, "part=" + std::to_string(p),
              Msg("{value}: no such news topic (1-50)", {{"value", raw}}));
        else if (topics && !withPhrase.count(topic))
          add(t, id, what, "topic=" + std::to_string(topic),
              Msg("news topic {topic} has no phrase", {{"topic", topic}}));
      }
    }
  }
  return out;
}

}  // namespace

// Both sets of documents go through the same checks, and faults are matched by id, so what the
// original already contains is dropped. The rest keep the order in which they were found.
std::vector<Msg> newsProblems(const Docs& docs, const Docs& original) {
  std::set<std::string> had;
  for (auto& f : newsFaults(original)) had.insert(f.id);
  std::vector<Msg> out;
  for (auto& f : newsFaults(docs))
    if (!had.count(f.id)) out.push_back(std::move(f.m));
  return out;
}

}  // namespace content
