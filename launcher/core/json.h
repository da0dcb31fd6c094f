// The launcher's JSON: a reader that keeps integers exact and reports faults by line and column,
// an order-preserving tree for pack documents with its indented writer, the compact sorted form
// (pyDump) that pack identities and lobby peers compare byte for byte, and pack payloads.
#pragma once
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <string>
#include <string_view>
#include <utility>
#include <tuple>
#include <vector>

#include "core/result.h"

// ---- Plain values ----

// A value is 16 bytes: its kind and either the scalar itself, a text of up to 14 bytes, or the
// one heap block that owns a longer text (its length, then its bytes) or a list, or the object
// (itself one pointer to the block of its members). Documents of many small values (editor saves,
// pack tables) cost a small multiple of their text that way.
struct Json;
class JsonObject;
using JsonList = std::vector<Json>;

enum class JsonKind : std::uint8_t { Null, Bool, Int, Float, String, List, Object };

// A long text's heap block, as values and tree nodes keep it: its length, then its bytes.
char* jsonTextBlock(std::string_view t);
inline std::string_view jsonBlockText(const char* b) noexcept {
  std::size_t n;
  std::memcpy(&n, b, sizeof n);
  return {b + sizeof n, n};
}

// A value's text as str() hands it out: read-only bytes with the reading side of a std::string,
// turned into one (or into a std::string_view) where one is wanted. It lasts while its value is
// left unchanged.
class alignas(8) JsonText {
 public:
  using size_type = std::size_t;
  using const_iterator = const char*;
  using iterator = const char*;
  static constexpr size_type npos = std::string_view::npos;

  // Only its value holds it: a copy would share the value's heap block.
  JsonText(const JsonText&) = delete;
  JsonText& operator=(const JsonText&) = delete;

  std::string_view view() const noexcept {
    if (n_ != kHeap) return {reinterpret_cast<const char*>(c_), n_};
    return jsonBlockText(heapBlock());
  }
  operator std::string_view() const noexcept { return view(); }
  operator std::string() const { return std::string(view()); }

