// The launcher's JSON: a reader that keeps integers exact and reports faults by line and column,
// an order-preserving tree for pack documents with its indented writer, the compact sorted form
// (pyDump) that pack identities and lobby peers compare byte for byte, and pack payloads.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/result.h"

// ---- Plain values ----

struct Json;
using JsonObject = std::map<std::string, Json, std::less<>>;
using JsonList = std::vector<Json>;

struct Json {
  using Var = std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, JsonList, JsonObject>;
  Var v;

  Json() : v(nullptr) {}
  Json(std::nullptr_t) : v(nullptr) {}
  Json(bool b) : v(b) {}
  Json(int n) : v(std::int64_t(n)) {}
  Json(long n) : v(std::int64_t(n)) {}
  Json(long long n) : v(std::int64_t(n)) {}
  Json(unsigned n) : v(std::int64_t(n)) {}
  Json(unsigned long n) : v(std::int64_t(n)) {}
  Json(unsigned long long n) : v(std::int64_t(n)) {}
  Json(double d) : v(d) {}
  Json(const char* s) : v(std::string(s)) {}
  Json(std::string s) : v(std::move(s)) {}
  Json(std::string_view s) : v(std::string(s)) {}
  Json(JsonList l) : v(std::move(l)) {}
  Json(JsonObject o) : v(std::move(o)) {}
  Json(const std::vector<std::string>& l) : v(JsonList(l.begin(), l.end())) {}

  bool isNull() const { return std::holds_alternative<std::nullptr_t>(v); }
  bool isBool() const { return std::holds_alternative<bool>(v); }
  bool isInt() const { return std::holds_alternative<std::int64_t>(v); }
  bool isFloat() const { return std::holds_alternative<double>(v); }
  bool isNumber() const { return isInt() || isFloat(); }
  bool isString() const { return std::holds_alternative<std::string>(v); }
  bool isList() const { return std::holds_alternative<JsonList>(v); }
  bool isObject() const { return std::holds_alternative<JsonObject>(v); }

  const std::string* str() const { return std::get_if<std::string>(&v); }
  const JsonList* list() const { return std::get_if<JsonList>(&v); }
  JsonList* list() { return std::get_if<JsonList>(&v); }
  const JsonObject* obj() const { return std::get_if<JsonObject>(&v); }
  JsonObject* obj() { return std::get_if<JsonObject>(&v); }
  std::optional<std::int64_t> integer() const {
    if (auto* p = std::get_if<std::int64_t>(&v)) return *p;
    return std::nullopt;
  }
  std::optional<bool> boolean() const {
    if (auto* p = std::get_if<bool>(&v)) return *p;
    return std::nullopt;
  }
  // A number of either kind as a double.
  std::optional<double> number() const;

  // An object's member, or null when this is no object or has no such member.
  const Json* get(std::string_view key) const;
  // An object's member as a text; any other value (or none) counts as the empty text.
  std::string text(std::string_view key) const;
  // Makes this an object when it is none (a value of another kind is replaced), then gives
  // (or makes) the member.
  Json& operator[](std::string_view key);

  // Truth of a value: null false, booleans as they are, numbers when not 0, texts, lists and
  // objects when not empty.
  bool truth() const;
};

// Deep equality with kinds kept apart: the integer 1 never equals the float 1.0.
bool equal(const Json& a, const Json& b);
inline Json deepCopy(const Json& v) { return v.isNull() ? Json(JsonObject{}) : v; }

// parseJSON: exactly one value with white space around it; nesting deeper than 1000 levels is a
// fault. A fault carries pos, line and column (see Error) and reads "%v (line %d, column %d)".
Result<Json> parseJSON(std::string_view data);
Result<Json> readJSON(const std::string& path);
// The file's object; any read or parse fault, or another kind of value, gives an empty object.
JsonObject readJSONObj(const std::string& path);
// A number's literal text as a value: an integer when it holds none of ".eE" and fits 64 bits.
Json numberValue(std::string_view text);
// Line and column (1-based, columns in code points) of a byte position.
std::pair<int, int> jsonWhere(std::string_view data, std::size_t pos);

// ---- Order-preserving tree ----

struct ONode {
  char kind = 'z';                // 'o' 'a' 's' 'n' 't' 'f' 'z'
  std::vector<std::string> keys;  // object keys in document order
  std::vector<ONode> vals;        // object values, parallel to keys
  std::vector<ONode> items;       // array elements
  std::string text;               // a string's text, a number's literal

