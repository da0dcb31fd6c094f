// What core uses of the folders above it (content: game folders, packs, AI picture sets, icons;
// mp: the lobby and the hub). Core includes nothing of theirs: it calls them through this table,
// which the program's composition root (app/wire.cpp) fills once at start. A service left empty
// answers that it is not in this build.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/game.h"
#include "core/result.h"

struct Server;

// An opened game folder.
using Game = content::Game;

using Route = std::vector<std::string>;

struct AppServices {
  // ---- game content ----
  std::function<Result<std::shared_ptr<const Game>>(const std::string& folder)> openGame;
  std::function<Status(const Game&)> readGameResources;
  std::function<Result<std::string>(const Game&, const std::string& spec)> buildMod;
  std::function<Result<std::string>(const std::string& name)> modDir;
  std::function<std::string()> modsDir;
  std::function<std::vector<int>()> packBuildResources;
  std::function<Result<std::string>(const std::string& gameDir, const std::string& spec)> buildPackFolder;
  std::function<void()> kiStop;
  std::function<void()> kiLeftovers;
  std::function<bool()> kiRunning;
  std::function<bool(const std::string& path)> kiKnownSet;
  std::function<std::string(const void* resources, int size, int variant)> iconPNG;
  std::function<int(const Args&)> buildCommand;
  std::function<int(const Args&)> iconsCommand;
  // ---- multiplayer ----
  std::function<void(Server&)> mpLeave;
  std::function<int(const Args&)> serveCommand;
};

// Set once at start, before any server or command runs.
void setAppServices(AppServices services);
const AppServices& appServices();

// ---- the services, called by their names ----
Result<std::shared_ptr<const Game>> openGame(const std::string& folder);
// Checks that the game's resource files can be read (the server takes the game into use then).
Status readGameResources(const Game& g);
// Builds a pack selection into its safe for the game's files (packSafeFor); returns that folder.
Result<std::string> buildMod(const Game& g, const std::string& spec);
// The resources a pack build writes over the game's (tables, their texts, the start savegame, the
// studios); the rest of a build is the game's own.
std::vector<int> packBuildResources();
// A pack's folder; the name must be 1-40 letters, digits, "-" or "_".
Result<std::string> modDir(const std::string& name);
std::string modsDir();
void kiStop();
void kiLeftovers();
bool kiRunning();
// Whether the path names a picture set file in the launcher's own sets folder.
bool kiKnownSet(const std::string& path);
// The application icon (a small television set), size x size; variant 0 the tile, 1 the About
// box's; empty when it cannot be made.
std::string iconPNG(const void* resources, int size, int variant);
// The lobby client "me" leaves its lobby (before the launcher ends).
void mpLeave(Server& s);