  const char* data() const noexcept { return view().data(); }
  size_type size() const noexcept { return view().size(); }
  size_type length() const noexcept { return size(); }
  bool empty() const noexcept { return n_ == 0; }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size(); }
  char operator[](size_type i) const noexcept { return data()[i]; }
  char front() const noexcept { return *data(); }
  char back() const noexcept { return view().back(); }
  bool starts_with(std::string_view p) const noexcept { return view().starts_with(p); }
  bool starts_with(char c) const noexcept { return view().starts_with(c); }
  bool ends_with(std::string_view p) const noexcept { return view().ends_with(p); }
  bool ends_with(char c) const noexcept { return view().ends_with(c); }
  bool contains(std::string_view p) const noexcept { return view().find(p) != npos; }
  bool contains(char c) const noexcept { return view().find(c) != npos; }
  size_type find(std::string_view p, size_type pos = 0) const noexcept { return view().find(p, pos); }
  size_type find(char c, size_type pos = 0) const noexcept { return view().find(c, pos); }
  size_type rfind(std::string_view p, size_type pos = npos) const noexcept { return view().rfind(p, pos); }
  size_type rfind(char c, size_type pos = npos) const noexcept { return view().rfind(c, pos); }
  size_type find_first_of(std::string_view p, size_type pos = 0) const noexcept { return view().find_first_of(p, pos); }
  size_type find_first_not_of(std::string_view p, size_type pos = 0) const noexcept {
    return view().find_first_not_of(p, pos);
  }
  // As a std::string's: a text of its own.
  std::string substr(size_type pos = 0, size_type n = npos) const { return std::string(view().substr(pos, n)); }
  int compare(std::string_view o) const noexcept { return view().compare(o); }

  friend bool operator==(const JsonText& a, const JsonText& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const JsonText& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const JsonText& a, const char* b) noexcept { return a.view() == b; }
  friend bool operator==(const JsonText& a, const std::string& b) noexcept { return a.view() == b; }
  friend auto operator<=>(const JsonText& a, const JsonText& b) noexcept { return a.view() <=> b.view(); }
  friend auto operator<=>(const JsonText& a, std::string_view b) noexcept { return a.view() <=> b; }
  friend auto operator<=>(const JsonText& a, const char* b) noexcept { return a.view() <=> std::string_view(b); }
  friend auto operator<=>(const JsonText& a, const std::string& b) noexcept { return a.view() <=> std::string_view(b); }
  friend std::string operator+(const JsonText& a, std::string_view b) {
    std::string s(a.view());
    s += b;
    return s;
  }
  friend std::string operator+(std::string_view a, const JsonText& b) {
    std::string s(a);
    s += b.view();
    return s;
  }
  friend std::string operator+(const char* a, const JsonText& b) { return std::string_view(a) + b; }
  friend std::string operator+(const JsonText& a, const char* b) { return a + std::string_view(b); }
  friend std::string operator+(const std::string& a, const JsonText& b) { return std::string_view(a) + b; }
  friend std::string operator+(const JsonText& a, const std::string& b) { return a + std::string_view(b); }
  friend std::ostream& operator<<(std::ostream& o, const JsonText& t);

 private:
  friend struct Json;
  static constexpr std::uint8_t kHeap = 0xFF;  // n_ of a text held in a heap block
  static constexpr std::size_t kInline = 14;   // the longest text held in the value itself

  JsonText() noexcept = default;
  const char* heapBlock() const noexcept {
    const char* b;
    std::memcpy(&b, c_ + 6, sizeof b);
    return b;
  }

  JsonKind k_ = JsonKind::Null;
  std::uint8_t n_ = 0;  // a text's length when it is held here, or kHeap
  // A text held here, or from c_ + 6 (the value's second 8 bytes) the scalar, the heap block or
  // the object.
  unsigned char c_[14] = {};
};

struct Json {
  using Kind = JsonKind;

  Json() noexcept {}
  Json(std::nullptr_t) noexcept {}
  Json(bool b) noexcept { set(Kind::Bool, b); }
  Json(int n) noexcept { set(Kind::Int, std::int64_t(n)); }
  Json(long n) noexcept { set(Kind::Int, std::int64_t(n)); }
  Json(long long n) noexcept { set(Kind::Int, std::int64_t(n)); }
  Json(unsigned n) noexcept { set(Kind::Int, std::int64_t(n)); }
  Json(unsigned long n) noexcept { set(Kind::Int, std::int64_t(n)); }
  Json(unsigned long long n) noexcept { set(Kind::Int, std::int64_t(n)); }
  Json(double d) noexcept { set(Kind::Float, d); }
  Json(const char* s) { setText(s); }
  Json(const std::string& s) { setText(s); }
  Json(std::string_view s) { setText(s); }
  Json(const JsonText& s) { setText(s.view()); }
  Json(JsonList l) : Json() {
    t_.k_ = Kind::List;
    setPtr(new JsonList(std::move(l)));
  }
  Json(JsonObject o);
  Json(const std::vector<std::string>& l) : Json() {
    t_.k_ = Kind::List;
    setPtr(new JsonList(l.begin(), l.end()));
  }

