// The launcher's help text.
#pragma once
#include <string>

// The language's template with "{top}", "{settings}" and "{files}".
std::string helpTemplate(const std::string& lang);
// The filled-in help text.
std::string helpText(const std::string& lang);
// ZORBEL_CMD when set and not empty, else "./play.sh".
std::string startCommand();
// The language of the console's texts: the game's language in the settings.
std::string consoleLanguage();
// The usage line of the pages' commands ("launcher", "editor").
std::string pagesUsage(const std::string& cmd);
// That line and the pages' options, one a line, as the help shows them.
std::string pagesHelp(const std::string& cmd, const std::string& lang);
