// The launcher's JSON: a reader that keeps integers exact and reports faults by line and column,
// an order-preserving tree for pack documents with its indented writer, the compact sorted form
// (pyDump) that pack identities and lobby peers compare byte for byte, and pack payloads.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <tuple>
#include <vector>

#include "core/result.h"

// ---- Plain values ----

// A value is 16 bytes: its kind and either the scalar itself, the one heap block that owns a
// text or list, or the object (itself one pointer to the block of its members). Documents of many
// small values (editor saves, pack tables) cost a small multiple of their text that way.
struct Json;
class JsonObject;
using JsonList = std::vector<Json>;

struct Json {
  enum class Kind : std::uint8_t { Null, Bool, Int, Float, String, List, Object };

  Json() noexcept : i_(0) {}
  Json(std::nullptr_t) noexcept : i_(0) {}
  Json(bool b) noexcept : k_(Kind::Bool), i_(0) { b_ = b; }
  Json(int n) noexcept : k_(Kind::Int), i_(n) {}
  Json(long n) noexcept : k_(Kind::Int), i_(n) {}
  Json(long long n) noexcept : k_(Kind::Int), i_(n) {}
  Json(unsigned n) noexcept : k_(Kind::Int), i_(std::int64_t(n)) {}
  Json(unsigned long n) noexcept : k_(Kind::Int), i_(std::int64_t(n)) {}
  Json(unsigned long long n) noexcept : k_(Kind::Int), i_(std::int64_t(n)) {}
  Json(double d) noexcept : k_(Kind::Float), d_(d) {}
  Json(const char* s) : k_(Kind::String), s_(new std::string(s)) {}
  Json(std::string s) : k_(Kind::String), s_(new std::string(std::move(s))) {}
  Json(std::string_view s) : k_(Kind::String), s_(new std::string(s)) {}
  Json(JsonList l) : k_(Kind::List), l_(new JsonList(std::move(l))) {}
  Json(JsonObject o);
  Json(const std::vector<std::string>& l) : k_(Kind::List), l_(new JsonList(l.begin(), l.end())) {}

  Json(const Json& o);
  // The payload is moved as plain bytes (an object is one pointer and moves as one).
  Json(Json&& o) noexcept : k_(o.k_) {
    std::memcpy(static_cast<void*>(&i_), &o.i_, sizeof i_);
    o.k_ = Kind::Null;
  }
  // Both take the source first, so a value may be given a part of itself.
  Json& operator=(const Json& o) {
    Json t(o);
    swap(t);
    return *this;
  }
  Json& operator=(Json&& o) noexcept {
    Json t(std::move(o));
    swap(t);
    return *this;
  }
  ~Json() {
    if (k_ >= Kind::String) release();
  }
  void swap(Json& o) noexcept {
    std::swap(k_, o.k_);
    unsigned char t[sizeof i_];
    std::memcpy(t, &i_, sizeof t);
    std::memcpy(static_cast<void*>(&i_), &o.i_, sizeof t);
    std::memcpy(static_cast<void*>(&o.i_), t, sizeof t);
  }

  Kind kind() const { return k_; }
  bool isNull() const { return k_ == Kind::Null; }
  bool isBool() const { return k_ == Kind::Bool; }
  bool isInt() const { return k_ == Kind::Int; }
  bool isFloat() const { return k_ == Kind::Float; }
  bool isNumber() const { return isInt() || isFloat(); }
  bool isString() const { return k_ == Kind::String; }
  bool isList() const { return k_ == Kind::List; }
  bool isObject() const { return k_ == Kind::Object; }

  const std::string* str() const { return k_ == Kind::String ? s_ : nullptr; }
  const JsonList* list() const { return k_ == Kind::List ? l_ : nullptr; }
  JsonList* list() { return k_ == Kind::List ? l_ : nullptr; }
  const JsonObject* obj() const;
  JsonObject* obj();
  std::optional<std::int64_t> integer() const {
    if (k_ == Kind::Int) return i_;
    return std::nullopt;
  }
  std::optional<bool> boolean() const {
    if (k_ == Kind::Bool) return b_;
    return std::nullopt;
  }
  // A number of either kind as a double.
  std::optional<double> number() const {
    if (k_ == Kind::Int) return double(i_);
    if (k_ == Kind::Float) return d_;
    return std::nullopt;
  }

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

