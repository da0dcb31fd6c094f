#include "core/json.h"

#include <openssl/evp.h>
#include <simdjson.h>
#include <unistd.h>
#include <zlib.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <ostream>
#include <new>
#include <stdexcept>
#include <unordered_map>

#include "core/files.h"
#include "core/text.h"

namespace {

// ---- UTF-8 ----

// One code point at s[i]: (cp, length); an invalid sequence gives (U+FFFD, 1).
std::pair<char32_t, int> decodeRune(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return {c, 1};
  size_t n = s.size() - i;
  auto cont = [&](size_t k) { return (b(k) & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) {
    if (n >= 2 && cont(i + 1)) return {char32_t((c & 0x1F) << 6 | (b(i + 1) & 0x3F)), 2};
  } else if (c >= 0xE0 && c <= 0xEF) {
    if (n >= 3 && cont(i + 1) && cont(i + 2)) {
      unsigned c1 = b(i + 1);
      bool ok = (c == 0xE0) ? c1 >= 0xA0 : (c == 0xED) ? c1 <= 0x9F : true;
      if (ok) return {char32_t((c & 0x0F) << 12 | (c1 & 0x3F) << 6 | (b(i + 2) & 0x3F)), 3};
    }
  } else if (c >= 0xF0 && c <= 0xF4) {
    if (n >= 4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      unsigned c1 = b(i + 1);
      bool ok = (c == 0xF0) ? c1 >= 0x90 : (c == 0xF4) ? c1 <= 0x8F : true;
      if (ok)
        return {char32_t((c & 0x07) << 18 | (c1 & 0x3F) << 12 | (b(i + 2) & 0x3F) << 6 | (b(i + 3) & 0x3F)), 4};
    }
  }
  return {0xFFFD, 1};
}

bool runeValid(std::string_view s, size_t i, int len) {
  return !(len == 1 && static_cast<unsigned char>(s[i]) >= 0x80);
}

void appendRune(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

const char* kHex = "0123456789abcdef";

// Bytes a JSON text holds as they are: neither the quote, the backslash, a control character nor
// the start of a multi-byte sequence.
constexpr auto kPlainByte = [] {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; c++) t[size_t(c)] = c != '"' && c != '\\';
  return t;
}();

// The end of the run of plain bytes (see kPlainByte) that starts at i: looked at 16 bytes at a
// time where the machine has SSE2, else 8, and byte by byte at the end.
inline size_t plainRun(const char* p, size_t i, size_t n) {
#ifdef __SSE2__
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), space = _mm_set1_epi8(0x20);
  for (; i + 16 <= n; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // Compared as signed bytes, those above 0x7F are below the space too.
    __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)), _mm_cmplt_epi8(x, space));
    if (unsigned m = unsigned(_mm_movemask_epi8(stop))) return i + size_t(std::countr_zero(m));
  }
#else
  constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  auto zero = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if ((zero(w ^ (ones * '"')) | zero(w ^ (ones * '\\')) | ((w - ones * 0x20) & ~w & highs) | (w & highs)) != 0) break;
  }
#endif
  while (i < n && kPlainByte[static_cast<unsigned char>(p[i])]) i++;
  return i;
}

// Appends to a text through a raw cursor, so that a piece costs one compare and a copy: the text
// is opened up to its capacity, grows in large steps and is cut back to what was written when the
// sink is done. Nothing else may touch the text meanwhile.
struct Sink {
  std::string& s;
  char* p;
  char* end;

  explicit Sink(std::string& text) : s(text) {
    size_t used = s.size();
    s.resize_and_overwrite(s.capacity(), [](char*, size_t n) { return n; });
    p = s.data() + used;
    end = s.data() + s.size();
  }
  ~Sink() { s.resize(size_t(p - s.data())); }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  // Room for n bytes at the cursor; the cursor itself.
  char* need(size_t n) {
    if (size_t(end - p) < n) grow(n);
    return p;
  }
  void put(char c) { *need(1) = c, p++; }
  void put(std::string_view t) {
    std::memcpy(need(t.size()), t.data(), t.size());
    p += t.size();
  }
  template <size_t N>
  void lit(const char (&t)[N]) {
    std::memcpy(need(N - 1), t, N - 1);
    p += N - 1;
  }

 private:
  void grow(size_t n) {
    size_t used = size_t(p - s.data());
    size_t want = std::max({used + n, s.capacity() * 2, size_t(64)});
    // Only what was written moves: the rest of the old room may never have been touched, and
    // reading it would fault its pages in for nothing.
    s.resize(used);
    s.resize_and_overwrite(want, [](char*, size_t k) { return k; });
    p = s.data() + used;
    end = s.data() + s.size();
  }
};

// ---- Numbers ----

// Reads a double whatever the process's locale says about decimal points.
double parseDouble(std::string_view t) {
  // from_chars rounds as strtod does; what it leaves (a sign '+', hex, out of range) goes to
  // strtod.
  double x = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), x);
  if (r.ec == std::errc() && r.ptr == t.data() + t.size() && !t.empty()) return x;
  static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  std::string s(t);
  return strtod_l(s.c_str(), nullptr, c);
}

bool hasFloatMark(std::string_view t) { return t.find_first_of(".eE") != t.npos; }


// ---- Reader ----

std::string quoteChar(unsigned char c) {
  if (c == '\'') return "'\\''";
  if (c >= 0x20 && c < 0x7F) return std::string("'") + char(c) + "'";
  return std::string("'\\x") + kHex[c >> 4] + kHex[c & 15] + "'";
}

struct Fault {
  size_t pos;
  std::string text;
};

// The lexer and both tree builders. Faults stop the reader at the first one.
struct Reader {
  std::string_view d;
  size_t i = 0;
  int depth = 0;
  bool ordered = false;  // the tree reader's fault words
  std::optional<Fault> fault;

