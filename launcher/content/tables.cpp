/*
 * Describes how the content tables are stored and converts their bytes to texts, items and numbers
 * and back. The schema is constant data looked up by name; its offsets and types tell readValue
 * and writeValue where a value lies and how wide it is. The block functions come in pairs of
 * parser and writer and share no state. Parsers clamp texts and items to the block's end, while
 * writers take lengths and values as given, so limits have to be checked before them.
 */
#include "content/tables.h"

#include <algorithm>

namespace content {

const FieldType& fieldType(std::string_view name) {
  static const std::array<FieldType, 6> types = {{
      {"u8", 1, false, 0, 255},
      {"i8", 1, true, -128, 127},
      {"u16", 2, false, 0, 65535},
      {"i16", 2, true, -32768, 32767},
      {"u32", 4, false, 0, 4294967295LL},
      {"i32", 4, true, -2147483648LL, 2147483647LL},
  }};
  for (auto& t : types)
    if (t.name == name) return t;
  // i32 is found by its position, so reordering the types would change how unknown names read.
  return types[5];
}

const std::vector<TableDef>& tableList() {
  // A field is its name, byte offset, type and count, and the offsets have to agree with the
  // widths: in series, 33 u8 values from 0 fill bytes 0 to 32, so genre starts at 33. Some bytes
  // belong to no field, such as 14 in films.
  static const std::vector<TableDef> list = {
      {"films", 201, 23, 201, 1000, {TextKind::Pstr, 207, 252, 0, 0},
       {{"genre", 0, "u8", 0}, {"quality", 1, "u8", 0}, {"wear_rate", 2, "u8", 0}, {"topicality", 3, "u8", 0},
        {"blocks", 4, "u8", 0}, {"owner", 5, "u8", 0}, {"flags", 6, "u8", 0}, {"flags2", 7, "u8", 0},
        {"price", 8, "i32", 0}, {"jingle", 12, "u16", 0}, {"live_day", 15, "u16", 0}, {"live_slot", 17, "u16", 0}},
       0, {"film", "Film"}, {"films", "Filme"}},
      {"series", 202, 57, 51, 1000, {TextKind::Pstr, 47, 251, 0, 0},
       {{"episodes_qtf", 0, "u8", 33}, {"genre", 33, "u8", 0}, {"episodes", 34, "u8", 0}, {"blocks", 35, "u8", 0},
        {"owner", 36, "u8", 0}, {"flags", 37, "u8", 0}, {"flags2", 38, "u8", 0}, {"price", 39, "i32", 0},
        {"episode_price", 43, "i32", 0}, {"jingle", 47, "u16", 0}, {"next_episode", 49, "u16", 0},
        {"wear_rate", 51, "u8", 0}, {"critics", 53, "u8", 0}, {"press", 54, "u8", 0}},
       0, {"series", "Serie"}, {"series", "Serien"}},
      {"screenplays", 203, 435, 51, 0, {TextKind::Pstr, 45, 250, 0, 0},
       {{"price", 0, "i32", 0}, {"state", 4, "u8", 0}, {"flags", 5, "u8", 0}, {"target", 6, "u16", 0},
        {"duration_hours", 358, "u16", 0}},
       0, {"screenplay", "Drehbuch"}, {"screenplays", "Drehbücher"}},
      {"ads", 204, 24, 51, 1000, {TextKind::Lens, 46, 249, 2, 0},
       {{"days", 8, "u8", 0}, {"spots", 9, "u8", 0}, {"min_audience_class", 10, "u8", 0},
        {"target_group", 11, "u8", 0}, {"genre_rule", 12, "i8", 3}, {"holder", 15, "u8", 0}, {"fee", 16, "i32", 0},
        {"penalty", 20, "i32", 0}},
       0, {"ad", "Werbevertrag"}, {"ads", "Werbeverträge"}},
      {"news_nodes", 205, 10, 401, 0, {TextKind::Raw, 49, 248, 0, 0},
       {{"successors", 0, "u16", 4}, {"value", 8, "u8", 0}, {"delay_hours", 9, "u8", 0}},
       0, {"news node", "Nachricht"}, {"news nodes", "Nachrichten"}},
      {"news_topics", 206, 56, 51, 0, {TextKind::Lens, 44, 247, 0, 10},
       {{"phrase_value", 45, "u8", 10}},
       0, {"news topic", "Nachrichten-Thema"}, {"news topics", "Nachrichten-Themen"}},
      {"news_templates", 48, 14, 51, 0, {},
       {{"parts", 0, "u16", 5}, {"start_node", 10, "u16", 0}, {"category", 13, "u8", 0}},
       0, {"news template", "Geschichte"}, {"news templates", "Geschichten"}},
      {"studios", 43, 16, 13, 0, {},
       {{"size", 2, "u8", 0}, {"renter", 3, "u8", 0}, {"rent", 6, "i32", 0}},
       34642, {"studio", "Studio"}, {"studios", "Studios"}},
  };
  return list;
}

const TableDef* tableDef(std::string_view name) {
  int i = tableIndex(name);
  return i < 0 ? nullptr : &tableList()[static_cast<size_t>(i)];
}

int tableIndex(std::string_view name) {
  auto& l = tableList();
  for (size_t i = 0; i < l.size(); ++i)
    if (l[i].name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace content

namespace content {

std::vector<std::string> parsePstrs(ByteView item) {
  std::vector<std::string> out;
  size_t p = 0;
  while (p < item.size()) {
    size_t len = item[p];
    // A length of 5 with two bytes left gives a two-byte text; p still moves by the full 5, which
    // ends the loop.
    size_t s = p + 1, e = std::min(s + len, item.size());
    out.emplace_back(reinterpret_cast<const char*>(item.data()) + s, e - s);
    p = s + len;
  }
  return out;
}

// Each text has to fit in 255 bytes, as its length takes one byte. A text that parsePstrs cut gets
// its shorter length, so that item does not come back byte for byte.
Bytes pstrBytes(const std::vector<std::string>& texts) {
  Bytes out;
  for (auto& t : texts) {
    out.push_back(uint8_t(t.size()));
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
}

// Each item lies between two neighbouring offsets, and the last offset starts the tail: n = 3 with
// offsets 6, 8 and 11 gives bytes 6 to 7, 8 to 10, and a tail from 11.
Result<IndexedBlock> parseIndexed(ByteView block, int n) {
  size_t need = size_t(n) * 2;
  if (block.size() < need)
    return fail("unpack_from requires a buffer of at least " + std::to_string(need) + " bytes");
  auto off = [&](int i) { return size_t(block[size_t(i) * 2] | block[size_t(i) * 2 + 1] << 8); };
  IndexedBlock r;
  r.items.reserve(size_t(n > 0 ? n - 1 : 0));
  for (int i = 1; i < n; ++i) {
    size_t e = std::min(off(i), block.size());
    // An offset that goes backwards gives an empty item instead of a negative length.
    size_t s = std::min(off(i - 1), e);
    r.items.emplace_back(block.begin() + ptrdiff_t(s), block.begin() + ptrdiff_t(e));
  }
  if (n > 0) r.tail.assign(block.begin() + ptrdiff_t(std::min(off(n - 1), block.size())), block.end());
  else r.tail.assign(block.begin(), block.end());
  return r;
}

Bytes indexedBytes(const std::vector<Bytes>& items, ByteView tail) {
  size_t m = items.size();
  size_t total = 2 * m + 2;
  for (auto& it : items) total += it.size();
  Bytes out;
  out.reserve(total + tail.size());
  size_t o = 2 * m + 2;
  auto put = [&](size_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  put(o);
  // The end of one item is the start of the next, so this running sum gives the remaining offsets.
  for (auto& it : items) put(o += it.size());
  for (auto& it : items) out.insert(out.end(), it.begin(), it.end());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

Result<LensBlock> parseLens(ByteView block, int m, int groups) {
  LensBlock r;
  size_t a = 0;
  for (int g = 0; g < groups; ++g) {
    size_t b = a + 2 * size_t(m);
    // Only a cut length table fails. A text cut at the block's end is shortened, but b still moves
    // by its full length, so a further group fails here.
    if (block.size() < b) return fail("unpack_from: the length table is cut off");
    std::vector<std::string> texts;
    texts.reserve(size_t(m));
    for (int i = 0; i < m; ++i) {
      size_t len = block[a + 2 * size_t(i)] | block[a + 2 * size_t(i) + 1] << 8;
      size_t c = b + len;
      size_t e = std::min(c, block.size());
      size_t s = std::min(b, e);
      texts.emplace_back(reinterpret_cast<const char*>(block.data()) + s, e - s);
      b = c;
    }
    r.groups.push_back(std::move(texts));
    // With m = 2 and lengths 3 and 1, the table takes bytes 0 to 3, the texts 4 to 7, and the next
    // group starts at 8.
    a = b;
  }
  r.tail.assign(block.begin() + ptrdiff_t(std::min(a, block.size())), block.end());
  return r;
}

Bytes lensBytes(const std::vector<std::vector<std::string>>& groups, ByteView tail) {
  Bytes out;
  for (auto& g : groups) {
    for (auto& t : g) {
      out.push_back(uint8_t(t.size()));
      out.push_back(uint8_t(t.size() >> 8));
    }
    for (auto& t : g) out.insert(out.end(), t.begin(), t.end());
  }
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

int64_t readValue(ByteView rec, int pos, const FieldType& t) {
  uint64_t v = 0;
  for (int i = 0; i < t.width; ++i) v |= uint64_t(rec[size_t(pos + i)]) << (8 * i);
  // Fills the upper bits with ones when the sign bit is set: an i8 byte of 253 becomes -3. The
  // width test avoids a shift by 64, which is undefined.
  if (t.isSigned && t.width < 8 && (v >> (8 * t.width - 1)) & 1) v |= ~uint64_t(0) << (8 * t.width);
  return int64_t(v);
}

// Keeps only the low bytes, so -3 as i16 becomes FD FF, and a value outside lo to hi would read
// back as another.
void writeValue(uint8_t* at, const FieldType& t, int64_t v) {
  for (int i = 0; i < t.width; ++i) at[i] = uint8_t(uint64_t(v) >> (8 * i));
}

}  // namespace content
