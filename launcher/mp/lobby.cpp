/*
 * Runs one game lobby: message() takes a JSON object from a connection, checks phase, membership
 * and host rights, and hands it to a handler that changes the players, the settings, the mod or
 * the save. The handlers then send the complete state to the joined connections through publish()
 * or publishSoon(). A start goes through when problems() returns an empty list; goStart() then
 * numbers the seats by the order of sortedPlayers(), which engineReady() uses again to find a
 * player's engine. The value helpers ahead of the class give JSON values Python-like text,
 * equality and integer conversion, and they bound what clients send before it is stored.
 */
#include "mp/lobby.h"

#include <set>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>

#include "content/sharepacks.h"
#include "core/text.h"
#include "mp/mpserver.h"

namespace mp {

namespace {

// Characters (code points) of a UTF-8 text.
std::size_t chars(const std::string& s) {
  std::size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character, so only the others are counted: "é" is the
  // bytes C3 A9 and counts as 1. Malformed UTF-8 is not rejected here.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Python's type names, used in the error texts of pyInt and setSettings.
const char* typeName(const Json& v) {
  if (v.isBool()) return "bool";
  if (v.isInt()) return "int";
  if (v.isFloat()) return "float";
  if (v.isString()) return "str";
  if (v.isList()) return "list";
  if (v.isObject()) return "dict";
  return "NoneType";
}

// The format must hold exactly one %lld, matching the cast to long long. Text beyond 159
// characters is cut off.
std::string fmtInt(const char* f, std::int64_t n) {
  char b[160];
  std::snprintf(b, sizeof b, f, static_cast<long long>(n));
  return b;
}

// A value that is absent, not a string or too long becomes null instead of being cut, so it cannot
// match a real hash by its first characters.
Json textOrNull(const Json* v, std::size_t maxChars) {
  if (v && v->isString() && chars(*v->str()) <= maxChars) return *v;
  return nullptr;
}

// Draws 0 to 65534 and adds 1, so the result lies in 1 to 65535 and a seed of 0 cannot occur.
int seed65535() {
  static std::mt19937 gen{std::random_device{}()};
  return std::uniform_int_distribution<int>(0, 65534)(gen) + 1;
}

}  // namespace

std::string jsonStr(std::string_view s) {
  std::string o;
  goString(o, s, true);
  return o;
}

// Built by hand rather than through a Json object. Both texts go through jsonStr because msg can
// carry player names, as in the "not_yet" error.
std::string lobbyError(std::string_view code, std::string_view msg) {
  return "{\"code\":" + jsonStr(code) + ",\"msg\":" + jsonStr(msg) + ",\"t\":\"error\"}";
}

// ---------------------------------------------------------------------------------------------
// Value rules

std::string pyStr(const Json& v) {
  if (v.isNull()) return "None";
  if (auto b = v.boolean()) return *b ? "True" : "False";
  if (auto i = v.integer()) return std::to_string(*i);
  if (v.isFloat()) {
    double x = *v.number();
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "+Inf" : "-Inf";
    // The shortest digits in the general style: exponent form when the exponent is below -4 or
    // not below the number of significant digits.
    char buf[64];
    // The scientific form is made first only to learn the exponent and the digit count. 1234.5
    // gives 1.2345e+03, so e is 3 with 5 digits and the fixed form is used. 200000.0 gives 2e+05,
    // so e is 5 with 1 digit and the result stays "2e+05".
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string sci(buf, r.ptr);
    auto ep = sci.find('e');
    int e = std::atoi(sci.c_str() + ep + 1);
    int digits = 0;
    for (std::size_t i = 0; i < ep; ++i)
      if (sci[i] >= '0' && sci[i] <= '9') ++digits;
    std::string out;
    // The exponent gets a sign and at least two digits: 0.00001 becomes "1e-05".
    if (e < -4 || e >= digits) {
      out = sci.substr(0, ep) + "e" + (e < 0 ? "-" : "+");
      int a = e < 0 ? -e : e;
      if (a < 10) out += '0';
      out += std::to_string(a);
    } else {
      r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
      out.assign(buf, r.ptr);
    }
    // A whole number in fixed form has no point, so 2.0 comes out as "2" and gets ".0" to stay
    // distinct from the integer 2.
    if (out.find_first_of(".eEnN") == std::string::npos) out += ".0";
    return out;
  }
  if (auto* s = v.str()) return *s;
  return pyDump(v);
}

// Booleans count as 1 and 0, so true equals 1 and 1.0. Values that are not both numeric fall
// through to plain JSON equality, so the string "1" does not equal 1.
bool pyEq(const Json& a, const Json& b) {
  auto num = [](const Json& v) -> std::optional<double> {
    if (auto x = v.boolean()) return *x ? 1.0 : 0.0;
    return v.number();
  };
  auto x = num(a), y = num(b);
  if (x && y) {
    // Two integers are compared as integers because a double cannot hold them all:
    // 9007199254740993 and 9007199254740992 would become equal.
    if (a.isInt() && b.isInt()) return *a.integer() == *b.integer();
    return *x == *y;
  }
  return equal(a, b);
}

// Fractions are cut toward zero, so -2.7 gives -2. Strings may have blanks around them and one
// sign, so " -12 " gives -12, while "", "1.5" and "1_000" fail. Null, lists and objects fail with
// a type error.
Result<std::int64_t> pyInt(const Json& v) {
  if (auto b = v.boolean()) return *b ? 1 : 0;
  if (auto i = v.integer()) return *i;
  if (v.isFloat()) {
    double x = std::trunc(*v.number());
    if (std::isnan(x)) return fail("cannot convert float NaN to integer");
    if (std::isinf(x)) return fail("cannot convert float infinity to integer");
    // Converting a double outside the int64 range is undefined in C++, so the ends are clamped
    // first. The bound is 2^63, which is INT64_MAX + 1.
    if (x >= 9.2233720368547758e18) return INT64_MAX;
    if (x <= -9.2233720368547758e18) return INT64_MIN;
    return std::int64_t(x);
  }
  if (auto* s = v.str()) {
    std::string_view t = *s;
    auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!t.empty() && ws(t.front())) t.remove_prefix(1);
    while (!t.empty() && ws(t.back())) t.remove_suffix(1);
    bool neg = !t.empty() && t[0] == '-';
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
    std::uint64_t u = 0;
    // The digit check is needed because from_chars stops at the first foreign character and would
    // accept "12abc" as 12.
    bool ok = !t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos;
    if (ok) {
      auto r = std::from_chars(t.data(), t.data() + t.size(), u);
      // The negative side reaches one further than the positive: "-9223372036854775808" is
      // accepted, the same digits without the sign are not.
      ok = r.ec == std::errc() && u <= (neg ? std::uint64_t(INT64_MAX) + 1 : std::uint64_t(INT64_MAX));
    }
    // Negating in unsigned arithmetic avoids the signed overflow that 2^63 would cause. The value
    // is used only if ok holds.
    std::int64_t n = neg ? std::int64_t(0 - u) : std::int64_t(u);
    if (!ok) return fail("invalid literal for int() with base 10: " + pyRepr(*s));
    return n;
  }
  return fail(std::string("int() argument must be a string, a bytes-like object or a real number, not '") +
              typeName(v) + "'");
}

// Falsy values such as null, 0 and "" count as no name. Of the rest only printable ASCII without
// commas is kept, then blanks are trimmed and the result is cut to 8 characters: "  Anna, Maria"
// becomes "Anna Mar". The fallback is returned unchanged and may be longer, as "Station 1" is with
// 9.
std::string cleanName(const Json& v, const std::string& fallback) {
  std::string s = v.truth() ? pyStr(v) : std::string();
  std::string kept;
  for (unsigned char c : s)
    if (c >= 32 && c <= 126 && c != ',') kept += char(c);
  auto a = kept.find_first_not_of(' ');
  if (a == std::string::npos) return fallback;
  kept = kept.substr(a, kept.find_last_not_of(' ') - a + 1).substr(0, 8);
  return kept;
}

// Adds a blank after each comma and colon outside strings: {"a":1,"b":"x,y"} becomes {"a": 1, "b":
// "x,y"}.
std::string pyDumpsSpaced(const Json& v) {
  std::string s = pyDump(v), out;
  out.reserve(s.size() + s.size() / 8);
  bool inStr = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    out += c;
    if (inStr) {
      // An escape is copied as a pair, so the quote in \" is not mistaken for the end of the
      // string.
      if (c == '\\' && i + 1 < s.size()) out += s[++i];
      else if (c == '"') inStr = false;
    } else if (c == '"') {
      inStr = true;
    } else if (c == ',' || c == ':') {
      out += ' ';
    }
  }
  return out;
}