  bool fail(size_t pos, std::string text) {
    if (!fault) fault = Fault{pos, std::move(text)};
    return false;
  }
  bool eof() { return fail(d.size(), "unexpected end of JSON input"); }
  bool bad(std::string_view context) {
    return fail(i, "invalid character " + quoteChar(static_cast<unsigned char>(d[i])) + " " + std::string(context));
  }
  // White space is skipped where a token may follow it; mostly there is none, and that costs a
  // compare here.
  [[gnu::always_inline]] void ws() {
    if (i < d.size() && static_cast<unsigned char>(d[i]) > ' ') [[likely]]
      return;
    wsRun();
  }
  [[gnu::noinline]] void wsRun() {
    const size_t n = d.size();
    const char* p = d.data();
    while (i < n) {
      unsigned char c = static_cast<unsigned char>(p[i]);
      if (c > ' ') return;
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return;
      i++;
      // An indented text's lines start with runs of spaces: eight of them at a time.
      while (std::endian::native == std::endian::little && i + 8 <= n) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        w ^= 0x2020202020202020ull;
        if (w) {
          i += size_t(std::countr_zero(w) >> 3);
          break;
        }
        i += 8;
      }
    }
  }
  bool enter() {
    if (++depth > kMaxJsonDepth) return fail(i, "nested deeper than " + std::to_string(kMaxJsonDepth));
    return true;
  }

  bool hex4(uint32_t& v) {
    v = 0;
    for (int k = 0; k < 4; k++) {
      if (i >= d.size()) return eof();
      char c = d[i];
      int h = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (h < 0) return bad("in \\u hexadecimal character escape");
      v = v * 16 + uint32_t(h);
      i++;
    }
    return true;
  }

  // At the opening quote. A text without escapes or bad UTF-8 is a view of the input; any other
  // is made in scratch, which the view then shows until the next text is read.
  std::string scratch;
  bool str(std::string_view& view) {
    size_t s = ++i;
    const size_t n = d.size();
    const char* p = d.data();
    for (;;) {
      i = plainRun(p, i, n);
      if (i >= n) return eof();
      unsigned char c = static_cast<unsigned char>(p[i]);
      if (c == '"') {
        view = d.substr(s, i - s);
        i++;
        return true;
      }
      if (c < 0x80) break;
      auto [cp, len] = decodeRune(d, i);
      if (!runeValid(d, i, len)) break;
      i += size_t(len);
    }
    scratch.assign(p + s, i - s);
    if (!strSlow(scratch)) return false;
    view = scratch;
    return true;
  }

  bool strSlow(std::string& out) {
    for (;;) {
      size_t s = i;
      while (i < d.size()) {
        unsigned char c = static_cast<unsigned char>(d[i]);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        i++;
      }
      out.append(d.data() + s, i - s);
      if (i >= d.size()) return eof();
      unsigned char c = static_cast<unsigned char>(d[i]);
      if (c == '"') {
        i++;
        return true;
      }
      if (c < 0x20) return bad("in string literal");
      if (c >= 0x80) {
        auto [cp, len] = decodeRune(d, i);
        if (runeValid(d, i, len))
          out.append(d.data() + i, size_t(len));
        else
          appendRune(out, 0xFFFD);
        i += size_t(len);
        continue;
      }
      // Escape.
      i++;
      if (i >= d.size()) return eof();
      char e = d[i];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          i++;
          uint32_t v;
          if (!hex4(v)) return false;
          if (v >= 0xD800 && v < 0xDC00) {
            // A high surrogate takes a following low one; alone it is U+FFFD.
            if (i + 1 < d.size() && d[i] == '\\' && d[i + 1] == 'u') {
              size_t save = i;
              i += 2;
              uint32_t lo;
              if (!hex4(lo)) return false;
              if (lo >= 0xDC00 && lo < 0xE000) {
                appendRune(out, 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00));
                continue;
              }
              i = save;
            }
            appendRune(out, 0xFFFD);
          } else if (v >= 0xDC00 && v < 0xE000) {
            appendRune(out, 0xFFFD);
          } else {
            appendRune(out, v);
          }
          continue;
        }
        default:
          return bad("in string escape code");
      }
      i++;
    }
  }

  // The literal text of a number at d[i].
  bool num(std::string_view& lit) {
    size_t s = i;
    auto digit = [&] { return i < d.size() && d[i] >= '0' && d[i] <= '9'; };
    if (d[i] == '-') i++;
    if (i >= d.size()) return eof();
    if (d[i] == '0') {
      i++;
    } else if (digit()) {
      while (digit()) i++;
    } else {
      return bad("in numeric literal");
    }
    if (i < d.size() && d[i] == '.') {
      i++;
      if (i >= d.size()) return eof();
      if (!digit()) return bad("after decimal point in numeric literal");
      while (digit()) i++;
    }
    if (i < d.size() && (d[i] == 'e' || d[i] == 'E')) {
      i++;
      if (i < d.size() && (d[i] == '+' || d[i] == '-')) i++;
      if (i >= d.size()) return eof();
      if (!digit()) return bad("in exponent of numeric literal");
      while (digit()) i++;
    }
    lit = d.substr(s, i - s);
    return true;
  }

  bool word(std::string_view w) {
    for (size_t k = 0; k < w.size(); k++, i++) {
      if (i >= d.size()) return eof();
      if (d[i] != w[k])
        return bad("in literal " + std::string(w) + " (expecting " + quoteChar(static_cast<unsigned char>(w[k])) + ")");
    }
    return true;
  }

  bool valueStart() {
    ws();
    if (i >= d.size()) return eof();
    char c = d[i];
    if (ordered && (c == ']' || c == '}' || c == ',' || c == ':')) return fail(i, "not JSON");
    return true;
  }

  // One value into the builder's node kind (plain values or the ordered tree). A container's
  // elements and members go onto the builder's stacks first and into the node, sized exactly, at
  // its close.
  template <class B>
  bool any(typename B::Node& out, B& b) {
    if (!valueStart()) return false;
    char c = d[i];
    if (c == '{' || c == '[') {
      bool obj = c == '{';
      char close = obj ? '}' : ']';
      if (!enter()) return false;
      i++;
      size_t base = obj ? b.members.size() : b.vals.size();
      ws();
      if (i < d.size() && d[i] == close) {
        i++;
      } else {
        for (;;) {
          // The stacks may move while a container is read: it is read into a local. Any other
          // value is read straight into its place on the stack.
          const auto scalarNext = [&] {
            ws();
            return i < d.size() && d[i] != '{' && d[i] != '[';
          };
          if (obj) {
            ws();
            if (i >= d.size()) return eof();
            if (d[i] != '"') return bad("looking for beginning of object key string");
            std::string_view kv;
            if (!str(kv)) return false;
            ws();
            if (i >= d.size()) return eof();
            if (d[i] != ':') return bad("after object key");
            i++;
            if (scalarNext()) {
              auto& m = b.members.emplace_back(std::piecewise_construct, std::forward_as_tuple(kv), std::tuple<>());
              if (!any(m.second, b)) return false;
            } else {
              std::string key(kv);
              typename B::Node v;
              if (!any(v, b)) return false;
              b.members.emplace_back(std::move(key), std::move(v));
            }
          } else {
            if (scalarNext()) {
              if (!any(b.vals.emplace_back(), b)) return false;
            } else {
              typename B::Node v;
              if (!any(v, b)) return false;
              b.vals.push_back(std::move(v));
            }
          }
          ws();
          if (i >= d.size()) return eof();
          if (d[i] == ',') {
            i++;
            continue;
          }
          if (d[i] == close) {
            i++;
            break;
          }
          return bad(obj ? "after object key:value pair" : "after array element");
        }
      }
      obj ? b.object(out, base) : b.array(out, base);
      depth--;
      return true;
    }
    if (c == '"') {
      std::string_view s;
      if (!str(s)) return false;
      b.string(out, s);
      return true;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      std::string_view lit;
      if (!num(lit)) return false;
      b.number(out, lit);
      return true;
    }
    const char* w = c == 't' ? "true" : c == 'f' ? "false" : c == 'n' ? "null" : nullptr;
    if (w) {
      if (!word(w)) return false;
      b.literal(out, c);
      return true;
    }
    return ordered ? fail(i, "not JSON") : bad("looking for beginning of value");
  }

  bool end() {
    ws();
    if (i < d.size()) return fail(i, "extra data");
    return true;
  }

  Error error(bool withWhere) const {
    Error e;
    e.pos = std::min(fault->pos, d.size());
    auto [line, col] = jsonWhere(d, e.pos);
    e.line = line;
    e.column = col;
    e.text = withWhere ? fault->text + " (line " + std::to_string(line) + ", column " + std::to_string(col) + ")"
                       : fault->text;
    return e;
  }
};

// Bytes compared unsigned, as the object's order has them; keys mostly differ in their first byte.
inline bool keyLess(std::string_view a, std::string_view b) {
  if (!a.empty() && !b.empty() && a[0] != b[0]) return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
  return a < b;
}

// Plain values: a repeated key takes the later value.
struct PlainBuilder {
  using Node = Json;
  using Vals = std::vector<Json>;
  using Members = JsonObject::Members;
  Vals vals;
  Members members;
  std::vector<std::uint32_t> order;
  void object(Json& n, size_t base) {
    size_t count = members.size() - base;
    auto key = [&](std::uint32_t j) -> std::string_view { return members[base + j].first; };
    JsonObject o;
    if (count <= 64) {
      // Members are put in key order by their places (a stable insertion sort), then moved once;
      // of repeated keys the last stays.
      order.resize(count);
      for (std::uint32_t k = 0; k < count; k++) {
        std::string_view kk = key(k);
        std::uint32_t j = k;
        for (; j > 0 && keyLess(kk, key(order[j - 1])); j--) order[j] = order[j - 1];
        order[j] = k;
      }
      o.reserve(count);
      for (size_t k = 0; k < count; k++) {
        if (k + 1 < count && key(order[k]) == key(order[k + 1])) continue;
        auto& m = members[base + order[k]];
        o.appendInOrder(std::move(m.first), std::move(m.second));
      }
    } else {
      o = JsonObject::adopt(Members(std::make_move_iterator(members.begin() + std::ptrdiff_t(base)),
                                    std::make_move_iterator(members.end())));
    }
    members.resize(base);
    n = Json(std::move(o));
  }
  void array(Json& n, size_t base) {
    JsonList l(std::make_move_iterator(vals.begin() + std::ptrdiff_t(base)), std::make_move_iterator(vals.end()));
    vals.resize(base);
    n = Json(std::move(l));
  }
  void string(Json& n, std::string_view s) { n = Json(s); }
  void number(Json& n, std::string_view lit) { n = numberValue(lit); }
  void literal(Json& n, char c) { n = c == 'n' ? Json() : Json(c == 't'); }
};

