// Stand-ins for the game-content services the server calls, until those services land: their
// routes answer "not available"; a game folder is opened with the least the launcher needs. The
// font, the pictures and the pack routes have their services (picture_hooks.cpp, pack_routes.cpp).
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

std::optional<Answer> editorGet(Server&, const Route& r, const std::string&, bool) {
  if (r.empty()) return std::nullopt;
  const std::string& a = r[0];
  if ((a == "strings" && r.size() == 1) || (a == "original" && r.size() == 2) || (a == "mods" && r.size() == 3) ||
      (a == "selection" && r.size() == 2))
    return notAvailable("the content editor is");
  return std::nullopt;
}
std::optional<Answer> editorPost(Server&, const Route& r, const Json&, const std::string&) {
  if (!r.empty() && r[0] == "mods" && (r.size() == 1 || (r.size() == 3 && r[2] == "info")))
    return notAvailable("the content editor is");
  return std::nullopt;
}
std::optional<Answer> editorPut(Server&, const HttpRequest&, const Route& r, const std::string&) {
  if (r.size() == 3 && r[0] == "mods") return notAvailable("the content editor is");
  return std::nullopt;
}
Answer editorDelete(Server&, const Route& r, const std::string& lang) {
  if (r.size() == 2 && r[0] == "mods") return notAvailable("the content editor is");
  return errorAnswer(404, Msg("no such thing").in(lang));
}
Answer editorMeta(Server&, const std::string&) { return notAvailable("the content editor is"); }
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
