// Keyed user messages: an English template with "{name}" placeholders is the key of a fixed
// English-German table; a message keeps its values and is rendered only when it is shown.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/result.h"

// A word in both languages (table names and the like, used as message values).
struct Word {
  std::string en, de;
};

// A placeholder value: a message, a joined list, a word, or a plain value.
struct Arg {
  std::variant<std::string, std::int64_t, double, bool, Word, std::shared_ptr<const Msg>,
               std::shared_ptr<const Joined>>
      v;
  Arg(const char* s) : v(std::string(s)) {}
  Arg(std::string s) : v(std::move(s)) {}
  Arg(std::string_view s) : v(std::string(s)) {}
  Arg(bool b) : v(b) {}
  Arg(int n) : v(std::int64_t(n)) {}
  Arg(long n) : v(std::int64_t(n)) {}
  Arg(long long n) : v(std::int64_t(n)) {}
  Arg(unsigned n) : v(std::int64_t(n)) {}
  Arg(unsigned long n) : v(std::int64_t(n)) {}
  Arg(unsigned long long n) : v(std::int64_t(n)) {}
  Arg(double d) : v(d) {}
  Arg(Word w) : v(std::move(w)) {}
  Arg(Msg m);
  Arg(Joined j);
  std::string in(std::string_view lang) const;
};

struct Msg {
  std::string key;                                // the English template
  std::vector<std::pair<std::string, Arg>> args;  // placeholder name -> value
  Msg() = default;
  explicit Msg(std::string k, std::vector<std::pair<std::string, Arg>> a = {})
      : key(std::move(k)), args(std::move(a)) {}
  std::string in(std::string_view lang) const;
  std::string error() const { return in("en"); }
  const Arg* arg(std::string_view name) const;
};

// A list of messages shown joined: "; " between problems, ", " between missing parts.
struct Joined {
  std::string sep;
  std::vector<Msg> items;
  std::string in(std::string_view lang) const;
  std::string error() const { return in("en"); }
};

inline Arg::Arg(Msg m) : v(std::make_shared<const Msg>(std::move(m))) {}
inline Arg::Arg(Joined j) : v(std::make_shared<const Joined>(std::move(j))) {}

// A keyed message as an error: fail(msg("no mod {name}", {{"name", n}})).
inline Error msgError(std::string key, std::vector<std::pair<std::string, Arg>> args = {}) {
  return Error::of(Msg(std::move(key), std::move(args)));
}

// The message table: the German template of an English key, or null when the table has none.
const std::string* germanTemplate(std::string_view key);
// All rows in table order (English, German).
const std::vector<std::pair<std::string, std::string>>& messageTable();
