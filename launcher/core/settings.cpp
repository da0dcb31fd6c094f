#include "core/settings.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/files.h"
#include "core/messages.h"
#include "core/process.h"
#include "settings_default.h"
#include "core/text.h"
#include "settings_schema.h"

namespace {

constexpr std::string_view kBOM = "\xEF\xBB\xBF";

// The file's text with bad UTF-8 replaced; a missing file is (false, default text) only when asked.
Result<std::string> readText(const std::string& path) {
  auto b = readFile(path, kSmallFileMax);
  if (!b) return fail(b.error());
  return validUTF8(*b);
}

}  // namespace

std::string settingsDir() {
  const char* x = std::getenv("XDG_CONFIG_HOME");
  if (x && *x) return joinPath(x, "zorbel");
  const char* h = std::getenv("HOME");
  std::string home = h && *h ? h : "";
  if (home.empty())
    if (passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
  return joinPath(joinPath(home, ".config"), "zorbel");
}

std::string settingsPath() { return joinPath(settingsDir(), "settings.ini"); }
std::string mpSettingsPath() { return joinPath(settingsDir(), "multiplayer.ini"); }

std::string_view defaultSettingsText() { return zorbel::settings_default_text(); }

Sections sectioned(std::string_view text) {
  Sections out;
  if (text.starts_with(kBOM)) text.remove_prefix(kBOM.size());
  std::string sec;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = trimText(text.substr(0, nl));
    text = nl == text.npos ? std::string_view() : text.substr(nl + 1);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t e = line.find(']');
      if (e != line.npos) sec = std::string(trimText(line.substr(1, e - 1)));
      continue;
    }
    size_t eq = line.find('=');
    if (eq == line.npos) continue;
    out[sec][std::string(trimText(line.substr(0, eq)))] = std::string(trimText(line.substr(eq + 1)));
  }
  return out;
}

std::string settingsValue(const std::string& path, std::string_view section, std::string_view key) {
  auto b = readFile(path, kSmallFileMax);
  if (!b) return "";
  auto s = sectioned(*b);
  auto it = s.find(std::string(section));
  if (it == s.end()) return "";
  auto k = it->second.find(std::string(key));
  return k == it->second.end() ? "" : k->second;
}

Sections readSettingsValues(const std::string& path) {
  Sections v = sectioned(defaultSettingsText());
  if (auto t = readText(path))
    for (auto& [sec, keys] : sectioned(*t))
      for (auto& [k, val] : keys) v[sec][k] = val;
  return v;
}

Json readSettings(const std::string& path) {
  bool exists = bool(readFile(path, kSmallFileMax));
  JsonObject values;
  for (auto& [sec, keys] : readSettingsValues(path)) {
    JsonObject o;
    for (auto& [k, val] : keys) o.emplace(k, Json(val));
    values.emplace(sec, Json(std::move(o)));
  }
  return Json(JsonObject{{"path", Json(path)}, {"exists", Json(exists)}, {"values", Json(std::move(values))}});
}

// The launcher's form of the shared declaration: opts start with the default text's value; then
// int: lo, hi and (credit line) the step and its word; bool: the other word; choice: the others.
const std::vector<SchemaRow>& settingsSchema() {
  static const std::vector<SchemaRow> rows = [] {
    Sections defaults = sectioned(defaultSettingsText());
    std::vector<SchemaRow> out;
    for (const auto& s : zorbel::kSettingSpecs) {
      std::string def = defaults[std::string(s.section)][std::string(s.key)];
      SchemaRow r{std::string(s.section), std::string(s.key), "", {}, std::string(s.group), {}, {}};
      auto words = [](zorbel::SettingWords w) {
        return Json(JsonObject{{"en", Json(std::string(w.en))}, {"de", Json(std::string(w.de))}});
      };
      if (!s.group.empty()) r.label = words(s.label), r.tip = words(s.tip);
      switch (s.kind) {
        case zorbel::SettingKind::yes_no:
          r.kind = "bool";
          r.opts = {Json(def), Json(std::string(s.choices[0] == def ? s.choices[1] : s.choices[0]))};
          break;
        case zorbel::SettingKind::whole:
          r.kind = "int";
          r.opts = {Json(std::int64_t(parseWhole(def).value_or(0))), Json(std::int64_t(s.lo)), Json(std::int64_t(s.hi))};
          if (s.step > 0 || !s.word.empty()) r.opts.insert(r.opts.end(), {Json(std::int64_t(s.step)), Json(std::string(s.word))});
          break;
        case zorbel::SettingKind::choice:
          r.kind = "choice";
          r.opts = {Json(def)};
          for (auto c : s.choices)
            if (!c.empty() && c != def) r.opts.push_back(Json(std::string(c)));
          break;
        case zorbel::SettingKind::path:
          r.kind = "path";
          r.opts = {Json(def)};
          break;
        case zorbel::SettingKind::fixes:
          r.kind = "fixes";
          r.opts = {Json(def)};
          break;
      }
      out.push_back(std::move(r));
    }
    return out;
  }();
  return rows;
}

