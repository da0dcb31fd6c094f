// The settings files: "settings.ini" (the game's settings, shared with the engine) and
// "multiplayer.ini" (the settings of network games). Readers fill in the defaults and never fail;
// writers touch only the lines of the changed keys and keep every other byte.
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"

using Sections = std::map<std::string, std::map<std::string, std::string>>;

// The settings folder ("zorbel" in XDG_CONFIG_HOME, else ~/.config/zorbel) and its files.
std::string settingsDir();
std::string settingsPath();
std::string mpSettingsPath();

// The default settings text, shared byte for byte with the engine.
std::string_view defaultSettingsText();

Sections sectioned(std::string_view text);
// The file's value of the key, empty when the file cannot be read or has none (no defaults).
std::string settingsValue(const std::string& path, std::string_view section, std::string_view key);
// {"path", "exists", "values": section -> key -> value}, the defaults under the file's values.
Json readSettings(const std::string& path);
Sections readSettingsValues(const std::string& path);

struct SchemaRow {
  std::string section, key, kind;  // kind: bool, int, choice, path, fixes
  JsonList opts;
  // The page's place of a row that names an engine option: its group, label and explanation
  // ({"en", "de"}); empty for the rows the page places by hand.
  std::string group;
  Json label, tip;
};
const std::vector<SchemaRow>& settingsSchema();
// The shared display, sound and input keys of settings.ini and multiplayer.ini.
const std::vector<std::pair<std::string, std::string>>& sharedKeys();
bool isSharedKey(std::string_view section, std::string_view key);

// A JSON value as the text a setting gets ("None", "True", "False", numbers as written).
std::string settingValue(const Json& v);
// The value a settings file gets, or the keyed message of an unknown key or a bad value.
Result<std::string> checkSetting(std::string_view section, std::string_view key, const Json& value);

struct Fix {
  std::string name, desc;
};
// The engine's fixes (asked once with --fixes=list); empty when the engine cannot tell.
std::vector<Fix> gameFixes();
// Tests: forget a stored fix list.
void resetGameFixes();
std::vector<Fix> parseFixList(std::string_view out);

struct SettingChange {
  std::string sec, key, val;
};
// The one settings lock of the process; held for every write of a settings file.
std::mutex& settingsLock();
Status writeSettings(const std::vector<SettingChange>& changes, const std::string& path);
Status writeSettingsLocked(const std::vector<SettingChange>& changes, const std::string& path);
// Two files of one folder that change together (settings.ini and multiplayer.ini share keys):
// after a kill both are old or both new (see replaceFiles). Under the settings lock.
Status writeSettingsPairLocked(const std::vector<SettingChange>& changesA, const std::string& pathA,
                               const std::vector<SettingChange>& changesB, const std::string& pathB);
// Completes a pair write that a kill interrupted in the folder of that settings file.
void settleSettings(const std::string& path);

std::vector<std::string> splitKeepEnds(std::string_view text);
std::vector<std::string> setLine(std::vector<std::string> lines, std::string_view section, std::string_view key,
                                 std::string_view value);

// readSettings with "schema", "fixes" and "play".
Json settingsDoc(const std::string& path);

// multiplayer.ini: made from settings.ini when missing, its mouse always "system".
Status ensureMP(const std::string& mp, const std::string& base);
// Copies the shared keys whose values differ from one file into the other, in one rewrite.
Status syncShared(const std::string& from, const std::string& to);
