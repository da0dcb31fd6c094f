// The command line (long options only), the settings that apply where an option is absent, the
// checks after parsing, and the network game's parameter line.
#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

#include "core/adlib.h"
#include "core/bios.h"
#include "core/clock.h"
#include "core/dispatch.h"
#include "core/dos.h"
#include "core/events.h"
#include "core/fixes.h"
#include "core/idle_skip.h"
#include "core/interp.h"
#include "core/machine.h"
#include "app/mpsave.h"
#include "core/options.h"
#include "core/setting_opts.h"
#include "app/cmdline.h"
#include "core/program_image.h"
#include "core/settings.h"
#include "core/difftest.h"
#include "core/stackchk.h"
#include "host/host.h"
#include "regular_file.h"
#include "app/setting_rows.h"
#include "settings_schema.h"
#include "state_hash.h"

static std::string write_data_path;  // --write-data: the file the data image goes into

// --- the settings rows that name an option: one reading for the command line and the file ---

namespace {
// Declared ahead of its definition further down, because setting_read needs it first.
bool parse_number(const char* s, long& out);
}

// What a row takes, for its messages: "yes or no", "from 10 to 17 offers", "a, b or c".
std::string setting_takes(const zorbel::SettingSpec& s) {
  std::string t;
  switch (s.kind) {
    case zorbel::SettingKind::yes_no:
      // For a yes/no row the index is the value, 0 for no and 1 for yes; the message turns them
      // round to name yes first.
      return std::string(s.choices[1]) + " or " + std::string(s.choices[0]);
    case zorbel::SettingKind::whole:
      t = "from " + std::to_string(s.lo) + " to " + std::to_string(s.hi);
      if (s.step > 0) t += " in steps of " + std::to_string(s.step);
      if (!s.unit.empty()) t += " " + std::string(s.unit);
      return t;
    default: {
      // The choices end at the first empty entry, so n counts the ones in use. With three of them
      // the separators come out as nothing, a comma and " or ", giving "a, b or c"; with two the
      // result is "a or b".
      size_t n = 0;
      while (n < s.choices.size() && !s.choices[n].empty()) ++n;
      for (size_t i = 0; i < n; ++i) t += std::string(i == 0 ? "" : i + 1 == n ? " or " : ", ") + std::string(s.choices[i]);
      return t;
    }
  }
}

// The value of `text` for the row, or -1 when the row does not take it.
long setting_read(const zorbel::SettingSpec& s, const char* text) {
  // Since -1 means refused, and both callers take a result of 0 or more as accepted, a row's valid
  // values must not be negative.
  long n = -1;
  switch (s.kind) {
    case zorbel::SettingKind::yes_no:
      return settings_bool(text);
    case zorbel::SettingKind::whole:
      // Steps are counted from zero and not from the lower bound: with a range from 10 and a step
      // of 4, 12 is taken and 10 is refused.
      if (!parse_number(text, n) || n < s.lo || n > s.hi || (s.step > 0 && n % s.step != 0)) return -1;
      return n;
    case zorbel::SettingKind::choice:
      // The position in the list is the value that gets stored, so reordering a row's choices
      // changes what its numbers mean. Unused empty entries are skipped, otherwise an empty text
      // would match one of them. The comparison is exact, including upper and lower case.
      for (size_t i = 0; i < s.choices.size(); ++i)
        if (!s.choices[i].empty() && s.choices[i] == text) return long(i);
      return -1;
    default:
      return -1;  // paths and fix lists have hand-written options
  }
}

// A row's option as the usage line and the help show it: --name[=yes|no], --name N, --name a|b|c.
std::string setting_form(const zorbel::SettingSpec& s) { return zorbel::setting_option_form(s, ' '); }

// The --help lines of the rows in these sections that name an option.
std::string setting_help_lines(std::span<const zorbel::SettingSpec> rows, std::initializer_list<std::string_view> sections) {
  std::string out;
  for (const auto& s : rows) {
    if (s.flag.empty() || std::find(sections.begin(), sections.end(), s.section) == sections.end()) continue;
    std::string form = setting_form(s);
    // Pads the form to 28 characters, or to two more than its length when it is longer, so the
    // help text never touches it. With the two leading spaces the texts start after 30 characters,
    // in line with the fixed lines in HELP.
    form.resize(std::max<size_t>(form.size() + 2, 28), ' ');
    out += "  " + form + std::string(s.help.en) + "\n";
  }
  return out;
}

