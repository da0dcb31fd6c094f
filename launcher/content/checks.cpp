/*
 * Answers three questions about a set of content documents: does it pack, can a new game hand out
 * enough films and series, and which added or changed entries lack something. The functions per
 * table read a record and list what it lacks; incomplete runs them on the documents and on the
 * original and reports only the difference, with spCompact folding the needs into short messages.
 * applyDataFixes stands apart: it repairs film 200 in a copy of the documents.
 */
#include "content/checks.h"

#include <algorithm>
#include <set>

#include "content/pack.h"
#include "cp437.h"
#include "film200.h"

namespace content {

int64_t lenientInt(const Json& rec, std::string_view key) {
  auto v = intOf(rec, key);
  return v ? *v : 0;
}

namespace {

bool truthy(const Json& rec, std::string_view key) {
  auto* v = rec.get(key);
  return v && v->truth();
}

// Python's str.strip() white space: the Unicode spaces and the separators U+001C to U+001F.
bool isSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes UTF-8 by hand and stops at the first character that is not white space. An empty string
// is blank; a sequence cut off by the end of the string counts as text.
bool blank(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    char32_t c;
    size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    if (i + n > s.size()) return false;
    // The mask keeps the lead byte's payload bits. U+00A0 is C2 A0: C2 & 1F is 2, then 2 << 6 | 20
    // is A0, a space.
    c = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (!isSpace(c)) return false;
    i += n;
  }
  return true;
}

// The texts lie under text, then the language, as a list: slot 0 and slot 1. Anything else on the
// way, such as a language whose value is no list, counts as missing text.
bool textPresent(const Json& rec, std::string_view lang, size_t slot) {
  auto* t = rec.get("text");
  auto* l = t ? t->get(lang) : nullptr;
  auto* list = l ? l->list() : nullptr;
  if (!list || slot >= list->size()) return false;
  auto* s = (*list)[slot].str();
  return s && !blank(*s);
}

const Json* tableOf(const Docs& docs, std::string_view name) {
  auto it = docs.find(name);
  return it == docs.end() ? nullptr : &it->second;
}

// The records of a table, or none when the table is missing or unreadable.
Records recordsOf(const Docs& docs, std::string_view name) {
  auto* d = tableOf(docs, name);
  if (!d) return {};
  auto r = records(*d);
  return r ? std::move(*r) : Records{};
}

}  // namespace

// An owner or id 0 rules a record out even when it is marked. The mark is bit 0x10 of flags2;
// without it a film needs genre 6 together with flag 0x20, and a series an id from 18 to 20.
bool freeAtStart(std::string_view table, const Json& r) {
  bool films = table == "films";
  if (!films && table != "series") return false;
  int64_t id = lenientInt(r, "id");
  if (id == 0 || truthy(r, "owner")) return false;
  if (lenientInt(r, "flags2") & 0x10) return true;
  return films ? lenientInt(r, "genre") == 6 && (lenientInt(r, "flags") & 0x20) : id >= 18 && id <= 20;
}

std::vector<Msg> newGameProblems(const Docs& docs) {
  // Sets of ids, so two records with the same id count once. The limits below are three stations
  // times 3 films and three stations times one series.
  std::set<int64_t> films, series;
  for (auto* r : recordsOf(docs, "films").list)
    if (freeAtStart("films", *r)) films.insert(lenientInt(*r, "id"));
  for (auto* r : recordsOf(docs, "series").list)
    if (freeAtStart("series", *r)) series.insert(lenientInt(*r, "id"));
  std::vector<Msg> out;
  if (films.size() < 9)
    out.emplace_back("a new game gives each station 3 films (the marked ones, then cultural programmes on the market): "
                     "only {n} are free, it hangs with fewer than 9",
                     std::vector<std::pair<std::string, Arg>>{{"n", films.size()}});
  if (series.size() < 3)
    out.emplace_back("a new game gives each station one series (the marked ones, then series 18-20): only {n} are "
                     "free, it hangs with fewer than 3",
                     std::vector<std::pair<std::string, Arg>>{{"n", series.size()}});
  return out;
}

Msg fieldProblem(const TableDef& t, int64_t id, const Word& what, Msg problem) {
  return Msg("{entry} #{id}, {what}: {problem}",
             {{"entry", t.singular}, {"id", id}, {"what", what}, {"problem", std::move(problem)}});
}

