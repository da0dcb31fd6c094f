// The keys of "settings.ini", declared once for the engine and the launcher: one row per key.
// A row gives the key's kind and range, its default and the comment above it in the default text.
// A row that also names an engine option (.option) is mapped without further code: the engine
// keeps its value (setting_opt), reads the option and the file's key, lists it in --help; the
// launcher passes the option through, shows it in its help and on its page (.page) in both
// languages. The rows without .option are the older keys the engine maps by hand (app/cmdline.cpp).
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace zorbel {

enum class SettingKind {
  yes_no,  // one of two words (choices[0], choices[1]); yes/true/on/1 and no/false/off/0 are read
  whole,   // a whole number from lo to hi, a multiple of step when step > 0, or the word `word`
  choice,  // one of choices
  path,    // a file name, empty for none
  fixes,   // all, none, or a comma-separated list of fix names
};

// A text in the launcher's two languages.
struct SettingWords {
  std::string_view en, de;
};

struct SettingSpec {
  std::string_view section, key;
  SettingKind kind;
  long long lo = 0, hi = 0, step = 0;
  std::string_view word;
  std::array<std::string_view, 5> choices{};
  std::string_view def;   // the value in the default text
  std::string_view note;  // the comment above it there, lines split by '\n'; empty: none
  // Engine option (without "--"), empty when the engine maps the key by hand; for whole numbers
  // the unit its messages name ("offers"); the one-line help of the engine and the launcher.
  std::string_view flag, unit;
  SettingWords help;
  // The launcher page: the group (a legend of the rules panel; "display", "sound" or "input" put
  // it on the Settings page's card of that section), the label and the short explanation.
  std::string_view group;
  SettingWords label, tip;

  constexpr SettingSpec text(std::string_view value, std::string_view comment = {}) const {
    SettingSpec s = *this;
    s.def = value, s.note = comment;
    return s;
  }
  constexpr SettingSpec option(std::string_view name, SettingWords help_line, std::string_view unit_word = {}) const {
    SettingSpec s = *this;
    s.flag = name, s.help = help_line, s.unit = unit_word;
    return s;
  }
  constexpr SettingSpec page(std::string_view in_group, SettingWords label_words, SettingWords tip_words = {}) const {
    SettingSpec s = *this;
    s.group = in_group, s.label = label_words, s.tip = tip_words;
    return s;
  }
};

inline constexpr long long kSettingMoneyMax = 100000000;

namespace setting_rows {
constexpr SettingSpec row(std::string_view section, std::string_view key, SettingKind kind) {
  SettingSpec s{};
  s.section = section, s.key = key, s.kind = kind;
  return s;
}
constexpr SettingSpec yes_no(std::string_view section, std::string_view key, std::array<std::string_view, 5> words) {
  SettingSpec s = row(section, key, SettingKind::yes_no);
  s.choices = words;
  return s;
}
constexpr SettingSpec whole(std::string_view section, std::string_view key, long long lo, long long hi,
                            long long step = 0, std::string_view word = {}) {
  SettingSpec s = row(section, key, SettingKind::whole);
  s.lo = lo, s.hi = hi, s.step = step, s.word = word;
  return s;
}
constexpr SettingSpec choice(std::string_view section, std::string_view key, std::array<std::string_view, 5> values) {
  SettingSpec s = row(section, key, SettingKind::choice);
  s.choices = values;
  return s;
}
constexpr SettingSpec path_key(std::string_view section, std::string_view key) {
  return row(section, key, SettingKind::path);
}
constexpr SettingSpec fixes_key(std::string_view section, std::string_view key) {
  return row(section, key, SettingKind::fixes);
}
}  // namespace setting_rows

// The rows in the order of the default text; a section's keys stay together.
inline constexpr SettingSpec kSettingSpecs[] = {
    setting_rows::yes_no("display", "fullscreen", {"no", "yes"})
        .text("no", "Start in fullscreen. F11, Alt+Enter or Cmd+F switch while playing; the choice is remembered here."),
    setting_rows::whole("display", "scale", 1, 8)
        .text("3", "Window size: this many times 320x240."),
    setting_rows::choice("display", "aspect", {"4:3", "square", "stretch"})
        .text("4:3", "Picture shape: 4:3 like a VGA monitor, square pixels (16:10), or stretch to fill\n"
              "the whole window or screen."),
    setting_rows::choice("display", "filter", {"sharp", "nearest", "linear", "mmpx", "hr-pixel"})
        .text("sharp", "Picture filter: sharp, nearest, linear, mmpx (smoothed edges and diagonals in the\n"
              "picture's own colours) or hr-pixel (drawn at 4x: finer font, exact frames and bars)."),
    setting_rows::path_key("display", "ai_pictures")
        .text("", "An AI picture set (a .ki file) made from your own game files; it shows with the filter\n"
              "hr-pixel. Empty: none. Ctrl+K (Cmd+K on the Mac) switches it on and off while playing."),
    setting_rows::yes_no("display", "integer", {"no", "yes"})
        .text("no", "Whole-number scale factors only."),
    setting_rows::yes_no("display", "cast_fit", {"no", "yes"})
        .text("no", "The production shop shows each actor's fit for the role in per cent instead of three bars."),
    setting_rows::choice("game", "language", {"english", "german", "ask"})
        .text("english", "Language of the game: english, german, or ask (the game's own question at the start)."),
    setting_rows::yes_no("game", "classic", {"no", "yes"})
        .text("no", "yes: exactly the unchanged game, with none of its faults fixed, whatever \"fixes\" says."),
    setting_rows::fixes_key("game", "fixes")
        .text("all", "Fixes of the game's faults: all, none, or a comma-separated list of fix names\n"
              "(qlm-dec --fixes=list prints them)."),
    setting_rows::whole("game", "start_money", 0, kSettingMoneyMax)
        .text("200000", "Cash at the start of a new game, 0 to 100000000 dollars (the game's own: 200000;\n"
              "the credit stays at 200000)."),
    setting_rows::whole("game", "credit_line", 300000, kSettingMoneyMax, 100000, "original")
        .text("700000", "The most the boss lends (at an image of 10 to 49), 300000 to 100000000 in steps of\n"
              "100000: 200000 at the start, 100000 more each day from day 2. \"original\": the game's\n"
              "own credit, with the fix credit-repay off."),
    setting_rows::whole("game", "terror_damage", 0, kSettingMoneyMax)
        .text("50000", "What a terrorist's bomb costs the owner of the room, 0 to 100000000 dollars\n"
              "(0: no repair costs and no message)."),
    setting_rows::whole("game", "rudar_news", 0, kSettingMoneyMax)
        .text("0", "Prize money of the award in each category, 0 to 100000000 dollars: news, culture,\n"
              "shows and series."),
    setting_rows::whole("game", "rudar_culture", 0, kSettingMoneyMax)
        .text("0"),
    setting_rows::whole("game", "rudar_shows", 0, kSettingMoneyMax)
        .text("0"),
    setting_rows::whole("game", "rudar_series", 0, kSettingMoneyMax)
        .text("0"),
    setting_rows::yes_no("game", "fourth_speed", {"no", "yes"})
        .text("no", "A fourth game speed in the planner, twice the fastest."),
    setting_rows::yes_no("game", "skip_intro", {"no", "yes"})
        .text("no", "Go straight to the game's first screen, without the title sequence."),
    setting_rows::yes_no("game", "fast_rooms", {"no", "yes"})
        .text("no", "Change rooms without the wipe and the loading wait."),
    setting_rows::yes_no("game", "series_topicality", {"no", "yes"})
        .text("yes", "The series card shows how topical the series still is."),
    setting_rows::yes_no("game", "original_screenplays", {"no", "yes"})
        .text("no", "The 23 unfinished screenplays (shows 25-33, series 37-50), completed and offered by\n"
              "the screenplay agency."),
    setting_rows::yes_no("game", "ad_fit", {"no", "yes"})
        .text("yes", "The ad agency's offers are drawn for the stations' audience."),
    setting_rows::choice("game", "ai_improve", {"off", "normal", "strong"})
        .text("off", "Computer players build up their transmitters after you do: off, normal or strong."),
    setting_rows::whole("game", "ad_offers", 10, 17)
        .text("10", "Contracts the ad agency offers at a time, 10 to 17."),
    setting_rows::whole("game", "film_offers", 10, 17)
        .text("10", "Films and series the film dealer offers at a time, 10 to 17."),
    setting_rows::whole("game", "auction_lots", 10, 20)
        .text("10", "Lots of the film auction at a time, 10 to 20."),
    setting_rows::yes_no("sound", "sound", {"off", "on"})
        .text("on"),
    setting_rows::choice("input", "mouse", {"captured", "free", "system"})
        .text("captured", "Mouse: captured (the game takes the mouse; Pause releases it), free (the system\n"
              "pointer moves the game's cursor and can leave the window), or system (like free,\n"
              "and the system's arrow is the game's)."),
    setting_rows::yes_no("input", "tv_back", {"no", "yes"})
        .text("no", "A tap on the TV family's monitor acts as the right button (back, out of a room)."),
};

inline constexpr size_t kSettingCount = std::size(kSettingSpecs);

// A row's option as help and usage lines show it: --flag[=yes|no], --flag<sep>N or
// --flag<sep>a|b|c (the engine's help puts a blank before the value, the launcher's an equals sign).
inline std::string setting_option_form(const SettingSpec& s, char sep) {
  std::string form = "--" + std::string(s.flag);
  if (s.kind == SettingKind::yes_no) return form + "[=yes|no]";
  if (s.kind == SettingKind::whole) return form + sep + "N";
  for (auto c : s.choices)
    if (!c.empty()) form += sep + std::string(c), sep = '|';
  return form;
}

// The declaration of a key; nullptr for a key the file does not have.
constexpr const SettingSpec* setting_spec(std::string_view section, std::string_view key) {
  for (const auto& s : kSettingSpecs)
    if (s.section == section && s.key == key) return &s;
  return nullptr;
}

// The row number of a key, for tables with one slot per row; a key the file does not have fails
// to compile.
consteval size_t setting_index(std::string_view section, std::string_view key) {
  const SettingSpec* s = setting_spec(section, key);
  if (!s) throw "no such setting";
  return size_t(s - kSettingSpecs);
}

// The comment at the top of the default text.
inline constexpr std::string_view kSettingsHeader =
    "Zorbel settings, shared by the launcher and the engine. An engine option on the command line\n"
    "overrides the setting of the same name for that one run (e.g. --fullscreen, --args d).";

}  // namespace zorbel