namespace {

// Ranges of the game settings, shared with the launcher's settings page.
constexpr const zorbel::SettingSpec& game_spec(std::string_view key) { return *zorbel::setting_spec("game", key); }
// These limits are constant expressions, so a key without a row in the settings schema stops the
// build instead of failing at run time.
constexpr long MONEY_MAX = long(game_spec("start_money").hi);
constexpr long CREDIT_MIN = long(game_spec("credit_line").lo);
constexpr long CREDIT_STEP = long(game_spec("credit_line").step);
constexpr int offers_lo(std::string_view key) { return int(game_spec(key).lo); }
constexpr int offers_hi(std::string_view key) { return int(game_spec(key).hi); }
constexpr int SCALE_MAX = int(zorbel::setting_spec("display", "scale")->hi);
constexpr const char* SCALE_WHAT = "the window N times 320x240, N";

// The first name of a fixes list that no fix has ("all" is every fix), or empty.
std::string unknown_fix(std::string_view list) {
  if (list == "all") return {};
  // Walks the comma-separated names; the last one ends at the end of the text, which puts p one
  // past it and stops the loop. For "x,,y" the ends are 1, 2 and 4, and the empty name in the
  // middle is skipped, so doubled or trailing commas do no harm.
  for (size_t p = 0; p <= list.size();) {
    size_t e = std::min(list.find(',', p), list.size());
    std::string_view name = list.substr(p, e - p);
    p = e + 1;
    if (name.empty()) continue;
    bool known = false;
    const char *n = nullptr, *d = nullptr;
    // The search stops at the first match or when fix_list_entry reports that there is no further
    // row.
    for (int row = 0; !known && fix_list_entry(row, &n, &d); ++row) known = name == n;
    if (!known) return std::string(name);
  }
  return {};
}

// The window scale, read leniently (its leading digits) on the command line and in the file alike.
bool scale_ok(const char* v, int& target) {
  // "3x" counts as 3, and a text without leading digits counts as 0. The target is written only
  // after the range check, so a refused value leaves the scale alone.
  const int n = std::atoi(v);
  if (n < int(zorbel::setting_spec("display", "scale")->lo) || n > SCALE_MAX) return false;
  target = n;
  return true;
}
constexpr int VIEW_SEAT_MAX = 2;  // three seats at most

// Options seen on the command line: settings apply only where their option is absent.
std::set<std::string> seen;
// Names are looked up as cmdline_parse stores them, without the two dashes and without the value:
// "ad-fit", not "--ad-fit=yes".
bool given(const char* name) { return seen.count(name) != 0; }

// The text of --dump-on is kept as typed and taken apart in startup_checks.
std::string dump_on_text;
const char* help_prog = "qlm-dec";
// fix_spec points into this string, and settings_apply keeps the settings file's list here too. An
// assignment may move the characters, so fix_spec has to be set again after each change.
std::string fixes_value;  // storage behind fix_spec when it comes from the command line

const char* USAGE =
    "usage: %s [--interp] [--stackchk] [--fixes[=LIST]|--classic] [--logical-time] [--headless] [--script f] "
    "[--record f] [--dump-on SEG:OFF:DIR] [--game dir] [--exe unpacked.exe] [--scale N] [--fullscreen] "
    "[--aspect 4:3|square|stretch] [--filter sharp|nearest|linear|mmpx|hr-pixel] [--ai-pictures SET.ki] "
    "[--integer] [--cast-fit[=yes|no]] [--mouse captured|free|system] [--tv-back[=yes|no]] [--start-money N] "
    "[--credit-line N|original] [--terror-damage N] [--rudar-prize N[,N,N,N]] [--ad-offers N] "
    "[--film-offers N] [--auction-lots N] [--fourth-speed[=yes|no]] [--skip-intro[=yes|no]] "
    "[--fast-rooms[=yes|no]] [--series-topicality[=yes|no]] [--original-screenplays[=yes|no]] "
    "[--ad-fit[=yes|no]] [--ai-improve=off|normal|strong] %s[--settings[=FILE]] [--write-data FILE]\n";

// A decimal number that fills the whole text.
bool parse_number(const char* s, long& out) {
  if (!s || !*s) return false;
  // strtoll would skip leading white space; this test refuses a text such as " 5" before it gets
  // there.
  if (!(std::isdigit(static_cast<unsigned char>(*s)) || *s == '-' || *s == '+')) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(s, &end, 10);
  // errno catches numbers beyond 64 bits, *end catches trailing text, and the comparison with the
  // limits of long matters where long has only 32 bits. The result is written only when all of
  // these pass.
  if (errno || *end || v < LONG_MIN || v > LONG_MAX) return false;
  out = long(v);
  return true;
}

// A number outside the range is still written to out before it is refused. That does not matter to
// an option, whose refusal ends the start, but settings_apply goes on after a bad value and
// therefore must pass a local variable, not the option itself.
bool money_ok(const char* s, long& out) { return parse_number(s, out) && out >= 0 && out <= MONEY_MAX; }

// The word "original" and the number 0 both give 0, which is why 0 is exempt from the minimum.
// Other amounts must be multiples of the step counted from zero: with a step of 100000, 250000
// leaves 50000 and is refused.
bool credit_ok(const char* s, long& out) {
  if (std::strcmp(s, "original") == 0) {
    out = 0;
    return true;
  }
  if (!parse_number(s, out)) return false;
  return out == 0 || (out >= CREDIT_MIN && out <= MONEY_MAX && out % CREDIT_STEP == 0);
}

// Unlike money_ok, this writes the result only after the range check, so callers can pass the
// option variable directly.
bool offers_ok(const char* s, int lo, int hi, int& out) {
  long v;
  if (!parse_number(s, v) || v < lo || v > hi) return false;
  out = int(v);
  return true;
}

// Returns 0 or -1, not a handler's status, so the option table translates it. The two flags are
// set as a pair: captured is 0 and 0, free is 1 and 0, system is 1 and 1. An unknown word is
// reported here and changes neither flag.
int parse_mouse(const char* s) {
  if (std::strcmp(s, "captured") == 0) {
    mouse_free = 0, mouse_system = 0;
  } else if (std::strcmp(s, "free") == 0) {
    mouse_free = 1, mouse_system = 0;
  } else if (std::strcmp(s, "system") == 0) {
    mouse_free = 1, mouse_system = 1;
  } else {
    std::fprintf(stderr, "mouse: captured, free or system, not '%s'\n", s);
    return -1;
  }
  return 0;
}

// "--exe" gives the DOS program name: the base name, with "_U." shortened to ".".
std::string program_name_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t u = base.find("_U.");
  // Two characters are erased and the dot stays: "/games/QLM_U.EXE" becomes "QLM.EXE".
  if (u != std::string::npos) base.erase(u, 2);
  return base;
}

// The usage line's part for the rows that name an option.
std::string usage_forms() {
  // Each form ends in a space because USAGE continues directly after its second %s.
  std::string out;
  for (const auto& s : zorbel::kSettingSpecs)
    if (!s.flag.empty()) out += "[" + setting_form(s) + "] ";
  return out;
}

// A REQUIRED value may follow an equals sign or be the next argument. An OPTIONAL value counts
// only after the equals sign, since cmdline_parse does not look at the next argument for it.
enum arg_kind { NONE, REQUIRED, OPTIONAL };
// A handler returns -1 to go on, else the exit status.
struct option_def {
  // The name is stored without dashes and is not copied, so it must point to text that lives as
  // long as the table.
  const char* name;
  arg_kind kind;
  // The argument is null for NONE, and for OPTIONAL when no equals sign was given. Handlers of
  // REQUIRED options can rely on a text, though it may be empty.
  std::function<int(const char*)> run;
};

// The format must hold exactly one %s, which takes the value. The result 2 is the exit status for
// a faulty command line.
int bad(const char* fmt, const char* value) {
  std::fprintf(stderr, fmt, value);
  return 2;
}

// yes/no options: no value means yes; a bad value prints the yes/no parser's line, then its own.
option_def yes_no(const char* name, int& target) {
  // The name is passed with its dashes for the message, and the two characters are skipped for the
  // table. The target is held by reference in a table that lasts for the whole run, so it must be
  // a global variable.
  return {name + 2, OPTIONAL, [name, &target](const char* v) {
            if (!v) {
              target = 1;
              return -1;
            }
            int b = settings_bool(v);
            if (b < 0) {
              std::fprintf(stderr, "%s: yes or no, not '%s'\n", name, v);
              return 2;
            }
            target = b;
            return -1;
          }};
}

option_def offers(const char* name, int lo, int hi, int& target) {
  return {name + 2, REQUIRED, [name, lo, hi, &target](const char* v) {
            if (offers_ok(v, lo, hi, target)) return -1;
            std::fprintf(stderr, "%s: from %d to %d offers, not '%s'\n", name, lo, hi, v);
            return 2;
          }};
}

// A number read leniently (its leading digits), within lo..hi.
option_def lenient_range(const char* name, const char* what, int lo, int hi, int& target) {
  return {name + 2, REQUIRED, [name, what, lo, hi, &target](const char* v) {
            int n = std::atoi(v);
            // The comma operator assigns first and then returns -1, the sign to go on; the
            // handlers in the option table use the same form.
            if (n >= lo && n <= hi) return target = n, -1;
            std::fprintf(stderr, "%s: %s from %d to %d, not '%s'\n", name, what, lo, hi, v);
            return 2;
          }};
}

// The option of a settings row; yes/no without a value means yes.
option_def setting_option(const zorbel::SettingSpec& s) {
  // The row's position in kSettingSpecs is also its position in setting_opts. The parameter must
  // therefore be a reference to the row in that array; a copy would give a meaningless index.
  const size_t slot = size_t(&s - zorbel::kSettingSpecs);
  // The flag is used as a C string, so the text in the row has to end in a zero byte.
  return {s.flag.data(), s.kind == zorbel::SettingKind::yes_no ? OPTIONAL : REQUIRED, [&s, slot](const char* v) {
            // The value is null only for a yes/no row, because the other kinds are REQUIRED. That
            // is where a bare option turns into 1.
            long n = v ? setting_read(s, v) : 1;
            if (n >= 0) return setting_opts[slot] = n, -1;
            std::fprintf(stderr, "--%s: %s, not '%s'\n", s.flag.data(), setting_takes(s).c_str(), v);
            return 2;
          }};
}