std::string pyDumpsASCII(const Json& v) {
  std::string s = pyDumpsSpaced(v), out;
  static const char* hex = "0123456789abcdef";
  auto esc = [&](unsigned u) {
    out += "\\u";
    for (int k = 3; k >= 0; --k) out += hex[(u >> (4 * k)) & 15];
  };
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += char(c);
      ++i;
      continue;
    }
    // The lead byte gives the length of the sequence. A stray continuation byte gets length 1,
    // which ok then rejects, as it does a sequence running past the end of the text.
    int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    char32_t cp = len == 4 ? c & 7 : len == 3 ? c & 15 : c & 31;
    bool ok = len > 1 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (d & 63);
    }
    if (!ok) {
      esc(0xFFFD);
      ++i;
      continue;
    }
    i += len;
    if (cp > 0xFFFF) {
      // Characters above U+FFFF need a surrogate pair. For U+1F600 the remainder is F600, its
      // upper part 3D gives d83d and its lower ten bits 200 give de00.
      cp -= 0x10000;
      esc(0xD800 + unsigned(cp >> 10));
      esc(0xDC00 + unsigned(cp & 0x3FF));
    } else {
      esc(unsigned(cp));
    }
  }
  return out;
}

// Accepts an object of at most 8192 bytes in ASCII form whose "humans" lists 1 to 3 entries with
// distinct stations from 1 to 3. The result is a copy with "humans" rebuilt from station, name and
// out, dropping other fields there, while the remaining keys of meta stay as sent. problems()
// reads humans and station without checks and relies on this.
std::optional<Json> saveMetaOK(const Json& meta) {
  if (!meta.isObject() || pyDumpsASCII(meta).size() > 8192) return std::nullopt;
  const Json* hs = meta.get("humans");
  if (!hs || !hs->isList() || hs->list()->empty() || hs->list()->size() > 3) return std::nullopt;
  JsonList clean;
  bool seen[4] = {};
  for (auto& h : *hs->list()) {
    const Json* st = h.isObject() ? h.get("station") : nullptr;
    auto s = st ? st->integer() : std::nullopt;
    // The range is tested before seen is indexed, and a second entry for the same station rejects
    // the whole meta.
    if (!s || *s < 1 || *s > 3 || seen[*s]) return std::nullopt;
    seen[*s] = true;
    const Json* name = h.get("name");
    const Json* out = h.get("out");
    JsonObject o;
    o["station"] = *s;
    o["name"] = cleanName(name ? *name : Json(), fmtInt("Station %lld", *s));
    o["out"] = out && out->truth();
    clean.push_back(std::move(o));
  }
  Json copy = meta;
  copy["humans"] = std::move(clean);
  return copy;
}