Msg between(int64_t v, int64_t lo, int64_t hi) {
  return Msg("{value} is not between {lo} and {hi}", {{"value", v}, {"lo", lo}, {"hi", hi}});
}

Status checkDocs(const Docs& docs) {
  // The new-game check runs only on documents that pack; a packer error is returned alone.
  if (auto p = buildTables(docs); !p) return fail(p.error());
  auto probs = newGameProblems(docs);
  if (!probs.empty()) return fail(Error::of(Joined{"; ", std::move(probs)}));
  return {};
}

// Slot 0 is named by a and slot 1 by b: with "title" and "description", a blank second German text
// gives "German description".
std::vector<Msg> textsMissing(const Json& rec, const std::string& a, const std::string& b) {
  std::vector<Msg> out;
  for (auto [lang, name] : {std::pair{"en", "English"}, std::pair{"de", "German"}}) {
    if (!textPresent(rec, lang, 0)) out.emplace_back(std::string(name) + " " + a);
    if (!textPresent(rec, lang, 1)) out.emplace_back(std::string(name) + " " + b);
  }
  return out;
}

std::vector<Msg> filmMissing(const Json& rec) {
  int64_t id = lenientInt(rec, "id");
  if (id == 0 || id == 29 || id == 58 || id == 187) return {};
  int64_t owner = lenientInt(rec, "owner");
  // Only a film with flag 0x20, an owner from 1 to 3 or the mark in flags2 is examined; the others
  // may stay unfinished without a message.
  if (!(lenientInt(rec, "flags") & 0x20) && !(owner >= 1 && owner <= 3) && !(lenientInt(rec, "flags2") & 0x10)) return {};
  auto out = textsMissing(rec, "title", "description");
  int64_t genre = lenientInt(rec, "genre"), q = lenientInt(rec, "quality"), top = lenientInt(rec, "topicality");
  if (genre < 1 || genre > 10) out.emplace_back("genre");
  if (lenientInt(rec, "blocks") < 1) out.emplace_back("length");
  if (q < 1) out.emplace_back("quality");
  // Topicality must lie between 1 and the quality. Quality 5 with topicality 7 reports topicality;
  // quality 0 with topicality 1 reports both.
  if (top < 1 || q < top) out.emplace_back("topicality");
  if (lenientInt(rec, "price") < 1) out.emplace_back("price");
  return out;
}

namespace {
// Bit 0 of episode e's flags byte, counting only elements that exist and are integers.
bool episodeProduced(const Json& rec, int e) {
  auto* q = rec.get("episodes_qtf");
  // Each episode has three elements, the flags last: episode 1 reads index 2, episode 10 index 29.
  // A list that is too short means not produced.
  size_t at = 3 * size_t(e) + 2;
  if (!q || !q->list() || at >= q->list()->size()) return false;
  auto v = (*q->list())[at].integer();
  return v && (*v & 1);
}
}  // namespace

std::vector<Msg> seriesMissing(const Json& rec) {
  int64_t id = lenientInt(rec, "id");
  if (id == 0) return {};
  int64_t owner = lenientInt(rec, "owner");
  // The same condition as for films, plus series 18 to 20, which freeAtStart accepts without a
  // mark.
  if (!(lenientInt(rec, "flags") & 0x20) && !(owner >= 1 && owner <= 3) && !(lenientInt(rec, "flags2") & 0x10) &&
      !(id >= 18 && id <= 20))
    return {};
  auto out = textsMissing(rec, "title", "description");
  int64_t genre = lenientInt(rec, "genre");
  if (genre < 1 || genre > 5) out.emplace_back("genre");
  bool produced = false;
  for (int e = 1; e <= 10; ++e) produced = produced || episodeProduced(rec, e);
  // At most one of these two messages appears. With a positive count and only episode 2 produced,
  // the second one does.
  if (lenientInt(rec, "episodes") <= 0 || !produced) out.emplace_back("at least one produced episode");
  // The game counts a series' episodes from episode 1 on: without it the count never ends.
  else if (!episodeProduced(rec, 1)) out.emplace_back("a produced episode 1");
  if (lenientInt(rec, "blocks") <= 0) out.emplace_back("episode length");
  if (lenientInt(rec, "episode_price") <= 0) out.emplace_back("episode price");
  return out;
}

