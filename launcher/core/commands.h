// Entry points of the launcher's commands; launcherMain picks one by the first argument.
#pragma once
#include <string>
#include <vector>

#include "core/result.h"

using Args = std::vector<std::string>;

// serve, build and icons are mp's and content's: they run through core's services table
// (core/content_api.h).
int serveCommand(const Args& args);  // multiplayer hub (launcher/mp)
int buildCommand(const Args& args);  // build a pack into a game folder (launcher/content)
int iconsCommand(const Args& args);  // write the application icons (launcher/content)
int probeCommand(const Args& args);  // "probe URL": 0 on an HTTP 200 answer
int showHelp();

// The pages: no arguments, "launcher" and "editor" serve them in the launcher's window
// (launcher/core server). cmdName is the page name, page the start page ("#launcher").
int serveCommandPages(const Args& args, const std::string& cmdName, const std::string& page);

// Builds a pack selection (one pack name or several joined with "+") over the game files
// in gameDir into the root's build/mods/<spec>; returns that folder (launcher/content).
Result<std::string> buildPackFolder(const std::string& gameDir, const std::string& spec);

// The launcher's command dispatch on the arguments after the program name.
int run(const Args& args);
