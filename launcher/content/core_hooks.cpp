// The check the server makes before it takes a game folder into use (through core's services table,
// filled by app/wire.cpp). The font, the pictures, the editor, the pack and the AI picture-set routes
// have their own files (picture_hooks.cpp, editor_routes.cpp, pack_routes.cpp, ki.cpp).
#include <filesystem>

#include "content/api.h"
#include "content/rsc.h"

Status content::readGameResources(const Game& g) {
  std::vector<std::filesystem::path> paths(g.paths.begin(), g.paths.end());
  auto r = content::readResources(paths);
  if (!r) return fail(r.error());
  return {};
}

