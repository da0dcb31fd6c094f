/*
 * Turns the binary tables of the game resources into JSON documents and reads the records of such
 * documents back. exportTables runs exportTable on each table definition; that cuts the resource
 * into fixed-size records, has unpackRecord name their fields, then attaches the texts of each
 * language. Bytes without a field are kept as hex unless they are all zero, and so are leftover
 * bytes after the texts. records and hasText work on a finished document.
 */
#include "content/docs.h"

#include <algorithm>
#include <cstdio>

#include "cp437.h"
#include "core/messages.h"

namespace content {

std::string toHex(ByteView b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  s.reserve(b.size() * 2);
  for (auto c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

// An empty string gives empty Bytes, not nullopt; an odd length or one bad digit rejects the whole
// input. "3c" gives 3 << 4 | 12 = 60.
std::optional<Bytes> fromHex(std::string_view h) {
  if (h.size() % 2) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Bytes out;
  out.reserve(h.size() / 2);
  for (size_t i = 0; i < h.size(); i += 2) {
    int a = digit(h[i]), b = digit(h[i + 1]);
    if (a < 0 || b < 0) return std::nullopt;
    out.push_back(uint8_t(a << 4 | b));
  }
  return out;
}

std::optional<int64_t> intOf(const Json& obj, std::string_view key) {
  auto* v = obj.get(key);
  return v ? v->integer() : std::nullopt;
}

std::vector<std::string> fieldNames(const TableDef& t) {
  std::vector<std::string> out;
  for (auto& f : t.fields) out.emplace_back(f.name);
  return out;
}

ONode canonicalDoc(const std::string& table, const Json& doc) {
  auto* t = tableDef(table);
  // An unknown table is no error here: it is ordered with an empty name list.
  return canonical(t ? fieldNames(*t) : std::vector<std::string>{}, doc);
}

JsonObject unpackRecord(const TableDef& t, ByteView rec) {
  JsonObject o;
  // Marks the bytes that some field reads, so that the rest can be reported below.
  std::vector<bool> covered(size_t(t.recordSize), false);
  for (auto& f : t.fields) {
    auto& ft = fieldType(f.type);
    // A count of 0 means a single value; a count of 1 still gives a list, with one element.
    if (f.count == 0) {
      o[std::string(f.name)] = readValue(rec, f.offset, ft);
    } else {
      JsonList l;
      l.reserve(size_t(f.count));
      for (int i = 0; i < f.count; ++i) l.emplace_back(readValue(rec, f.offset + i * ft.width, ft));
      o[std::string(f.name)] = std::move(l);
    }
    for (int i = f.offset; i < f.offset + f.span() && i < t.recordSize; ++i) covered[size_t(i)] = true;
  }
  JsonObject unknown;
  for (int p = 0; p < t.recordSize;) {
    if (covered[size_t(p)]) {
      ++p;
      continue;
    }
    // Takes the whole run of bytes without a field, keyed by its offset. If only bytes 4 and 5 are
    // uncovered and hold 00 1F, the result is "0x04": "001f". A run of zeros is left out, so a
    // missing key stands for zeros.
    int e = p;
    bool nonzero = false;
    while (e < t.recordSize && !covered[size_t(e)]) nonzero |= rec[size_t(e++)] != 0;
    if (nonzero) {
      char key[16];
      std::snprintf(key, sizeof key, "0x%02X", p);
      unknown[key] = toHex(rec.subspan(size_t(p), size_t(e - p)));
    }
    p = e;
  }
  if (!unknown.empty()) o["unknown"] = std::move(unknown);
  return o;
}

// The result points into doc, so doc must outlive it and stay unchanged. Records sharing an id all
// stay in list.
Result<Records> records(const Json& doc) {
  auto* l = doc.get("records");
  if (!l || !l->isList()) return fail(msgError("no list of records"));
  Records r;
  r.list.reserve(l->list()->size());
  for (auto& e : *l->list()) {
    if (!e.isObject()) return fail(msgError("an entry that is not an object: {value}", {{"value", pyDump(e)}}));
    auto* id = e.get("id");
    if (!id || !id->isInt())
      return fail(msgError("an entry without its number (id): {value}", {{"value", id ? pyDump(*id) : "null"}}));
    r.byId[*id->integer()] = &e;
    r.list.push_back(&e);
  }
  return r;
}

bool hasText(const Json& rec) {
  auto* t = rec.get("text");
  if (!t || !t->isObject()) return false;
  for (auto& [lang, v] : *t->obj()) {
    if (auto* s = v.str(); s && !s->empty()) return true;
    if (auto* o = v.obj(); o && !o->empty()) return true;
    // A list of empty entries does not count as text, whereas an object counts as soon as it has a
    // member.
    if (auto* l = v.list())
      for (auto& e : *l) {
        if (e.truth()) return true;
      }
  }
  return false;
}

namespace {

std::string dec(std::string_view bytes) { return zorbel::cp437_decode(bytes); }
std::string dec(ByteView bytes) { return zorbel::cp437_decode(bytes); }

Json pstrValue(const Bytes& item) {
  auto texts = parsePstrs(item);
  // Texts are used only if encoding them again gives the same bytes; otherwise the item is kept as
  // raw hex, so nothing is lost.
  if (pstrBytes(texts) != item) return JsonObject{{"raw", toHex(item)}};
  JsonList l;
  l.reserve(texts.size());
  for (auto& t : texts) l.emplace_back(dec(t));
  return l;
}

}  // namespace

Result<Json> exportTable(const Resources& res, const TableDef& t) {
  auto got = res.get(t.resource);
  if (!got) return fail(got.error());
  ByteView data = *got;
  if (t.offset > 0) {
    // Both ends are clamped to keep subspan in range; a resource that is too short then fails the
    // size check below. With offset 100, 10 records of 20 bytes and 250 bytes of data, 150 bytes
    // remain instead of 200.
    size_t s = std::min<size_t>(size_t(t.offset), data.size());
    size_t e = std::min<size_t>(size_t(t.offset) + size_t(t.count) * size_t(t.recordSize), data.size());
    data = data.subspan(s, e - s);
  }
  size_t len = data.size();
  // Without a max the count is fixed; otherwise the resource's length decides it, within the
  // limits checked next.
  size_t n = t.max == 0 ? size_t(t.count) : len / size_t(t.recordSize);
  if (len != n * size_t(t.recordSize) || n < size_t(t.count) || n > size_t(t.top())) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s: resource size %zu, expected %d", std::string(t.name).c_str(), len,
                  t.count * t.recordSize);
    return fail(buf);
  }
  std::vector<JsonObject> recs(n);
  for (size_t i = 0; i < n; ++i) recs[i] = unpackRecord(t, data.subspan(i * size_t(t.recordSize), size_t(t.recordSize)));

  JsonObject tail, extra;
  if (t.texts.kind != TextKind::None) {
    for (auto lang : kLangs) {
      auto block = res.get(t.texts.resource(lang));
      if (!block) return fail(block.error());
      Bytes tailBytes;
      std::string l(lang);
      if (t.texts.kind == TextKind::Pstr || t.texts.kind == TextKind::Raw) {
        auto ib = parseIndexed(*block, int(n));
        if (!ib) return fail(ib.error());
        // Record 0 has no item here, so item k belongs to record k + 1: with n = 3, items 0 and 1
        // go to records 1 and 2.
        for (size_t k = 0; k + 1 < n; ++k) {
          Json v = t.texts.kind == TextKind::Pstr ? pstrValue(ib->items[k]) : Json(dec(ib->items[k]));
          recs[k + 1]["text"][l] = std::move(v);
        }
        tailBytes = std::move(ib->tail);
      } else if (t.texts.groups > 0) {
        auto lb = parseLens(*block, int(n), 2);
        if (!lb) return fail(lb.error());
        // Here record 0 does have texts: entry i of both groups forms the pair of record i.
        for (size_t i = 0; i < n; ++i) recs[i]["text"][l] = JsonList{dec(lb->groups[0][i]), dec(lb->groups[1][i])};
        tailBytes = std::move(lb->tail);
      } else {
        auto lb = parseLens(*block, 561, 1);
        if (!lb) return fail(lb.error());
        auto& slots = lb->groups[0];
        int per = t.texts.per;
        for (int v = 0; v < t.count; ++v) {
          JsonList ph;
          // Slot 0 belongs to no record, so record v owns slots per * v + 1 to per * v + per; with
          // per = 3, record 2 owns 7 to 9. The last one, per * t.count, must not exceed 560.
          for (int k = 1; k <= per; ++k) ph.emplace_back(dec(slots[size_t(per * v + k)]));
          recs[size_t(v)]["text"][l] = std::move(ph);
        }
        JsonObject ex;
        for (int s = 0; s < 561; ++s) {
          // Filled slots outside the records' range are kept under their slot number, so their
          // text is not dropped.
          bool owned = s >= 1 && s <= per * t.count;
          if (!owned && !slots[size_t(s)].empty()) ex[std::to_string(s)] = dec(slots[size_t(s)]);
        }
        if (!ex.empty()) extra[l] = std::move(ex);
        tailBytes = std::move(lb->tail);
      }
      if (!tailBytes.empty()) tail[l] = toHex(tailBytes);
    }
  }

  JsonList list;
  list.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // Record 0 is left out when its bytes are all zero and it has no text. The others keep their
    // index as id, so the list then starts at 1.
    if (i == 0) {
      auto rec = data.subspan(0, size_t(t.recordSize));
      bool zero = std::all_of(rec.begin(), rec.end(), [](uint8_t b) { return b == 0; });
      if (zero && !hasText(Json(recs[0]))) continue;
    }
    recs[i]["id"] = int64_t(i);
    list.emplace_back(std::move(recs[i]));
  }
  JsonObject doc;
  doc["table"] = std::string(t.name);
  doc["resource"] = t.resource;
  doc["record_size"] = t.recordSize;
  // Counts record 0 even when the list leaves it out, so it can be one more than the length of the
  // list.
  doc["count"] = int64_t(n);
  doc["records"] = std::move(list);
  if (!tail.empty()) doc["text_tail"] = std::move(tail);
  if (!extra.empty()) doc["text_extra"] = std::move(extra);
  return Json(std::move(doc));
}

Result<Docs> exportTables(const Resources& res) {
  Docs docs;
  for (auto& t : tableList()) {
    auto d = exportTable(res, t);
    if (!d) return fail(d.error());
    docs[std::string(t.name)] = std::move(*d);
  }
  return docs;
}

}  // namespace content
