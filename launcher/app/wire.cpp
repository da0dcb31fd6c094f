/*
 * Connects core to the content and multiplayer code: it collects their functions in one
 * AppServices value, hands that over, then installs the route table.
 */
#include "app/wire.h"

#include "content/api.h"
#include "content/packs.h"
#include "core/content_api.h"
#include "mp/api.h"

void wireLauncher() {
  AppServices s;
  s.openGame = content::openGame;
  s.readGameResources = content::readGameResources;
  s.buildMod = [](const Game& g, const std::string& spec) { return content::buildMod(g, spec); };
  s.modDir = [](const std::string& name) { return content::modDir(name); };
  s.modsDir = [] { return content::modsDir(); };
  s.packBuildResources = content::packBuildResources;
  s.buildPackFolder = content::buildPackFolder;
  s.kiStop = content::kiStop;
  s.kiLeftovers = content::kiLeftovers;
  s.kiRunning = content::kiRunning;
  s.kiKnownSet = content::kiKnownSet;
  s.iconPNG = content::appIconPNG;
  s.buildCommand = content::buildCommand;
  s.iconsCommand = content::iconsCommand;
  s.mpLeave = mp::leaveLobby;
  s.serveCommand = mp::serveCommand;
  // s is moved from here, so a new service must be assigned above this call.
  setAppServices(std::move(s));
  setRouteTable(launcherRoutes());
}