// The ordered tree: a repeated key keeps its first place and takes the later value.
struct TreeBuilder {
  using Node = ONode;
  using Vals = std::vector<ONode>;
  using Members = std::vector<OMember>;
  Vals vals;
  Members members;
  void object(ONode& n, size_t base) {
    n = ONode::object();
    auto& out = n.members();
    size_t count = members.size() - base;
    auto key = [&](size_t j) -> const std::string& { return members[base + j].first; };
    // Repeats are rare: they are looked for first, and only an object that has them is merged.
    bool repeats = false;
    if (count <= 16) {
      for (size_t a = 1; a < count && !repeats; a++)
        for (size_t z = 0; z < a; z++)
          if (key(a) == key(z)) {
            repeats = true;
            break;
          }
    } else {
      std::vector<std::string_view> sorted;
      sorted.reserve(count);
      for (size_t j = 0; j < count; j++) sorted.push_back(key(j));
      std::sort(sorted.begin(), sorted.end());
      repeats = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
    }
    if (!repeats) {
      out.assign(std::make_move_iterator(members.begin() + std::ptrdiff_t(base)), std::make_move_iterator(members.end()));
    } else {
      std::unordered_map<std::string_view, size_t> at;
      for (size_t j = 0; j < count; j++) {
        auto [it, fresh] = at.emplace(key(j), out.size());
        if (fresh)
          out.emplace_back(key(j), std::move(members[base + j].second));
        else
          out[it->second].second = std::move(members[base + j].second);
      }
    }
    members.resize(base);
  }
  void array(ONode& n, size_t base) {
    n = ONode::array();
    n.items().assign(std::make_move_iterator(vals.begin() + std::ptrdiff_t(base)), std::make_move_iterator(vals.end()));
    vals.resize(base);
  }
  // The reader hands over fresh (null) nodes: a text or number is made in place.
  void string(ONode& n, std::string_view s) {
    n.~ONode();
    new (&n) ONode(ONode::str(s));
  }
  void number(ONode& n, std::string_view lit) {
    n.~ONode();
    new (&n) ONode(ONode::num(lit));
  }
  void literal(ONode& n, char c) { n = c == 'n' ? ONode() : ONode::boolean(c == 't'); }
};

// A thread's builder for one read at a time: its stacks keep their room from one read to the next,
// unless a large document left them large.
template <class B>
struct Stacks {
  B& b;
  Stacks() : b(mine()) {}
  ~Stacks() {
    b.vals.clear();
    b.members.clear();
    if (b.vals.capacity() > kKeep) typename B::Vals().swap(b.vals);
    if (b.members.capacity() > kKeep) typename B::Members().swap(b.members);
  }
  Stacks(const Stacks&) = delete;
  Stacks& operator=(const Stacks&) = delete;

 private:
  static constexpr size_t kKeep = 1 << 15;
  static B& mine() {
    thread_local B one;
    return one;
  }
};

// ---- Writers ----

void quotedTo(Sink& o, std::string_view s, bool standard, bool escapeHTML);
char* pyFloatTo(char* out, double x);
void pyNumberTo(Sink& o, std::string_view t);

// About the length of a node's written text, so that the text is allocated once.
size_t writtenSize(const ONode& n, size_t depth, bool indented) {
  switch (n.kind()) {
    case 'o': {
      size_t sz = 2, line = indented ? depth + 2 : 0;
      for (const auto& [k, v] : n.members()) sz += k.size() + 4 + line + writtenSize(v, depth + 1, indented);
      return sz;
    }
    case 'a': {
      size_t sz = 2, line = indented ? depth + 2 : 0;
      for (const auto& v : n.items()) sz += writtenSize(v, depth + 1, indented) + 1 + line;
      return sz;
    }
    default:
      return n.text().size() + 5;
  }
}

void writeNode(Sink& o, const ONode& n, size_t depth, bool indented) {
  auto nl = [&](size_t d) {
    if (!indented) return;
    char* q = o.need(d + 1);
    *q = '\n';
    std::memset(q + 1, ' ', d);
    o.p = q + d + 1;
  };
  switch (n.kind()) {
    case 'a': {
      const auto& items = n.items();
      if (items.empty()) return o.lit("[]");
      o.put('[');
      for (size_t k = 0; k < items.size(); k++) {
        if (k) o.put(',');
        nl(depth + 1);
        writeNode(o, items[k], depth + 1, indented);
      }
      nl(depth);
      return o.put(']');
    }
    case 'o': {
      const auto& members = n.members();
      if (members.empty()) return o.lit("{}");
      o.put('{');
      for (size_t k = 0; k < members.size(); k++) {
        if (k) o.put(',');
        nl(depth + 1);
        quotedTo(o, members[k].first, false, false);
        if (indented)
          o.lit(": ");
        else
          o.put(':');
        writeNode(o, members[k].second, depth + 1, indented);
      }
      nl(depth);
      return o.put('}');
    }
    case 's':
      return quotedTo(o, n.text(), false, false);
    case 'n':
      return pyNumberTo(o, n.text());
    case 't':
      return o.lit("true");
    case 'f':
      return o.lit("false");
    default:
      return o.lit("null");
  }
}

// The standard encoder's float form: shortest digits, exponent form below 1e-6 and from 1e21.
std::string goFloat(double f) {
  char buf[64];
  double a = std::fabs(f);
  bool e = a != 0 && (a < 1e-6 || a >= 1e21);
  auto r = std::to_chars(buf, buf + sizeof buf, f, e ? std::chars_format::scientific : std::chars_format::fixed);
  std::string s(buf, r.ptr);
  if (e) {
    size_t n = s.size();
    if (n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') s.erase(n - 2, 1);
  }
  return s;
}

bool goIndent(std::string& out, const Json& v, int depth) {
  auto nl = [&](int d) {
    out += '\n';
    out.append(size_t(d), ' ');
  };
  if (auto* o = v.obj()) {
    if (o->empty()) {
      out += "{}";
      return true;
    }
    out += '{';
    bool first = true;
    for (const auto& [k, x] : *o) {
      if (!first) out += ',';
      first = false;
      nl(depth + 1);
      goString(out, k, false);
      out += ": ";
      if (!goIndent(out, x, depth + 1)) return false;
    }
    nl(depth);
    out += '}';
    return true;
  }
  if (auto* l = v.list()) {
    if (l->empty()) {
      out += "[]";
      return true;
    }
    out += '[';
    for (size_t k = 0; k < l->size(); k++) {
      if (k) out += ',';
      nl(depth + 1);
      if (!goIndent(out, (*l)[k], depth + 1)) return false;
    }
    nl(depth);
    out += ']';
    return true;
  }
  if (auto* s = v.str()) {
    goString(out, *s, false);
  } else if (auto n = v.integer()) {
    out += std::to_string(*n);
  } else if (v.isFloat()) {
    double f = *v.number();
    if (!std::isfinite(f)) return false;
    out += goFloat(f);
  } else if (auto b = v.boolean()) {
    out += *b ? "true" : "false";
  } else {
    out += "null";
  }
  return true;
}

}  // namespace