// Seat numbers follow the order of the list: "2,1" puts seat 0 at station 2 and seat 1 at station
// 1, with two seats, both human. "2,1,3" adds seat 2 at station 3 and makes it three. Two
// different stations from 1 to 3 are the minimum.
int set_humans(const char* v) {
  int a = 0, b = 0, c = 0;
  int n = std::sscanf(v, "%d,%d,%d", &a, &b, &c);
  if (n < 2 || a < 1 || a > 3 || b < 1 || b > 3 || a == b) {
    std::fprintf(stderr, "--humans A,B[,C]: the stations (1..3) of seat 0, seat 1 (and seat 2), all different\n");
    return 2;
  }
  seat_station[0] = a, seat_station[1] = b, seat_station[2] = 0;
  seats_n = seats_humans = 2;
  if (n == 3 && c >= 1 && c <= 3 && c != a && c != b) {
    seat_station[2] = c;
    seats_n = seats_humans = 3;
  }
  return -1;
}

int set_rudar(const char* v) {
  const char* count_msg = "rudar prize: one amount or four (news, culture, shows, series), not '%s'\n";
  std::vector<std::string> items;
  std::string_view s(v);
  // Empty items are kept, so the count is always one more than the number of commas. "5," has two
  // items and fails the count, while "5,,5,5" has four and fails on the empty second amount.
  for (size_t p = 0;;) {
    size_t e = s.find(',', p);
    items.emplace_back(s.substr(p, e == std::string_view::npos ? std::string_view::npos : e - p));
    if (e == std::string_view::npos) break;
    p = e + 1;
  }
  if (items.size() != 1 && items.size() != 4) return bad(count_msg, v);
  // The amounts are collected here first, so that a bad one among four leaves all prizes
  // unchanged.
  long amounts[4];
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].size() > 23) return bad(count_msg, v);
    if (!money_ok(items[i].c_str(), amounts[i])) {
      std::fprintf(stderr, "%s: dollars from 0 to %ld, not '%s'\n", "rudar prize", MONEY_MAX, items[i].c_str());
      return 2;
    }
  }
  // A single amount is used for all four prizes.
  for (int i = 0; i < 4; ++i) rudar_prize_opt[i] = amounts[items.size() == 1 ? 0 : i];
  return -1;
}

