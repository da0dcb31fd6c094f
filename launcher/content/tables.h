// The eight editable content tables: their fixed schema, stored layouts and words.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "content/rsc.h"
#include "core/messages.h"
#include "core/result.h"

namespace content {

inline constexpr std::array<std::string_view, 2> kLangs = {"de", "en"};

// A field's type names its width, sign and range.
struct FieldType {
  std::string_view name;
  int width;
  bool isSigned;
  int64_t lo, hi;
};
const FieldType& fieldType(std::string_view name);  // unknown names read as i32

struct Field {
  std::string_view name;
  int offset;
  std::string_view type;
  int count;  // 0: a single value; n: a list of n values
  int width() const { return fieldType(type).width; }
  int span() const { return width() * (count > 0 ? count : 1); }
};

enum class TextKind { None, Pstr, Raw, Lens };

struct TextSpec {
  TextKind kind = TextKind::None;
  int de = 0, en = 0;  // text resources by language
  int groups = 0, per = 0;
  int resource(std::string_view lang) const { return lang == "de" ? de : en; }
};

struct TableDef {
  std::string_view name;
  int resource;
  int recordSize;
  int count;  // records in the game's own data, record 0 included
  int max;    // highest number of records it may grow to, 0 = fixed at count
  TextSpec texts;
  std::vector<Field> fields;
  int offset;  // byte of record 0 inside another resource (studios), else 0
  Word singular, plural;
  int top() const { return max > 0 ? max : count; }
};

// The table list, in its fixed order.
const std::vector<TableDef>& tableList();
// The table of that name, or null.
const TableDef* tableDef(std::string_view name);
// Its place in the list, or -1.
int tableIndex(std::string_view name);

}  // namespace content


namespace content {

// One item of an indexed "pstr" block: the texts, or the item's bytes when they do not read back.
struct PstrItem {
  bool raw = false;
  std::vector<std::string> texts;  // code page 437 bytes, not yet decoded
  Bytes bytes;                     // the whole item when raw
};

// Pascal strings one after the other; the last may be cut at the item's end.
std::vector<std::string> parsePstrs(ByteView item);
Bytes pstrBytes(const std::vector<std::string>& texts);

struct IndexedBlock {
  std::vector<Bytes> items;  // items of records 1 to n-1
  Bytes tail;
};
// n u16 offsets, then the items; "unpack_from requires a buffer of at least %d bytes" when shorter.
Result<IndexedBlock> parseIndexed(ByteView block, int n);
// The inverse: m+1 offsets, the items, the tail (the caller checks the 65535-byte limit).
Bytes indexedBytes(const std::vector<Bytes>& items, ByteView tail);

struct LensBlock {
  std::vector<std::vector<std::string>> groups;  // code page 437 bytes
  Bytes tail;
};
// Length-table groups of m texts each; "unpack_from: the length table is cut off".
Result<LensBlock> parseLens(ByteView block, int m, int groups);
Bytes lensBytes(const std::vector<std::vector<std::string>>& groups, ByteView tail);

// Reads and writes little-endian values of a field type.
int64_t readValue(ByteView rec, int pos, const FieldType& t);
void writeValue(uint8_t* at, const FieldType& t, int64_t v);

}  // namespace content