std::vector<Msg> adMissing(const Json& rec) {
  auto id = intOf(rec, "id");
  if (!id || *id == 0) return {};
  // An ad with neither a fee nor a holder is not examined.
  if (!truthy(rec, "fee") && !truthy(rec, "holder")) return {};
  auto out = textsMissing(rec, "advertiser", "slogan");
  if (lenientInt(rec, "spots") <= 0) out.emplace_back("spots");
  if (lenientInt(rec, "days") <= 0) out.emplace_back("days");
  int64_t m = lenientInt(rec, "min_audience_class");
  if (m < 1 || m > 10) out.emplace_back("minimum audience");
  return out;
}

// Lists what a screenplay lacks. Prices, lists and roles are read from the packed bytes, so they
// are judged as the packer writes them, while the texts and the target programme come from the
// documents. A record that does not pack yields no needs. Each need has an id that incomplete
// compares with the original's.
std::vector<Need> screenplayMissing(const Json& rec, const Docs& docs) {
  int64_t id = lenientInt(rec, "id");
  if (id == 0) return {};
  if (!(lenientInt(rec, "flags") & 2) && id != 24) return {};
  auto packed = packRecord(*tableDef("screenplays"), id, rec);
  if (!packed) return {};
  const Bytes& b = *packed;
  auto i32 = [&](size_t p) { return int32_t(uint32_t(b[p]) | uint32_t(b[p + 1]) << 8 | uint32_t(b[p + 2]) << 16 | uint32_t(b[p + 3]) << 24); };
  std::vector<Need> out;
  auto plain = [&](std::string nid, Msg m) { out.push_back(Need{std::move(nid), std::move(m), "", 0, false}); };
  if (i32(0) < 1) plain("price", Msg("price"));
  if (!textPresent(rec, "en", 0)) plain("desc-en", Msg("English description"));
  if (!textPresent(rec, "de", 0)) plain("desc-de", Msg("German description"));
  bool series = b[5] & 1;
  // Two bytes, low byte first; 0 means no target. Bit 0 of byte 5 decides whether the number is
  // looked up among the series or the films.
  int target = b[6] | b[7] << 8;
  const Json* tr = nullptr;
  if (target != 0) {
    auto recs = recordsOf(docs, series ? "series" : "films");
    if (auto it = recs.byId.find(target); it != recs.byId.end()) tr = it->second;
  }
  int episodes = 1;
  if (!tr) {
    plain("target", Msg("the programme it becomes"));
    // A series takes its episode count from its target. Without one no episode block is checked,
    // and the missing target is reported instead.
    if (series) episodes = 0;
  } else {
    std::vector<std::pair<std::string, Arg>> a{{"id", target}};
    if (!textPresent(*tr, "en", 0))
      plain("target-title-en", Msg(series ? "English title of series {id}" : "English title of film {id}", a));
    if (!textPresent(*tr, "de", 0))
      plain("target-title-de", Msg(series ? "German title of series {id}" : "German title of film {id}", a));
    if (lenientInt(*tr, "blocks") < 1)
      plain("target-length", Msg(series ? "episode length of series {id}" : "length of film {id}", a));
    if (series && lenientInt(*tr, "episodes") < 1) plain("target-episodes", Msg("episodes of series {id}", a));
    // At most 10, since ten blocks end at byte 358, just before the role requirements at 360. A
    // higher count would read those as episodes.
    if (series) episodes = int(std::clamp<int64_t>(lenientInt(*tr, "episodes"), 0, 10));
  }
  auto kindNeed = [&](const char* fmt, const char* kind, int n) {
    char idbuf[32];
    // The number is part of the id, so "ep2-list" and "ep3-list" stay separate needs when compared
    // with the original.
    std::snprintf(idbuf, sizeof idbuf, fmt, n);
    out.push_back(Need{idbuf, Msg(), kind, n, series});
  };
  std::set<int> roles;
  for (int e = 1; e <= episodes; ++e) {
    // Blocks of 35 bytes follow the first 8 bytes: episode 1 starts at 8, episode 3 at 78.
    size_t blk = 8 + 35 * size_t(e - 1);
    if (b[blk] == 0) kindNeed("ep%d-quality", "quality", e);
    // The shopping list: ten items of three bytes from block byte 4; a kind of 0 ends it.
    int items = 0, sets = 0;
    for (int k = 0; k < 10; ++k) {
      uint8_t kind = b[blk + 4 + 3 * size_t(k)];
      if (kind == 0) break;
      ++items;
      // Kinds 1 to 15 are roles, 17 to 41 sets. The roles are gathered over all episodes, so a
      // role used in several lists is checked once.
      if (kind >= 1 && kind <= 15) roles.insert(kind);
      if (kind >= 17 && kind <= 41) ++sets;
    }
    if (items == 0) kindNeed("ep%d-list", "list", e);
    if (e == 1 && sets > 3) plain("ep1-sets", Msg("at most 3 sets in the first list (a studio holds 3)"));
  }
  for (int r : roles) {
    // One category byte per role from 420 and four requirement bytes per role from 360: role 15
    // has its category at 434 and its requirements from 416 to 419.
    uint8_t cat = b[420 + size_t(r - 1)];
    if (cat == 0 || cat > 7) kindNeed("role%d-category", "category", r);
    size_t q = 360 + 4 * size_t(r - 1);
    if (b[q] == 0 && b[q + 2] == 0 && b[q + 3] == 0) kindNeed("role%d-req", "req", r);
  }
  return out;
}

