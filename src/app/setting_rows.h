// How the engine reads the settings rows that name an option (common/settings_schema.h): one
// check for the command line and the settings file, and their lines in --help.
#pragma once
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "settings_schema.h"

// What a row takes, for its messages: "yes or no", "from 10 to 17 offers", "a, b or c".
std::string setting_takes(const zorbel::SettingSpec& s);
// The value of `text` for the row (yes/no 0 or 1, a choice the index of its word, a whole
// number itself), or -1 when the row does not take it.
long setting_read(const zorbel::SettingSpec& s, const char* text);
// A row's option as the usage line and the help show it: --name[=yes|no], --name N, --name a|b|c.
std::string setting_form(const zorbel::SettingSpec& s);
// The --help lines of the rows in these sections that name an option.
std::string setting_help_lines(std::span<const zorbel::SettingSpec> rows,
                               std::initializer_list<std::string_view> sections);