 private:
  void release() noexcept;

  Kind k_ = Kind::Null;
  union {
    bool b_;
    std::int64_t i_;
    double d_;
    std::string* s_;
    JsonList* l_;
    alignas(8) unsigned char o_[8];  // a JsonObject
  };
};
static_assert(sizeof(Json) == 16);

// An object's members in one flat list sorted by key (bytes compared unsigned, as std::string
// does), with the part of a std::map's interface the launcher uses: lookups by binary search,
// iteration in key order through it->first and it->second. Unlike a map's, an insertion or
// erasure moves the members after it: a reference to a member lasts only until the object next
// changes.
// The object is one pointer to a single heap block that holds its count, its room and the members
// themselves (none for an empty object), so a value keeps it in place of a pointer to it.
class JsonObject {
 public:
  using key_type = std::string;
  using mapped_type = Json;
  using value_type = std::pair<std::string, Json>;
  using Members = std::vector<value_type>;
  using iterator = value_type*;
  using const_iterator = const value_type*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;
  using size_type = std::size_t;

  JsonObject() noexcept = default;
  JsonObject(const JsonObject& o);
  JsonObject(JsonObject&& o) noexcept : b_(o.b_) { o.b_ = nullptr; }
  JsonObject& operator=(const JsonObject& o) {
    JsonObject t(o);
    swap(t);
    return *this;
  }
  JsonObject& operator=(JsonObject&& o) noexcept {
    JsonObject t(std::move(o));
    swap(t);
    return *this;
  }
  ~JsonObject() {
    if (b_) destroy(b_);
  }

  // As a map's: of repeated keys the first is kept.
  JsonObject(std::initializer_list<value_type> l) : JsonObject(l.begin(), l.end()) {}
  template <class It>
  JsonObject(It first, It last) {
    Members m;
    for (; first != last; ++first) m.emplace_back(*first);
    take(sorted(std::move(m), false));
  }
  // Members in any order; of repeated keys the last is kept (a reader's rule: a later member
  // replaces an earlier one).
  static JsonObject adopt(Members m) {
    JsonObject o;
    o.take(sorted(std::move(m), true));
    return o;
  }

  iterator begin() { return data(); }
  iterator end() { return data() + size(); }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size(); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  size_type size() const { return b_ ? b_->size : 0; }
  bool empty() const { return size() == 0; }
  void clear() noexcept {
    if (b_) {
      destroy(b_);
      b_ = nullptr;
    }
  }
  void reserve(size_type n) {
    if (n > capacity()) regrow(n);
  }
  void swap(JsonObject& o) noexcept { std::swap(b_, o.b_); }