int set_names(const char* v) {
  const char* msg = "--names A,B,C: up to 8 characters each (letters, digits, space, punctuation)\n";
  // Clearing the names first gives those that are left out an empty text, and it supplies the zero
  // byte after each name, which the loop below does not write.
  std::memset(new_game_names, 0, sizeof new_game_names);
  int k = 0;
  size_t len = 0;
  for (const char* p = v;; ++p) {
    if (*p == ',' || *p == 0) {
      if (*p == 0) break;
      // A comma moves on to the next name, so a third comma would start a fourth name and is
      // refused. "AB,,C" fills the first and third names and leaves the second empty.
      if (++k >= 3) {
        std::fputs(msg, stderr);
        return 2;
      }
      len = 0;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(*p);
    // Takes the printable ASCII characters from space to tilde. The length test comes before the
    // store, so the ninth character of a name is refused and not written.
    if (c < ' ' || c > '~' || len >= 8) {
      std::fputs(msg, stderr);
      return 2;
    }
    new_game_names[k][len++] = char(c);
  }
  return -1;
}

// Reads a network savegame whole: 64 KiB first, doubling, at most 64 MiB less one byte.
// The seat's secret: --mp-key, else QLM_MP_KEY (the launcher's way, out of the command line).
int set_mp_key(const char* v) {
  size_t n = std::strlen(v);
  // The whole text must consist of lower-case hex digits, from 1 to 64 of them; capitals are
  // refused. The message below leaves the value out, so a mistyped key is not shown on the screen
  // or in a log.
  if (n >= 1 && n <= 64 && std::strspn(v, "0123456789abcdef") == n) return net_key = v, -1;
  std::fprintf(stderr, "--mp-key: up to 64 hex digits\n");
  return 2;
}

int set_mp_load(const char* v) {
  // The same limit goes to fopen_regular and is checked again while reading, so the loop does not
  // depend on the size found at opening.
  constexpr size_t LIMIT = (64u << 20) - 1;
  std::string refused;
  FILE* f = zorbel::fopen_regular(v, LIMIT, refused);
  if (!f) {
    std::fprintf(stderr, "--mp-load %s\n", refused.c_str());
    return 2;
  }
  std::vector<uint8_t> data;
  size_t cap = 64 << 10, have = 0;
  // The buffer doubles as long as a read fills it completely; a short read ends the loop. A file
  // of 100 KiB fills the first 64 KiB, then adds 36 KiB to a buffer of 128 KiB and stops. At a
  // full 64 MiB the total is above LIMIT, which ends it as well.
  for (;;) {
    try {
      data.resize(cap);
    } catch (...) {
      // The file is a plain FILE pointer, so it has to be closed by hand before this early return.
      std::fclose(f);
      return 2;
    }
    size_t n = std::fread(data.data() + have, 1, cap - have, f);
    have += n;
    if (have < cap || have > LIMIT) break;
    cap *= 2;
  }
  std::fclose(f);
  // Cuts off the unused end of the buffer, so that the check and the hash see only the file's own
  // bytes.
  data.resize(have);
  char why[200];
  // The save is checked before any global is set, so a refused file leaves no half-loaded game
  // behind.
  if (!mpsave_check(data.data(), data.size(), why, sizeof why)) {
    std::fprintf(stderr, "--mp-load %s: %s\n", v, why);
    return 2;
  }
  mp_load_size = have;
  // The hash has to be taken before the data is moved out in the next step. mp_param_line sends it
  // to identify the save.
  mp_load_hash = zorbel::state_hash(std::span<const unsigned char>(data));
  mp_load_data = std::move(data);
  mp_load_opt = 1;
  // Resuming counts as a new game too, so code that asks about both must test mp_load_opt first,
  // as mp_param_line does.
  new_game_opt = 1;
  return -1;
}

// Every option, one line each, grouped; `--help` and `-h` print it. The %s after a group's lines
// take the lines of the settings rows that name an option (help_lines).
const char* HELP =
    "usage: %s [OPTION]...\n"
    "Runs the game from a game folder with SOURCE1.RSC and SOURCE2.RSC in a window.\n"
    "\n"
    "Game folder and program:\n"
    "  --game DIR                  the game folder (default: the current folder)\n"
    "  --exe FILE                  run this game program instead of the built-in data image\n"
    "  --data-image FILE           take the game's data from this data image or game program\n"
    "  --args TEXT                 the game's command tail: e English, d German (default: the game asks)\n"
    "  --settings[=FILE]           read the settings file (default: the configuration folder's settings.ini)\n"
    "\n"
    "Window and picture:\n"
    "  --headless                  no window and no sound device (tests, scripts)\n"
    "  --scale N                   the window N times 320x240\n"
    "  --fullscreen                start in full screen\n"
    "  --aspect 4:3|square|stretch the picture's shape\n"
    "  --filter F                  sharp, nearest, linear, mmpx or hr-pixel\n"
    "  --integer                   whole-number scaling only\n"
    "  --ai-pictures SET.ki        an AI picture set for the hr-pixel filter\n"
    "%s"
    "\n"
    "Sound and input:\n"
    "  --nosound                   no music and no sound\n"
    "  --wav FILE                  also write the music into a WAV file\n"
    "  --mouse captured|free|system  how the game takes the mouse\n"
    "  --tv-back[=yes|no]          a tap on the TV family's monitor acts as the right button\n"
    "%s"
    "\n"
    "Game start and options:\n"
    "  --new-game                  start a new game at once, past the setup screen\n"
    "  --load-slot N               start with the saved game of slot N (1 to 10)\n"
    "  --difficulty N              1 easy, 2 normal, 3 difficult (new game)\n"
    "  --names A,B,C               the players' names, up to 8 characters each (new game)\n"
    "  --seed N                    the new game's random seed, 0 to 65535\n"
    "  --fixes[=LIST]              fixes of the game's faults: all, a list, or list to print them\n"
    "  --classic                   no fixes\n"
    "  --start-money N             each station's start money in dollars\n"
    "  --credit-line N|original    the most the boss lends, in dollars, or the game's own\n"
    "  --terror-damage N           what a bomb costs the room's owner, in dollars\n"
    "  --rudar-prize N[,N,N,N]     the award's prizes: news, culture, shows, series\n"
    "  --ad-offers N               ad offers at the agency, 10 to 17\n"
    "  --film-offers N             films at the dealer, 10 to 17\n"
    "  --auction-lots N            lots at the auction, 10 to 20\n"
    "  --fourth-speed[=yes|no]     a fourth game speed, twice the fastest\n"
    "  --skip-intro[=yes|no]       straight to the first screen, without the title sequence\n"
    "  --fast-rooms[=yes|no]       change rooms without the wipe and the loading wait\n"
    "  --series-topicality[=yes|no]  the series card shows how topical the series still is\n"
    "  --original-screenplays[=yes|no]  the unfinished screenplays, completed and offered\n"
    "  --ad-fit[=yes|no]           the ad agency's offers are drawn for the stations' audience\n"
    "  --cast-fit[=yes|no]         actors' fit for a role in per cent instead of bars\n"
    "  --ai-improve off|normal|strong  computer players build up their transmitters after you\n"
    "%s"
    "\n"
    "Several players and network games:\n"
    "  --seats N                   seats in this process (1, or 2 with a spectator)\n"
    "  --humans A,B[,C]            the human players' stations (1 to 3), one seat each\n"
    "  --view-seat N               the seat the window shows\n"
    "  --mp HOST[:PORT]            play a network game on this game server\n"
    "  --seat K                    this engine's seat in the network game\n"
    "  --mp-key HEX                the seat's key (also from QLM_MP_KEY)\n"
    "  --mp-save DIR               where the network game's nightly saves go\n"
    "  --mp-load FILE              resume a network game from its save\n"
    "  --knock N                   game minutes a knock at another seat's door waits, 0 to 120\n"
    "\n"
    "Scripts and recording:\n"
    "  --script FILE               scripted input; the language: docs/SCRIPTING.md\n"
    "  --record FILE               record the input as a script that replays the session\n"
    "  --dump-on SEG:OFF:DIR       dump memory into DIR when the word at SEG:OFF changes\n"
    "  --clamp SEG:OFF:MIN         keep the word at SEG:OFF at MIN or above\n"
    "\n"
    "Emulation and diagnostics:\n"
    "  --interp                    run the whole game program in the interpreter\n"
    "  --difftest                  compare native routines with the interpreted program\n"
    "  --stackchk                  the interpreter with the stack checker\n"
    "  --logical-time              the clock counts routine entries and port accesses\n"
    "  --no-idle-skip              logical time runs idle room-loop rounds one by one\n"
    "  --fast                      no pacing against the wall clock\n"
    "  --mips X                    interpreter steps per emulated microsecond (default 10)\n"
    "  --trace-dos                 a line per DOS and BIOS call\n"
    "  --trace-calls               a line per dispatched call\n"
    "\n"
    "Tool modes (they end before the game starts):\n"
    "  --version                   print the build identifier\n"
    "  --help, -h                  print this help\n"
    "  --write-data FILE           write the game's data image into FILE\n"
    "  --make-ki ...               make an AI picture set (its own options follow)\n";

std::vector<option_def> option_table() {
  std::vector<option_def> table = {
      {"interp", NONE, [](const char*) { return use_native = 0, -1; }},
      {"headless", NONE, [](const char*) { return host_headless = 1, -1; }},
      {"script", REQUIRED, [](const char* v) { return script_path = v, -1; }},
      {"game", REQUIRED, [](const char* v) { return game_dir = v, -1; }},
      {"exe", REQUIRED,
       [](const char* v) {
         // The program name the game sees under DOS follows from the path, so both are set
         // together.
         exe_path = v;
         dos_program_name = program_name_of(exe_path);
         return -1;
       }},
      {"data-image", REQUIRED, [](const char* v) { return data_image_path = v, -1; }},
      {"mips", REQUIRED,
       [](const char* v) {
         // A clock of no speed would never advance to its next event.
         mips_opt = std::atof(v);
         // A text without a number reads as 0 and is refused here; not-a-number fails both
         // comparisons and is refused as well. The speed takes effect only in startup_checks, when
         // mips_given is set.
         if (mips_opt > 0 && mips_opt < 1e9) return mips_given = 1, -1;
         return bad("--mips: instructions per microsecond, a positive number, not '%s'\n", v);
       }},
      {"trace-dos", NONE, [](const char*) { return dos_trace = 1, bios_trace = 1, -1; }},
      {"trace-calls", NONE, [](const char*) { return trace_calls = 1, -1; }},
      {"scale", REQUIRED,
       [](const char* v) {
         if (scale_ok(v, scale)) return -1;
         std::fprintf(stderr, "%s: %s from %d to %d, not '%s'\n", "--scale", SCALE_WHAT, 1, SCALE_MAX, v);
         return 2;
       }},
      {"fast", NONE, [](const char*) { return realtime = 0, -1; }},
      {"difftest", NONE,
       [](const char*) {
         // Comparing needs the interpreter, so the native routines are switched off as the main
         // path and the stack checker is switched on with it.
         difftest_on = 1, use_native = 0, stackchk_on = 1;
         difftest_enable();
         return -1;
       }},
      {"wav", REQUIRED, [](const char* v) { return wav_path = v, -1; }},
      {"nosound", NONE, [](const char*) { return adlib_enabled = 0, -1; }},
      {"args", REQUIRED, [](const char* v) { return game_args = v, game_args_given = 1, -1; }},
      {"record", REQUIRED, [](const char* v) { return record_path = v, -1; }},
      {"dump-on", REQUIRED, [](const char* v) { return dump_on_text = v, dump_on_given = 1, -1; }},
      {"clamp", REQUIRED,
       [](const char* v) {
         unsigned seg = 0, off = 0;
         int min = 0, used = 0;
         // Segment and offset are hexadecimal, the minimum is decimal. %n stores how many
         // characters were read without counting as a field; a character left at that position
         // means extra text, which is refused.
         if (std::sscanf(v, "%x:%x:%d%n", &seg, &off, &min, &used) != 3 || v[used] || seg > 0xFFFF || off > 0xFFFF) {
           std::fprintf(stderr, "--clamp SEG:OFF:MIN\n");
           return 2;
         }
         // Kept for the clamps of scripted input, which take them over at start.
         clamp_list.push_back({(seg + LOADSEG) * 16u + off, min});
         return -1;
       }},
      {"stackchk", NONE, [](const char*) { return stackchk_on = 1, stk_who_on = 1, use_native = 0, -1; }},
      {"fixes", OPTIONAL,
       [](const char* v) {
         // No value means all fixes. Because --classic only clears fix_spec, whichever of the two
         // options comes last on the command line decides.
         fixes_value = v ? v : "all";
         fix_spec = fixes_value.c_str();
         return -1;
       }},
      {"classic", NONE, [](const char*) { return fix_spec = nullptr, -1; }},
      {"seats", REQUIRED,
       [](const char* v) {
         int n = std::atoi(v);
         if (n == 3) {
           std::fprintf(stderr, "--seats: 1, or 2 with a spectator (multiplayer stage 2)\n");
           return 2;
         }
         if (n < 1 || n > 3) {
           std::fprintf(stderr, "--seats: 1..%d\n", 3);
           return 2;
         }
         return seats_n = n, -1;
       }},
      {"humans", REQUIRED, set_humans},
      {"mp", REQUIRED, [](const char* v) { return mp_server = v, -1; }},
      {"seat", REQUIRED, [](const char* v) { return mp_seat = std::atoi(v), -1; }},
      lenient_range("--view-seat", "a seat", 0, VIEW_SEAT_MAX, host_view_seat),
      {"logical-time", NONE, [](const char*) { return logical_time = 1, -1; }},
      {"no-idle-skip", NONE, [](const char*) { return idle_skip_on = 0, -1; }},
      {"fullscreen", NONE, [](const char*) { return display_fullscreen = 1, -1; }},
      {"aspect", REQUIRED,
       [](const char* v) {
         int a = parse_aspect(v);
         // parse_aspect has already printed the reason, so only the exit status is left to give.
         return a < 0 ? 2 : (display_square = a, -1);
       }},
      {"filter", REQUIRED,
       [](const char* v) {
         int f = parse_filter(v);
         return f < 0 ? 2 : (display_filter = f, -1);
       }},
      {"ai-pictures", REQUIRED, [](const char* v) { return ai_pictures_path = v, -1; }},
      {"integer", NONE, [](const char*) { return display_integer = 1, -1; }},
      yes_no("--cast-fit", cast_fit_opt),
      {"settings", OPTIONAL,
       [](const char* v) {
         // This only notes the wish; the file is read later in settings_apply, when it is known
         // which options were given. An empty name stands for the default file.
         settings_given = 1;
         settings_file_opt = v ? v : "";
         return -1;
       }},
      {"mouse", REQUIRED, [](const char* v) { return parse_mouse(v) < 0 ? 2 : -1; }},
      {"start-money", REQUIRED,
       [](const char* v) {
         if (money_ok(v, start_money_opt)) return -1;
         std::fprintf(stderr, "start money: dollars from 0 to %ld, not '%s'\n", MONEY_MAX, v);
         return 2;
       }},
      yes_no("--fourth-speed", fourth_speed_opt),
      yes_no("--skip-intro", skip_intro_opt),
      yes_no("--tv-back", tv_back_opt),
      yes_no("--fast-rooms", fast_rooms),
      {"ai-improve", REQUIRED,
       [](const char* v) {
         int m = parse_ai_improve(v);
         if (m >= 0) return ai_improve_opt = m, -1;
         return bad("--ai-improve: off, normal or strong, not '%s'\n", v);
       }},
      {"credit-line", REQUIRED,
       [](const char* v) {
         if (credit_ok(v, credit_line_opt)) return -1;
         std::fprintf(stderr, "credit line: dollars from %ld to %ld in steps of 100000, or original, not '%s'\n",
                      CREDIT_MIN, MONEY_MAX, v);
         return 2;
       }},
      {"terror-damage", REQUIRED,
       [](const char* v) {
         if (money_ok(v, terror_damage_opt)) return -1;
         std::fprintf(stderr, "%s: dollars from 0 to %ld, not '%s'\n", "terror damage", MONEY_MAX, v);
         return 2;
       }},
      {"rudar-prize", REQUIRED, set_rudar},
      offers("--ad-offers", offers_lo("ad_offers"), offers_hi("ad_offers"), ad_offers_opt),
      offers("--film-offers", offers_lo("film_offers"), offers_hi("film_offers"), film_offers_opt),
      yes_no("--series-topicality", series_top_opt),
      offers("--auction-lots", offers_lo("auction_lots"), offers_hi("auction_lots"), auction_lots_opt),
      yes_no("--original-screenplays", orig_scripts_opt),
      yes_no("--ad-fit", ad_fit_opt),
      {"new-game", NONE, [](const char*) { return new_game_opt = 1, -1; }},
      {"difficulty", REQUIRED,
       [](const char* v) {
         int d = std::atoi(v);
         if (d >= 1 && d <= 3) return difficulty_opt = d, -1;
         std::fprintf(stderr, "--difficulty: 1 (easy), 2 (normal) or 3 (difficult)\n");
         return 2;
       }},
      {"names", REQUIRED, set_names},
      {"seed", REQUIRED,
       [](const char* v) {
         long s = std::atol(v);
         if (s >= 0 && s <= 65535) return seed_opt = s, -1;
         std::fprintf(stderr, "--seed: 0..65535\n");
         return 2;
       }},
      {"mp-save", REQUIRED, [](const char* v) { return mp_save_dir = v, -1; }},
      {"mp-load", REQUIRED, set_mp_load},
      {"knock", REQUIRED,
       [](const char* v) {
         long k;
         if (parse_number(v, k) && k >= 0 && k <= 120) return knock_opt = int(k), -1;
         std::fprintf(stderr, "--knock: game minutes from 0 to %d, not '%s'\n", 120, v);
         return 2;
       }},
      {"mp-key", REQUIRED, set_mp_key},
      {"load-slot", REQUIRED,
       [](const char* v) {
         long s;
         if (parse_number(v, s) && s >= 1 && s <= 10) return load_slot_opt = int(s), -1;
         return bad("--load-slot: a slot of the safe, 1 to 10, not '%s'\n", v);
       }},
      {"help", NONE,
       [](const char*) {
         // The four %s of HELP take the program name and then the rows for the picture, for sound
         // and input, and for the game, in this order. Help goes to standard output and ends with
         // 0, while the usage line after a fault goes to standard error.
         std::printf(HELP, help_prog, setting_help_lines(zorbel::kSettingSpecs, {"display"}).c_str(),
                     setting_help_lines(zorbel::kSettingSpecs, {"sound", "input"}).c_str(),
                     setting_help_lines(zorbel::kSettingSpecs, {"game"}).c_str());
         return 0;
       }},
      {"version", NONE,
       [](const char*) {
         std::printf("%s\n", qlm_build);
         return 0;
       }},
      // Written once the whole line is read: the game folder (or --exe, --data-image) may come after.
      {"write-data", REQUIRED, [](const char* v) { return write_data_path = v, -1; }},
  };
  // The loop variable is a reference because setting_option keeps the row's address. The rows come
  // after the hand-written options, and cmdline_parse keeps the last match, so a row with the same
  // name would replace the hand-written option.
  for (const auto& s : zorbel::kSettingSpecs)
    if (!s.flag.empty()) table.push_back(setting_option(s));
  return table;
}

}  // namespace

