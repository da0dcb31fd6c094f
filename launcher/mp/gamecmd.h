// The launcher command line of a network game from the lobby's "go" message, with the settings'
// limits. Every client of one game builds the same rule options from the same message.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace mp {

bool fixListOK(const std::string& s);
std::vector<std::string> fixesArgs(const Json& v);
bool seatKeyOK(const std::string& s);
// Four prize amounts 0..100,000,000, else [0, 0, 0, 0].
JsonList rudarPrize(const Json& v);
// A numeric setting within its limits (whole numbers only), else its default; "credit" 0 stays 0.
std::int64_t checkedSetting(const std::string& key, const Json* v);

// What the command needs of the client besides the message.
struct GoContext {
  Json save;  // the client's savegame status: "hash", "path"
  Json mods;  // the client's packs status: "status", "hash", "dir"
  std::string settingsPath;
  std::function<Result<std::string>()> address;  // the engine's game server address
  std::function<std::string()> saveDir;          // the folder for the nights, or ""
};
// The launcher command line; the launcher core hands a seat key ("--mp-key") to the engine
// through its environment.
Result<std::vector<std::string>> command(const Json& go, const GoContext& ctx);
// The command line as shown and logged: a seat key as "*".
std::vector<std::string> hideKey(std::vector<std::string> args);

}  // namespace mp