// ---- Plain values ----

Json::Json(const Json& o) {
  switch (o.t_.k_) {
    case Kind::String:
      if (o.t_.n_ == JsonText::kHeap) {
        setText(o.t_.view());
        return;
      }
      break;
    case Kind::List:
      t_.k_ = Kind::List;
      setPtr(new JsonList(*o.list()));
      return;
    case Kind::Object:
      t_.k_ = Kind::Object;
      new (objPlace()) JsonObject(*o.obj());
      return;
    default: break;
  }
  std::memcpy(static_cast<void*>(this), static_cast<const void*>(&o), sizeof(Json));
}

char* jsonTextBlock(std::string_view t) {
  std::size_t n = t.size();
  char* b = new char[sizeof n + n];
  std::memcpy(b, &n, sizeof n);
  std::memcpy(b + sizeof n, t.data(), n);
  return b;
}

void Json::release() noexcept {
  switch (t_.k_) {
    case Kind::String:
      if (t_.n_ == JsonText::kHeap) delete[] t_.heapBlock();
      break;
    case Kind::List: delete list(); break;
    case Kind::Object: obj()->~JsonObject(); break;
    default: break;
  }
}

std::ostream& operator<<(std::ostream& o, const JsonText& t) { return o << t.view(); }

void keepFreedHeap() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

const Json* Json::get(std::string_view key) const {
  auto* o = obj();
  if (!o) return nullptr;
  auto it = o->find(key);
  return it == o->end() ? nullptr : &it->second;
}

std::string Json::text(std::string_view key) const {
  const Json* m = get(key);
  const JsonText* s = m ? m->str() : nullptr;
  return s ? std::string(*s) : std::string();
}

Json& Json::operator[](std::string_view key) {
  if (!isObject()) *this = JsonObject{};
  return (*obj())[key];
}

bool Json::truth() const {
  switch (t_.k_) {
    case Kind::Null: return false;
    case Kind::Bool: return payload<bool>();
    case Kind::Int: return payload<std::int64_t>() != 0;
    case Kind::Float: return payload<double>() != 0;
    case Kind::String: return !t_.empty();
    case Kind::List: return !list()->empty();
    case Kind::Object: return !obj()->empty();
  }
  return false;
}

JsonObject::size_type JsonObject::lowerAt(std::string_view k) const {
  const value_type* m = m_.data();
  size_type lo = 0, n = size();
  while (n > 0) {
    size_type half = n / 2;
    if (std::string_view(m[lo + half].first) < k) {
      lo += half + 1;
      n -= half + 1;
    } else {
      n = half;
    }
  }
  return lo;
}

Json& JsonObject::at(std::string_view k) {
  auto it = find(k);
  if (it == end()) throw std::out_of_range("JsonObject::at");
  return it->second;
}

const Json& JsonObject::at(std::string_view k) const {
  auto it = find(k);
  if (it == end()) throw std::out_of_range("JsonObject::at");
  return it->second;
}

JsonObject::Members JsonObject::sorted(Members m, bool keepLast) {
  auto less = [](const value_type& a, const value_type& b) { return a.first < b.first; };
  // Texts written in key order (the compact sorted form) come sorted and without repeats.
  bool strictly = true;
  for (size_t k = 1; k < m.size() && strictly; k++) strictly = m[k - 1].first < m[k].first;
  if (strictly) return m;
  if (m.size() <= 32) {
    // The objects of documents kept in another order (pack tables) are small: an insertion sort
    // is stable and, unlike stable_sort, needs no buffer.
    for (size_t k = 1; k < m.size(); k++) {
      if (!(m[k].first < m[k - 1].first)) continue;
      value_type v = std::move(m[k]);
      size_t j = k;
      for (; j > 0 && v.first < m[j - 1].first; j--) m[j] = std::move(m[j - 1]);
      m[j] = std::move(v);
    }
  } else {
    std::stable_sort(m.begin(), m.end(), less);
  }
  // Of each run of one key, the first or the last member stays.
  size_t w = 0;
  for (size_t r = 0; r < m.size();) {
    size_t e = r + 1;
    while (e < m.size() && m[e].first == m[r].first) e++;
    size_t keep = keepLast ? e - 1 : r;
    if (w != keep) m[w] = std::move(m[keep]);
    w++;
    r = e;
  }
  m.erase(m.begin() + std::ptrdiff_t(w), m.end());
  return m;
}

bool equal(const Json& a, const Json& b) {
  if (a.kind() != b.kind()) return false;
  if (auto* x = a.obj()) {
    auto* y = b.obj();
    if (x->size() != y->size()) return false;
    // Both in key order: members pair up one by one.
    for (auto i = x->begin(), j = y->begin(); i != x->end(); ++i, ++j)
      if (i->first != j->first || !equal(i->second, j->second)) return false;
    return true;
  }
  if (auto* x = a.list()) {
    auto* y = b.list();
    if (x->size() != y->size()) return false;
    for (size_t i = 0; i < x->size(); i++)
      if (!equal((*x)[i], (*y)[i])) return false;
    return true;
  }
  if (a.isFloat() || a.isInt()) return a.isFloat() ? *a.number() == *b.number() : *a.integer() == *b.integer();
  if (a.isBool()) return *a.boolean() == *b.boolean();
  if (a.isString()) return *a.str() == *b.str();
  return a.isNull();
}

Json numberValue(std::string_view t) {
  // Most literals are short whole numbers: up to 18 digits cannot overflow.
  {
    size_t k = !t.empty() && t[0] == '-' ? 1 : 0;
    if (t.size() > k && t.size() - k <= 18) {
      std::int64_t v = 0;
      size_t j = k;
      for (; j < t.size() && t[j] >= '0' && t[j] <= '9'; j++) v = v * 10 + (t[j] - '0');
      if (j == t.size()) return Json(k ? -v : v);
    }
  }
  if (!hasFloatMark(t))
    if (auto n = parseWhole(t); n && !t.empty() && t[0] != '+') return Json(*n);
  return Json(parseDouble(t));
}

std::pair<int, int> jsonWhere(std::string_view data, std::size_t pos) {
  std::string_view s = data.substr(0, std::min(pos, data.size()));
  int line = 1;
  size_t last = s.npos;
  for (size_t i = 0; i < s.size(); i++)
    if (s[i] == '\n') {
      line++;
      last = i;
    }
  std::string_view tail = last == s.npos ? s : s.substr(last + 1);
  int col = 1;
  for (size_t i = 0; i < tail.size();) {
    i += size_t(decodeRune(tail, i).second);
    col++;
  }
  return {line, col};
}

namespace {

// ---- The plain reader's fast path ----

// A text that simdjson takes is read by it and its tree turned into values; whatever it refuses
// (faults, invalid UTF-8 that the reader above keeps as U+FFFD, lone surrogates, numbers beyond
// what it holds) goes to that reader, which gives the text's value or its exact fault. Of what
// both take the values are the same: integers that fit 64 bits with a sign, the rest of the
// numbers as doubles rounded alike, the later of repeated keys.
// An object's member not turned yet.
struct Pending {
  std::string_view key;
  simdjson::dom::element value;
};

// What turning a text keeps between its objects: stacks of the members and picks not used yet, and
// the keys of the last object out of key order with the picks that ordered them, which the records
// of a table (all with the same keys in the same order) take up again as they are.
struct Turner {
  std::vector<Pending> pend;
  std::vector<std::uint32_t> picks;
  std::vector<std::string_view> shapeKeys;
  std::vector<std::uint32_t> shapePicks;