// Returns 0 for 4:3, 1 for square pixels and 2 for stretch, as display_square stores them, or -1
// after printing a message. The option and the settings file share it, which is why the message
// names neither.
int parse_aspect(const char* text) {
  if (std::strcmp(text, "4:3") == 0) return 0;
  for (const char* s : {"square", "1:1", "16:10"})
    if (std::strcmp(text, s) == 0) return 1;
  if (std::strcmp(text, "stretch") == 0) return 2;
  std::fprintf(stderr, "aspect: 4:3, square or stretch, not '%s'\n", text);
  return -1;
}

int parse_filter(const char* text) {
  // The index is the filter's number in display_filter, so the order must stay: startup_checks
  // tests for 4 as hr-pixel, and the short form "hr" below returns 4 as well.
  const char* names[] = {"sharp", "nearest", "linear", "mmpx", "hr-pixel"};
  for (int i = 0; i < 5; ++i)
    if (std::strcmp(text, names[i]) == 0) return i;
  if (std::strcmp(text, "hr") == 0) return 4;
  std::fprintf(stderr, "filter: sharp, nearest, linear, mmpx or hr-pixel, not '%s'\n", text);
  return -1;
}

// Returns 0, 1 or 2, or -1 for an unknown word. It prints nothing itself, unlike the aspect and
// filter parsers, so its callers must name the fault.
int parse_ai_improve(const char* text) {
  for (const char* s : {"off", "no", "0"})
    if (std::strcmp(text, s) == 0) return 0;
  for (const char* s : {"normal", "1"})
    if (std::strcmp(text, s) == 0) return 1;
  for (const char* s : {"strong", "2"})
    if (std::strcmp(text, s) == 0) return 2;
  return -1;
}

