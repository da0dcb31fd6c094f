// The game-content services the server calls: a game folder is opened with the least the launcher
// needs. The font, the pictures, the editor, the pack and the AI picture-set routes have their own
// files (picture_hooks.cpp, editor_routes.cpp, pack_routes.cpp, ki.cpp).
#include <filesystem>
#include <regex>

#include "content/api.h"
#include "content/icon.h"
#include "content/packs.h"
#include "content/rsc.h"
#include "core/commands.h"
#include "core/content_api.h"
#include "core/files.h"
#include "core/messages.h"
#include "core/server.h"

Status content::readGameResources(const Game& g) {
  std::vector<std::filesystem::path> paths(g.paths.begin(), g.paths.end());
  auto r = content::readResources(paths);
  if (!r) return fail(r.error());
  return {};
}

