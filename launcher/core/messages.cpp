/*
 * Renders keyed messages and errors as English or German text. The table is parsed once from the
 * embedded JSON and indexed by English template; the index keeps views and pointers into the
 * table's strings, which works because the table is never changed after it is built. Rendering
 * recurses: Msg::in asks Arg::in for each value, and Arg::in goes back to Msg::in or Joined::in
 * for nested ones. An Error holds either finished text or a shared message, so for keyed errors
 * the language is chosen only when render is called.
 */
#include "core/messages.h"

#include <charconv>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/json.h"
#include "embed.h"

ZORBEL_EMBEDDED(messages_json)

namespace {

// The rows come from messages.json (server rows, in table order), linked into the program; the
// pages read the same file for their dictionary. German templates keep every placeholder of their key.
const std::vector<std::pair<std::string, std::string>>& table() {
  static const auto rows = [] {
    std::vector<std::pair<std::string, std::string>> r;
    auto doc = parseJSON(messages_json_text());
    const Json* server = doc ? doc->get("server") : nullptr;
    if (!server || !server->list()) return r;  // a broken file fails the message tests
    for (const Json& row : *server->list()) {
      const JsonList* l = row.list();
      // A row that is not exactly two strings is skipped, so one malformed row costs only its own
      // translation.
      if (l && l->size() == 2 && (*l)[0].str() && (*l)[1].str()) r.emplace_back(*(*l)[0].str(), *(*l)[1].str());
    }
    return r;
  }();
  return rows;
}


// Built once, read-only afterwards (a function-local static is thread-safe to initialise).
const std::unordered_map<std::string_view, const std::string*>& index() {
  static const auto m = [] {
    std::unordered_map<std::string_view, const std::string*> r;
    // With a duplicate English key, emplace keeps the first row's German text.
    for (const auto& [en, de] : table()) r.emplace(en, &de);
    return r;
  }();
  return m;
}

std::string plainText(double d) {
  char buf[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double,
  // with a point in every locale: 0.5 gives "0.5". Such a text fits the buffer easily, so the
  // error code is not looked at.
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& messageTable() { return table(); }

const std::string* germanTemplate(std::string_view key) {
  auto& m = index();
  auto it = m.find(key);
  return it == m.end() ? nullptr : it->second;
}

std::string Arg::in(std::string_view lang) const {
  struct V {
    std::string_view lang;
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(std::int64_t n) const { return std::to_string(n); }
    std::string operator()(double d) const { return plainText(d); }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    // Only "de" selects German; any other language value gets English, as in Msg::in.
    std::string operator()(const Word& w) const { return lang == "de" ? w.de : w.en; }
    std::string operator()(const std::shared_ptr<const Msg>& m) const { return m ? m->in(lang) : ""; }
    std::string operator()(const std::shared_ptr<const Joined>& j) const { return j ? j->in(lang) : ""; }
  };
  return std::visit(V{lang}, v);
}

const Arg* Msg::arg(std::string_view name) const {
  for (const auto& [n, a] : args)
    if (n == name) return &a;
  return nullptr;
}

// Copies the template piece by piece: "no mod {name}" with name = x appends "no mod ", then "x",
// then the empty rest. Values go to the output and are not scanned again, so braces inside a value
// stay literal. A key without a German row is rendered from its English template.
std::string Msg::in(std::string_view lang) const {
  std::string_view t = key;
  if (lang == "de")
    if (const std::string* de = germanTemplate(key)) t = *de;
  std::string out;
  out.reserve(t.size() + 16);
  for (;;) {
    size_t open = t.find('{');
    size_t close = open == t.npos ? t.npos : t.find('}', open + 1);
    // No complete "{...}" is left; the rest, even with a lone "{", is copied as it is.
    if (close == t.npos) {
      out += t;
      return out;
    }
    std::string_view name = t.substr(open + 1, close - open - 1);
    if (const Arg* a = arg(name)) {
      out += t.substr(0, open);
      out += a->in(lang);
      t.remove_prefix(close + 1);
    } else {
      // An unknown placeholder stays as written; scanning goes on right after its "{".
      out += t.substr(0, open + 1);
      t.remove_prefix(open + 1);
    }
  }
}

std::string Joined::in(std::string_view lang) const {
  std::string out;
  for (size_t i = 0; i < items.size(); i++) {
    if (i) out += sep;
    out += items[i].in(lang);
  }
  return out;
}

// ---- Error ----

Error Error::plain(std::string text) {
  Error e;
  e.text = std::move(text);
  return e;
}

Error Error::system(std::string_view op, std::string_view path, int err) {
  Error e;
  e.kind = Kind::system;
  e.sysErrno = err;
  // The system's text is fixed here, when the error is made, so it reads the same in both
  // languages.
  e.text = std::string(op) + " " + std::string(path) + ": " + std::strerror(err);
  return e;
}

Error Error::system(std::string_view what, int err) {
  Error e;
  e.kind = Kind::system;
  e.sysErrno = err;
  e.text = std::string(what) + ": " + std::strerror(err);
  return e;
}

Error Error::of(Msg m) {
  Error e;
  e.kind = Kind::msg;
  e.msg = std::make_shared<const Msg>(std::move(m));
  return e;
}

Error Error::of(Joined j) {
  Error e;
  e.kind = Kind::joined;
  e.joined = std::make_shared<const Joined>(std::move(j));
  return e;
}

// The view points into the shared message and is valid only while some copy of this error holds
// it; other kinds give "".
std::string_view Error::key() const { return kind == Kind::msg && msg ? std::string_view(msg->key) : ""; }

std::string Error::what() const { return render(*this, "en"); }
std::string Error::in(std::string_view lang) const { return render(*this, lang); }

std::string render(const Error& e, std::string_view lang) {
  switch (e.kind) {
    case Error::Kind::msg:
      return e.msg ? e.msg->in(lang) : "";
    case Error::Kind::joined:
      return e.joined ? e.joined->in(lang) : "";
    default:
      return e.text;
  }
}

std::string failureText(const Error& e, std::string_view lang) {
  // Only this function adds the German prefix; render and Error::in return a system error's bare
  // text.
  if (e.kind == Error::Kind::system && lang == "de") return "Systemfehler: " + e.text;
  return render(e, lang);
}
