/*
 * Turns the lobby's "go" message and the client's own state into the argument list that starts a
 * network game. The small checkers at the top each take one raw value and give back a usable one
 * or a verdict, and `command` calls them while it builds the list. Rule settings that are out of
 * bounds fall back to a default without a word, whereas a bad seat, seed, station list, name,
 * start money or difficulty ends the build with an error. Nothing here keeps state, so equal
 * messages give equal rule options.
 */
#include "mp/gamecmd.h"

#include <cmath>
#include <optional>
#include <set>

#include "core/text.h"
#include "mp/lobby.h"

namespace mp {

namespace {

// A whole number written in decimal, a fraction cut toward zero, a trimmed decimal text; else none.
std::optional<std::int64_t> loose(const Json* v) {
  if (!v || v->isBool() || v->isNull() || v->isList() || v->isObject()) return std::nullopt;
  // Infinity and NaN have no whole number, so they are turned away before the conversion.
  if (v->isFloat() && !std::isfinite(*v->number())) return std::nullopt;
  auto r = pyInt(*v);
  if (!r) return std::nullopt;
  return *r;
}

std::string yesNo(bool b) { return b ? "yes" : "no"; }

}  // namespace

// One bad piece refuses the whole list: "a-1,b2" passes, while "a,B" fails for its capital letter.
// The bare word "list" is refused although its letters would pass.
bool fixListOK(const std::string& s) {
  if (s.empty() || s == "list" || s.size() > 512) return false;
  for (auto& piece : splitAt(s, ',')) {
    if (piece.empty()) return false;
    for (char c : piece)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

// A malformed list is no error here: like "all", a missing value or a value that is not text, it
// ends as the plain "--fixes".
std::vector<std::string> fixesArgs(const Json& v) {
  if (auto* s = v.str()) {
    if (*s == "none") return {"--classic"};
    if (*s != "all" && fixListOK(*s)) return {"--fixes=" + *s};
  }
  return {"--fixes"};
}

// Works on its own copy, so the caller's arguments keep the real key. Both spellings are covered:
// the value after "--mp-key" and the one joined by "=".
std::vector<std::string> hideKey(std::vector<std::string> args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--mp-key" && i + 1 < args.size()) args[i + 1].assign(1, '*');
    else if (args[i].starts_with("--mp-key=")) {
      // Nine is the length of "--mp-key=", so "--mp-key=ab12" becomes "--mp-key=*".
      args[i].resize(9);
      args[i] += '*';
    }
  }
  return args;
}

// A key is 1 to 64 lowercase hex digits; capital letters are refused.
bool seatKeyOK(const std::string& s) {
  return !s.empty() && s.size() <= 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

JsonList rudarPrize(const Json& v) {
  if (auto* l = v.list(); l && l->size() == 4) {
    bool ok = true;
    // `ok` and isInt come first, so integer() is read from whole numbers alone. One bad amount
    // drops all four: 5, 5, 5, -1 gives four zeros.
    for (auto& e : *l) ok = ok && e.isInt() && *e.integer() >= 0 && *e.integer() <= 100000000;
    if (ok) return *l;
  }
  return JsonList{0, 0, 0, 0};
}

// A value must lie within its limits and on its step. A credit of 800000 passes, but 750000 leaves
// 50000 over at a step of 100000 and becomes the default 700000. A key that is not in the table
// gives 0.
std::int64_t checkedSetting(const std::string& key, const Json* v) {
  struct Lim {
    const char* key;
    std::int64_t lo, hi, step, def;
  };
  static const Lim lims[] = {{"credit", 300000, 100000000, 100000, 700000}, {"terror", 0, 100000000, 1, 50000},
                             {"offers", 10, 17, 1, 10},  {"filmoffers", 10, 17, 1, 10},
                             {"lots", 10, 20, 1, 10},    {"knock", 0, 120, 1, 15}};
  for (auto& l : lims) {
    if (key != l.key) continue;
    if (!v || !v->isInt()) return l.def;
    std::int64_t n = *v->integer();
    // Zero lies below the lower limit, so it has to be let through before the range test;
    // `command` writes it as "original".
    if (key == "credit" && n == 0) return 0;
    return n >= l.lo && n <= l.hi && n % l.step == 0 ? n : l.def;
  }
  return 0;
}

Result<std::vector<std::string>> command(const Json& go, const GoContext& ctx) {
  // Static, because S may refer to it for the rest of the call when the message has no settings
  // object.
  static const Json empty = JsonObject{};
  const Json* sp = go.get("settings");
  const Json& S = sp && sp->isObject() ? *sp : empty;
  auto set = [&](const char* k) {
    const Json* v = S.get(k);
    return v && v->truth();
  };
  // Differs from `set` only for a missing key, which counts as yes here and as no there.
  auto defaultYes = [&](const char* k) {
    const Json* v = S.get(k);
    return !v || v->truth();
  };
  std::vector<std::string> a;
  const Json* lang = S.get("lang");
  a.push_back(lang && lang->str() && *lang->str() == "d" ? "d" : "e");
  const Json* fixes = S.get("fixes");
  for (auto& f : fixesArgs(fixes ? *fixes : Json())) a.push_back(f);
  a.push_back("--fourth-speed=" + yesNo(set("speed4")));
  std::string ai = S.text("aiimp");
  a.push_back("--ai-improve=" + (ai == "normal" || ai == "strong" ? ai : std::string("off")));
  std::int64_t credit = checkedSetting("credit", S.get("credit"));
  a.push_back(credit == 0 ? "--credit-line=original" : "--credit-line=" + std::to_string(credit));
  a.push_back("--terror-damage=" + std::to_string(checkedSetting("terror", S.get("terror"))));
  const Json* rudar = S.get("rudar");
  std::string prize;
  for (auto& p : rudarPrize(rudar ? *rudar : Json())) {
    if (!prize.empty()) prize += ',';
    prize += std::to_string(*p.integer());
  }
  a.push_back("--rudar-prize=" + prize);
  a.push_back("--ad-offers=" + std::to_string(checkedSetting("offers", S.get("offers"))));
  a.push_back("--film-offers=" + std::to_string(checkedSetting("filmoffers", S.get("filmoffers"))));
  a.push_back("--auction-lots=" + std::to_string(checkedSetting("lots", S.get("lots"))));
  a.push_back("--series-topicality=" + yesNo(defaultYes("sertop")));
  a.push_back("--original-screenplays=" + yesNo(set("origscripts")));
  a.push_back("--ad-fit=" + yesNo(defaultYes("adfit")));
  a.push_back("--knock=" + std::to_string(checkedSetting("knock", S.get("knock"))));
  a.push_back("--cast-fit=" + yesNo(set("castfit")));

  // The values a peer sends are checked here, so a bad one fails the start with its own words.
  auto bad = [](const std::string& what, const std::string& v) { return fail("the lobby sent a bad " + what + ": " + v); };
  const Json* seatV = go.get("seat");
  std::int64_t seat = loose(seatV).value_or(0);
  std::string humans = go.get("humans") && go.get("humans")->isString() ? std::string(*go.get("humans")->str()) : "";
  std::vector<std::int64_t> stations;
  {
    std::set<std::int64_t> seen;
    if (!humans.empty())
      for (auto& h : splitAt(humans, ',')) {
        std::int64_t st = 0;
        // The digit test comes before the insert, which also catches a station named twice: "1,3"
        // gives stations 1 and 3, "1,1" is refused.
        if (h.size() != 1 || h[0] < '1' || h[0] > '3' || !seen.insert(st = h[0] - '0').second)
          return bad("list of human stations", humans);
        stations.push_back(st);
      }
  }
  // The seat is an index into the human stations: with "1,3" seats 0 and 1 pass and 2 fails.
  // Without a station list there is no upper bound.
  if (seat < 0 || (!stations.empty() && seat >= std::int64_t(stations.size()))) return bad("seat", std::to_string(seat));
  const Json* load = go.get("load");
  if (load && load->truth()) {
    // The message names a save by its hash alone; the path comes from this client's own status,
    // and the hashes must match, so players do not start from different saves.
    const Json* h = ctx.save.get("hash");
    const Json* path = ctx.save.get("path");
    if (!h || !equal(*h, *load) || !path || !path->truth() || !path->isString()) return fail("the savegame is not here");
    a.push_back("--mp-load");
    a.push_back(*path->str());
  } else {
    // A missing or unreadable amount takes the default, but a readable one out of range fails the
    // start.
    std::int64_t money = loose(S.get("money")).value_or(200000);
    std::int64_t diff = loose(S.get("difficulty")).value_or(2);
    if (money < 0 || money > 100000000) return bad("start money", std::to_string(money));
    if (diff < 1 || diff > 3) return bad("difficulty", std::to_string(diff));
    std::string names;
    if (const Json* n = go.get("names"); n && n->isList()) {
      bool first = true;
      for (auto& e : *n->list()) {
        // An entry that is not text stays as an empty name, so the later names keep their
        // positions: Ann, 5, Bob gives "Ann,,Bob". A comma inside a name would shift them and is
        // refused.
        std::string t = e.isString() ? std::string(*e.str()) : "";
        bool ok = t.size() <= 8 && t.find(',') == std::string::npos;
        for (unsigned char c : t) ok = ok && c >= 32 && c <= 126;
        if (!ok) return bad("player name", pyRepr(t));
        names += (first ? "" : ",") + t;
        first = false;
      }
    }
    a.insert(a.end(), {"--start-money", std::to_string(money), "--new-game", "--difficulty", std::to_string(diff),
                       "--names", names});
  }
  // There is no default seed: a missing one becomes 0, which the range check refuses.
  std::int64_t seed = loose(go.get("seed")).value_or(0);
  if (seed < 1 || seed > 65535) return bad("seed", std::to_string(seed));
  auto addr = ctx.address ? ctx.address() : Result<std::string>(fail("no game address"));
  if (!addr) return std::unexpected(addr.error());
  a.insert(a.end(), {"--seed", std::to_string(seed), "--humans", humans, "--seat", std::to_string(seat), "--mp", *addr,
                     "--mouse=system"});
  // A malformed key is left out and does not fail the start.
  if (const Json* k = go.get("key"); k && k->isString() && seatKeyOK(*k->str())) a.insert(a.end(), {"--mp-key", *k->str()});
  if (std::string dir = ctx.saveDir ? ctx.saveDir() : ""; !dir.empty()) a.insert(a.end(), {"--mp-save", dir});
  if (!ctx.settingsPath.empty()) a.push_back("--settings=" + ctx.settingsPath);
  // `set` has shown that "mods" is there, which is what lets its value be dereferenced in the hash
  // comparison below.
  if (set("mods")) {
    const Json* st = ctx.mods.get("status");
    const Json* h = ctx.mods.get("hash");
    const Json* dir = ctx.mods.get("dir");
    if (!st || !st->isString() || *st->str() != "ok" || !h || !equal(*h, *S.get("mods")) || !dir ||
        !dir->isString())
      return fail("the packs are not built here");
    a.insert(a.end(), {"--game-files", *dir->str()});
  }
  return a;
}

}  // namespace mp
