// Opening a page (or a folder) with the user's browser or the system's opener.
#pragma once
#include <string>
#include <vector>

// The command that opens the URL: $BROWSER's first entry, else xdg-open.
std::vector<std::string> browserCommand(const std::string& url);
// Starts that command detached (own session); a failure to start is ignored.
void openBrowser(const std::string& url);
