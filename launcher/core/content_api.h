// What the server uses of the game-content and multiplayer services. Until those services land,
// launcher/content/core_hooks.cpp answers their routes with a plain "not available" and opens a game
// folder with the least the launcher needs; launcher/mp/mp_routes.cpp answers the multiplayer routes
// "not available" while no lobby client is in the build.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/game.h"
#include "core/answer.h"
#include "core/http.h"
#include "core/json.h"
#include "core/result.h"

struct Server;

// An opened game folder.
using Game = content::Game;

using Route = std::vector<std::string>;

// ---- game content ----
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
// Routes of the content editor and the AI picture sets: nullopt when the route is not theirs.
std::optional<Answer> editorGet(Server& s, const Route& route, const std::string& lang, bool layer);
std::optional<Answer> editorPost(Server& s, const Route& route, const Json& body, const std::string& lang);
std::optional<Answer> editorPut(Server& s, const HttpRequest& req, const Route& route, const std::string& lang);
Answer editorDelete(Server& s, const Route& route, const std::string& lang);
Answer editorMeta(Server& s, const std::string& lang);
std::optional<Answer> kiGet(Server& s, const Route& route, const std::string& lang);
std::optional<Answer> kiPost(Server& s, const Route& route, const Json& body, const std::string& lang);
void kiStop();
void kiLeftovers();
bool kiRunning();
// Whether the path names a picture set file in the launcher's own sets folder.
bool kiKnownSet(const std::string& path);
// Pictures: picture n of bank b (colour 0 transparent when asked), room pictures, the building plan.
Result<std::string> spritePNG(Server& s, int bank, int n, bool transparent);
Result<std::string> roomPNG(Server& s, int n);
Result<std::string> planPNG(Server& s);
HttpResponse serveFont(Server& s, const std::string& lang);
// The application icon (a small television set), size x size; variant 0 the tile, 1 the About
// box's; empty when it cannot be made.
std::string iconPNG(const void* resources, int size, int variant);
// The packs list and the information on a pack selection.
Answer listModsRoute(Server& s, const std::string& lang);
Answer packsInfo(Server& s, const std::string& spec, const std::string& lang);

// ---- multiplayer ----
// GET mp, mp/saves, mp/find, mp/rooms (mp/defaults is the server's own).
Answer mpGet(Server& s, const Route& route, const HttpRequest& req, const std::string& lang);
// POST mp/<action> and mp/saves/<op>.
Answer mpPost(Server& s, const Route& route, const Json& body, const HttpRequest& req, const std::string& lang);
// The lobby client "me" leaves its lobby (before the launcher ends).
void mpLeave(Server& s);
// The folder of network savegames: ZORBEL_MP_SAVES, the self-test's folder of who, or "mp-saves"
// beside the settings file.
std::string mpSavesDir(bool test, const std::string& who);
// Builds the documents once into <root>/build/mp/<hash> (marker "built") and returns the folder.
Result<std::string> buildMP(const Game& game, const content::Docs& docs, const std::string& hash);