  Json(const Json& o);
  // The payload is moved as plain bytes (an object is one pointer and moves as one).
  Json(Json&& o) noexcept {
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&o), sizeof(Json));
    o.t_.k_ = Kind::Null;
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
    if (t_.k_ >= Kind::String) release();
  }
  void swap(Json& o) noexcept {
    unsigned char t[sizeof(Json)];
    std::memcpy(t, static_cast<const void*>(this), sizeof t);
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&o), sizeof t);
    std::memcpy(static_cast<void*>(&o), t, sizeof t);
  }

  Kind kind() const { return t_.k_; }
  bool isNull() const { return t_.k_ == Kind::Null; }
  bool isBool() const { return t_.k_ == Kind::Bool; }
  bool isInt() const { return t_.k_ == Kind::Int; }
  bool isFloat() const { return t_.k_ == Kind::Float; }
  bool isNumber() const { return isInt() || isFloat(); }
  bool isString() const { return t_.k_ == Kind::String; }
  bool isList() const { return t_.k_ == Kind::List; }
  bool isObject() const { return t_.k_ == Kind::Object; }

  const JsonText* str() const { return t_.k_ == Kind::String ? &t_ : nullptr; }
  const JsonList* list() const { return t_.k_ == Kind::List ? payload<JsonList*>() : nullptr; }
  JsonList* list() { return t_.k_ == Kind::List ? payload<JsonList*>() : nullptr; }
  const JsonObject* obj() const;
  JsonObject* obj();
  std::optional<std::int64_t> integer() const {
    if (t_.k_ == Kind::Int) return payload<std::int64_t>();
    return std::nullopt;
  }
  std::optional<bool> boolean() const {
    if (t_.k_ == Kind::Bool) return payload<bool>();
    return std::nullopt;
  }
  // A number of either kind as a double.
  std::optional<double> number() const {
    if (t_.k_ == Kind::Int) return double(payload<std::int64_t>());
    if (t_.k_ == Kind::Float) return payload<double>();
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
  friend class JsonObject;
  void release() noexcept;
  template <class T>
  T payload() const noexcept {
    T v;
    std::memcpy(&v, t_.c_ + 6, sizeof v);
    return v;
  }
  template <class T>
  void set(Kind k, T v) noexcept {
    t_.k_ = k;
    std::memcpy(t_.c_ + 6, &v, sizeof v);
  }
  void setPtr(void* p) noexcept { std::memcpy(t_.c_ + 6, &p, sizeof p); }
  void* objPlace() const noexcept { return const_cast<unsigned char*>(t_.c_ + 6); }
  // Makes this null value the text s.
  void setText(std::string_view s) {
    t_.k_ = Kind::String;
    if (s.size() <= JsonText::kInline) {
      t_.n_ = std::uint8_t(s.size());
      if (!s.empty()) std::memcpy(t_.c_, s.data(), s.size());
      return;
    }
    t_.n_ = JsonText::kHeap;
    setPtr(jsonTextBlock(s));
  }

  JsonText t_;
};
static_assert(sizeof(Json) == 16);

// An object's members or a tree node's entries: one pointer to a single heap block that holds
// their count, their room and the entries themselves (none while the list is empty), with the part
// of a std::vector's interface the launcher uses. A reference to an entry lasts while the list is
// left unchanged, and a reference to the list while its owner stays where it is.
template <class T>
class NodeList {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;
  using size_type = std::size_t;

  NodeList() noexcept = default;
  NodeList(const NodeList& o) {
    if (o.empty()) return;
    grow(o.size());
    try {
      for (const T& x : o) {
        new (data() + b_->size) T(x);
        b_->size++;
      }
    } catch (...) {
      clear();
      throw;
    }
  }
  NodeList(NodeList&& o) noexcept : b_(o.b_) { o.b_ = nullptr; }
  NodeList& operator=(const NodeList& o) {
    NodeList t(o);
    swap(t);
    return *this;
  }
  NodeList& operator=(NodeList&& o) noexcept {
    NodeList t(std::move(o));
    swap(t);
    return *this;
  }
  ~NodeList() { free(b_); }
  void swap(NodeList& o) noexcept { std::swap(b_, o.b_); }

