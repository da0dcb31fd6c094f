// GET and PUT /api/settings (the player's "settings.ini" or the network games' "multiplayer.ini")
// and the lobby's default game settings.
#include <charconv>

#include "core/files.h"
#include "core/messages.h"
#include "core/server.h"
#include "core/settings.h"
#include "core/text.h"

namespace {

constexpr std::size_t kBodyMax = kRequestBodyMax;

bool flag(const HttpRequest& req, std::string_view name) { return req.query(name) == "1"; }

// A value's settings text as Python would print it ("None", "True", numbers as written).
std::string plainText(const ONode& n) {
  switch (n.kind()) {
    case 's':
    // A string at the top goes out bare, while the list and object cases below quote their strings
    // with pyRepr.
    case 'n': return std::string(n.text());
    case 't': return "True";
    case 'f': return "False";
    case 'z': return "None";
    // Nested values take the same route: ["a", true, null] becomes ['a', True, None].
    case 'a': {
      std::string t = "[";
      const auto& items = n.items();
      for (std::size_t i = 0; i < items.size(); i++) {
        if (i) t += ", ";
        t += items[i].kind() == 's' ? pyRepr(items[i].text()) : plainText(items[i]);
      }
      return t + "]";
    }
    // Every kind without a case of its own is written as an object: {"a": false} becomes {'a':
    // False}.
    default: {
      std::string t = "{";
      bool first = true;
      for (const auto& [k, v] : n.members()) {
        if (!first) t += ", ";
        first = false;
        t += pyRepr(k) + ": " + (v.kind() == 's' ? pyRepr(v.text()) : plainText(v));
      }
      return t + "}";
    }
  }
}

}  // namespace

// Flattens {"values": {section: {key: value}}} into one list of changes in the body's order.
// {"values": {"game": {"ad_fit": true}}} gives the single change game, ad_fit, "True". Other keys
// of the root are skipped, but a section that is not an object refuses the whole body.
Result<std::vector<OrderedChange>> orderedValues(std::string_view body) {
  std::vector<OrderedChange> out;
  // A blank body counts as no changes, so such a PUT writes no values and answers with the current
  // settings.
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return out;
  auto root = parseOrdered(body);
  if (!root) return fail(root.error().what());
  if (root->kind() != 'o') return fail("expected {");
  for (const auto& [rootKey, values] : root->members()) {
    if (rootKey != "values") continue;
    if (values.kind() != 'o') return fail("expected {");
    for (const auto& [secName, sec] : values.members()) {
      if (sec.kind() != 'o') return fail("expected {");
      for (const auto& [key, v] : sec.members()) out.push_back({secName, key, plainText(v)});
    }
  }
  return out;
}

// The settings file a request means; with mp the network file is made sure of first.
namespace {
std::string baseFile(bool test) { return test ? rootPath("build/selftest-settings.ini") : settingsPath(); }
// Either way the network file lies in the folder of the matching settings file, as
// writeSettingsPairLocked needs for its two files.
std::string mpFile(bool test) {
  return test ? rootPath("build/selftest-multiplayer.ini") : joinPath(dirName(baseFile(false)), "multiplayer.ini");
}

// The engine loads the picture set it is told: a page may name only one of the launcher's own sets,
// or keep the one the files name already (a set the user wrote there himself).
bool pictureSetAllowed(const std::string& value, bool test) {
  // An empty value names no set and passes without a look at the files.
  if (value.empty() || kiKnownSet(value)) return true;
  for (const std::string& f : {baseFile(test), mpFile(test)})
    if (pathExists(f) && settingsValue(f, "display", "ai_pictures") == value) return true;
  return false;
}
}  // namespace

// Takes the settings lock itself, and a std::mutex must not be locked twice by one thread, so no
// caller may hold it here.
Result<std::string> settingsFile(bool test, bool mp) {
  std::string base = baseFile(test);
  {
    // Finishes an interrupted pair write before the path is handed out. The block ends the lock
    // before ensureMP runs.
    std::lock_guard g(settingsLock());
    settleSettings(base);
  }
  if (!mp) return base;
  std::string file = mpFile(test);
  if (auto st = ensureMP(file, base); !st) return fail(st.error());
  return file;
}