  // Puts at the end of picks the places (from base) of the members to keep, in key order: a stable
  // sort, of repeated keys the last.
  void order(size_t base, size_t end) {
    const size_t n = end - base;
    bool same = shapeKeys.size() == n;
    for (size_t j = 0; j < n && same; j++) same = shapeKeys[j] == pend[base + j].key;
    if (!same) {
      shapeKeys.clear();
      shapePicks.clear();
      for (size_t j = 0; j < n; j++) {
        shapeKeys.push_back(pend[base + j].key);
        shapePicks.push_back(std::uint32_t(j));
      }
      auto less = [&](std::uint32_t x, std::uint32_t y) { return keyLess(shapeKeys[x], shapeKeys[y]); };
      if (n <= 32) {
        for (size_t k = 1; k < n; k++) {
          std::uint32_t v = shapePicks[k];
          size_t at = k;
          for (; at > 0 && less(v, shapePicks[at - 1]); at--) shapePicks[at] = shapePicks[at - 1];
          shapePicks[at] = v;
        }
      } else {
        std::stable_sort(shapePicks.begin(), shapePicks.end(), less);
      }
      size_t w = 0;
      for (size_t k = 0; k < n; k++)
        if (k + 1 == n || shapeKeys[shapePicks[k]] != shapeKeys[shapePicks[k + 1]]) shapePicks[w++] = shapePicks[k];
      shapePicks.resize(w);
    }
    picks.insert(picks.end(), shapePicks.begin(), shapePicks.end());
  }

  void turn(simdjson::dom::element e, Json& out);
  void reset() {
    shapeKeys.clear();
    if (shapeKeys.capacity() > 4096) std::vector<std::string_view>().swap(shapeKeys);
    if (shapePicks.capacity() > 4096) std::vector<std::uint32_t>().swap(shapePicks);
    if (pend.capacity() > 4096) std::vector<Pending>().swap(pend);
    if (picks.capacity() > 4096) std::vector<std::uint32_t>().swap(picks);
  }
};

void Turner::turn(simdjson::dom::element e, Json& out) {
  using T = simdjson::dom::element_type;
  switch (e.type()) {
    case T::OBJECT: {
      // The members are put in key order before any is turned, and then go straight into the
      // object. Turning a value may move the stacks: a member is taken up again by its place.
      const size_t base = pend.size();
      bool inOrder = true;
      for (auto m : simdjson::dom::object(e.get_object().value_unsafe())) {
        if (pend.size() > base && !keyLess(pend.back().key, m.key)) inOrder = false;
        pend.push_back({m.key, m.value});
      }
      const size_t end = pend.size();
      JsonObject made;
      if (inOrder) {
        made.reserve(end - base);
        for (size_t j = base; j < end; j++) {
          Json v;
          turn(pend[j].value, v);
          made.appendInOrder(std::string(pend[j].key), std::move(v));
        }
      } else {
        const size_t from = picks.size();
        order(base, end);
        const size_t to = picks.size();
        made.reserve(to - from);
        for (size_t k = from; k < to; k++) {
          size_t j = base + picks[k];
          Json v;
          turn(pend[j].value, v);
          made.appendInOrder(std::string(pend[j].key), std::move(v));
        }
        picks.resize(from);
      }
      pend.resize(base);
      out = Json(std::move(made));
      return;
    }
    case T::ARRAY: {
      simdjson::dom::array a = e.get_array().value_unsafe();
      JsonList l;
      l.reserve(a.size());
      for (simdjson::dom::element x : a) turn(x, l.emplace_back());
      out = Json(std::move(l));
      return;
    }
    case T::STRING: out = Json(e.get_string().value_unsafe()); return;
    case T::INT64: out = Json(e.get_int64().value_unsafe()); return;
    // Above the largest signed integer: a double, as the reader above makes of the literal.
    case T::UINT64: out = Json(double(e.get_uint64().value_unsafe())); return;
    case T::DOUBLE: out = Json(e.get_double().value_unsafe()); return;
    case T::BOOL: out = Json(e.get_bool().value_unsafe()); return;
    case T::NULL_VALUE: out = Json(); return;
  }
}

// Parsers keep their buffers from one text to the next: a small text is read by its thread's own
// parser, a larger one by the one parser the process keeps for them (fresh buffers of many MiB cost
// more to fault in than the read itself), unless another thread is using it or the text is so large
// that its buffers are not worth keeping; then a parser of its own reads it. Each parser reads a
// copy of the text with the padding it reads past the end, never the caller's bytes.
constexpr size_t kThreadParserBytes = 256 << 10;
constexpr size_t kSharedParserBytes = 16 << 20;

struct Padded {
  simdjson::dom::parser parser;
  std::unique_ptr<char[]> buf;
  size_t cap = 0;

  bool parse(std::string_view data, simdjson::dom::element& root) {
    // Its depth limit is ours: a text nested deeper is the reader's to refuse.
    if (parser.max_depth() != size_t(kMaxJsonDepth) &&
        parser.allocate(std::max(data.size(), size_t(4096)), size_t(kMaxJsonDepth)) != simdjson::SUCCESS)
      return false;
    const size_t need = data.size() + simdjson::SIMDJSON_PADDING;
    if (cap < need) {
      cap = std::max(need, cap + cap / 2);
      buf.reset(new (std::nothrow) char[cap]);
      if (!buf) {
        cap = 0;
        return false;
      }
    }
    if (!data.empty()) std::memcpy(buf.get(), data.data(), data.size());
    std::memset(buf.get() + data.size(), 0, simdjson::SIMDJSON_PADDING);
    return parser.parse(buf.get(), data.size(), false).get(root) == simdjson::SUCCESS;
  }
};

bool fastRead(std::string_view data, Json& out) {
  thread_local Padded mine;
  static Padded shared;
  static std::mutex sharedUse;
  std::unique_lock<std::mutex> use(sharedUse, std::defer_lock);
  std::optional<Padded> own;
  Padded* p = &mine;
  if (data.size() > kThreadParserBytes)
    p = data.size() <= kSharedParserBytes && use.try_lock() ? &shared : &own.emplace();
  simdjson::dom::element root;
  if (!p->parse(data, root)) return false;
  thread_local Turner t;
  t.turn(root, out);
  t.reset();
  return true;
}

}  // namespace

Result<Json> parseJSON(std::string_view data) {
  Json v;
  if (fastRead(data, v)) return v;
  Reader r;
  r.d = data;
  v = Json();
  Stacks<PlainBuilder> st;
  if (!r.any(v, st.b) || !r.end()) return fail(r.error(true));
  return v;
}

Result<Json> readJSON(const std::string& path) {
  auto b = readFile(path);
  if (!b) return fail(b.error());
  return parseJSON(*b);
}

JsonObject readJSONObj(const std::string& path) {
  auto v = readJSON(path);
  if (v && v->obj()) return std::move(*v->obj());
  return {};
}

// ---- Ordered tree ----

ONode::ONode(char kind, std::string_view t) : kind_(kind), len_(0) {
  if (t.size() <= kInline) {
    len_ = std::uint8_t(t.size());
    if (!t.empty()) std::memcpy(b_, t.data(), t.size());
  } else {
    setPtr(jsonTextBlock(t));
  }
}

ONode::ONode(const ONode& o) {
  std::memcpy(static_cast<void*>(this), static_cast<const void*>(&o), sizeof(ONode));
  if (!onHeap()) return;
  switch (kind_) {
    case 'a': new (b_ + 6) NodeList<ONode>(*o.entries<ONode>()); break;
    case 'o': new (b_ + 6) NodeList<OMember>(*o.entries<OMember>()); break;
    default: setPtr(jsonTextBlock(o.text())); break;
  }
}

void ONode::release() noexcept {
  switch (kind_) {
    case 'a': entries<ONode>()->~NodeList(); break;
    case 'o': entries<OMember>()->~NodeList(); break;
    default: delete[] ptr<char>(); break;
  }
  kind_ = 'z';
  len_ = 0;
}

ONode ONode::object() {
  ONode n;
  n.kind_ = 'o';
  n.len_ = kHeap;
  new (n.b_ + 6) NodeList<OMember>();
  return n;
}

ONode ONode::array() {
  ONode n;
  n.kind_ = 'a';
  n.len_ = kHeap;
  new (n.b_ + 6) NodeList<ONode>();
  return n;
}

