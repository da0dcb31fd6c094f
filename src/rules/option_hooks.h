// The options' and fixes' engine functions that the game loop, the seats and the network state text
// reach through their hook tables (they have no routine address).
#pragma once

// Installs them at start-up.
void rules_options_install();
// The rules' share of the engine's tool modes (the picture-set maker's tape composer); before any.
void rules_tools_install();
