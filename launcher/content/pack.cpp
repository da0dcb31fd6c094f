/*
 * Turns the editor's table documents into the game's packed resources and carries them over into a
 * start savegame. buildTables goes through the table list, packs the records by number with
 * packRecord and, for tables with texts, lets buildTexts add one block for each language. When all
 * tables are packed, saveTooLarge estimates the savegame from their sizes. The first problem ends
 * the build with an error that names the table or the entry. patchStartSave works on the finished
 * resources and reads them at fixed offsets, so it depends on the record layouts used here.
 */
#include "content/pack.h"

#include <algorithm>
#include <cstdio>

#include "cp437.h"
#include "core/text.h"

namespace content {

namespace {

Word tableWord(const Word& w) { return w; }

// The table's name is put in front of the other arguments, so each message key passed here can use
// {table}.
Error tableProblem(const TableDef& t, std::string key, std::vector<std::pair<std::string, Arg>> args = {}) {
  args.insert(args.begin(), {"table", tableWord(t.plural)});
  return msgError(std::move(key), std::move(args));
}

Word textsWord(std::string_view lang) {
  return lang == "en" ? Word{"English texts", "englische Texte"} : Word{"German texts", "deutsche Texte"};
}

// The format must take exactly one long long. Results longer than 63 characters are cut.
std::string fmtInt(const char* f, int64_t v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, static_cast<long long>(v));
  return buf;
}

Msg countProblem(const Json& v, size_t want, const Word& what) {
  if (auto* l = v.list()) return Msg("{n} instead of {want} ({what})", {{"n", l->size()}, {"want", want}, {"what", what}});
  return Msg("{value} is not a list of {what}", {{"value", pyDump(v)}, {"what", what}});
}

// Accepts "0x" with one to four hexadecimal digits, so the offset fits the 0xFFFF limit of
// packRecord's parse. "0x1F0" passes; "0x", "0X10" and "0x12345" do not.
bool isOffsetKey(std::string_view k) {
  if (k.size() < 3 || k.size() > 6 || k[0] != '0' || k[1] != 'x') return false;
  return std::all_of(k.begin() + 2, k.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

// A nested message goes in as a message with its own arguments instead of as finished text.
Arg errorArg(const Error& e) {
  if (e.kind == Error::Kind::msg && e.msg) return Arg(*e.msg);
  if (e.kind == Error::Kind::joined && e.joined) return Arg(*e.joined);
  return Arg(e.what());
}

Error entryProblem(const TableDef& t, int64_t id, Arg what, Msg problem) {
  return msgError("{entry} #{id}, {what}: {problem}",
                  {{"entry", t.singular}, {"id", id}, {"what", std::move(what)}, {"problem", std::move(problem)}});
}

// The range is checked before anything is written, so a refused value leaves the bytes unchanged.
// The caller makes sure that the type's width fits at the given place.
std::optional<Msg> putField(uint8_t* at, const FieldType& type, const Json& value) {
  auto v = value.integer();
  if (!v) return Msg("{value} is not a whole number", {{"value", pyDump(value)}});
  if (*v < type.lo || *v > type.hi)
    return Msg("{value} is not between {lo} and {hi}", {{"value", *v}, {"lo", type.lo}, {"hi", type.hi}});
  writeValue(at, type, *v);
  return std::nullopt;
}

// Starts from zeros, writes the "unknown" bytes and then the named fields, so a field wins where
// both cover the same byte. A field missing from the record keeps the zero or the unknown byte.
Result<Bytes> packRecord(const TableDef& t, int64_t id, const Json& rec) {
  Bytes out(size_t(t.recordSize), 0);
  if (auto* u = rec.get("unknown")) {
    if (!u->isObject()) return fail(entryProblem(t, id, "unknown", Msg("not an object of offsets")));
    // Keys sort as text, not as numbers: "0x10" comes before "0x2". Where two runs of bytes
    // overlap, the later key wins.
    for (auto& [k, v] : *u->obj()) {  // byte order of the keys
      if (!isOffsetKey(k)) return fail(entryProblem(t, id, "unknown " + k, Msg("not an offset (0x..)")));
      size_t o = size_t(parseWhole(std::string_view(k).substr(2), 0, 0xFFFF, 16).value_or(0));
      auto* s = v.str();
      auto bytes = s && !s->empty() ? fromHex(*s) : std::nullopt;
      if (!bytes) return fail(entryProblem(t, id, "unknown " + k, Msg("{value} is not hex", {{"value", pyDump(v)}})));
      // A run may end exactly at the entry's end: with 23 bytes, two bytes at 0x15 fit and three
      // do not.
      if (o + bytes->size() > size_t(t.recordSize))
        return fail(entryProblem(t, id, "unknown " + k, Msg("beyond the entry's {size} bytes", {{"size", t.recordSize}})));
      std::copy(bytes->begin(), bytes->end(), out.begin() + ptrdiff_t(o));
    }
  }
  for (auto& f : t.fields) {
    auto* v = rec.get(f.name);
    if (!v) continue;
    auto& ft = fieldType(f.type);
    std::string name(f.name);
    // A count of 0 marks a single value. Any other count demands a list of exactly that length,
    // with element j at offset plus j times the width: offset 10 and width 2 give 10, 12, 14.
    if (f.count == 0) {
      if (auto p = putField(out.data() + f.offset, ft, *v)) return fail(entryProblem(t, id, name, std::move(*p)));
      continue;
    }
    auto* l = v->list();
    if (!l || l->size() != size_t(f.count)) {
      Word got = l ? Word{fmtInt("%lld values", int64_t(l->size())), fmtInt("%lld Werte", int64_t(l->size()))}
                   : Word{"not a list", "keine Liste"};
      return fail(entryProblem(t, id, name, Msg("{got}, it takes {n} numbers", {{"got", got}, {"n", f.count}})));
    }
    for (int j = 0; j < f.count; ++j)
      if (auto p = putField(out.data() + f.offset + j * ft.width, ft, (*l)[size_t(j)]))
        return fail(entryProblem(t, id, name + "[" + std::to_string(j) + "]", std::move(*p)));
  }
  return out;
}

// Names a text slot in both languages for error messages; lang is the language of the text, not of
// the message. The German adjective gets its ending from the noun, hence the bare stem with "er"
// or "e" added.
Word textLabel(const TableDef& t, int slot, std::string_view lang) {
  bool en = lang == "en";
  std::string L = en ? "English" : "German", l = en ? "englisch" : "deutsch";
  char e[128], d[128];
  auto both = [&](std::string a, std::string b) { return Word{std::move(a), std::move(b)}; };
  if ((t.name == "films" || t.name == "series") && slot == 0) return both(L + " title", l + "er Titel");
  if ((t.name == "films" || t.name == "series") && slot == 1) return both(L + " description", l + "e Beschreibung");
  if (t.name == "series" && slot >= 2) {
    // From slot 2 on, titles and texts alternate: slots 2 and 3 are the title and text of episode
    // 1, slots 4 and 5 those of episode 2.
    if (slot % 2 == 0) {
      std::snprintf(e, sizeof e, "%s title of episode %d", L.c_str(), slot / 2);
      std::snprintf(d, sizeof d, "%ser Titel von Folge %d", l.c_str(), slot / 2);
    } else {
      std::snprintf(e, sizeof e, "%s text of episode %d", L.c_str(), slot / 2);
      std::snprintf(d, sizeof d, "%ser Text von Folge %d", l.c_str(), slot / 2);
    }
    return both(e, d);
  }
  if (t.name == "ads") return slot == 0 ? both(L + " advertiser", l + "er Werbekunde") : both(L + " slogan", l + "er Slogan");
  if (t.name == "news_nodes") return both(L + " headline", l + "e Schlagzeile");
  if (t.name == "news_topics") {
    std::snprintf(e, sizeof e, "%s phrase %d", L.c_str(), slot + 1);
    std::snprintf(d, sizeof d, "%se Phrase %d", l.c_str(), slot + 1);
    return both(e, d);
  }
  std::snprintf(e, sizeof e, "%s text %d", L.c_str(), slot + 1);
  std::snprintf(d, sizeof d, "%ser Text %d", l.c_str(), slot + 1);
  return both(e, d);
}

// The length is checked after encoding, because maxLen counts the bytes the game gets. A maxLen of
// 0 means no limit here.
Result<Bytes> encodeText(const TableDef& t, int64_t id, int slot, std::string_view lang, const Json& value,
                         size_t maxLen) {
  auto* s = value.str();
  if (!s) return fail(entryProblem(t, id, textLabel(t, slot, lang), Msg("{value} is not a text", {{"value", pyDump(value)}})));
  auto enc = zorbel::cp437_encode(*s);
  if (!enc)
    return fail(entryProblem(t, id, textLabel(t, slot, lang),
                             Msg("\"{chars}\" cannot be written in the game's character set (code page 437)",
                                 {{"chars", enc.error().chars}})));
  if (maxLen > 0 && enc->size() > maxLen)
    return fail(entryProblem(t, id, textLabel(t, slot, lang),
                             Msg("{n} bytes, at most {max}", {{"n", enc->size()}, {"max", maxLen}})));
  return Bytes(enc->begin(), enc->end());
}

namespace {

// A record's text value in one language, or null when the record, its "text" or the language is
// missing.
const Json* textOf(const Records& recs, int64_t k, std::string_view lang) {
  auto it = recs.byId.find(k);
  if (it == recs.byId.end()) return nullptr;
  auto* t = it->second->get("text");
  if (!t || !t->isObject()) return nullptr;
  return t->get(lang);
}

std::string asBytes(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

// Adds one block for each language to out, under the resource the table gives for it. n is the
// number of packed records and may exceed t.count in a table that has grown. On failure out may
// already hold the block of an earlier language, so the caller has to drop it.
Status buildTexts(const TableDef& t, const Json& doc, const Records& recs, int n, Packed& out) {
  for (auto lang : kLangs) {
    // Bytes from "text_tail" are handed to the layout function along with the texts. Without that
    // member the tail is empty.
    Bytes tail;
    if (auto* tt = doc.get("text_tail"); tt && tt->isObject())
      if (auto* s = tt->get(lang); s && s->isString()) {
        auto b = fromHex(*s->str());
        if (!b) return fail(tableProblem(t, "{table}: text_tail {lang}: not hex", {{"lang", std::string(lang)}}));
        tail = std::move(*b);
      }
    Bytes block;
    if (t.texts.kind == TextKind::Pstr || t.texts.kind == TextKind::Raw) {
      // Text items begin at record 1, so record k goes to item k - 1. The max() keeps n = 0 from
      // turning into a huge unsigned size.
      std::vector<Bytes> items(size_t(std::max(n - 1, 0)));
      for (int k = 1; k < n; ++k) {
        const Json* v = textOf(recs, k, lang);
        // A record without text leaves its item empty but in place, so the items after it keep
        // their numbers.
        if (!v) continue;
        Bytes& item = items[size_t(k - 1)];
        if (t.texts.kind == TextKind::Raw) {
          auto b = encodeText(t, k, 0, lang, *v, 0);
          if (!b) return fail(b.error());
          item = std::move(*b);
        } else if (auto* l = v->list()) {
          // Each text is stored as a length byte followed by its bytes, which is why 255 is the
          // limit: "AB" becomes 02 41 42.
          for (size_t j = 0; j < l->size(); ++j) {
            auto b = encodeText(t, k, int(j), lang, (*l)[j], 255);
            if (!b) return fail(b.error());
            item.push_back(uint8_t(b->size()));
            item.insert(item.end(), b->begin(), b->end());
          }
        } else if (v->isObject()) {
          // An object with "raw" supplies the item's bytes as hexadecimal digits. They are used as
          // they are, without the character set or length checks of a list.
          auto* raw = v->get("raw");
          auto b = raw && raw->isString() && !raw->str()->empty() ? fromHex(*raw->str()) : std::nullopt;
          if (!b) return fail(entryProblem(t, k, textsWord(lang), Msg("raw is not hex")));
          item = std::move(*b);
        } else if (v->isNull()) {
          return fail(entryProblem(t, k, textsWord(lang), Msg("none")));
        } else {
          return fail(entryProblem(t, k, textsWord(lang), Msg("{value} is not a list of texts", {{"value", pyDump(*v)}})));
        }
      }
      block = indexedBytes(items, tail);
    } else if (t.texts.groups == 0) {  // news topics: one group of phrase slots
      // Slots run from 0 to 560. Phrase j of record k goes to slot per * k + j + 1, so with 10
      // phrases each, record 2 and phrase 3 give slot 24. The records leave slot 0 free, and
      // t.count times per must not exceed 560.
      std::vector<std::string> slots(561);
      int per = t.texts.per;
      for (int k = 0; k < t.count; ++k) {
        const Json* v = textOf(recs, k, lang);
        if (!v) continue;
        auto* l = v->list();
        if (!l || l->size() != size_t(per))
          return fail(entryProblem(t, k, textsWord(lang), countProblem(*v, size_t(per), Word{"phrases", "Phrasen"})));
        for (int j = 0; j < per; ++j) {
          auto b = encodeText(t, k, j, lang, (*l)[size_t(j)], 0);
          if (!b) return fail(b.error());
          slots[size_t(per * k + j + 1)] = asBytes(*b);
        }
      }
      // Written after the records, so an entry here replaces a phrase in the same slot. It is also
      // the way to fill slot 0 and slots past the last record.
      if (auto* te = doc.get("text_extra"); te && te->isObject())
        if (auto* ex = te->get(lang); ex && ex->isObject())
          for (auto& [key, val] : *ex->obj()) {
            // Digits only: a sign is no slot.
            bool digits = !key.empty() && key[0] >= '0' && key[0] <= '9';
            auto slot = digits ? parseWhole(key, 0, 560) : std::nullopt;
            if (!slot || !val.isString())
              return fail(tableProblem(t, "{table}: text_extra {lang} {slot}: not a phrase slot",
                                       {{"lang", std::string(lang)}, {"slot", key}}));
            auto enc = zorbel::cp437_encode(*val.str());
            if (!enc)
              return fail(tableProblem(
                  t, "{table}: text_extra {lang} {slot}: \"{chars}\" cannot be written in the game's character set (code page 437)",
                  {{"lang", std::string(lang)}, {"slot", key}, {"chars", enc.error().chars}}));
            slots[size_t(*slot)] = std::move(*enc);
          }
      block = lensBytes({slots}, tail);
    } else {  // ads: advertisers, then slogans
      // Unlike the items above, both lists include record 0. A record without text leaves an empty
      // string in each, which keeps advertiser and slogan at the same index.
      std::vector<std::string> who(static_cast<size_t>(n)), slogan(static_cast<size_t>(n));
      for (int k = 0; k < n; ++k) {
        const Json* v = textOf(recs, k, lang);
        if (!v) continue;
        auto* l = v->list();
        if (!l || l->size() != 2)
          return fail(entryProblem(t, k, textsWord(lang), countProblem(*v, 2, Word{"advertiser, slogan", "Werbekunde, Slogan"})));
        auto a = encodeText(t, k, 0, lang, (*l)[0], 0);
        if (!a) return fail(a.error());
        auto b = encodeText(t, k, 1, lang, (*l)[1], 0);
        if (!b) return fail(b.error());
        who[size_t(k)] = asBytes(*a);
        slogan[size_t(k)] = asBytes(*b);
      }
      block = lensBytes({who, slogan}, tail);
    }
    // The limit covers the whole block, tail included: 65535 bytes pass, 65536 do not.
    if (block.size() > 65535) {
      Word lw = lang == "en" ? Word{"English", "englischen"} : Word{"German", "deutschen"};
      return fail(tableProblem(t, "{table}: the {lang} texts are {kb} KB, at most 64 KB (the game reads them as one resource)",
                               {{"lang", lw}, {"kb", (block.size() + 1023) / 1024}}));
    }
    out[t.texts.resource(lang)] = std::move(block);
  }
  return {};
}

// Derives the counts from the packed sizes, so it has to run after the films, series and ads are
// in p. Record 0 is not counted: 4623 bytes of films are 201 records of 23 bytes, hence 200 films.
// A missing table counts as 0.
Status saveTooLarge(const Packed& p) {
  auto count = [&](int res, int size) -> int64_t {
    auto it = p.find(res);
    return it == p.end() ? 0 : int64_t(it->second.size()) / size - 1;
  };
  int64_t films = count(201, 23), series = count(202, 57), ads = count(204, 24);
  // Tables below their base counts do not shrink the estimate. 300 films, 60 series and 50 ads
  // give 38676 + 1800 + 410 = 40886. With films alone growing, 1691 still fit (65514 bytes) and
  // 1692 do not (65532).
  int64_t size = 38676 + 18 * std::max<int64_t>(0, films - 200) + 41 * std::max<int64_t>(0, series - 50) +
                 std::max<int64_t>(0, ads - 50);
  if (size > 65520)
    return fail(msgError(
        "{films} films, {series} series and {ads} ads: a savegame would have {n} bytes, at most {max} (each film past "
        "200 takes 18, each series past 50 41, each ad past 50 1)",
        {{"films", films}, {"series", series}, {"ads", ads}, {"n", size}, {"max", 65520}}));
  return {};
}

// Each table in the list must be present and have at least one record. On failure the caller gets
// the error and none of the tables packed so far.
Result<Packed> buildTables(const Docs& docs) {
  Packed out;
  for (auto& t : tableList()) {
    auto it = docs.find(t.name);
    if (it == docs.end()) return fail(tableProblem(t, "{table}: no table"));
    const Json& doc = it->second;
    auto recs = records(doc);
    if (!recs) return fail(tableProblem(t, "{table}: {why}", {{"why", errorArg(recs.error())}}));
    if (recs->list.empty()) return fail(tableProblem(t, "{table}: no entries"));
    // byId is ordered by number, so testing its first and last key covers all the records between
    // them.
    if (recs->byId.begin()->first < 0)
      return fail(msgError("{entry} #{id}: no such number", {{"entry", t.singular}, {"id", recs->byId.begin()->first}}));
    int64_t h = recs->byId.rbegin()->first;
    if (h >= t.top())
      return fail(msgError("{entry} #{id}: the number is too high (at most {max})",
                           {{"entry", t.singular}, {"id", h}, {"max", t.top() - 1}}));
    int n = t.count;
    // A table with a maximum grows to its highest number: with a count of 201 and a record 250, n
    // is 251. The others keep their fixed count, even if records are missing.
    if (t.max > 0 && h + 1 > t.count) n = int(h + 1);
    Bytes bytes;
    bytes.reserve(size_t(n) * size_t(t.recordSize));
    // Stands in for numbers without a record. It packs to zeros, so the records after a gap stay
    // at their own index.
    static const Json empty = JsonObject{};
    for (int i = 0; i < n; ++i) {
      auto r = recs->byId.find(i);
      auto rec = packRecord(t, i, r == recs->byId.end() ? empty : *r->second);
      if (!rec) return fail(rec.error());
      bytes.insert(bytes.end(), rec->begin(), rec->end());
    }
    // Studios go under a key of their own, and the continue skips the text step for them.
    if (t.name == "studios") {
      out[kStudiosKey] = std::move(bytes);
      continue;
    }
    out[t.resource] = std::move(bytes);
    if (t.texts.kind != TextKind::None)
      if (auto s = buildTexts(t, doc, *recs, n, out); !s) return fail(s.error());
  }
  // Needs all tables finished, since the estimate adds up films, series and ads.
  if (auto s = saveTooLarge(out); !s) return fail(s.error());
  return out;
}

// Works on a copy of the start save and overwrites just the bytes that come from the tables. Its
// four areas follow one another: 200 films of 18 bytes end at 3600, 50 series of 41 at 5650, 50
// screenplays of 353 at 23300, where the ads begin. Records past these counts have no place here.
Bytes patchStartSave(ByteView startSave, const Packed& p) {
  Bytes out(startSave.begin(), startSave.end());
  auto rec = [&](int res, int size, int i) -> ByteView {
    auto it = p.find(res);
    // An absent table or a record past its end gives an empty view, and the loops then leave that
    // entry of the save as it was.
    if (it == p.end() || size_t(i + 1) * size_t(size) > it->second.size()) return {};
    return ByteView(it->second).subspan(size_t(i) * size_t(size), size_t(size));
  };
  // With a start save that is too short, entries that do not fit whole are skipped.
  auto fits = [&](size_t at, size_t len) { return at + len <= out.size(); };
  // Packs four flag bits into the low half of a byte and keeps the high half of the old one. Bits
  // 5 and 7 of flags become bits 0 and 1, bits 0 and 1 of flags2 become bits 2 and 3: old 0x50,
  // flags 0xA0 and flags2 0x02 give 0x5B.
  auto bits = [](uint8_t old, uint8_t flags, uint8_t flags2) {
    return uint8_t((old & 0xF0) | (flags >> 5 & 1) | (flags >> 7 & 1) << 1 | (flags2 & 1) << 2 | (flags2 >> 1 & 1) << 3);
  };
  for (int i = 1; i <= 200; ++i) {
    auto f = rec(201, 23, i);
    // Record 1 sits at offset 0, as record 0 has no entry in the save. Of the 18 bytes, those at e
    // + 2 and from e + 9 to e + 12 are not touched.
    size_t e = 18 * size_t(i - 1);
    if (f.empty() || !fits(e, 18)) continue;
    out[e] = f[1];
    out[e + 1] = f[3];
    out[e + 3] = f[5];
    out[e + 4] = bits(out[e + 4], f[6], f[7]);
    std::copy(f.begin() + 8, f.begin() + 12, out.begin() + ptrdiff_t(e + 5));
    out[e + 13] = f[14];
    std::copy(f.begin() + 15, f.begin() + 19, out.begin() + ptrdiff_t(e + 14));
  }
  for (int i = 1; i <= 50; ++i) {
    auto s = rec(202, 57, i);
    size_t e = 3600 + 41 * size_t(i - 1);
    if (s.empty() || !fits(e, 41)) continue;
    // Together these copies fill all 41 bytes of the entry; only the high half of byte 34 survives
    // from the old save.
    std::copy(s.begin(), s.begin() + 33, out.begin() + ptrdiff_t(e));
    out[e + 33] = s[36];
    out[e + 34] = bits(out[e + 34], s[37], s[38]);
    std::copy(s.begin() + 39, s.begin() + 43, out.begin() + ptrdiff_t(e + 35));
    std::copy(s.begin() + 49, s.begin() + 51, out.begin() + ptrdiff_t(e + 39));
  }
  for (int i = 1; i <= 50; ++i) {
    auto sp = rec(203, 435, i);
    size_t e = 5650 + 353 * size_t(i - 1);
    // Entries are 353 bytes apart but 351 are written, so the last two keep their old content.
    if (sp.empty() || !fits(e, 351)) continue;
    Bytes r(sp.begin(), sp.end());
    // With bit 0 of byte 5 clear and bit 2 set, the first 35-byte block (bytes 8 to 42) is
    // repeated over the nine after it, up to byte 357. This happens in the copy r, so the packed
    // table stays unchanged.
    if ((r[5] & 1) == 0 && (r[5] & 4) != 0)
      for (size_t k = 1; k < 10; ++k) std::copy(r.begin() + 8, r.begin() + 43, r.begin() + ptrdiff_t(8 + 35 * k));
    out[e] = r[4];
    std::copy(r.begin() + 8, r.begin() + 358, out.begin() + ptrdiff_t(e + 1));
  }
  // An ad takes a single byte in the save, byte 15 of its record, so ad 1 is at 23300 and ad 50 at
  // 23349.
  for (int i = 1; i <= 50; ++i) {
    auto a = rec(204, 24, i);
    size_t e = 23300 + size_t(i - 1);
    if (a.empty() || !fits(e, 1)) continue;
    out[e] = a[15];
  }
  return out;
}

}  // namespace content