  static ONode str(std::string s) { return ONode{'s', {}, {}, {}, std::move(s)}; }
  static ONode num(std::string t) { return ONode{'n', {}, {}, {}, std::move(t)}; }
  static ONode object() { return ONode{'o', {}, {}, {}, {}}; }
  static ONode array() { return ONode{'a', {}, {}, {}, {}}; }

  ONode copy() const { return *this; }
  Json value() const;
  // value() that gives up the tree on the way: each part is freed once it is turned, so a large
  // tree and its values are never held whole at once.
  Json takeValue() &&;
  const ONode* get(std::string_view key) const;
  ONode* get(std::string_view key);
  // Sets a member: a present key keeps its place, a new one goes last.
  void set(std::string_view key, ONode v);

  void write(std::string& out, int depth, bool indented) const;
  std::string marshal() const;  // compact text (MarshalJSON)
  std::string indented() const;
};

// Nesting deeper than this is a reader fault ("nested deeper than %d").
inline constexpr int kMaxJsonDepth = 1000;

Result<ONode> parseOrdered(std::string_view data);
Result<ONode> readOrdered(const std::string& path);
// The indented form through replaceFile, without a trailing line feed.
Status writeOrdered(const std::string& path, const ONode& n);

// A path is a list of steps: an object key, or "[]" for a list element; the root is empty.
using KeyOrderFn = std::function<std::vector<std::string>(const std::vector<std::string>& path)>;
ONode ordered(const Json& v, const KeyOrderFn& order, std::vector<std::string> path = {});
std::vector<std::string> keyOrder(const JsonObject& o, const std::vector<std::string>& preferred);
std::optional<std::int64_t> keyNumber(std::string_view key);
// A table document in canonical order; fields = the table's record field names in order.
ONode canonical(const std::vector<std::string>& fields, const Json& doc);
// canonical for every table document; fieldsOf gives a table's field names.
using FieldsOf = std::function<std::vector<std::string>(std::string_view table)>;
std::map<std::string, ONode> canonicalDocs(const JsonObject& docs, const FieldsOf& fieldsOf);
// The written form of a number node.
std::string pyNumber(std::string_view text);

// ---- Compact sorted form and pack payloads ----

void pyDump(std::string& out, const Json& v);
inline std::string pyDump(const Json& v) {
  std::string s;
  pyDump(s, v);
  return s;
}
std::string pyFloat(double x);
void pyString(std::string& out, std::string_view s);
// Python's repr of a text, for error texts such as "no savegame: %s".
std::string pyRepr(std::string_view s);
// A text as the standard encoder writes it (invalid UTF-8 as \ufffd; with escapeHTML, "<", ">"
// and "&" as \u003c, \u003e, \u0026).
void goString(std::string& out, std::string_view s, bool escapeHTML);

// The pack tables in their fixed order ("studios" may be absent from a pack's documents).
inline const std::vector<std::string>& packTableNames() {
  static const std::vector<std::string> t = {"films",      "series",      "screenplays",    "ads",
                                             "news_nodes", "news_topics", "news_templates", "studios"};
  return t;
}
struct PackedDocs {
  std::string hash;     // first 16 hex digits of SHA-1 of the pyDump text
  std::string payload;  // base64 of the zlib stream
};
PackedDocs packDocs(const Json& docs);
Result<JsonObject> unpackDocs(std::string_view payload);
std::string deflateBytes(std::string_view data);  // zlib, level 9
// base64 text -> inflated bytes, at most limit of them ("more than %d bytes, or cut short").
Result<std::string> inflateBytes(std::string_view b64, std::size_t limit);
std::string base64Encode(std::string_view data);
Result<std::string> base64Decode(std::string_view text);
std::string sha1Hex(std::string_view data);

// ---- Other ----

// The indented standard form (keys sorted, one space per level, no HTML escaping, no final line
// feed) through replaceFile. Infinities and NaN cannot be written.
Result<std::string> jsonIndented(const Json& v);
Status writeJSONFile(const std::string& path, const Json& v);
std::string absPath(const std::string& path);
// Every invalid UTF-8 sequence replaced by U+FFFD (one per run of bad bytes).
std::string validUTF8(std::string_view s);