  size_type size() const noexcept { return b_ ? b_->size : 0; }
  bool empty() const noexcept { return size() == 0; }
  T* data() noexcept { return b_ ? reinterpret_cast<T*>(b_ + 1) : nullptr; }
  const T* data() const noexcept { return b_ ? reinterpret_cast<const T*>(b_ + 1) : nullptr; }
  iterator begin() noexcept { return data(); }
  iterator end() noexcept { return data() + size(); }
  const_iterator begin() const noexcept { return data(); }
  const_iterator end() const noexcept { return data() + size(); }
  T& operator[](size_type i) noexcept { return data()[i]; }
  const T& operator[](size_type i) const noexcept { return data()[i]; }
  T& at(size_type i) {
    if (i >= size()) throw std::out_of_range("NodeList::at");
    return data()[i];
  }
  const T& at(size_type i) const {
    if (i >= size()) throw std::out_of_range("NodeList::at");
    return data()[i];
  }
  T& front() noexcept { return data()[0]; }
  const T& front() const noexcept { return data()[0]; }
  T& back() noexcept { return data()[size() - 1]; }
  const T& back() const noexcept { return data()[size() - 1]; }

  void reserve(size_type n) {
    if (n > room()) grow(n);
  }
  void clear() noexcept {
    free(b_);
    b_ = nullptr;
  }
  // As a vector's: the arguments may name an entry of this list.
  template <class... A>
  T& emplace_back(A&&... a) {
    if (size() < room()) return *new (data() + b_->size++) T(std::forward<A>(a)...);
    NodeList t;
    t.grow(std::max<size_type>(4, room() * 2));
    T* made = new (t.data() + size()) T(std::forward<A>(a)...);
    for (T& x : *this) new (t.data() + t.b_->size++) T(std::move(x));
    t.b_->size++;
    swap(t);
    return *made;
  }
  void push_back(const T& v) { emplace_back(v); }
  void push_back(T&& v) { emplace_back(std::move(v)); }
  void pop_back() noexcept {
    back().~T();
    b_->size--;
  }
  iterator insert(const_iterator at, T v) {
    const size_type k = size_type(at - begin());
    emplace_back(std::move(v));
    std::rotate(begin() + k, end() - 1, end());
    return begin() + k;
  }
  iterator erase(const_iterator from, const_iterator to) {
    T* f = begin() + (from - begin());
    T* t = begin() + (to - begin());
    T* e = std::move(t, end(), f);
    for (T* x = e; x != end(); ++x) x->~T();
    if (b_) b_->size = std::uint32_t(e - begin());
    return f;
  }
  iterator erase(const_iterator at) { return erase(at, at + 1); }
  template <class It>
  void assign(It first, It last) {
    NodeList t;
    if constexpr (std::is_base_of_v<std::forward_iterator_tag, typename std::iterator_traits<It>::iterator_category>)
      t.reserve(size_type(std::distance(first, last)));
    for (; first != last; ++first) t.emplace_back(*first);
    swap(t);
  }

 private:
  struct alignas(T) Block {
    std::uint32_t size, room;
  };
  size_type room() const noexcept { return b_ ? b_->room : 0; }
  // Moves the entries into a block of room n (at least their count).
  void grow(size_type n) {
    if (n > UINT32_MAX) throw std::length_error("NodeList");
    auto* nb = static_cast<Block*>(::operator new(sizeof(Block) + n * sizeof(T)));
    nb->size = 0;
    nb->room = std::uint32_t(n);
    T* to = reinterpret_cast<T*>(nb + 1);
    for (T& x : *this) new (to + nb->size++) T(std::move(x));
    free(b_);
    b_ = nb;
  }
  static void free(Block* b) noexcept {
    if (!b) return;
    T* x = reinterpret_cast<T*>(b + 1);
    for (std::uint32_t k = 0; k < b->size; k++) x[k].~T();
    ::operator delete(b);
  }

  Block* b_ = nullptr;
};