  // Adds a member whose key follows every key already there (a writer's or reader's members
  // given in key order); nothing is checked.
  template <class K, class... A>
  void appendInOrder(K&& k, A&&... a) {
    if (size() == capacity()) regrow(grown());
    new (data() + b_->size) value_type(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(k)),
                                       std::forward_as_tuple(std::forward<A>(a)...));
    b_->size++;
  }

  iterator lower_bound(std::string_view k) { return begin() + lowerAt(k); }
  const_iterator lower_bound(std::string_view k) const { return begin() + lowerAt(k); }
  iterator upper_bound(std::string_view k) {
    auto it = lower_bound(k);
    return it != end() && it->first == k ? it + 1 : it;
  }
  const_iterator upper_bound(std::string_view k) const {
    auto it = lower_bound(k);
    return it != end() && it->first == k ? it + 1 : it;
  }
  iterator find(std::string_view k) {
    auto it = lower_bound(k);
    return it != end() && it->first == k ? it : end();
  }
  const_iterator find(std::string_view k) const {
    auto it = lower_bound(k);
    return it != end() && it->first == k ? it : end();
  }
  size_type count(std::string_view k) const { return find(k) != end() ? 1 : 0; }
  bool contains(std::string_view k) const { return find(k) != end(); }
  Json& at(std::string_view k);
  const Json& at(std::string_view k) const;
  Json& operator[](std::string_view k) {
    auto it = lower_bound(k);
    if (it == end() || it->first != k) it = place(it, value_type(std::piecewise_construct, std::forward_as_tuple(k), std::tuple<>()));
    return it->second;
  }

  // Adds a member unless the key is there; the arguments are left alone then.
  template <class K, class... A>
  std::pair<iterator, bool> try_emplace(K&& k, A&&... a) {
    std::string_view kv(k);
    auto it = lower_bound(kv);
    if (it != end() && it->first == kv) return {it, false};
    it = place(it, value_type(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(k)),
                              std::forward_as_tuple(std::forward<A>(a)...)));
    return {it, true};
  }
  template <class K, class... A>
  std::pair<iterator, bool> emplace(K&& k, A&&... a) {
    return try_emplace(std::forward<K>(k), std::forward<A>(a)...);
  }
  std::pair<iterator, bool> emplace(value_type&& v) { return try_emplace(std::move(v.first), std::move(v.second)); }
  std::pair<iterator, bool> insert(value_type&& v) { return try_emplace(std::move(v.first), std::move(v.second)); }
  std::pair<iterator, bool> insert(const value_type& v) { return try_emplace(v.first, v.second); }
  template <class It>
  void insert(It first, It last) {
    for (; first != last; ++first) insert(value_type(*first));
  }
  // The hint saves the search when it is the member's place (members given in key order).
  template <class K, class... A>
  iterator emplace_hint(const_iterator hint, K&& k, A&&... a) {
    std::string_view kv(k);
    if ((hint == cbegin() || std::prev(hint)->first < kv) && (hint == cend() || kv < hint->first))
      return place(begin() + (hint - cbegin()), value_type(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(k)),
                                                           std::forward_as_tuple(std::forward<A>(a)...)));
    return try_emplace(std::forward<K>(k), std::forward<A>(a)...).first;
  }
  template <class K, class M>
  std::pair<iterator, bool> insert_or_assign(K&& k, M&& v) {
    auto r = try_emplace(std::forward<K>(k));
    r.first->second = std::forward<M>(v);
    return r;
  }

  iterator erase(const_iterator it) { return erase(it, it + 1); }
  iterator erase(iterator it) { return erase(const_iterator(it), const_iterator(it + 1)); }
  iterator erase(const_iterator first, const_iterator last);
  size_type erase(std::string_view k) {
    auto it = find(k);
    if (it == end()) return 0;
    erase(it);
    return 1;
  }

 private:
  // The block: its count and room, then the members.
  struct alignas(value_type) Block {
    std::uint32_t size, room;
  };

  value_type* data() const { return b_ ? reinterpret_cast<value_type*>(b_ + 1) : nullptr; }
  size_type capacity() const { return b_ ? b_->room : 0; }
  size_type grown() const { return b_ ? size_type(b_->room) * 2 : 4; }
  size_type lowerAt(std::string_view k) const;
  // Moves the members into a block of room n (at least their count).
  void regrow(size_type n);
  // Puts v at it, moving the members from it on one place up.
  iterator place(iterator it, value_type&& v);
  void take(Members&& m);
  static void destroy(Block* b) noexcept;
  static Members sorted(Members m, bool keepLast);

  Block* b_ = nullptr;
};

static_assert(sizeof(JsonObject) == 8 && alignof(JsonObject) <= 8);
inline Json::Json(JsonObject o) : k_(Kind::Object) { new (o_) JsonObject(std::move(o)); }
inline const JsonObject* Json::obj() const {
  return k_ == Kind::Object ? std::launder(reinterpret_cast<const JsonObject*>(o_)) : nullptr;
}
inline JsonObject* Json::obj() { return k_ == Kind::Object ? std::launder(reinterpret_cast<JsonObject*>(o_)) : nullptr; }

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