const NodeList<ONode>& ONode::items() const {
  static const NodeList<ONode> none;
  return kind_ == 'a' ? *entries<ONode>() : none;
}

NodeList<ONode>& ONode::items() {
  if (kind_ != 'a') *this = array();
  return *entries<ONode>();
}

const NodeList<OMember>& ONode::members() const {
  static const NodeList<OMember> none;
  return kind_ == 'o' ? *entries<OMember>() : none;
}

NodeList<OMember>& ONode::members() {
  if (kind_ != 'o') *this = object();
  return *entries<OMember>();
}

Json ONode::value() const {
  switch (kind_) {
    case 'o': {
      const auto& members = this->members();
      JsonObject::Members m;
      m.reserve(members.size());
      for (const auto& [k, v] : members) m.emplace_back(k, v.value());
      return Json(JsonObject::adopt(std::move(m)));
    }
    case 'a': {
      const auto& items = this->items();
      JsonList l;
      l.reserve(items.size());
      for (const auto& x : items) l.push_back(x.value());
      return Json(std::move(l));
    }
    case 's':
      return Json(text());
    case 'n':
      return numberValue(text());
    case 't':
      return Json(true);
    case 'f':
      return Json(false);
    default:
      return Json();
  }
}

Json ONode::takeValue() && {
  switch (kind_) {
    case 'o': {
      auto& members = this->members();
      JsonObject::Members m;
      m.reserve(members.size());
      for (auto& [k, v] : members) m.emplace_back(std::move(k), std::move(v).takeValue());
      release();
      return Json(JsonObject::adopt(std::move(m)));
    }
    case 'a': {
      auto& items = this->items();
      JsonList l;
      l.reserve(items.size());
      for (auto& x : items) l.push_back(std::move(x).takeValue());
      release();
      return Json(std::move(l));
    }
    case 's': {
      Json v(text());
      if (onHeap()) release();
      return v;
    }
    default:
      return value();
  }
}

const ONode* ONode::get(std::string_view key) const {
  if (kind_ != 'o') return nullptr;
  for (const auto& [k, v] : members())
    if (k == key) return &v;
  return nullptr;
}

ONode* ONode::get(std::string_view key) {
  if (kind_ != 'o') return nullptr;
  for (auto& [k, v] : members())
    if (k == key) return &v;
  return nullptr;
}

void ONode::set(std::string_view key, ONode v) {
  if (ONode* p = get(key)) {
    *p = std::move(v);
    return;
  }
  members().emplace_back(std::string(key), std::move(v));
}

void ONode::write(std::string& out, int depth, bool indented) const {
  Sink o(out);
  writeNode(o, *this, size_t(std::max(depth, 0)), indented);
}

std::string ONode::marshal() const {
  std::string s;
  s.reserve(writtenSize(*this, 0, false));
  write(s, 0, false);
  return s;
}

std::string ONode::indented() const {
  std::string s;
  s.reserve(writtenSize(*this, 0, true));
  write(s, 0, true);
  return s;
}

Result<ONode> parseOrdered(std::string_view data) {
  Reader r;
  r.d = data;
  r.ordered = true;
  ONode n;
  Stacks<TreeBuilder> st;
  TreeBuilder& b = st.b;
  if (!r.any(n, b) || !r.end()) return fail(r.error(false));
  return n;
}

Result<ONode> readOrdered(const std::string& path) {
  auto b = readFile(path);
  if (!b) return fail(b.error());
  return parseOrdered(*b);
}

Status writeOrdered(const std::string& path, const ONode& n) { return replaceFile(path, n.indented()); }

std::optional<std::int64_t> keyNumber(std::string_view key) {
  if (key.size() > 1 && key.substr(0, 2) == "0x") return parseWhole(key.substr(2), INT64_MIN, INT64_MAX, 16);
  return parseWhole(key);
}

std::vector<std::string> keyOrder(const JsonObject& o, const std::vector<std::string>& preferred) {
  std::vector<std::string> out;
  std::vector<const std::string*> rest;
  std::vector<bool> taken;
  for (const auto& p : preferred)
    if (o.count(p) && std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
  struct K {
    const std::string* s;
    std::optional<std::int64_t> n;
  };
  std::vector<K> others;
  for (const auto& [k, v] : o)
    if (std::find(out.begin(), out.end(), k) == out.end()) others.push_back({&k, keyNumber(k)});
  std::stable_sort(others.begin(), others.end(), [](const K& a, const K& b) {
    if (a.n && b.n && *a.n != *b.n) return *a.n < *b.n;
    if (a.n.has_value() != b.n.has_value()) return a.n.has_value();
    return *a.s < *b.s;
  });
  for (auto& k : others) out.push_back(*k.s);
  return out;
}

ONode ordered(const Json& v, const KeyOrderFn& order, std::vector<std::string> path) {
  if (auto b = v.boolean()) return ONode::boolean(*b);
  if (auto n = v.integer()) return ONode::num(std::to_string(*n));
  if (v.isFloat()) return ONode::num(pyFloat(*v.number()));
  if (auto* s = v.str()) return ONode::str(*s);
  if (auto* l = v.list()) {
    ONode a = ONode::array();
    auto& items = a.items();
    items.reserve(l->size());
    path.push_back("[]");
    for (const auto& x : *l) items.push_back(ordered(x, order, path));
    return a;
  }
  if (auto* o = v.obj()) {
    ONode n = ONode::object();
    auto keys = keyOrder(*o, order ? order(path) : std::vector<std::string>{});
    path.push_back({});
    auto& members = n.members();
    members.reserve(keys.size());
    for (auto& k : keys) {
      path.back() = k;
      ONode x = ordered(o->find(k)->second, order, path);
      members.emplace_back(std::move(k), std::move(x));
    }
    return n;
  }
  return ONode{};
}

ONode canonical(const std::vector<std::string>& fields, const Json& doc) {
  auto order = [&fields](const std::vector<std::string>& p) -> std::vector<std::string> {
    if (p.empty()) return {"table", "resource", "record_size", "count", "records", "text_tail", "text_extra"};
    if (p.size() == 2 && p[0] == "records" && p[1] == "[]") {
      std::vector<std::string> r{"id"};
      r.insert(r.end(), fields.begin(), fields.end());
      r.push_back("unknown");
      r.push_back("text");
      return r;
    }
    if (p.size() == 3 && p[0] == "records" && p[1] == "[]" && p[2] == "text") return {"de", "en"};
    if (p.size() == 1) return {"de", "en"};
    return {};
  };
  return ordered(doc, order);
}

std::map<std::string, ONode> canonicalDocs(const JsonObject& docs, const FieldsOf& fieldsOf) {
  std::map<std::string, ONode> out;
  for (const auto& [table, doc] : docs) out.emplace(table, canonical(fieldsOf ? fieldsOf(table) : std::vector<std::string>{}, doc));
  return out;
}

namespace {

// Whether a float literal is written as it stands: plain decimal form without an exponent, no
// leading or trailing zeros beyond "0." and ".0", and at most 15 significant digits, which a double
// always gives back as they are, so that the shortest form is the literal itself.
bool floatAsWritten(std::string_view t) {
  size_t n = t.size(), i = t.starts_with('-') ? 1 : 0, is = i;
  while (i < n && t[i] >= '0' && t[i] <= '9') i++;
  size_t intLen = i - is;
  if (intLen == 0 || i >= n || t[i] != '.' || (intLen > 1 && t[is] == '0')) return false;
  size_t fs = ++i;
  while (i < n && t[i] >= '0' && t[i] <= '9') i++;
  size_t fracLen = i - fs;
  if (i != n || fracLen == 0) return false;
  bool wholeFrac = fracLen == 1 && t[fs] == '0';
  if (!wholeFrac && t[n - 1] == '0') return false;
  if (t[is] != '0') return intLen + (wholeFrac ? 0 : fracLen) <= 15;
  if (wholeFrac) return true;
  size_t z = 0;
  while (t[fs + z] == '0') z++;
  return z <= 3 && fracLen - z <= 15;
}

// pyFloat at out, which has room for 32 bytes; gives the end.
char* pyFloatTo(char* out, double x) {
  auto put = [&](std::string_view t) {
    std::memcpy(out, t.data(), t.size());
    return out + t.size();
  };
  if (std::isnan(x)) return put("NaN");
  if (std::isinf(x)) return put(x > 0 ? "Infinity" : "-Infinity");
  if (x == 0) return put(std::signbit(x) ? "-0.0" : "0.0");
  char buf[64];
  char* se = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific).ptr;
  const char* q = buf;
  if (*q == '-') {
    *out++ = '-';
    q++;
  }
  char digits[24];
  size_t nd = 0;
  for (; *q != 'e'; q++)
    if (*q != '.') digits[nd++] = *q;
  q++;
  bool negExp = *q++ == '-';
  int e = 0;
  for (; q < se; q++) e = e * 10 + (*q - '0');
  if (negExp) e = -e;
  if (e < -4 || e >= 16) {
    *out++ = digits[0];
    if (nd > 1) {
      *out++ = '.';
      std::memcpy(out, digits + 1, nd - 1);
      out += nd - 1;
    }
    *out++ = 'e';
    *out++ = e < 0 ? '-' : '+';
    int a = e < 0 ? -e : e;
    if (a < 10) *out++ = '0';
    return std::to_chars(out, out + 4, a).ptr;
  }
  if (e >= 0) {
    size_t intLen = size_t(e) + 1;
    if (nd <= intLen) {
      std::memcpy(out, digits, nd);
      std::memset(out + nd, '0', intLen - nd);
      out += intLen;
      return put(".0");
    }
    std::memcpy(out, digits, intLen);
    out += intLen;
    *out++ = '.';
    std::memcpy(out, digits + intLen, nd - intLen);
    return out + (nd - intLen);
  }
  out = put("0.");
  std::memset(out, '0', size_t(-e - 1));
  out += -e - 1;
  std::memcpy(out, digits, nd);
  return out + nd;
}

void pyNumberTo(Sink& o, std::string_view t) {
  if (!hasFloatMark(t)) return t == "-0" ? o.put('0') : o.put(t);
  if (floatAsWritten(t)) return o.put(t);
  double x = parseDouble(t);
  if (std::isinf(x)) return o.put(t.starts_with('-') ? "-Infinity" : "Infinity");
  o.p = pyFloatTo(o.need(32), x);
}

}  // namespace