// Joins runs of consecutive numbers: 1, 2, 3, 5 gives "1-3, 5". The input must be ascending,
// otherwise runs are not recognised.
std::string numRanges(const std::vector<int>& a) {
  std::string out;
  for (size_t i = 0; i < a.size();) {
    size_t j = i;
    while (j + 1 < a.size() && a[j + 1] == a[j] + 1) ++j;
    if (!out.empty()) out += ", ";
    out += std::to_string(a[i]);
    if (j > i) {
      out += '-';
      out += std::to_string(a[j]);
    }
    i = j + 1;
  }
  return out;
}

// Folds needs of the same kind into one message that lists their numbers. A message stands where
// its kind first appeared, and needs without a kind are passed on one by one. For a series, list
// needs for episodes 1, 2 and 4 become one message with the list "1-2, 4".
std::vector<Msg> spCompact(const std::vector<Need>& needs) {
  struct Slot {
    std::string kind;
    Msg m;
    std::vector<int> nums;
    bool series = false;
  };
  std::vector<Slot> slots;
  for (auto& n : needs) {
    if (n.kind.empty()) {
      slots.push_back({"", n.m, {}, false});
      continue;
    }
    // Searches all slots, not just the last, because quality and list needs alternate from episode
    // to episode.
    auto it = std::find_if(slots.begin(), slots.end(), [&](const Slot& s) { return s.kind == n.kind; });
    if (it == slots.end()) slots.push_back({n.kind, Msg(), {n.n}, n.series});
    else it->nums.push_back(n.n);
  }
  std::vector<Msg> out;
  for (auto& s : slots) {
    if (s.kind.empty()) {
      out.push_back(s.m);
      continue;
    }
    bool several = s.nums.size() > 1;
    std::vector<std::pair<std::string, Arg>> a{{"list", numRanges(s.nums)}};
    if (s.kind == "quality" || s.kind == "list") {
      std::string base = s.kind == "quality" ? "base quality" : "shopping list";
      // A film has only one block, so an episode number would say nothing.
      if (!s.series) out.emplace_back(base);
      else out.emplace_back(base + (several ? " (episodes {list})" : " (episode {list})"), a);
    } else if (s.kind == "category") {
      out.emplace_back(several ? "actor category of roles {list}" : "actor category of role {list}", a);
    } else {
      out.emplace_back(several ? "requirements of roles {list}" : "requirements of role {list}", a);
    }
  }
  return out;
}

