// Stand-ins for the game-content services the server calls, until those services land: their
// routes answer "not available"; a game folder is opened with the least the launcher needs. The
// font, the pictures, the editor and the pack routes have their services (picture_hooks.cpp,
// editor_routes.cpp, pack_routes.cpp).
#include <filesystem>
#include <regex>

#include "content/icon.h"
#include "content/packs.h"
#include "content/rsc.h"
#include "core/commands.h"
#include "core/content_api.h"
#include "core/files.h"
#include "core/messages.h"
#include "core/server.h"

namespace {
Answer notAvailable(const char* what) {
  return errorAnswer(501, std::string(what) + " not available in this build");
}
}  // namespace

Result<std::shared_ptr<const Game>> openGame(const std::string& folder) { return content::openGame(folder); }

Status readGameResources(const Game& g) {
  std::vector<std::filesystem::path> paths(g.paths.begin(), g.paths.end());
  auto r = content::readResources(paths);
  if (!r) return fail(r.error());
  return {};
}

Result<std::string> buildMod(const Game& g, const std::string& spec) { return content::buildMod(g, spec); }

Result<std::string> modDir(const std::string& name) { return content::modDir(name); }

std::string modsDir() { return content::modsDir(); }

std::optional<Answer> kiGet(Server&, const Route& r, const std::string&) {
  if (r.size() == 1 && r[0] == "ki") return notAvailable("AI picture sets are");
  return std::nullopt;
}
std::optional<Answer> kiPost(Server&, const Route& r, const Json&, const std::string&) {
  if (r.size() == 2 && r[0] == "ki") return notAvailable("AI picture sets are");
  return std::nullopt;
}
void kiStop() {}
void kiLeftovers() {}
bool kiRunning() { return false; }