struct ONode;
// An object member: key and value.
using OMember = std::pair<std::string, ONode>;

// A node is 16 bytes: its kind and one payload, the text of a string or number (a number keeps its
// literal), an array's elements, or an object's members in document order. A text of up to 14
// bytes sits in the node itself; a longer text (its length, then its bytes) and a container's list
// are one heap block each.
// Documents of many small values (editor saves, pack tables) cost a small multiple of their text
// that way.
struct alignas(8) ONode {
  ONode() noexcept : kind_('z'), len_(0) {}
  ONode(const ONode& o);
  ONode(ONode&& o) noexcept { steal(o); }
  ONode& operator=(const ONode& o) {
    ONode t(o);
    swap(t);
    return *this;
  }
  ONode& operator=(ONode&& o) noexcept {
    // The source is taken first: it may be a part of this node.
    ONode t(std::move(o));
    swap(t);
    return *this;
  }
  ~ONode() {
    if (onHeap()) release();
  }
  void swap(ONode& o) noexcept {
    ONode t;
    t.steal(*this);
    steal(o);
    o.steal(t);
  }

  static ONode str(std::string_view s) { return ONode('s', s); }
  static ONode num(std::string_view t) { return ONode('n', t); }
  static ONode object();
  static ONode array();
  static ONode boolean(bool b) {
    ONode n;
    n.kind_ = b ? 't' : 'f';
    return n;
  }

  char kind() const { return kind_; }  // 'o' 'a' 's' 'n' 't' 'f' 'z'
  // A string's text, a number's literal; empty for the other kinds. It lasts while the node is
  // left unchanged.
  std::string_view text() const {
    if (kind_ != 's' && kind_ != 'n') return {};
    if (len_ != kHeap) return {b_, len_};
    const char* b = ptr<const char>();
    std::size_t n;
    std::memcpy(&n, b, sizeof n);
    return {b + sizeof n, n};
  }
  // An array's elements; none for the other kinds. The changeable form makes a node of another
  // kind an empty array first.
  const std::vector<ONode>& items() const;
  std::vector<ONode>& items();
  // An object's members in document order; none for the other kinds. The changeable form makes a
  // node of another kind an empty object first.
  const std::vector<OMember>& members() const;
  std::vector<OMember>& members();

  ONode copy() const { return *this; }
  Json value() const;
  // value() that gives up the tree on the way: each part is freed once it is turned, so a large
  // tree and its values are never held whole at once.
  Json takeValue() &&;
  const ONode* get(std::string_view key) const;
  ONode* get(std::string_view key);
  // Sets a member (a node of another kind becomes an object first): a present key keeps its
  // place, a new one goes last.
  void set(std::string_view key, ONode v);

  void write(std::string& out, int depth, bool indented) const;
  std::string marshal() const;  // compact text (MarshalJSON)
  std::string indented() const;

 private:
  static constexpr std::uint8_t kHeap = 0xFF;  // len_ of a node whose payload is on the heap
  static constexpr std::size_t kInline = 14;

  ONode(char kind, std::string_view t);
  bool onHeap() const { return len_ == kHeap; }
  template <class T>
  T* ptr() const {
    T* p;
    std::memcpy(&p, b_ + 6, sizeof p);
    return p;
  }
  void setPtr(void* p) {
    len_ = kHeap;
    std::memcpy(b_ + 6, &p, sizeof p);
  }
  void release() noexcept;
  // Moves from's payload into this node, which has none, and leaves from null. Nodes hold no
  // pointers into themselves, so their bytes move as they are.
  void steal(ONode& from) noexcept {
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&from), sizeof(ONode));
    from.kind_ = 'z';
    from.len_ = 0;
  }

  char kind_;
  std::uint8_t len_;  // an inline text's length, or kHeap
  char b_[14];        // an inline text, or at b_ + 6 the heap block
};
static_assert(sizeof(ONode) == 16);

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