// Puts the options back to their defaults, so that a later parse starts clean. An option added to
// the table needs its default here too, or its value carries over from one parse to the next.
void options_reset() {
  host_headless = 0, realtime = 1;
  script_path.clear(), game_dir = '.', exe_path.clear(), data_image_path.clear(), write_data_path.clear();
  mips_opt = 0, mips_given = 0, scale = 3;
  wav_path.clear(), game_args.clear(), game_args_given = 0, notice_german = 0, record_path.clear();
  dos_program_name = "QLM.EXE";
  dump_on_given = 0, dump_on_lin = 0, dump_on_dir.clear(), dump_on_text.clear(), clamp_list.clear();
  seats_n = 0, seats_humans = 0, seat_station[0] = seat_station[1] = seat_station[2] = 0;
  mp_server.clear(), mp_seat = -1, host_view_seat = 0, mp_save_dir.clear();
  mp_load_data.clear(), mp_load_size = 0, mp_load_hash = 0, mp_load_opt = 0, net_key.clear();
  display_fullscreen = 0, display_square = 0, display_filter = 0, display_integer = 0;
  ai_pictures_path.clear(), mouse_free = 0, mouse_system = 0;
  cast_fit_opt = 0, start_money_opt = -1, credit_line_opt = -1, terror_damage_opt = -1;
  for (long& r : rudar_prize_opt) r = -1;
  fourth_speed_opt = skip_intro_opt = tv_back_opt = fast_rooms = ai_improve_opt = 0;
  ad_offers_opt = film_offers_opt = auction_lots_opt = 0;
  series_top_opt = orig_scripts_opt = ad_fit_opt = new_game_opt = difficulty_opt = 0;
  std::memset(new_game_names, 0, sizeof new_game_names);
  seed_opt = 0, knock_opt = 0, load_slot_opt = 0;
  settings_given = 0, settings_file_opt.clear();
  // The rows use -1 for "not set" as well, since 0 is a plain "no" or the first choice.
  std::fill_n(setting_opts, zorbel::kSettingCount, -1L);
  // fix_spec is dropped before the string it may point into is cleared.
  fix_spec = nullptr, fix_mask = 0, fix_parsed = 0, fixes_value.clear();
  use_native = 1, difftest_on = 0, stackchk_on = 0, stk_who_on = 0, seats_n = 0, seats_humans = 0, fast_rooms = 0;
  insns_per_us = 10.0, logical_time = 0, idle_skip_on = 1, trace_calls = 0, dos_trace = 0, bios_trace = 0, adlib_enabled = 1;
  // Without this, options from an earlier parse would still block their settings in
  // settings_apply.
  seen.clear();
}

// Returns -1 to go on with the start, otherwise the exit status of the program. Options take
// effect one by one from left to right, so a later one overrides an earlier one, and those before
// a fault have already been applied when it is found.
int cmdline_parse(int argc, char** argv) {
  // Built on the first call and kept. That works across options_reset because the handlers write
  // to global variables and hold no values of their own.
  static const std::vector<option_def> table = option_table();
  const char* prog = argc > 0 ? argv[0] : "qlm-dec";
  for (int i = 1; i < argc; ++i) {
    std::string_view a(argv[i]);
    if (a == "--") break;
    // A lone dash and words without a dash are passed over. A single dash with letters is not:
    // apart from -h it finds no entry and is reported as unknown.
    if (!a.starts_with("-") || a == "-") continue;  // not an option: ignored
    // The one short option: help is where a user looks first.
    if (a == "-h") a = "--help";
    // The help handler receives no program name, so it is left here for it.
    help_prog = prog;
    const option_def* def = nullptr;
    std::string name;
    const char* value = nullptr;
    if (a.starts_with("--")) {
      size_t eq = a.find('=');
      name = std::string(a.substr(2, eq == std::string_view::npos ? std::string_view::npos : eq - 2));
      // The value points into argv, just after the equals sign. "--fixes=" therefore gives an
      // empty text, which is different from the null of a bare "--fixes".
      if (eq != std::string_view::npos) value = argv[i] + eq + 1;
      for (const auto& d : table)
        if (name == d.name) def = &d;
    }
    // The faulty option is named on a line of its own before the usage line.
    const char* fault = nullptr;
    if (!def) {
      fault = "unknown option %s\n";
    } else if (def->kind == NONE && value) {
      fault = "--%s takes no value\n";
    } else if (def->kind == REQUIRED && !value) {
      // The next argument is taken whatever it looks like: "--script --fast" uses "--fast" as the
      // file name. The index moves with it, so it is not read again as an option.
      if (i + 1 < argc)
        value = argv[++i];
      else
        fault = "--%s needs a value\n";
    }
    if (fault) {
      // An unknown option is shown as typed, with its dashes. The other two formats supply the
      // dashes themselves and take the name from the table.
      std::fprintf(stderr, fault, def ? def->name : argv[i]);
      std::fprintf(stderr, USAGE, prog, usage_forms().c_str());
      return 2;
    }
    seen.insert(name);
    int status = def->run(value);
    // The first status of 0 or more ends the parse, so after --help or --version the rest of the
    // line is not read.
    if (status >= 0) return status;
  }
  if (given("write-data")) return write_data_image(write_data_path.c_str());
  const char* key = std::getenv("QLM_MP_KEY");
  // The environment is asked only when the option is absent. Its value goes through the same check
  // as the option's, and set_mp_key returns -1 when the key is accepted, so the start goes on.
  if (!given("mp-key") && key) return set_mp_key(key);
  return -1;
}