std::string pyNumber(std::string_view t) {
  std::string s;
  {
    Sink o(s);
    pyNumberTo(o, t);
  }
  return s;
}

// ---- Compact sorted form ----

std::string pyFloat(double x) {
  char buf[32];
  return std::string(buf, pyFloatTo(buf, x));
}

namespace {

// The two string forms differ only in a few escapes: the compact sorted form writes \b and \f
// and bad UTF-8 as the bytes of U+FFFD; the standard encoder's form writes bad UTF-8 as \ufffd,
// escapes U+2028 and U+2029 and, when asked, "<", ">" and "&".
// Both write the plain bytes (kPlainByte) as they are; "<", ">" and "&" are looked at again when
// the standard form escapes them.

void quotedTo(Sink& o, std::string_view s, bool standard, bool escapeHTML) {
  const char* d = s.data();
  const size_t n = s.size();
  // Room for the text as it is; each escape makes room for the rest again.
  char* p = o.need(n + 2);
  *p++ = '"';
  for (size_t i = 0;;) {
    size_t run = i;
    if (escapeHTML) {
      while (run < n && kPlainByte[static_cast<unsigned char>(d[run])] && d[run] != '<' && d[run] != '>' && d[run] != '&') run++;
    } else {
      run = plainRun(d, run, n);
    }
    std::memcpy(p, d + i, run - i);
    p += run - i;
    i = run;
    if (i >= n) break;
    o.p = p;
    p = o.need(n - i + 8);
    unsigned char c = static_cast<unsigned char>(d[i]);
    if (c >= 0x80) {
      auto [cp, len] = decodeRune(s, i);
      if (!runeValid(s, i, len)) {
        if (standard) {
          std::memcpy(p, "\\ufffd", 6);
          p += 6;
        } else {
          std::memcpy(p, "\xEF\xBF\xBD", 3);
          p += 3;
        }
      } else if (standard && (cp == 0x2028 || cp == 0x2029)) {
        std::memcpy(p, cp == 0x2028 ? "\\u2028" : "\\u2029", 6);
        p += 6;
      } else {
        std::memcpy(p, d + i, size_t(len));
        p += len;
      }
      i += size_t(len);
      continue;
    }
    i++;
    char e = 0;
    switch (c) {
      case '\t': e = 't'; break;
      case '\n': e = 'n'; break;
      case '\r': e = 'r'; break;
      case '"': e = '"'; break;
      case '\\': e = '\\'; break;
      case '\b': e = standard ? 0 : 'b'; break;
      case '\f': e = standard ? 0 : 'f'; break;
    }
    if (e) {
      *p++ = '\\';
      *p++ = e;
    } else if (c < 0x20 || (escapeHTML && (c == '<' || c == '>' || c == '&'))) {
      std::memcpy(p, "\\u00", 4);
      p[4] = kHex[c >> 4];
      p[5] = kHex[c & 15];
      p += 6;
    } else {
      *p++ = char(c);
    }
  }
  *p++ = '"';
  o.p = p;
}

// About the length of a value's compact sorted text, at least as long unless texts need escapes.
size_t dumpSize(const Json& v) {
  switch (v.kind()) {
    case Json::Kind::Object: {
      size_t sz = 2;
      for (const auto& [k, x] : *v.obj()) sz += k.size() + 4 + dumpSize(x);
      return sz;
    }
    case Json::Kind::List: {
      size_t sz = 2;
      for (const auto& x : *v.list()) sz += dumpSize(x) + 1;
      return sz;
    }
    case Json::Kind::String:
      return v.str()->size() + 2;
    case Json::Kind::Int: {
      std::int64_t n = *v.integer();
      size_t sz = 2;
      for (std::uint64_t a = n < 0 ? 0 - std::uint64_t(n) : std::uint64_t(n); a >= 10; a /= 10) sz++;
      return sz;
    }
    default:
      return 24;
  }
}

void pyDumpTo(Sink& o, const Json& v) {
  switch (v.kind()) {
    case Json::Kind::Object: {
      const JsonObject& obj = *v.obj();
      o.put('{');
      bool first = true;
      for (const auto& [k, x] : obj) {  // ascending byte order
        if (!first) o.put(',');
        first = false;
        quotedTo(o, k, false, false);
        o.put(':');
        pyDumpTo(o, x);
      }
      return o.put('}');
    }
    case Json::Kind::List: {
      const JsonList& l = *v.list();
      o.put('[');
      for (size_t k = 0; k < l.size(); k++) {
        if (k) o.put(',');
        pyDumpTo(o, l[k]);
      }
      return o.put(']');
    }
    case Json::Kind::String:
      return quotedTo(o, *v.str(), false, false);
    case Json::Kind::Int: {
      char* q = o.need(24);
      o.p = std::to_chars(q, q + 24, *v.integer()).ptr;
      return;
    }
    case Json::Kind::Float:
      o.p = pyFloatTo(o.need(32), *v.number());
      return;
    case Json::Kind::Bool:
      return *v.boolean() ? o.lit("true") : o.lit("false");
    case Json::Kind::Null:
      return o.lit("null");
  }
}

}  // namespace

void pyString(std::string& out, std::string_view s) {
  Sink o(out);
  quotedTo(o, s, false, false);
}

