// What each key of "settings.ini" takes, declared once for the engine and the launcher. The
// defaults are not repeated here: they are the values of the default text (settings_default.ini),
// which both programs write as the new file.
#pragma once
#include <array>
#include <string_view>

namespace zorbel {

enum class SettingKind {
  yes_no,  // one of two words (choices[0], choices[1]); yes/true/on/1 and no/false/off/0 are read
  whole,   // a whole number from lo to hi, a multiple of step when step > 0, or the word `word`
  choice,  // one of choices
  path,    // a file name, empty for none
  fixes,   // all, none, or a comma-separated list of fix names
};

struct SettingSpec {
  std::string_view section, key;
  SettingKind kind;
  long long lo = 0, hi = 0, step = 0;
  std::string_view word;
  std::array<std::string_view, 5> choices{};
};

inline constexpr long long kSettingMoneyMax = 100000000;

namespace setting_rows {
constexpr SettingSpec yes_no(std::string_view section, std::string_view key, std::array<std::string_view, 5> words) {
  return {section, key, SettingKind::yes_no, 0, 0, 0, {}, words};
}
constexpr SettingSpec whole(std::string_view section, std::string_view key, long long lo, long long hi,
                            long long step = 0, std::string_view word = {}) {
  return {section, key, SettingKind::whole, lo, hi, step, word, {}};
}
constexpr SettingSpec choice(std::string_view section, std::string_view key, std::array<std::string_view, 5> values) {
  return {section, key, SettingKind::choice, 0, 0, 0, {}, values};
}
constexpr SettingSpec path_key(std::string_view section, std::string_view key) {
  return {section, key, SettingKind::path, 0, 0, 0, {}, {}};
}
constexpr SettingSpec fixes_key(std::string_view section, std::string_view key) {
  return {section, key, SettingKind::fixes, 0, 0, 0, {}, {}};
}
}  // namespace setting_rows

inline constexpr SettingSpec kSettingSpecs[] = {
    setting_rows::yes_no("display", "fullscreen", {"no", "yes"}),
    setting_rows::whole("display", "scale", 1, 8),
    setting_rows::choice("display", "aspect", {"4:3", "square", "stretch"}),
    setting_rows::choice("display", "filter", {"sharp", "nearest", "linear", "mmpx", "hr-pixel"}),
    setting_rows::yes_no("display", "integer", {"no", "yes"}),
    setting_rows::yes_no("display", "cast_fit", {"no", "yes"}),
    setting_rows::path_key("display", "ai_pictures"),
    setting_rows::choice("game", "language", {"english", "german", "ask"}),
    setting_rows::yes_no("game", "classic", {"no", "yes"}),
    setting_rows::fixes_key("game", "fixes"),
    setting_rows::whole("game", "start_money", 0, kSettingMoneyMax),
    setting_rows::whole("game", "credit_line", 300000, kSettingMoneyMax, 100000, "original"),
    setting_rows::whole("game", "terror_damage", 0, kSettingMoneyMax),
    setting_rows::whole("game", "rudar_news", 0, kSettingMoneyMax),
    setting_rows::whole("game", "rudar_culture", 0, kSettingMoneyMax),
    setting_rows::whole("game", "rudar_shows", 0, kSettingMoneyMax),
    setting_rows::whole("game", "rudar_series", 0, kSettingMoneyMax),
    setting_rows::yes_no("game", "fourth_speed", {"no", "yes"}),
    setting_rows::yes_no("game", "skip_intro", {"no", "yes"}),
    setting_rows::yes_no("game", "fast_rooms", {"no", "yes"}),
    setting_rows::yes_no("game", "series_topicality", {"no", "yes"}),
    setting_rows::yes_no("game", "original_screenplays", {"no", "yes"}),
    setting_rows::yes_no("game", "ad_fit", {"no", "yes"}),
    setting_rows::choice("game", "ai_improve", {"off", "normal", "strong"}),
    setting_rows::whole("game", "ad_offers", 10, 17),
    setting_rows::whole("game", "film_offers", 10, 17),
    setting_rows::whole("game", "auction_lots", 10, 20),
    setting_rows::yes_no("sound", "sound", {"off", "on"}),
    setting_rows::choice("input", "mouse", {"captured", "free", "system"}),
    setting_rows::yes_no("input", "tv_back", {"no", "yes"}),
};

// The declaration of a key; nullptr for a key the file does not have.
constexpr const SettingSpec* setting_spec(std::string_view section, std::string_view key) {
  for (const auto& s : kSettingSpecs)
    if (s.section == section && s.key == key) return &s;
  return nullptr;
}

}  // namespace zorbel
