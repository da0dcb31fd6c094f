// The launcher's state file "launcher.json" in the settings folder: the game folder chosen on
// the setup page and the desktop window's last place.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/result.h"

struct WindowPlace {
  std::int64_t x = -1, y = -1, width = 0, height = 0;
  bool maximised = false;  // X, Y, Width and Height are then the last normal place
};

struct LauncherState {
  std::string game;
  std::optional<WindowPlace> window;
};

std::string statePath();
// What the file holds; a missing or broken file gives what could be read, at worst nothing.
LauncherState loadState();
// Under the state lock: load, apply the change, write back whole.
Status changeState(const std::function<void(LauncherState&)>& change);
// The file's text (one space per level, "<", ">" and "&" escaped, a line feed at the end).
std::string encodeState(const LauncherState& s);
