// `launcher serve`: the options and the start of the hub.
#include <cstdio>
#include <cstdlib>

#include "lobby_port.h"
#include "core/commands.h"
#include "mp/api.h"
#include "mp/hub.h"
#include "core/text.h"

namespace mp {
namespace {

// The def text is only shown in the usage. parseServeArgs never applies it, so an option that is
// left out keeps the value MpArgs starts with, and the two must be changed together.
struct Opt {
  const char* name;
  const char* kind;  // "int", "text", "switch"
  const char* def;
  const char* help;
};

// Stands before kOpts because the table keeps a pointer into this string: objects of one file are
// initialised in the order they are written, and the string has to outlive the table.
const std::string kPortText = std::to_string(zorbel::kLobbyPort);

const Opt kOpts[] = {
    {"seats", "int", "0", "the human seats (clients) of the game (without --lobby)"},
    {"lobby", "switch", "false", "the launchers meet first in a lobby"},
    {"public", "switch", "false", "the internet's server: many games, HTTP and WebSocket"},
    {"key", "text", "", "the host's key (--lobby)"},
    {"start-wait", "int", "60", "seconds the started games have to say hello (--lobby)"},
    {"host", "text", "0.0.0.0", "the addresses to listen on, A[,B...]"},
    {"port", "int", kPortText.c_str(), "the port"},
    {"pace", "text", "realtime", "realtime or fast"},
    {"lead", "int", "12", "frames ahead of the fastest client at most"},
    {"margin", "int", "2", "frames of the lead beyond the longest round trip"},
    {"window", "int", "70", "frames ahead of the slowest client"},
    {"drop-after", "int", "60", "seconds a lost client is waited for"},
    {"silent", "int", "8",
     "seconds without a word from a client (--pace realtime): it counts as lost until it speaks again (0: never)"},
    {"log", "text", "", "the game as a script"},
    {"trust-proxy", "text", "", "proxies whose X-Forwarded-For names the client, A[,B...] (--public)"},
};

}  // namespace

// An int or text option names its kind and shows its default unless that is empty: port gives
// "-port int", key gives "-key string" with no default. A switch shows neither.
std::string serveUsage() {
  std::string u = "Usage of serve:\n";
  for (auto& o : kOpts) {
    u += "  -" + std::string(o.name);
    if (std::string(o.kind) == "int") u += " int";
    if (std::string(o.kind) == "text") u += " string";
    u += "\n    \t" + std::string(o.help);
    if (std::string(o.kind) != "switch" && *o.def) {
      u += std::string(o.kind) == "text" ? " (default \"" + std::string(o.def) + "\")" : " (default " + std::string(o.def) + ")";
    }
    u += "\n";
  }
  return u;
}

// Takes one or two dashes and the value either after '=' or as the next argument, so "-port=80"
// and "--port 80" give the same. Parsing ends without an error at the first argument that is no
// option, at "-" or at "--", and what follows is not looked at. When an option is repeated the
// last value wins, except that trust-proxy adds to its list.
Result<MpArgs> parseServeArgs(const std::vector<std::string>& args) {
  MpArgs a;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string s = args[i];
    if (s.size() < 2 || s[0] != '-' || s == "-" ) break;
    if (s == "--") break;
    std::string name = s.substr(s[1] == '-' ? 2 : 1);
    std::optional<std::string> val;
    if (auto eq = name.find('='); eq != std::string::npos) {
      val = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    // The empty error text marks a request for help: serveCommand then prints the usage with no
    // message before it.
    if (name == "h" || name == "help") return fail("");
    const Opt* o = nullptr;
    for (auto& k : kOpts)
      if (name == k.name) o = &k;
    if (!o) return fail("flag provided but not defined: -" + name);
    std::string kind = o->kind;
    if (kind == "switch") {
      // A switch never takes the next argument as its value. "--lobby=false" turns it off, while
      // in "--lobby false" the switch is on and the word "false" ends the parsing.
      bool on = true;
      if (val) {
        if (*val == "true" || *val == "1") on = true;
        else if (*val == "false" || *val == "0") on = false;
        else return fail("invalid boolean value " + quoteQ(*val) + " for -" + name);
      }
      (name == "lobby" ? a.lobby : a.isPublic) = on;
      continue;
    }
    if (!val) {
      if (i + 1 >= args.size()) return fail("flag needs an argument: -" + name);
      // The next argument is taken whatever it looks like, so "--lead -5" reads -5 and not an
      // option named 5.
      val = args[++i];
    }
    if (kind == "int") {
      // Parsed in 64 bits and then held to the range of int, so the narrowing below cannot change
      // the number.
      std::int64_t n;
      if (!parseInt(*val, n) || n < -2147483647 || n > 2147483647)
        return fail("invalid value " + quoteQ(*val) + " for flag -" + name + ": parse error");
      int v = int(n);
      if (name == "seats") a.seats = v;
      else if (name == "start-wait") a.startWait = v;
      else if (name == "port") a.port = v;
      else if (name == "lead") a.lead = v;
      else if (name == "margin") a.margin = v;
      else if (name == "window") a.window = v;
      else if (name == "drop-after") a.dropAft = v;
      else if (name == "silent") a.silent = v;
    } else {
      if (name == "key") a.key = *val;
      else if (name == "host") a.host = *val;
      else if (name == "pace") a.pace = *val;
      else if (name == "log") a.log = *val;
      else if (name == "trust-proxy") {
        // Splits at commas, trims each part and skips empty ones: "a, ,b" adds "a" and "b".
        std::size_t k = 0;
        while (true) {
          auto p = val->find(',', k);
          std::string t(trimText(val->substr(k, p == std::string::npos ? std::string::npos : p - k)));
          if (!t.empty()) a.trustProxies.push_back(t);
          if (p == std::string::npos) break;
          k = p + 1;
        }
      }
    }
  }
  return a;
}

// Returns 2 for a refused command line or environment, before serveRun is called, and otherwise
// what serveRun returns.
int serveCommand(const Args& args) {
  auto a = parseServeArgs(args);
  if (!a) {
    std::string m = a.error().what();
    if (!m.empty()) std::fprintf(stderr, "%s\n", m.c_str());
    std::fputs(serveUsage().c_str(), stderr);
    return 2;
  }
  if (a->pace != "realtime" && a->pace != "fast") {
    std::fputs("serve: --pace realtime or fast\n", stderr);
    return 2;
  }
  if (!a->lobby && a->seats == 0 && !a->isPublic) {
    std::fputs("serve: --seats N, --lobby or --public\n", stderr);
    return 2;
  }
  // The host's key comes through the environment, so that no other local user reads it from the
  // hub's command line.
  if (a->lobby && a->key.empty())
    if (const char* k = std::getenv("ZORBEL_LOBBY_KEY")) a->key = k;
  // Only a lobby reads this variable. Descriptors 0 to 2 are the standard streams, so numbers
  // start at 3, and a value out of range is ignored without a message.
  if (const char* f = std::getenv("ZORBEL_LOBBY_PORT_FD"); a->lobby && f && *f) {
    std::int64_t n;
    if (parseInt(f, n) && n >= 3 && n < 1024) a->portFd = int(n);
  }
  // The single game's seat keys likewise: one for all seats or one per seat, as the engines take
  // them (up to 64 hexadecimal digits).
  if (!a->lobby && !a->isPublic)
    if (const char* k = std::getenv("ZORBEL_SEAT_KEYS"); k && *k) {
      // With --seats 4, one key or four pass, and two or three end the command. Only lower-case
      // digits count, so "AB" is refused where "ab" passes.
      a->seatKeys = splitAt(k, ',');
      bool ok = a->seatKeys.size() == 1 || a->seatKeys.size() == std::size_t(a->seats);
      for (auto& key : a->seatKeys)
        ok = ok && !key.empty() && key.size() <= 64 && key.find_first_not_of("0123456789abcdef") == std::string::npos;
      if (!ok) {
        std::fputs("serve: ZORBEL_SEAT_KEYS: one key for all seats or one per seat, each up to 64 hex digits\n", stderr);
        return 2;
      }
    }
  // The parser lets through the whole int range, so the limits of a port number are checked here.
  if (a->port < 0 || a->port > 65535) {
    std::fputs("serve: --port 0 to 65535\n", stderr);
    return 2;
  }
  return serveRun(*a);
}

}  // namespace mp
