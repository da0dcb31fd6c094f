// The launcher's help text.
#pragma once
#include <string>

// The language's template with "{top}", "{settings}" and "{files}".
std::string helpTemplate(const std::string& lang);
// The filled-in help text.
std::string helpText(const std::string& lang);
// ZORBEL_CMD when set and not empty, else "./play.sh".
std::string startCommand();