std::vector<Msg> incomplete(const Docs& docs, const Docs& original) {
  struct Kind {
    const char* table;
    const char* word;
  };
  static const Kind kinds[] = {{"films", "film"}, {"series", "series"}, {"ads", "ad"}, {"screenplays", "screenplay"}};
  std::vector<Msg> out;
  for (auto& k : kinds) {
    auto* d = tableOf(docs, k.table);
    if (!d) continue;
    auto recs = records(*d);
    // A table whose records cannot be read is passed over without a message.
    if (!recs) continue;
    auto orig = recordsOf(original, k.table);
    bool sp = std::string_view(k.table) == "screenplays";
    // Gives all four tables the same form. Outside the screenplays the message key serves as the
    // id, so changing a message's wording also changes what counts as the same need.
    auto needsOf = [&](const Json& r, const Docs& against) {
      if (sp) return screenplayMissing(r, against);
      auto msgs = std::string_view(k.table) == "films"    ? filmMissing(r)
                  : std::string_view(k.table) == "series" ? seriesMissing(r)
                                                          : adMissing(r);
      std::vector<Need> needs;
      for (auto& m : msgs) needs.push_back(Need{m.key, m, "", 0, false});
      return needs;
    };
    for (auto* r : recs->list) {
      int64_t id = lenientInt(*r, "id");
      std::set<std::string> had;
      // The original record is judged against the original documents, so a screenplay whose target
      // was damaged by the documents is still reported. If the original film already lacked a
      // price and the changed one lacks price and quality, only quality is kept. A new id has
      // nothing to subtract.
      if (auto it = orig.byId.find(id); it != orig.byId.end())
        for (auto& n : needsOf(*it->second, original)) had.insert(n.id);
      std::vector<Need> kept;
      for (auto& n : needsOf(*r, docs))
        if (!had.count(n.id)) kept.push_back(n);
      if (kept.empty()) continue;
      out.emplace_back("{what} {id}: {missing}", std::vector<std::pair<std::string, Arg>>{
                                                     {"what", Msg(k.word)}, {"id", id}, {"missing", Joined{", ", spCompact(kept)}}});
    }
  }
  return out;
}

// Repairs the record with id 200 in place and returns whether a repair was made. Each of the three
// repairs tests for the exact faulty content first, so edited values stay and a second run finds
// nothing to do.
bool film200(Docs& docs) {
  auto it = docs.find("films");
  if (it == docs.end()) return false;
  auto* list = it->second.get("records") ? it->second["records"].list() : nullptr;
  if (!list) return false;
  Json* rec = nullptr;
  for (auto& r : *list)
    if (r.isObject() && intOf(r, "id") == 200) {
      rec = &r;
      break;
    }
  if (!rec) return false;
  bool changed = false;
  // text.obj() is dereferenced below without a check, so text must be an object by then.
  if (!rec->get("text") || !rec->get("text")->isObject()) (*rec)["text"] = JsonObject{};
  Json& text = (*rec)["text"];
  if (auto* en = text.obj()->count("en") ? text["en"].list() : nullptr; en && !en->empty() && (*en)[0].str() &&
                                                                         *(*en)[0].str() == "xxx") {
    (*en)[0] = std::string(zorbel::film200::title_en);
    changed = true;
  }
  // Here the German text is an object with raw hex digits instead of a list. It is replaced by a
  // list of two decoded texts, the form textPresent looks for.
  if (auto* de = text.get("de"); de && de->isObject())
    if (auto* raw = de->get("raw"); raw && raw->str() && raw->str()->size() > 33 &&
                                    raw->str()->starts_with("1a446965204681727374656e2064657266")) {
      text["de"] = JsonList{zorbel::cp437_decode(zorbel::film200::title_de), zorbel::cp437_decode(zorbel::film200::sentence_de)};
      changed = true;
    }
  // All three values must match, so a film edited in any of them is left alone. 37 is 5 with bit
  // 0x20 added, the flag that makes filmMissing examine the film.
  if (intOf(*rec, "flags") == 5 && intOf(*rec, "genre") == 2 && intOf(*rec, "price") == 90000) {
    (*rec)["flags"] = 37;
    changed = true;
  }
  return changed;
}

std::pair<Docs, std::vector<std::string>> applyDataFixes(const Docs& docs) {
  // The fixes work on this copy; the caller's documents stay as they were.
  Docs copy = docs;
  std::vector<std::string> fixes;
  if (film200(copy)) fixes.push_back("film-200");
  return {std::move(copy), std::move(fixes)};
}

}  // namespace content
