// Play options and the engine's command line: every start of the engine goes through
// prepareStart (the command line, the pages and the lobby).
#pragma once
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/process.h"
#include "core/result.h"

struct PlayOptions {
  std::string lang;       // "d" or "e"
  std::string fixes;      // "--classic", "--fixes" or "--fixes=LIST"
  std::string settings;   // "--settings=FILE" when given
  std::string pack;       // one pack name or several joined with "+"
  std::string gameFiles;  // a folder of game files to play from directly
  std::string record;     // record file
  std::string mpKey;      // the network game's key: handed over in the environment only
  Args pass;              // engine options passed on, in their order
  bool lifted = false, intro = false;
};

// The environment variable that carries the network game key to the engine, so that the key
// never stands on a command line that every local user can read.
inline constexpr const char* kMpKeyEnv = "QLM_MP_KEY";

// A usage fault; its text ends in " -- the options: ./play.sh -h".
Result<PlayOptions> parsePlay(const Args& args);
// The engine's argument vector. A "--mp-key" among the options is left out of it: give the
// engine engineEnv(options) in its environment.
Result<Args> prepareStart(const Args& options, bool built, bool introAllowed);
// Environment entries the engine needs beyond the launcher's own ("QLM_MP_KEY=..." when the
// options carry a network key).
Env engineEnv(const Args& options);
// The folder of an engine vector's "--game" (absolute), "" without one.
std::string gameFolderOf(const Args& argv);
// Replaces the launcher with the engine (in the root, with the launcher's environment and
// extraEnv), which takes the safe it plays from (core/safes.h); returns 2 when the safe is in use
// or the program cannot be started.
int startGame(const Args& argv, const Env& extraEnv = {});

std::string enginePath();  // the built engine qlm-dec
// The keyed error for an engine program that is not there.
Error engineMissing(const std::string& path);
// Whether the folder holds the game's two files and the engine could play them; the fault names the
// folder and, where the game is missing, how to give it or to try the test game.
Status checkGameFolder(const std::string& folder);
std::string gameDir();     // the folder of the user's game files
// The game folder the local server took into use: gameDir() answers it from then on (this
// multi-threaded process does not set GAME in its own environment).
void setGameInUse(std::string dir);
Status copyMissing(const std::vector<std::string>& names, const std::string& from, const std::string& to);
// The intro player (build/bin/qlm-intro) and the machine-level build (build/bin/qlm) are outside
// programs this build does not make: used when someone placed them there, else this error.
Status needBuilt(const std::string& path, const std::string& what);
Status playIntro(const std::string& game);
// Go-style %q: a double-quoted text with backslash escapes.
std::string quoteArg(std::string_view s);