// The keys here also decide what a host can set, since setSettings passes over names that are not
// already present.
JsonObject defaultSettings() {
  return JsonObject{{"mods", nullptr},      {"lang", "e"},       {"fixes", "all"},       {"difficulty", 2},
                    {"speed4", false},      {"aiimp", "off"},    {"money", 200000},      {"credit", 700000},
                    {"terror", 50000},      {"rudar", JsonList{0, 0, 0, 0}},             {"offers", 10},
                    {"filmoffers", 10},     {"lots", 10},        {"sertop", true},       {"origscripts", false},
                    {"adfit", true},        {"knock", 15},       {"castfit", false},     {"packs", JsonList{}}};
}

// ---------------------------------------------------------------------------------------------
// Connections

void LobbyConn::send(const Json& o) {
  if (!gone && out) out->write(pyDump(o));
}

// The frame is taken by reference so that getData can build it once and send it to several
// connections.
void LobbyConn::sendFramed(Framed& f) {
  if (!gone && out) out->writeFramed(f);
}

namespace {
void sendError(LobbyConn& c, std::string_view code, std::string_view msg) {
  if (!c.gone && c.out) c.out->write(lobbyError(code, msg));
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// The lobby

Lobby::Lobby(GameServer& s, std::string k, bool pub) : srv(s), key(std::move(k)), isPublic(pub) {
  settings = defaultSettings();
}

void Lobby::note(const std::string& text) { srv.note("lobby: " + text); }

bool Lobby::overBudget() const { return srv.h.overBudget(srv.addr); }

// Handles one message. "join" is the only kind taken from a connection without a player id;
// repeating it afterwards does nothing. Refusals the client should see go out as error messages
// with an empty Status returned, while a failed Status comes from me() and setSettings() for
// values that cannot be converted.
Status Lobby::message(const std::shared_ptr<LobbyConn>& cp, const Json& o) {
  LobbyConn& c = *cp;
  if (c.gone) return {};
  std::string t = o.text("t");
  if (t == "join") {
    if (phase != "lobby") return sendError(c, "started", "the game has started"), Status{};
    if (c.pid) return {};
    return join(cp, o);
  }
  if (!c.pid) return sendError(c, "join", "join first"), Status{};
  auto it = players.find(c.pid);
  if (it == players.end()) return {};
  bool isH = it->second.host;
  if (t == "me") return me(it->second, o);
  if (t == "settings" || t == "mod" || t == "save") {
    if (!isH) return sendError(c, "host", "only the host sets the game"), Status{};
    if (t == "settings") return setSettings(o);
    if (t == "mod") setMod(c, o);
    else setSave(c, o);
  } else if (t == "getmod" || t == "getsave") {
    getData(c, t == "getmod");
  } else if (t == "kick") {
    if (!isH) return sendError(c, "host", "only the host sends a player out"), Status{};
    if (phase != "lobby") return sendError(c, "started", "the game has started"), Status{};
    auto id = pyInt(o.get("id") ? *o.get("id") : Json());
    // The range test comes before the narrowing to int, so a huge id cannot wrap round to an
    // existing player. The host cannot be sent out.
    if (id && *id > 0 && *id < nextID && *id != host && players.count(int(*id))) kick(int(*id));
  } else if (t == "start") {
    if (!isH) return sendError(c, "host", "only the host starts the game"), Status{};
    if (phase != "lobby") return sendError(c, "started", "the game has started"), Status{};
    // Problems are joined into one text, for example "not everyone is ready: ready Bob, station
    // Ann".
    auto pr = problems();
    if (!pr.empty()) {
      std::string m = "not everyone is ready: ";
      for (std::size_t i = 0; i < pr.size(); ++i) m += (i ? ", " : "") + pr[i].text("code") + " " + pr[i].text("name");
      return sendError(c, "not_yet", m), Status{};
    }
    goStart();
  } else if (t == "end") {
    // The host closes a started game for everyone: every engine gets END with the reason and every
    // page the ended phase. Leaving alone keeps a started game running.
    if (!isH) return sendError(c, "host", "only the host ends the game"), Status{};
    if (phase == "starting" || phase == "playing") {
      note(it->second.name + " closed the game");
      srv.endWhy = srv.over = "the host closed the game";
      srv.stopped = true;
    }
  } else if (t == "nostart") {
    // A player's engine could not start: the others need not wait for it. Everyone is told who and
    // why, and the engines that did start get the end.
    if (phase == "starting" || phase == "playing") {
      static const std::set<std::string> codes = {"save", "packs", "engine", "busy", "ended", "other"};
      // The code is passed on to every player, so an unknown one is replaced by "other" instead of
      // being repeated.
      std::string code = o.text("code");
      if (!codes.count(code)) code = "other";
      // An engine that ended after it came and said GO is the game server's to wait for.
      if (code == "ended" && engineReady(it->second.id)) return {};
      note(it->second.name + "'s game did not start (" + code + ")");
      nostart = JsonObject{{"name", it->second.name}, {"code", code}};
      srv.endWhy = srv.over = "not every player's game started";
      srv.stopped = true;
      publish();
    }
  } else if (t == "leave") {
    lost(c);
  }
  return {};
}

Status Lobby::join(const std::shared_ptr<LobbyConn>& cp, const Json& o) {
  LobbyConn& c = *cp;
  if (players.size() >= 3) return sendError(c, "full", "the game is full (3 players)"), Status{};
  // Ids count upward and are not reused, so a late message about a departed player cannot hit a
  // newer one.
  int id = nextID++;
  bool isH = false;
  // With no host yet, a matching non-empty key makes this player the host, and in a public lobby
  // so does simply being first. In a private lobby a wrong key still lets the player in as a guest
  // and leaves host at 0, so the holder of the key can take the role later.
  if (host == 0) {
    const Json* k = o.get("key");
    if (!key.empty()) isH = k && k->isString() && !k->str()->empty() && secretEqual(*k->str(), key);
    if (!isH) isH = isPublic;
  }
  LobbyPlayer p;
  p.id = id;
  const Json* name = o.get("name");
  p.name = cleanName(name ? *name : Json(), fmtInt("Player%lld", id));
  auto held = [&](int s) {
    for (auto& [i, q] : players)
      if (q.station.integer() == s) return true;
    return false;
  };
  // The host tries station 1 first and guests try 2, then all three in order. At most two players
  // are present at this point, so one station is free. If guests already hold 2 and 1, a host
  // joining last gets 3.
  for (int s : {isH ? 1 : 2, 1, 2, 3})
    if (!held(s)) {
      p.station = s;
      break;
    }
  auto textOf = [&](const char* k) {
    const Json* v = o.get(k);
    return v ? pyStr(*v) : std::string("?");
  };
  p.version = textOf("version");
  p.files = textOf("files");
  p.platform = textOf("platform");
  const Json* sk = o.get("seatkey");
  p.seatKey = sk && sk->boolean() == true;
  // The host counts as ready from the start, and neither me() nor othersNotReady() changes that.
  p.ready = p.host = isH;
  players[id] = p;
  c.pid = id;
  conns.push_back(cp);
  if (isH) host = id;
  note(p.name + " joined" + (isH ? " (the host)" : ""));
  publish();
  return {};
}

// Applies the fields that are present and leaves the others alone. The station comes first: if it
// is taken or outside 1 to 3, the message ends there and its name, mods, save and ready are not
// applied.
Status Lobby::me(LobbyPlayer& p, const Json& o) {
  if (const Json* st = o.get("station"); st && !pyEq(*st, p.station)) {
    auto n = pyInt(*st);
    if (!n) return std::unexpected(n.error());
    bool taken = *n < 1 || *n > 3;
    for (auto& [i, q] : players)
      if (q.station.integer() == *n) taken = true;
    if (taken) {
      for (auto& c : conns)
        if (c->pid == p.id) sendError(*c, "station", "station " + pyStr(*st) + " is taken");
      return {};
    }
    p.station = *n;
  }
  if (const Json* n = o.get("name")) p.name = cleanName(*n, p.name);
  if (const Json* m = o.get("mods")) p.mods = textOrNull(m, 64);
  if (const Json* s = o.get("save")) p.save = textOrNull(s, 64);
  if (const Json* r = o.get("ready"); r && !p.host) p.ready = r->truth();
  publishSoon();
  return {};
}

// Works on a copy, merging only known keys whose JSON text is at most 4096 bytes, and drops others
// without an error. "mods" is left out because it has to follow the selection held by setMod.
Status Lobby::setSettings(const Json& o) {
  const Json* v = o.get("settings");
  if (v && v->truth() && !v->isObject())
    return fail(std::string("'") + typeName(*v) + "' object has no attribute 'items'");
  JsonObject next = settings;
  if (v && v->isObject())
    for (auto& [k, val] : *v->obj())
      if (k != "mods" && next.count(k) && pyDump(val).size() <= 4096) next[k] = val;
  settings = std::move(next);
  // Readiness was given for the earlier settings, so each change asks the guests to confirm again,
  // even when no key was accepted.
  othersNotReady();
  publishSoon();
  return {};
}

// A truthy hash sets a new selection and a missing or falsy one clears it. The guests have to
// report the same hash through "me" before problems() lets the game start.
void Lobby::setMod(LobbyConn& c, const Json& o) {
  const Json* h = o.get("hash");
  if (h && h->truth()) {
    const Json* data = o.get("data");
    const Json* packs = o.get("packs");
    bool ok = data && data->isString() && data->str()->size() <= 8388608 && h->isString() && chars(*h->str()) <= 32 &&
              content::offerOK(packs).has_value();
    if (!ok) return sendError(c, "mod", "not a selection the lobby takes");
    std::optional<JsonObject> old;
    // The old selection is moved aside so that overBudget() is asked with the new one in its
    // place. On refusal it goes back, and nothing else has been touched yet: settings, cached
    // message and readiness still match it.
    old.swap(mod);
    JsonObject m{{"hash", *h}, {"data", *data}};
    if (packs && packs->isList()) m["packs"] = *packs;
    mod = std::move(m);
    if (overBudget()) {
      mod = std::move(old);
      srv.h.stats.refuse("busy");
      return sendError(c, "busy", "the server holds too many packs right now: try again later");
    }
    settings["mods"] = *h;
  } else {
    mod.reset();
    settings["mods"] = nullptr;
  }
  // The cached frame belongs to the former selection. Clearing gotMod on each connection lets
  // getData send again even if the new hash equals the old one.
  modMsg.reset();
  for (auto& k : conns) k->gotMod.clear();
  // The host supplied the selection and therefore has it, so its own entry is updated without
  // waiting for a "me".
  if (auto it = players.find(host); it != players.end()) it->second.mods = settings["mods"];
  othersNotReady();
  publish();
}

// Same order as setMod: check, swap, ask the budget, restore on refusal, then drop the cached
// frame. What is stored is the rebuilt meta from saveMetaOK, not the one sent.
void Lobby::setSave(LobbyConn& c, const Json& o) {
  const Json* h = o.get("hash");
  auto hp = players.find(host);
  if (h && h->truth()) {
    const Json* data = o.get("data");
    const Json* metaV = o.get("meta");
    auto meta = saveMetaOK(metaV ? *metaV : Json());
    bool ok = data && data->isString() && data->str()->size() <= 262144 && h->isString() && chars(*h->str()) <= 32 && meta;
    if (!ok) return sendError(c, "save", "not a savegame the lobby takes");
    std::optional<JsonObject> old;
    old.swap(save);
    save = JsonObject{{"hash", *h}, {"data", *data}, {"meta", *meta}};
    if (overBudget()) {
      save = std::move(old);
      srv.h.stats.refuse("busy");
      return sendError(c, "busy", "the server holds too many packs right now: try again later");
    }
    if (hp != players.end()) hp->second.save = *h;
  } else {
    save.reset();
    if (hp != players.end()) hp->second.save = nullptr;
  }
  saveMsg.reset();
  for (auto& k : conns) k->gotSave.clear();
  othersNotReady();
  publish();
}

// Answers a request for the mod or save. With nothing selected the reply has null fields.
// Otherwise the data goes to each connection once per selection, because got remembers the hash
// sent last and a repeated request is ignored.
void Lobby::getData(LobbyConn& c, bool isMod) {
  auto& sel = isMod ? mod : save;
  auto& got = isMod ? c.gotMod : c.gotSave;
  auto& cached = isMod ? modMsg : saveMsg;
  if (!sel) {
    JsonObject a{{"t", isMod ? "mod" : "save"}, {"hash", nullptr}, {"data", nullptr}};
    if (!isMod) a["meta"] = nullptr;
    c.send(a);
    got.clear();
    return;
  }
  std::string h = pyStr((*sel)["hash"]);
  if (got == h) return;
  // The first request after a change builds the frame and later ones reuse it, so up to 8 MiB of
  // text is not serialized again for each player.
  if (!cached) {
    JsonObject a = *sel;
    a["t"] = isMod ? "mod" : "save";
    cached = std::make_unique<Framed>(pyDump(a));
  }
  c.sendFramed(*cached);
  got = h;
}

// The caller must have checked that id exists, since players[id] would otherwise create an entry.
void Lobby::kick(int id) {
  std::string name = players[id].name;
  players.erase(id);
  note(name + " sent out by the host");
  ++srv.h.stats.kicked;
  for (auto it = conns.begin(); it != conns.end(); ++it) {
    if ((*it)->pid != id) continue;
    // The shared pointer is copied before the erase so the connection outlives its place in conns.
    // The erase invalidates the iterator, which is why the loop ends with break.
    auto c = *it;
    conns.erase(it);
    sendError(*c, "kicked", "the host sent you out of the game");
    // The player is already erased, so this last state no longer lists them. It has to be sent
    // before gone is set, because send() drops everything afterwards.
    Json last = state();
    last["phase"] = "closed";
    last["why"] = "the host sent you out of the game";
    last["you"] = id;
    c->send(last);
    c->gone = true;
    if (c->out) c->out->close();
    if (!c->addr.empty()) srv.banned.insert(c->addr);
    break;
  }
  publish();
}

void Lobby::othersNotReady() {
  for (auto& [i, p] : players)
    if (!p.host) p.ready = false;
}

// Orders by station, then by id; players without an integer station come first. The position in
// the result is the seat number: stations 3 and 1 give seat 0 to the player at station 1. The
// pointers refer into players and must not be kept across an erase.
std::vector<const LobbyPlayer*> Lobby::sortedPlayers() const {
  std::vector<const LobbyPlayer*> v;
  for (auto& [i, p] : players) v.push_back(&p);
  std::stable_sort(v.begin(), v.end(), [](const LobbyPlayer* a, const LobbyPlayer* b) {
    auto sa = a->station.integer(), sb = b->station.integer();
    if (sa.has_value() != sb.has_value()) return !sa.has_value();
    if (sa && *sa != *sb) return *sa < *sb;
    return a->id < b->id;
  });
  return v;
}

// Lists what stands in the way of a start, each with a code and a name; an empty list permits it.
// It is also part of every published state, so players see the same reasons message() checks.
JsonList Lobby::problems() const {
  JsonList out;
  auto add = [&](const char* code, const std::string& name) { out.push_back(JsonObject{{"code", code}, {"name", name}}); };
  if (players.size() < 2) add("alone", "");
  const LobbyPlayer* H = nullptr;
  if (auto it = players.find(host); it != players.end()) H = &it->second;
  const Json& mods = settings.at("mods");
  for (auto& [id, p] : players) {
    int same = 0;
    for (auto& [j, q] : players)
      if (equal(q.station, p.station)) ++same;
    // The count includes the player itself, so a clash starts at 2, and each player at that
    // station gets an entry.
    if (same > 1) add("station", p.name);
    if (H && p.version != H->version) add("version", p.name);
    if (H && p.files != H->files) add("files", p.name);
    bool notH = &p != H;
    if (mods.truth() && notH && !equal(p.mods, mods)) add("mods", p.name);
    if (save && notH && !equal(p.save, save->at("hash"))) add("savehave", p.name);
    if (notH && !p.ready) add("ready", p.name);
  }
  // A savegame needs its human stations and the players to match both ways. With humans at 1 and 3
  // and players at 1 and 2, station 3 gives "savefree" and the player at 2 gives "savestation".
  if (save) {
    const JsonList& humans = *save->at("meta").get("humans")->list();
    for (auto& h : humans) {
      const Json& st = *h.get("station");
      bool taken = false;
      for (auto& [id, p] : players)
        if (equal(p.station, st)) taken = true;
      if (taken) continue;
      const Json* n = h.get("name");
      add("savefree", pyStr(n && n->truth() ? *n : st));
    }
    for (auto& [id, p] : players) {
      bool seated = false;
      for (auto& h : humans)
        if (equal(*h.get("station"), p.station)) seated = true;
      if (!seated) add("savestation", p.name);
    }
  }
  return out;
}

// Fixes the seats and tells every player to start. humans lists stations in seat order, while
// names is indexed by station: Ann at 3 and Bob at 1 give "1,3" and ["Bob", "", "Ann"].
void Lobby::goStart() {
  auto P = sortedPlayers();
  std::string humans;
  JsonList names{"", "", ""};
  for (std::size_t k = 0; k < P.size(); ++k) {
    humans += (k ? "," : "") + pyStr(P[k]->station);
    if (auto s = P[k]->station.integer(); s && *s >= 1 && *s <= 3) names[std::size_t(*s - 1)] = P[k]->name;
  }
  int seed = seed65535();
  std::string game;
  const Json* meta = save ? &save->at("meta") : nullptr;
  // A loaded game keeps the identity stored in its meta. A new one is named by local time to the
  // minute, with a random part to tell apart games started in the same minute.
  if (const Json* g = meta ? meta->get("game") : nullptr; g && g->truth()) {
    game = pyStr(*g);
  } else {
    game = localTimeText(std::time(nullptr), "%Y%m%d-%H%M") + "-" + randomHex(2);
  }
  phase = "starting";
  srv.seats = int(P.size());
  srv.goAt = srv.h.mono();
  // Both hold data by seat, so entries from an earlier numbering have to go before they are
  // filled.
  srv.seatInfo.clear();
  srv.keys.clear();
  for (std::size_t k = 0; k < P.size(); ++k) {
    srv.seatInfo.push_back(P[k]->version + " " + P[k]->platform);
    if (P[k]->seatKey) srv.keys[int(k)] = randomHex(16);
  }
  note("the game starts: stations " + humans + ", seed " + std::to_string(seed));
  Json go = JsonObject{{"t", "go"},         {"humans", humans}, {"names", names}, {"seed", seed},
                       {"settings", settings}, {"game", game}};
  go["load"] = save ? save->at("hash") : Json();
  const Json* file = meta ? meta->get("file") : nullptr;
  go["file"] = file ? *file : Json();
  for (auto& c : conns) {
    auto it = std::find_if(P.begin(), P.end(), [&](const LobbyPlayer* p) { return p->id == c->pid; });
    if (it == P.end()) continue;
    int seat = int(it - P.begin());
    // Each player gets a separate copy with their own seat and key, so no one receives another
    // player's key.
    Json mine = go;
    mine["seat"] = seat;
    if (auto k = srv.keys.find(seat); k != srv.keys.end()) mine["key"] = k->second;
    c->send(mine);
  }
  publish();
}

// Finds the seat by sorting again and looks it up in srv.clients. A player who is gone or has no
// engine connected counts as not ready.
bool Lobby::engineReady(int playerID) const {
  auto P = sortedPlayers();
  auto it = std::find_if(P.begin(), P.end(), [&](const LobbyPlayer* p) { return p->id == playerID; });
  if (it == P.end()) return false;
  auto c = srv.clients.find(int(it - P.begin()));
  return c != srv.clients.end() && c->second->ready;
}

// Used both for "leave" and for a dropped connection; gone makes a second call do nothing, also
// after a kick. Once the game has started the player stays in players, so the departure does not
// shift the seat numbers of the others.
void Lobby::lost(LobbyConn& c) {
  if (c.gone) return;
  c.gone = true;
  std::erase_if(conns, [&](const std::shared_ptr<LobbyConn>& k) { return k.get() == &c; });
  auto it = players.find(c.pid);
  if (!c.pid || it == players.end() || phase != "lobby") return;
  bool wasHost = it->second.host;
  note(it->second.name + " left");
  players.erase(it);
  // Without its host a waiting lobby ends. Setting phase to "closed" also stops later joins, so
  // the host role is not handed to someone else.
  if (wasHost) {
    host = 0;
    phase = "closed";
    why = "the host closed the game";
    srv.endWhy = srv.over = "the host closed it";
    srv.stopped = true;
  }
  publish();
}

// Carries only hash and size for the mod and the save; the data itself is fetched through getData.
// The "you" field is missing here and is added by publish() or kick().
Json Lobby::state() const {
  JsonList ps;
  for (auto* p : sortedPlayers())
    ps.push_back(JsonObject{{"id", p->id},         {"name", p->name},       {"station", p->station},
                            {"ready", p->ready},   {"host", p->host},       {"version", p->version},
                            {"files", p->files},   {"platform", p->platform}, {"mods", p->mods},
                            {"save", p->save}});
  Json m, s;
  if (mod) m = JsonObject{{"hash", mod->at("hash")}, {"size", mod->at("data").str()->size()}};
  if (save)
    s = JsonObject{{"hash", save->at("hash")}, {"size", save->at("data").str()->size()}, {"meta", save->at("meta")}};
  return JsonObject{{"t", "state"},
                    {"phase", phase},
                    {"why", why},
                    {"nostart", nostart},
                    {"host", host ? Json(host) : Json()},
                    {"settings", settings},
                    {"room", isPublic ? Json(srv.room) : Json()},
                    {"players", std::move(ps)},
                    {"problems", problems()},
                    {"mod", std::move(m)},
                    {"save", std::move(s)}};
}

// The document is built once and only "you" is replaced for each connection. Clearing dirty also
// covers any change that publishSoon() had put off.
void Lobby::publish() {
  dirty = false;
  pubAt = srv.h.mono();
  Json doc = state();
  for (auto& c : conns) {
    doc["you"] = c->pid;
    c->send(doc);
  }
}

// Limits how often frequent changes are sent. After a publish at 5.00 s, a change at 5.04 s just
// sets dirty and one at 5.12 s is sent at once, with both changes in it.
void Lobby::publishSoon() {
  if (srv.h.mono() - pubAt >= 0.1) publish();
  else dirty = true;
}

// The phase changes here and in ended() and closed() are published directly, not held back by the
// 0.1 s limit.
void Lobby::playing() {
  phase = "playing";
  publish();
}

void Lobby::ended(const std::string& reason) {
  phase = "ended";
  why = reason;
  publish();
}

void Lobby::closed(const std::string& reason) {
  phase = "closed";
  why = reason;
  publish();
}

// Counts the text of the mod, its packs and the save, and returns twice the sum: 1000 bytes of mod
// data with one pack of 500 gives 3000. A missing data field counts 4, the length of "None".
std::int64_t Lobby::dataSize() const {
  std::int64_t n = 0;
  auto len = [](const Json* v) { return std::int64_t(v ? pyStr(*v).size() : 4); };
  if (mod) {
    n += len(mod->count("data") ? &mod->at("data") : nullptr);
    if (auto it = mod->find("packs"); it != mod->end() && it->second.isList())
      for (auto& p : *it->second.list()) n += len(p.get("data"));
  }
  if (save) n += len(save->count("data") ? &save->at("data") : nullptr);
  return 2 * n;
}

// The description of this game for someone searching. A public game gives its room, a private one
// the port and the list of hosts to connect to. Before a host has joined, name and version are
// empty.
std::string Lobby::found(int port, const std::string& hosts) const {
  auto it = players.find(host);
  const LobbyPlayer* H = it == players.end() ? nullptr : &it->second;
  Json o = JsonObject{{"t", "game"},       {"name", H ? H->name : ""}, {"players", players.size()},
                      {"max", 3},          {"phase", phase},           {"version", H ? H->version : ""}};
  if (isPublic) {
    o["room"] = srv.room;
  } else {
    o["port"] = port;
    o["hosts"] = Json(splitAt(hosts, ','));
  }
  return pyDump(o);
}

}  // namespace mp