// Translates settings texts into the lobby's short keys. A missing section reads as empty text, so
// each line below also decides what an absent setting means.
Json mpDefaults(const Json& values) {
  auto get = [&](const char* sec, const char* key) -> std::string {
    const Json* s = values.get(sec);
    return s ? s->text(key) : std::string();
  };
  auto num = [&](const char* sec, const char* key, std::int64_t fallback) {
    // Text that is no whole number gives the fallback: "abc" for start_money becomes 200000, while
    // "5000" stays 5000.
    auto v = parseWhole(get(sec, key));
    return v ? *v : fallback;
  };
  JsonObject o;
  o["lang"] = Json(get("game", "language") == "german" ? "d" : "e");
  std::string fixes = get("game", "fixes");
  // The classic switch beats the fix list: with classic "yes" the result is "none" whatever fixes
  // holds. Otherwise an empty list means "all".
  o["fixes"] = Json(get("game", "classic") == "yes" ? "none" : fixes.empty() ? "all" : fixes);
  o["difficulty"] = Json(2);
  o["speed4"] = Json(get("game", "fourth_speed") == "yes");
  std::string ai = get("game", "ai_improve");
  o["aiimp"] = Json(ai.empty() ? "off" : ai);
  o["money"] = Json(num("game", "start_money", 200000));
  // The word "original" stands for 0 and has to be caught first, since num would turn it into
  // 700000.
  o["credit"] = Json(get("game", "credit_line") == "original" ? 0 : num("game", "credit_line", 700000));
  o["terror"] = Json(num("game", "terror_damage", 50000));
  JsonList rudar;
  for (const char* k : {"rudar_news", "rudar_culture", "rudar_shows", "rudar_series"})
    rudar.push_back(Json(num("game", k, 0)));
  o["rudar"] = Json(std::move(rudar));
  o["offers"] = Json(num("game", "ad_offers", 10));
  o["filmoffers"] = Json(num("game", "film_offers", 10));
  o["lots"] = Json(num("game", "auction_lots", 10));
  // Compared with "no", a missing value counts as on. The tests against "yes" around it count a
  // missing value as off.
  o["sertop"] = Json(get("game", "series_topicality") != "no");
  o["origscripts"] = Json(get("game", "original_screenplays") == "yes");
  o["adfit"] = Json(get("game", "ad_fit") != "no");
  o["knock"] = Json(15);
  o["castfit"] = Json(get("display", "cast_fit") == "yes");
  return Json(std::move(o));
}

// Even this read can write: settingsFile settles an interrupted pair write and, with mp=1, makes
// the network file when it is missing.
Answer Server::settingsGet(const HttpRequest& req, const std::string& lang) {
  auto file = settingsFile(flag(req, "test"), flag(req, "mp"));
  if (!file) return failure(file.error(), lang);
  return Answer::json(200, settingsDoc(*file));
}

// Checks every change before the first write, so one bad value refuses the request and leaves the
// values in both files as they were. Shared keys then go into the other file as well, which keeps
// settings.ini and multiplayer.ini in agreement.
Answer Server::settingsPut(const HttpRequest& req, const std::string& lang) {
  bool test = flag(req, "test"), mp = flag(req, "mp");
  std::string_view body = req.body;
  if (body.size() > kBodyMax) body = body.substr(0, kBodyMax);
  auto changes = orderedValues(body);
  if (!changes) return errorAnswer(400, changes.error().what());
  if (mp)
    for (const auto& c : *changes)
      if (c.sec == "input" && c.key == "mouse" && c.text != "system")
        return errorAnswer(400, Msg("In a network game the mouse is always System.").in(lang));
  std::vector<SettingChange> checked, shared;
  for (const auto& c : *changes) {
    // The value arrives here as text whatever its JSON type was: true has become "True" in
    // orderedValues.
    auto v = checkSetting(c.sec, c.key, Json(c.text));
    if (v && c.sec == "display" && c.key == "ai_pictures" && !pictureSetAllowed(*v, test))
      v = fail(msgError("{setting}: \"{value}\" is not a value the game takes",
                        {{"setting", "display.ai_pictures"}, {"value", *v}}));
    if (!v) return errorAnswer(400, render(v.error(), lang));
    // What gets written is checkSetting's result, not the text of the request.
    checked.push_back({c.sec, c.key, *v});
    const auto& sk = sharedKeys();
    if (std::find(sk.begin(), sk.end(), std::pair<std::string, std::string>(c.sec, c.key)) != sk.end())
      shared.push_back(checked.back());
  }
  // Both paths are fetched before the guard below, because settingsFile locks the same mutex.
  auto file = settingsFile(test, mp);
  if (!file) return failure(file.error(), lang);
  Result<std::string> other = std::string();
  // The opposite flag picks the counterpart: multiplayer.ini for a normal request, settings.ini
  // for a network one.
  if (!shared.empty()) other = settingsFile(test, !mp);
  {
    // Both files change in one step: another request's shared keys cannot land between them.
    std::lock_guard g(settingsLock());
    if (!shared.empty()) {
      if (!other) return failure(other.error(), lang);
      // The Locked writers rely on the guard above. The asked file gets all changes, the other one
      // only the shared keys.
      if (auto st = writeSettingsPairLocked(checked, *file, shared, *other); !st) return failure(st.error(), lang);
    } else if (!checked.empty()) {
      if (auto st = writeSettingsLocked(checked, *file); !st) return failure(st.error(), lang);
    }
  }
  // Read back from the file, so the page sees what is stored now rather than an echo of its
  // request.
  return Answer::json(200, settingsDoc(*file));
}

// Works from the network file even without mp in the query, so the first call may create it.
Answer Server::mpDefaultsGet(const HttpRequest& req, const std::string& lang) {
  auto file = settingsFile(flag(req, "test"), true);
  if (!file) return failure(file.error(), lang);
  Json doc = readSettings(*file);
  const Json* values = doc.get("values");
  return Answer::json(200, mpDefaults(values ? *values : Json(JsonObject{})));
}
