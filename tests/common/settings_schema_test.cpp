#include <gtest/gtest.h>

#include <map>
#include <string>

#include "settings_default.h"
#include "settings_schema.h"

using namespace zorbel;

namespace {
// key -> value of the default text, "section.key".
std::map<std::string, std::string> default_values() {
  std::map<std::string, std::string> out;
  std::string_view t = settings_default_text();
  std::string section;
  while (!t.empty()) {
    auto nl = t.find('\n');
    std::string_view line = t.substr(0, nl);
    t = nl == t.npos ? std::string_view() : t.substr(nl + 1);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      section = std::string(line.substr(1, line.find(']') - 1));
      continue;
    }
    auto eq = line.find(" =");
    std::string value(line.substr(eq + 2));
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    out[section + "." + std::string(line.substr(0, eq))] = value;
  }
  return out;
}
}  // namespace

// The declaration and the default text name the same keys, and each default is a value its
// declaration takes.
TEST(SettingsSchema, MatchesTheDefaultText) {
  auto defaults = default_values();
  EXPECT_EQ(defaults.size(), std::size(kSettingSpecs));
  for (const auto& s : kSettingSpecs) {
    std::string name = std::string(s.section) + "." + std::string(s.key);
    auto it = defaults.find(name);
    ASSERT_NE(it, defaults.end()) << name;
    const std::string& v = it->second;
    switch (s.kind) {
      case SettingKind::yes_no:
      case SettingKind::choice: {
        bool listed = false;
        for (auto c : s.choices) listed |= !c.empty() && c == v;
        EXPECT_TRUE(listed) << name << " = " << v;
        break;
      }
      case SettingKind::whole: {
        if (v == s.word) break;
        long long n = std::stoll(v);
        EXPECT_TRUE(n >= s.lo && n <= s.hi && (s.step == 0 || n % s.step == 0)) << name << " = " << v;
        break;
      }
      case SettingKind::path:
      case SettingKind::fixes:
        break;
    }
  }
  EXPECT_EQ(setting_spec("game", "nothing"), nullptr);
}

// A row that names an engine option is one the generic reading takes (yes/no, a whole number
// without a word, a choice), with its help in both languages and an option no other row has; a
// row placed on the pages has its label in both languages.
TEST(SettingsSchema, RowsWithAnOptionOrAPlaceAreComplete) {
  for (const auto& s : kSettingSpecs) {
    std::string name = std::string(s.section) + "." + std::string(s.key);
    if (!s.flag.empty()) {
      EXPECT_TRUE(s.kind == SettingKind::yes_no || s.kind == SettingKind::choice ||
                  (s.kind == SettingKind::whole && s.word.empty()))
          << name;
      EXPECT_FALSE(s.help.en.empty() || s.help.de.empty()) << name;
      for (const auto& t : kSettingSpecs) EXPECT_TRUE(&t == &s || t.flag != s.flag) << name;
    }
    if (!s.group.empty()) {
      EXPECT_FALSE(s.flag.empty()) << name << ": the pages place the rows without an option by hand";
      EXPECT_FALSE(s.label.en.empty() || s.label.de.empty()) << name;
    }
  }
}