// An object's members in one flat list sorted by key (bytes compared unsigned, as std::string
// does), with the part of a std::map's interface the launcher uses: lookups by binary search,
// iteration in key order through it->first and it->second. Unlike a map's, an insertion or
// erasure moves the members after it: a reference to a member lasts only until the object next
// changes.
// The object is its members' NodeList, one pointer, so a value keeps it in place of a pointer to
// it.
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

  iterator begin() { return m_.begin(); }
  iterator end() { return m_.end(); }
  const_iterator begin() const { return m_.begin(); }
  const_iterator end() const { return m_.end(); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  size_type size() const { return m_.size(); }
  bool empty() const { return size() == 0; }
  void clear() noexcept { m_.clear(); }
  void reserve(size_type n) { m_.reserve(n); }
  void swap(JsonObject& o) noexcept { m_.swap(o.m_); }

  // Adds a member whose key follows every key already there (a writer's or reader's members
  // given in key order); nothing is checked.
  template <class K, class... A>
  void appendInOrder(K&& k, A&&... a) {
    m_.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(k)),
                    std::forward_as_tuple(std::forward<A>(a)...));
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
  iterator erase(const_iterator first, const_iterator last) { return m_.erase(first, last); }
  size_type erase(std::string_view k) {
    auto it = find(k);
    if (it == end()) return 0;
    erase(it);
    return 1;
  }

 private:
  size_type lowerAt(std::string_view k) const;
  // Puts v at it, moving the members from it on one place up.
  iterator place(iterator it, value_type&& v) { return m_.insert(it, std::move(v)); }
  void take(Members&& m) { m_.assign(std::make_move_iterator(m.begin()), std::make_move_iterator(m.end())); }
  static Members sorted(Members m, bool keepLast);

  NodeList<value_type> m_;
};

static_assert(sizeof(JsonObject) == 8 && alignof(JsonObject) <= 8);
inline Json::Json(JsonObject o) {
  t_.k_ = Kind::Object;
  new (objPlace()) JsonObject(std::move(o));
}
inline const JsonObject* Json::obj() const {
  return t_.k_ == Kind::Object ? std::launder(reinterpret_cast<const JsonObject*>(objPlace())) : nullptr;
}
inline JsonObject* Json::obj() {
  return t_.k_ == Kind::Object ? std::launder(reinterpret_cast<JsonObject*>(objPlace())) : nullptr;
}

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
// bytes sits in the node itself; a longer text (its length, then its bytes) is one heap block, and
// so are a container's entries (none while it is empty).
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
    if (len_ != kHeap) return {reinterpret_cast<const char*>(b_), len_};
    return jsonBlockText(ptr<const char>());
  }
  // An array's elements; none for the other kinds. The changeable form makes a node of another
  // kind an empty array first.
  const NodeList<ONode>& items() const;
  NodeList<ONode>& items();
  // An object's members in document order; none for the other kinds. The changeable form makes a
  // node of another kind an empty object first.
  const NodeList<OMember>& members() const;
  NodeList<OMember>& members();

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
  // A container's entries, which sit where a heap block's pointer would.
  template <class T>
  NodeList<T>* entries() const {
    return std::launder(reinterpret_cast<NodeList<T>*>(const_cast<unsigned char*>(b_ + 6)));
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
  unsigned char b_[14];  // an inline text, or at b_ + 6 the heap block or the container's entries
};
static_assert(sizeof(ONode) == 16);
static_assert(sizeof(NodeList<ONode>) == 8 && sizeof(NodeList<OMember>) == 8);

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

// The launcher's heap keeps what a document's tree gave back for the next one: freed memory stays
// with the process up to 64 MiB above what it uses, and blocks up to 32 MiB (a large pack's text
// or list) come from the heap rather than from the system each time. Without it a tree of many
// MiB freed at the end of a request is handed back, and the next request faults every page of it
// in again. Called once, at start.
void keepFreedHeap();

// The indented standard form (keys sorted, one space per level, no HTML escaping, no final line
// feed) through replaceFile. Infinities and NaN cannot be written.
Result<std::string> jsonIndented(const Json& v);
Status writeJSONFile(const std::string& path, const Json& v);
std::string absPath(const std::string& path);
// Every invalid UTF-8 sequence replaced by U+FFFD (one per run of bad bytes).
std::string validUTF8(std::string_view s);