// Must run after cmdline_parse, because the names it collected decide which settings are skipped.
// Nothing happens without --settings or when the file cannot be loaded. A wrong value is reported
// and does not end the start.
void settings_apply() {
  if (!settings_given) return;
  if (!settings_load(settings_file_opt)) return;
  auto get = [](const char* sec, const char* key) { return settings_get(sec, key); };
  // Every value is checked as its option's is: a wrong one is named and the default stays.
  auto file_bool = [&](const char* sec, const char* key) {
    const char* text = get(sec, key);
    int b = settings_bool(text);
    // An absent key has no text and stays silent; only a text that is neither yes nor no is
    // reported.
    if (text && b < 0) {
      const auto& words = zorbel::setting_spec(sec, key)->choices;
      std::fprintf(stderr, "[settings] %s: %s or %s, not '%s'\n", key, std::string(words[1]).c_str(),
                   std::string(words[0]).c_str(), text);
    }
    return b;
  };
  // Section and key name the entry in the file, the blocker is the option that overrides it. The
  // two spellings differ: keys use underscores, options use hyphens.
  auto yes_no_key = [&](const char* sec, const char* key, const char* blocker, int& target) {
    if (given(blocker)) return;
    int b = file_bool(sec, key);
    if (b >= 0) target = b;
  };
  const char* v;

  yes_no_key("display", "fullscreen", "fullscreen", display_fullscreen);
  // The assignment inside the condition is intended: a null result means the key is absent, and
  // then the value already in place stays.
  if (!given("scale") && (v = get("display", "scale"))) {
    if (!scale_ok(v, scale)) std::fprintf(stderr, "%s: %s from %d to %d, not '%s'\n", "[settings] scale", SCALE_WHAT, 1, SCALE_MAX, v);
  }
  if (!given("aspect") && (v = get("display", "aspect"))) {
    int a = parse_aspect(v);
    if (a >= 0) display_square = a;
  }
  if (!given("filter") && (v = get("display", "filter"))) {
    int f = parse_filter(v);
    if (f >= 0) display_filter = f;
  }
  // An empty entry counts as absent here, so it does not clear the path.
  if (!given("ai-pictures") && (v = get("display", "ai_pictures")) && *v) ai_pictures_path = v;
  yes_no_key("display", "integer", "integer", display_integer);
  yes_no_key("display", "cast_fit", "cast-fit", cast_fit_opt);

  // Both options settle the same question, so either one blocks both keys in the file.
  if (!given("fixes") && !given("classic")) {
    if ((v = get("game", "fixes"))) {
      if (!*v || std::strcmp(v, "none") == 0 || std::strcmp(v, "classic") == 0) {
        fix_spec = nullptr;
      } else if (const std::string unknown = unknown_fix(v); !unknown.empty()) {
        // The command line's unknown fix ends the start; the file's is named and its default stays.
        std::fprintf(stderr, "[settings] fixes: all, none or names of fixes (--fixes=list), not '%s'\n", unknown.c_str());
      } else {
        // The list is copied into fixes_value first, because fix_spec is only a pointer and needs
        // text that stays in place.
        fixes_value = v;
        fix_spec = fixes_value.c_str();
      }
    }
    // Read after the list, so a yes here wins over fixes named in the same file, while a no leaves
    // the list as it is.
    int classic = file_bool("game", "classic");
    if (classic == 1) fix_spec = nullptr;
  }
  if (!given("args") && (v = get("game", "language"))) {
    if (std::strcmp(v, "english") == 0 || std::strcmp(v, "e") == 0) {
      game_args = 'e', game_args_given = 1;
    } else if (std::strcmp(v, "german") == 0 || std::strcmp(v, "d") == 0) {
      game_args = 'd', game_args_given = 1;
    } else if (std::strcmp(v, "ask") == 0) {
      // With no arguments given, the game asks for the language itself.
      game_args.clear(), game_args_given = 0;
    } else {
      std::fprintf(stderr, "[settings] language: english, german or ask, not '%s'\n", v);
    }
  }
  // Only a clear no switches the sound off; an absent or faulty entry leaves it on.
  if (!given("nosound") && file_bool("sound", "sound") == 0) adlib_enabled = 0;
  yes_no_key("input", "tv_back", "tv-back", tv_back_opt);
  // The result can be ignored: parse_mouse reports a wrong word itself and leaves the flags alone.
  if (!given("mouse") && (v = get("input", "mouse"))) parse_mouse(v);

  if (!given("start-money") && (v = get("game", "start_money"))) {
    // A local number is needed because money_ok writes it even when the amount is out of range.
    long n;
    if (money_ok(v, n))
      start_money_opt = n;
    else
      std::fprintf(stderr, "start money: dollars from 0 to %ld, not '%s'\n", MONEY_MAX, v);
  }
  if (!given("credit-line") && (v = get("game", "credit_line"))) {
    long n;
    if (credit_ok(v, n))
      credit_line_opt = n;
    else
      std::fprintf(stderr, "credit line: dollars from %ld to %ld in steps of 100000, or original, not '%s'\n",
                   CREDIT_MIN, MONEY_MAX, v);
  }
  if (!given("terror-damage") && (v = get("game", "terror_damage"))) {
    long n;
    if (money_ok(v, n))
      terror_damage_opt = n;
    else
      std::fprintf(stderr, "%s: dollars from 0 to %ld, not '%s'\n", "[settings] terror_damage", MONEY_MAX, v);
  }
  // The one option covers four keys in the file. Each key is checked by itself, so a faulty one
  // does not keep the other three from being used.
  if (!given("rudar-prize")) {
    const char* keys[4] = {"rudar_news", "rudar_culture", "rudar_shows", "rudar_series"};
    for (int i = 0; i < 4; ++i) {
      if (!(v = get("game", keys[i]))) continue;
      long n;
      if (money_ok(v, n))
        rudar_prize_opt[i] = n;
      else
        std::fprintf(stderr, "%s: dollars from 0 to %ld, not '%s'\n", keys[i], MONEY_MAX, v);
    }
  }
  // One row for each count: the key, the option that blocks it, its range and a reference to the
  // variable it sets. Because offers_ok writes only accepted numbers, the loop can hand it that
  // variable directly.
  struct {
    const char* key;
    const char* blocker;
    int lo, hi;
    int& target;
  } counts[] = {{"ad_offers", "ad-offers", offers_lo("ad_offers"), offers_hi("ad_offers"), ad_offers_opt},
                {"film_offers", "film-offers", offers_lo("film_offers"), offers_hi("film_offers"), film_offers_opt},
                {"auction_lots", "auction-lots", offers_lo("auction_lots"), offers_hi("auction_lots"), auction_lots_opt}};
  for (auto& c : counts) {
    if (given(c.blocker) || !(v = get("game", c.key))) continue;
    if (!offers_ok(v, c.lo, c.hi, c.target))
      std::fprintf(stderr, "%s: from %d to %d offers, not '%s'\n", ("[settings] " + std::string(c.key)).c_str(), c.lo,
                   c.hi, v);
  }
  yes_no_key("game", "skip_intro", "skip-intro", skip_intro_opt);
  yes_no_key("game", "fourth_speed", "fourth-speed", fourth_speed_opt);
  yes_no_key("game", "fast_rooms", "fast-rooms", fast_rooms);
  yes_no_key("game", "series_topicality", "series-topicality", series_top_opt);
  yes_no_key("game", "original_screenplays", "original-screenplays", orig_scripts_opt);
  yes_no_key("game", "ad_fit", "ad-fit", ad_fit_opt);
  if (!given("ai-improve") && (v = get("game", "ai_improve"))) {
    int m = parse_ai_improve(v);
    if (m >= 0)
      ai_improve_opt = m;
    else
      std::fprintf(stderr, "[settings] ai_improve: off, normal or strong, not '%s'\n", v);
  }
  // The rows that name an option are read by setting_read, exactly as on the command line. The
  // loop variable has to be a reference, since the row's address gives its index in setting_opts.
  for (const auto& s : zorbel::kSettingSpecs) {
    if (s.flag.empty() || given(s.flag.data()) || !(v = get(s.section.data(), s.key.data()))) continue;
    long n = setting_read(s, v);
    if (n >= 0)
      setting_opts[size_t(&s - zorbel::kSettingSpecs)] = n;
    else
      std::fprintf(stderr, "[settings] %s: %s, not '%s'\n", s.key.data(), setting_takes(s).c_str(), v);
  }
}

