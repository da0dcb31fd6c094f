// What the game-content folder offers the program's composition root (app/): its routes, which the
// route table lists, and the services core calls through its table (core/content_api.h).
#pragma once
#include <optional>
#include <string>

#include "content/game.h"
#include "core/answer.h"
#include "core/commands.h"
#include "core/content_api.h"
#include "core/http.h"
#include "core/json.h"
#include "core/result.h"
#include "core/route_table.h"

struct Server;

// ---- routes ----
// The content editor's routes: nullopt when the route is not theirs (a table the editor does not know).
std::optional<Answer> editorGet(Server& s, const Route& route, const std::string& lang, bool layer);
std::optional<Answer> editorPost(Server& s, const Route& route, const Json& body, const std::string& lang);
std::optional<Answer> editorPut(Server& s, const HttpRequest& req, const Route& route, const std::string& lang);
Answer editorDelete(Server& s, const Route& route, const std::string& lang);
Answer editorMeta(Server& s, const std::string& lang);
// The AI picture sets: GET ki and POST ki/<action>.
std::optional<Answer> kiGet(Server& s, const Route& route, const std::string& lang);
std::optional<Answer> kiPost(Server& s, const Route& route, const Json& body, const std::string& lang);
// Pictures: picture n of bank b (colour 0 transparent when asked), room pictures, the building plan.
Result<std::string> spritePNG(Server& s, int bank, int n, bool transparent);
Result<std::string> roomPNG(Server& s, int n);
Result<std::string> planPNG(Server& s);
// GET sprite/<bank>/<n>[.png], picture/<bank>[.png], room/<n>[.png], plan.png: a PNG or a 400.
Answer spriteRoute(const RouteCall& c);
Answer pictureRoute(const RouteCall& c);
Answer roomRoute(const RouteCall& c);
Answer planRoute(const RouteCall& c);
HttpResponse serveFont(Server& s, const std::string& lang);
// The packs list and the information on a pack selection.
Answer listModsRoute(Server& s, const std::string& lang);
Answer packsInfo(Server& s, const std::string& spec, const std::string& lang);

// ---- services core calls ----
namespace content {
Status readGameResources(const Game& g);
void kiStop();
void kiLeftovers();
bool kiRunning();
bool kiKnownSet(const std::string& path);
// The application icon, size x size; variant 0 the tile, 1 the About box's.
std::string appIconPNG(const void* resources, int size, int variant);
int buildCommand(const Args& args);  // "build SPEC [--game DIR]"
int iconsCommand(const Args& args);  // "icons DIR"
Result<std::string> buildPackFolder(const std::string& gameDir, const std::string& spec);
}  // namespace content