const std::vector<std::pair<std::string, std::string>>& sharedKeys() {
  static const std::vector<std::pair<std::string, std::string>> k = [] {
    std::vector<std::pair<std::string, std::string>> out = {
        {"display", "fullscreen"}, {"display", "scale"},       {"display", "aspect"}, {"display", "filter"},
        {"display", "integer"},    {"display", "ai_pictures"}, {"sound", "sound"},    {"input", "tv_back"}};
    // A row the Settings page shows on a card is the player's, like the cards' other keys.
    for (const auto& s : zorbel::kSettingSpecs)
      if (s.group == "display" || s.group == "sound" || s.group == "input") out.emplace_back(s.section, s.key);
    return out;
  }();
  return k;
}

bool isSharedKey(std::string_view section, std::string_view key) {
  for (const auto& [s, k] : sharedKeys())
    if (s == section && k == key) return true;
  return false;
}

std::string settingValue(const Json& v) {
  if (v.isNull()) return "None";
  if (auto b = v.boolean()) return *b ? "True" : "False";
  if (auto* s = v.str()) return *s;
  if (auto n = v.integer()) return std::to_string(*n);
  if (v.isFloat()) return pyFloat(*v.number());
  return pyDump(v);
}

Result<std::string> checkSetting(std::string_view section, std::string_view key, const Json& value) {
  std::string setting = std::string(section) + "." + std::string(key);
  const SchemaRow* row = nullptr;
  for (const auto& r : settingsSchema())
    if (r.section == section && r.key == key) row = &r;
  if (!row) return fail(msgError("no setting {setting}", {{"setting", setting}}));
  std::string raw = settingValue(value);
  std::string v(trimText(raw));
  auto bad = [&] {
    return fail(msgError("{setting}: \"{value}\" is not a value the game takes", {{"setting", setting}, {"value", v}}));
  };
  if (raw.find_first_of("\r\n") != raw.npos) return bad();
  const JsonList& o = row->opts;
  if (row->kind == "int") {
    if (o.size() > 4 && o[4].str() && v == *o[4].str()) return v;
    if (v.empty() || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) return bad();
    auto n = parseWhole(v);
    if (!n) return bad();
    int64_t x = *n;
    if (x < *o[1].integer() || x > *o[2].integer()) return bad();
    if (o.size() > 3 && o[3].integer() && *o[3].integer() > 0 && x % *o[3].integer() != 0) return bad();
    return std::to_string(x);
  }
  if (row->kind == "bool") {
    bool onOff = *o[0].str() == "on" || *o[0].str() == "off";
    std::string l = lowerAscii(v);
    if (l == "yes" || l == "on" || l == "true" || l == "1") return std::string(onOff ? "on" : "yes");
    if (l == "no" || l == "off" || l == "false" || l == "0") return std::string(onOff ? "off" : "no");
    return bad();
  }
  if (row->kind == "choice") {
    for (const auto& c : o)
      if (c.str() && *c.str() == v) return v;
    return bad();
  }
  if (row->kind == "path") return v;
  // fixes
  if (v == "all" || v == "none") return v;
  std::vector<std::string> names;
  std::string_view rest = v;
  while (true) {
    size_t c = rest.find(',');
    std::string_view piece = trimText(rest.substr(0, c));
    if (!piece.empty()) names.emplace_back(piece);
    if (c == rest.npos) break;
    rest.remove_prefix(c + 1);
  }
  if (names.empty()) return std::string("none");
  auto known = gameFixes();
  std::string out;
  for (const auto& n : names) {
    if (!std::all_of(n.begin(), n.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }))
      return bad();
    if (!known.empty() && std::none_of(known.begin(), known.end(), [&](const Fix& f) { return f.name == n; }))
      return bad();
    if (!out.empty()) out += ',';
    out += n;
  }
  return out;
}