void pyDump(std::string& out, const Json& v) {
  // Room for the whole text at once, as a growing text of several MiB would fetch fresh pages
  // from the system at each step; appends one after another still grow in large steps.
  size_t want = out.size() + dumpSize(v);
  if (want > out.capacity()) out.reserve(std::max(want, out.capacity() * 2));
  Sink o(out);
  pyDumpTo(o, v);
}

void goString(std::string& out, std::string_view s, bool escapeHTML) {
  Sink o(out);
  quotedTo(o, s, true, escapeHTML);
}

std::string pyRepr(std::string_view s) {
  bool hasSingle = s.find('\'') != s.npos, hasDouble = s.find('"') != s.npos;
  char q = (hasSingle && !hasDouble) ? '"' : '\'';
  std::string out(1, q);
  auto hex = [&](const char* pre, uint32_t v, int digits) {
    out += pre;
    for (int k = digits - 1; k >= 0; k--) out += kHex[(v >> (4 * k)) & 15];
  };
  // Characters the repr shows as escapes: controls, separators and format characters.
  auto printable = [](char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD) return false;
    if ((c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F)) return false;
    if (c == 0x1680 || c == 0x180E || c == 0x3000 || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB)) return false;
    if ((c >= 0xD800 && c <= 0xF8FF) || c == 0xFFFE || c == 0xFFFF) return false;
    if ((c & 0xFFFE) == 0xFFFE || c >= 0xE0000) return false;
    return true;
  };
  for (size_t i = 0; i < s.size();) {
    auto [cp, len] = decodeRune(s, i);
    if (!runeValid(s, i, len)) {
      hex("\\udc", static_cast<unsigned char>(s[i]), 2);
      i++;
      continue;
    }
    i += size_t(len);
    if (cp == '\\' || cp == char32_t(q)) {
      out += '\\';
      out += char(cp);
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == ' ' || printable(cp)) {
      appendRune(out, cp);
    } else if (cp < 0x100) {
      hex("\\x", cp, 2);
    } else if (cp > 0xFFFF) {
      hex("\\U", cp, 8);
    } else {
      hex("\\u", cp, 4);
    }
  }
  out += q;
  return out;
}

// ---- Pack payloads ----

std::string sha1Hex(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha1(), nullptr);
  std::string out;
  for (unsigned k = 0; k < len; k++) {
    out += kHex[md[k] >> 4];
    out += kHex[md[k] & 15];
  }
  return out;
}

std::string base64Encode(std::string_view data) {
  // EVP_EncodeBlock takes an int length and ends with a NUL: whole groups of three bytes a piece, so
  // the pieces join without padding between them.
  constexpr size_t kPiece = size_t(3) << 20;
  std::string out((data.size() + 2) / 3 * 4 + 1, '\0');
  size_t at = 0;
  for (size_t i = 0; i < data.size(); i += kPiece) {
    const size_t n = std::min(kPiece, data.size() - i);
    at += size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + at),
                                 reinterpret_cast<const unsigned char*>(data.data() + i), int(n)));
  }
  out.resize(at);
  return out;
}

// Standard base64 with padding; line breaks are skipped, anything else out of place is a fault.
Result<std::string> base64Decode(std::string_view text) {
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t acc = 0;
  int n = 0;      // sextets in the current quantum
  int pad = 0;    // '=' seen in the current quantum
  bool done = false;
  size_t quantumStart = 0;
  auto illegal = [](size_t at) { return fail("illegal base64 data at input byte " + std::to_string(at)); };
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == '\r' || c == '\n') continue;
    if (done) return illegal(i);
    if (n == 0) quantumStart = i;
    if (c == '=') {
      if (n < 2) return illegal(i);
      pad++;
      n++;
      if (n == 4) {
        done = true;
        if (pad == 1) {
          out += char(acc >> 10);
          out += char((acc >> 2) & 0xFF);
        } else {
          out += char(acc >> 4);
        }
      }
      continue;
    }
    int v = val(c);
    if (v < 0 || pad) return illegal(i);
    acc = acc << 6 | uint32_t(v);
    if (++n == 4) {
      out += char(acc >> 16);
      out += char((acc >> 8) & 0xFF);
      out += char(acc & 0xFF);
      acc = 0;
      n = 0;
    }
  }
  if (n != 0 && !done) return illegal(quantumStart);
  return out;
}

std::string deflateBytes(std::string_view data) {
  uLongf cap = compressBound(uLong(data.size()));
  std::string out(cap, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &cap, reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()),
            9);
  out.resize(cap);
  return out;
}

Result<std::string> inflateBytes(std::string_view b64, std::size_t limit) {
  auto raw = base64Decode(b64);
  if (!raw) return fail(raw.error());
  const std::string& z = *raw;
  if (z.size() < 2) return fail("unexpected EOF");
  unsigned h0 = static_cast<unsigned char>(z[0]), h1 = static_cast<unsigned char>(z[1]);
  if ((h0 & 0x0F) != 8 || (h0 >> 4) > 7 || ((h0 << 8) | h1) % 31 != 0) return fail("zlib: invalid header");
  if (h1 & 0x20) return fail("zlib: invalid dictionary");
  auto cut = [limit] { return fail("more than " + std::to_string(limit) + " bytes, or cut short"); };
  z_stream s{};
  if (inflateInit(&s) != Z_OK) return fail("zlib: out of memory");
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
  s.avail_in = uInt(std::min<size_t>(z.size(), std::numeric_limits<uInt>::max()));
  std::string out;
  int rc = Z_OK;
  // Never inflate beyond limit + 1 bytes.
  while (rc == Z_OK && out.size() <= limit) {
    size_t room = std::min<size_t>(limit + 1 - out.size(), 1 << 16);
    size_t at = out.size();
    out.resize(at + room);
    s.next_out = reinterpret_cast<Bytef*>(out.data() + at);
    s.avail_out = uInt(room);
    rc = inflate(&s, Z_NO_FLUSH);
    out.resize(at + room - s.avail_out);
    if (rc == Z_BUF_ERROR && s.avail_out != 0) break;  // input exhausted
    if (rc == Z_BUF_ERROR) rc = Z_OK;
  }
  inflateEnd(&s);
  if (rc != Z_STREAM_END || out.size() > limit) return cut();
  return out;
}

PackedDocs packDocs(const Json& docs) {
  std::string t = pyDump(docs);
  return {sha1Hex(t).substr(0, 16), base64Encode(deflateBytes(t))};
}

Result<JsonObject> unpackDocs(std::string_view payload) {
  auto raw = inflateBytes(payload, 64u << 20);
  if (!raw) return fail(raw.error());
  auto v = parseJSON(*raw);
  if (!v) return fail(v.error());
  auto* o = v->obj();
  if (!o) return fail("not the tables of packs");
  JsonObject out;
  for (const auto& t : packTableNames()) {
    auto it = o->find(t);
    if (it == o->end() && t == "studios") continue;
    if (it == o->end() || !it->second.isObject()) return fail("'" + t + "'");
    out.emplace(t, std::move(it->second));
  }
  return out;
}

// ---- Other ----

Result<std::string> jsonIndented(const Json& v) {
  std::string out;
  if (!goIndent(out, v, 0)) return fail("json: unsupported value: a number that is not finite");
  return out;
}

Status writeJSONFile(const std::string& path, const Json& v) {
  auto t = jsonIndented(v);
  if (!t) return fail(t.error());
  while (!t->empty() && t->back() == '\n') t->pop_back();
  return replaceFile(path, *t);
}

std::string absPath(const std::string& path) {
  if (isAbsPath(path)) return cleanPath(path);
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) return cleanPath(path);
  return joinPath(buf, path);
}

std::string validUTF8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool inBad = false;
  for (size_t i = 0; i < s.size();) {
    auto [cp, len] = decodeRune(s, i);
    if (!runeValid(s, i, len)) {
      if (!inBad) appendRune(out, 0xFFFD);
      inBad = true;
      i++;
      continue;
    }
    inBad = false;
    out.append(s.data() + i, size_t(len));
    i += size_t(len);
  }
  return out;
}
