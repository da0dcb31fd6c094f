/*
 * Cuts a table's JSON body into the texts of its records, unlock and layer values without building
 * a tree of the whole. Skim is a cursor over the text: value() checks the grammar and hands
 * strings, numbers and literals to parseOrdered, while skip() only finds the end of a value
 * already checked. The list functions depend on that order, since they run skip() over a text that
 * readTableBody has accepted.
 */
#include "content/table_body.h"

#include <algorithm>

namespace content {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct Skim {
  std::string_view d;
  size_t i = 0;

  void ws() {
    while (i < d.size() && isSpace(d[i])) i++;
  }
  // Past a string, number or literal at i (its end as the grammar around it sees it: a string's
  // closing quote, else the next white space or punctuation).
  bool leafEnd() {
    if (i < d.size() && d[i] == '"') {
      // A backslash takes the next character along, so an escaped quote does not end the string.
      // One at the very end pushes i past the text, which the test after the loop refuses.
      for (i++; i < d.size() && d[i] != '"'; i++)
        if (d[i] == '\\') i++;
      if (i >= d.size()) return false;
      i++;
      return true;
    }
    while (i < d.size() && !isSpace(d[i]) && d[i] != ',' && d[i] != ']' && d[i] != '}' && d[i] != ':') i++;
    return true;
  }
  // A leaf checked by the reader; its text in out.
  bool leaf(std::string_view& out) {
    size_t s = i;
    if (!leafEnd()) return false;
    out = d.substr(s, i - s);
    return parseOrdered(out).has_value();
  }
  // One value at i, inside depth containers.
  bool value(int depth) {
    if (i >= d.size()) return false;
    char c = d[i];
    if (c != '{' && c != '[') {
      std::string_view v;
      return leaf(v);
    }
    // The limit also bounds the recursion, since each nested container is one more call of
    // value().
    if (depth + 1 > kMaxJsonDepth) return false;
    bool obj = c == '{';
    char close = obj ? '}' : ']';
    i++;
    ws();
    // An empty container is settled here because the loop below demands a value in each round.
    if (i < d.size() && d[i] == close) {
      i++;
      return true;
    }
    for (;;) {
      ws();
      if (obj) {
        std::string_view k;
        if (i >= d.size() || d[i] != '"' || !leaf(k)) return false;
        ws();
        if (i >= d.size() || d[i] != ':') return false;
        i++;
        ws();
      }
      if (!value(depth + 1)) return false;
      ws();
      if (i >= d.size()) return false;
      if (d[i] == ',') {
        i++;
        continue;
      }
      if (d[i] != close) return false;
      i++;
      return true;
    }
  }
  // Past a value that value() took already.
  void skip() {
    // There are no bounds tests here: on text that value() has not accepted this could run past
    // the end.
    if (d[i] != '{' && d[i] != '[') {
      leafEnd();
      return;
    }
    int nest = 0;
    for (;;) {
      char c = d[i++];
      // Strings are passed whole, so brackets inside them do not count. For {"a":[1]} nest goes 1,
      // 2, 1, 0 and the walk ends.
      if (c == '"') {
        while (d[i] != '"') i += d[i] == '\\' ? 2 : 1;
        i++;
      } else if (c == '{' || c == '[') {
        nest++;
      } else if ((c == '}' || c == ']') && --nest == 0) {
        return;
      }
    }
  }
};

}  // namespace

std::optional<TableBody> readTableBody(std::string_view body) {
  Skim s{body};
  s.ws();
  if (s.i >= body.size() || body[s.i] != '{') return std::nullopt;
  s.i++;
  s.ws();
  TableBody out;
  if (s.i < body.size() && body[s.i] == '}') {
    s.i++;
  } else {
    for (;;) {
      s.ws();
      std::string_view k;
      if (s.i >= body.size() || body[s.i] != '"' || !s.leaf(k)) return std::nullopt;
      // Parsed once more for its text, so that keys are compared without their quotes.
      auto key = parseOrdered(k);
      s.ws();
      if (s.i >= body.size() || body[s.i] != ':') return std::nullopt;
      s.i++;
      s.ws();
      size_t at = s.i;
      // The depth starts at 1 for the object around the value.
      if (!s.value(1)) return std::nullopt;
      std::string_view v = body.substr(at, s.i - at);
      // When a key is repeated the last value stays; other keys are checked and then dropped.
      if (key->text() == "records") out.records = v;
      else if (key->text() == "unlock") out.unlock = v;
      else if (key->text() == "layer") out.layer = v;
      s.ws();
      if (s.i >= body.size()) return std::nullopt;
      if (body[s.i] == ',') {
        s.i++;
        continue;
      }
      if (body[s.i] != '}') return std::nullopt;
      s.i++;
      break;
    }
  }
  s.ws();
  if (s.i < body.size()) return std::nullopt;
  return out;
}

bool textTruth(std::string_view v) {
  if (v.empty()) return false;
  // A container is judged by its first character past white space: [ ] is false and [0] is true,
  // with no parsing of the contents.
  if (v[0] == '{' || v[0] == '[') {
    size_t i = 1;
    while (i < v.size() && isSpace(v[i])) i++;
    return i < v.size() && v[i] != '}' && v[i] != ']';
  }
  auto n = parseOrdered(v);
  return n && n->value().truth();
}

namespace {

// Hands span each element's text of a list's text that readTableBody gave, in order, until span
// says no (false then, and for a text that is no list).
template <class Span>
bool eachSpan(std::string_view list, Span&& span) {
  if (list.empty() || list[0] != '[') return false;
  Skim s{list};
  s.i = 1;
  for (;;) {
    s.ws();
    if (s.i >= list.size() || list[s.i] == ']') return true;
    size_t at = s.i;
    s.skip();
    if (!span(list.substr(at, s.i - at))) return false;
    s.ws();
    if (s.i >= list.size() || list[s.i] != ',') return true;
    s.i++;
  }
}

}  // namespace

// For [1, {"a":2}] the spans are 1 and {"a":2}, so the answer is 7; an empty list, or a text that
// is no list, gives 0.
size_t largestElement(std::string_view list) {
  size_t largest = 0;
  eachSpan(list, [&](std::string_view e) {
    largest = std::max(largest, e.size());
    return true;
  });
  return largest;
}

bool eachElement(std::string_view list, const std::function<void(ONode&)>& each) {
  return eachSpan(list, [&](std::string_view e) {
    // Only one element's tree exists at a time, and it ends with this call, so the callback must
    // not keep the reference. When an element does not parse, those before it have already been
    // handed over.
    auto item = parseOrdered(e);
    if (!item) return false;
    each(*item);
    return true;
  });
}

}  // namespace content