// ---- The engine's fix list ----

namespace {
std::mutex fixMu;
std::vector<Fix> fixCache;
bool fixKnown = false;
}  // namespace

std::vector<Fix> parseFixList(std::string_view out) {
  std::vector<Fix> r;
  std::string text;
  for (size_t i = 0; i < out.size(); i++)
    if (!(out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n')) text += out[i];
  std::string_view t = text;
  while (!t.empty()) {
    size_t nl = t.find('\n');
    std::string_view line = t.substr(0, nl);
    t = nl == t.npos ? std::string_view() : t.substr(nl + 1);
    std::string_view s = trimText(line);
    if (s.empty()) continue;
    size_t w = s.find_first_of(" \t\r\n\f\v");
    std::string_view name = s.substr(0, w);
    std::string_view desc = w == s.npos ? std::string_view() : trimText(s.substr(w));
    r.push_back({std::string(name), std::string(desc)});
  }
  return r;
}

std::vector<Fix> gameFixes() {
  std::lock_guard g(fixMu);
  if (fixKnown) return fixCache;
  std::string engine = joinPath(programDir(), "qlm-dec");
  if (!pathExists(engine)) return {};
  auto out = runOutput({engine, "--fixes=list"}, 10000);
  if (!out) return {};
  fixCache = parseFixList(*out);
  fixKnown = true;
  return fixCache;
}

void resetGameFixes() {
  std::lock_guard g(fixMu);
  fixKnown = false;
  fixCache.clear();
}

// ---- Rewriting ----

std::mutex& settingsLock() {
  static std::mutex m;
  return m;
}

std::vector<std::string> splitKeepEnds(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    if (nl == text.npos) {
      lines.emplace_back(text);
      break;
    }
    lines.emplace_back(text.substr(0, nl + 1));
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::vector<std::string> setLine(std::vector<std::string> lines, std::string_view section, std::string_view key,
                                 std::string_view value) {
  std::string cur;
  long lastKey = -1, match = -1;
  for (size_t i = 0; i < lines.size(); i++) {
    std::string_view l = lines[i];
    if (i == 0 && l.starts_with(kBOM)) l.remove_prefix(kBOM.size());
    l = trimText(l);
    if (!l.empty() && l[0] == '[' && l.find(']') != l.npos) {
      cur = std::string(trimText(l.substr(1, l.find(']') - 1)));
      continue;
    }
    if (cur != section || l.empty() || l[0] == '#' || l[0] == ';') continue;
    size_t eq = l.find('=');
    if (eq == l.npos) continue;
    lastKey = long(i);
    if (trimText(l.substr(0, eq)) == key) match = long(i);
  }
  std::string nl = std::string(key) + " = " + std::string(value) + "\n";
  if (match >= 0) {
    // The byte-order mark of the first line stays with it.
    bool bom = match == 0 && std::string_view(lines[0]).starts_with(kBOM);
    lines[size_t(match)] = bom ? std::string(kBOM) + nl : nl;
  } else if (lastKey >= 0) {
    // A last line without its line feed gets one, so the new line does not run into it.
    if (!lines[size_t(lastKey)].ends_with('\n')) lines[size_t(lastKey)] += '\n';
    lines.insert(lines.begin() + lastKey + 1, nl);
  } else {
    if (!lines.empty() && !lines.back().ends_with('\n')) lines.back() += '\n';
    lines.push_back("\n");
    lines.push_back("[" + std::string(section) + "]\n");
    lines.push_back(nl);
  }
  return lines;
}

namespace {
std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l;
  return s;
}

Status writeLines(const std::string& path, const std::vector<std::string>& lines) {
  if (auto m = mkdirAll(dirName(path)); !m) return m;
  return replaceFile(path, joined(lines));
}

// The file's text; the default text only when the file does not exist (an unreadable file is
// never overwritten with the defaults).
Result<std::string> textOrDefault(const std::string& path) {
  auto t = readText(path);
  if (t) return t;
  if (t.error().sysErrno == ENOENT) return std::string(defaultSettingsText());
  return t;
}
}  // namespace

std::string settingsJournal(const std::string& path) { return joinPath(dirName(path), ".settings.journal"); }

void settleSettings(const std::string& path) {
  if (auto s = settleFiles(settingsJournal(path)); !s) consoleWrite(stderr, "settings: " + s.error().what() + "\n");
}

namespace {
Result<std::string> changedText(const std::vector<SettingChange>& changes, const std::string& path) {
  auto text = textOrDefault(path);
  if (!text) return fail(text.error());
  auto lines = splitKeepEnds(*text);
  for (const auto& c : changes) lines = setLine(std::move(lines), c.sec, c.key, c.val);
  return joined(lines);
}
}  // namespace

Status writeSettingsLocked(const std::vector<SettingChange>& changes, const std::string& path) {
  settleSettings(path);
  auto text = changedText(changes, path);
  if (!text) return fail(text.error());
  if (auto m = mkdirAll(dirName(path)); !m) return m;
  return replaceFile(path, *text);
}

Status writeSettingsPairLocked(const std::vector<SettingChange>& changesA, const std::string& pathA,
                               const std::vector<SettingChange>& changesB, const std::string& pathB) {
  settleSettings(pathA);
  auto a = changedText(changesA, pathA);
  if (!a) return fail(a.error());
  auto b = changedText(changesB, pathB);
  if (!b) return fail(b.error());
  if (auto m = mkdirAll(dirName(pathA)); !m) return m;
  return replaceFiles(settingsJournal(pathA), {{pathA, *a}, {pathB, *b}});
}

Status writeSettings(const std::vector<SettingChange>& changes, const std::string& path) {
  std::lock_guard g(settingsLock());
  return writeSettingsLocked(changes, path);
}

Json settingsDoc(const std::string& path) {
  Json doc = readSettings(path);
  JsonList schema;
  for (const auto& r : settingsSchema()) {
    JsonObject o{{"section", Json(r.section)}, {"key", Json(r.key)}, {"kind", Json(r.kind)}, {"opts", Json(r.opts)}};
    if (!r.group.empty()) o.emplace("group", Json(r.group)), o.emplace("label", r.label), o.emplace("tip", r.tip);
    schema.push_back(Json(std::move(o)));
  }
  JsonList fixes;
  for (const auto& f : gameFixes()) fixes.push_back(Json(JsonObject{{"name", Json(f.name)}, {"desc", Json(f.desc)}}));
  doc["schema"] = Json(std::move(schema));
  doc["fixes"] = Json(std::move(fixes));
  doc["play"] = Json("./play.sh");
  return doc;
}

Status ensureMP(const std::string& mp, const std::string& base) {
  std::lock_guard g(settingsLock());
  settleSettings(mp);
  if (!pathExists(mp)) {
    auto t = readText(base);
    std::string text = t ? *t : std::string(defaultSettingsText());
    if (auto w = writeLines(mp, splitKeepEnds(text)); !w) return w;
  }
  if (readSettingsValues(mp)["input"]["mouse"] == "system") return {};
  auto text = textOrDefault(mp);
  if (!text) return fail(text.error());
  return writeLines(mp, setLine(splitKeepEnds(*text), "input", "mouse", "system"));
}

Status syncShared(const std::string& from, const std::string& to) {
  std::lock_guard g(settingsLock());
  settleSettings(to);
  if (!pathExists(from) || !pathExists(to)) return {};
  auto a = readSettingsValues(from), b = readSettingsValues(to);
  auto text = readText(to);
  if (!text) return fail(text.error());
  auto lines = splitKeepEnds(*text);
  bool changed = false;
  for (const auto& [sec, key] : sharedKeys()) {
    const std::string& v = a[sec][key];
    if (v == b[sec][key]) continue;
    lines = setLine(std::move(lines), sec, key, v);
    changed = true;
  }
  if (!changed) return {};
  return writeLines(to, lines);
}
