// The values of the settings whose row names an engine option (common/settings_schema.h), one
// slot per row (the other rows' slots stay unused): -1 when neither the option nor the settings
// file gave one, else yes/no 0 or 1, a choice the index of its word, a whole number itself. The
// command line and the settings file in app set them (options_reset puts them back to -1).
#pragma once
#include "settings_schema.h"

// Read one as setting_opts[zorbel::setting_index("game", "key")]; an unknown key does not compile.
extern long setting_opts[zorbel::kSettingCount];