// Runs after the options and the settings file, because it judges their combined result. Returns
// -1 to go on or 2 to end the start.
int startup_checks() {
  fix_init();
  if (load_slot_opt && (seats_humans || new_game_opt || mp_load_opt)) {
    std::fprintf(stderr, "--load-slot: a single player's game, not with --new-game, --mp-load or --humans\n");
    return 2;
  }
  if (mp_load_opt && !seats_humans) {
    std::fprintf(stderr, "--mp-load needs --humans (the savegame's stations)\n");
    return 2;
  }
  if (dump_on_given) {
    unsigned seg = 0, off = 0;
    int used = 0;
    // %n comes after the second colon, so used stays 0 when that colon is missing, and the two
    // fields alone would not show it. For "10:4:out" used is 5, and the rest, "out", is the
    // folder; an empty rest is refused.
    if (std::sscanf(dump_on_text.c_str(), "%x:%x:%n", &seg, &off, &used) != 2 || used == 0 ||
        !dump_on_text[used] || seg > 0xFFFF || off > 0xFFFF) {
      std::fprintf(stderr, "--dump-on SEG:OFF:DIR\n");
      return 2;
    }
    // The same conversion as for --clamp: 10:4 gives LOADSEG * 16 + 0x104.
    dump_on_lin = (seg + LOADSEG) * 16u + off;
    dump_on_dir = dump_on_text.substr(size_t(used));
  }
  // The filter needs the native routines and a host that is ready for it. Otherwise the game
  // starts anyway with filter 0, sharp.
  if (display_filter == 4 && (use_native == 0 || difftest_on || !host_hr_ready())) {
    std::fprintf(stderr, "[display] the hr-pixel filter is not available in this run: sharp is used instead\n");
    display_filter = 0;
  }
  // Without --mips the default speed from options_reset stays in force.
  if (mips_given) insns_per_us = mips_opt;
  // A game folder that is not there would only show later as missing game files.
  struct stat st;
  const char* folder_fault = nullptr;
  // errno is read directly after stat, before another call can change it. A missing folder, or a
  // path that runs through a plain file, gets the short wording; other causes use the system's
  // text.
  if (::stat(game_dir.c_str(), &st) != 0)
    folder_fault = errno == ENOENT || errno == ENOTDIR ? "no such folder" : std::strerror(errno);
  else if (!S_ISDIR(st.st_mode))
    folder_fault = "not a folder";
  if (folder_fault) {
    std::fprintf(stderr, "--game %s: %s\n", game_dir.c_str(), folder_fault);
    return 2;
  }
  if (const char* t = std::getenv("TRACE_T")) {
    char* end = nullptr;
    // Base 0 also takes hexadecimal with a leading 0x. "1000" traces from 1000 to 1200, and
    // "1000:5000" sets the end itself.
    unsigned long long first = std::strtoull(t, &end, 0), last = first + 200;
    if (end && *end == ':') last = std::strtoull(end + 1, nullptr, 0);
    trace_from = first, trace_to = last;
  }
  return -1;
}

// Builds one line of key=value pairs separated by spaces, from the options as they stand after
// parsing and the hash that is passed in. An empty result means failure, so the caller has to test
// for it.
std::string mp_param_line(uint64_t files_hash) {
  auto out = [](std::string& s, const char* fmt, auto... a) {
    // One call adds at most 511 characters, which is one reason to build the line in several
    // parts.
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, a...);
    s += buf;
  };
  std::string humans;
  for (int i = 0; i < seats_n && i < 3; ++i) {
    if (i) humans += ",";
    humans += std::to_string(seat_station[i]);
  }
  // Names: space, percent and comma escaped; at most 127 characters, a name stopping where fewer
  // than five characters of room remain.
  std::string names;
  for (int k = 0; k < 3; ++k) {
    if (k) {
      // A comma is added only while the total stays within 127; otherwise the remaining names are
      // dropped.
      if (names.size() + 1 > 127) break;
      names += ",";
    }
    for (const char* p = new_game_names[k]; *p; ++p) {
      // An escaped character takes three places, so five places of room are enough for it and the
      // two commas that may follow. Names of 8 characters, all escaped, come to 3 * 24 + 2 = 74,
      // well below the limit.
      if (127 - names.size() < 5) break;
      // "A B" is sent as "A%20B", so a space does not end the pair and a comma does not start the
      // next name.
      if (*p == ' ' || *p == '%' || *p == ',')
        out(names, "%%%02X", unsigned(static_cast<unsigned char>(*p)));
      else
        names += *p;
    }
  }
  std::string start;
  // Tested before new_game_opt, because --mp-load sets that one too.
  if (mp_load_opt)
    out(start, "load:%016" PRIx64, mp_load_hash);
  else
    start = new_game_opt ? "new" : "setup";
  // A list that selects no fix is written as classic, just like no list at all, so both ways of
  // playing without fixes give the same line.
  std::string fixes = fix_spec && fix_mask ? fix_spec : "classic";
  // An unset count is 0 and is written as 10, the same as an explicit 10, so the two do not look
  // like different games.
  auto offers10 = [](int n) { return n < 11 ? 10 : n; };
  // An unset prize is -1 and is written as 0; money, credit and terror damage go out with their
  // -1.
  auto rudar = [](int i) { return rudar_prize_opt[i] < 0 ? 0L : rudar_prize_opt[i]; };
  std::string line;
  out(line, "humans=%s args=%s fixes=%s time=%s ", humans.c_str(), game_args.empty() ? "-" : game_args.c_str(),
      fixes.c_str(), logical_time ? "logical" : "classic");
  out(line, "speed4=%d aiimp=%d money=%ld credit=%ld terror=%ld rudar=%ld,%ld,%ld,%ld ", fourth_speed_opt,
      ai_improve_opt, start_money_opt, credit_line_opt, terror_damage_opt, rudar(0), rudar(1), rudar(2), rudar(3));
  out(line, "offers=%d filmoffers=%d lots=%d sertop=%d scripts=%d adfit=%d knock=%d ", offers10(ad_offers_opt),
      offers10(film_offers_opt), offers10(auction_lots_opt), series_top_opt, orig_scripts_opt, ad_fit_opt, knock_opt);
  out(line, "start=%s difficulty=%d names=%s seed=%ld files=%016" PRIx64 " build=%s", start.c_str(), difficulty_opt,
      names.c_str(), seed_opt, files_hash, qlm_build);
  if (line.size() >= 2048) {
    std::fprintf(stderr, "--mp: the game's parameters are too long\n");
    return {};
  }
  // Line breaks inside a value, such as the game's arguments, become spaces so that the result
  // stays a single line.
  for (char& c : line)
    if (c == '\n') c = ' ';
  return line;
}
