// Entry points of the launcher's commands; launcherMain picks one by the first argument.
#pragma once
#include <string>
#include <vector>

using Args = std::vector<std::string>;

int serveCommand(const Args& args);  // multiplayer hub (launcher/mp)
int buildCommand(const Args& args);  // build a pack into a game folder (launcher/content)
int iconsCommand(const Args& args);  // write the application icons (launcher/content)
