// The default text of "settings.ini", shared byte for byte by the engine and the launcher: both
// write it as a user's new file.
#pragma once
#include <string_view>

namespace zorbel {
// Made once from the rows of settings_schema.h: the header, then per section its keys, each
// under its comment.
std::string_view settings_default_text();
}  // namespace zorbel
