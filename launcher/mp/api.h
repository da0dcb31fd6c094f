// What the multiplayer folder offers the program's composition root (app/): its routes, which the
// route table lists, and the services core calls through its table (core/content_api.h).
#pragma once
#include <string>

#include "content/docs.h"
#include "core/answer.h"
#include "core/commands.h"
#include "core/content_api.h"
#include "core/http.h"
#include "core/json.h"
#include "core/result.h"

struct Server;

// GET mp, mp/saves, mp/find, mp/rooms (mp/defaults is the server's own).
Answer mpGet(Server& s, const Route& route, const HttpRequest& req, const std::string& lang);
// POST mp/<action> and mp/saves/<op>.
Answer mpPost(Server& s, const Route& route, const Json& body, const HttpRequest& req, const std::string& lang);
// The folder of network savegames: ZORBEL_MP_SAVES, the self-test's folder of who, or "mp-saves"
// beside the settings file.
std::string mpSavesDir(bool test, const std::string& who);
// Builds the documents once into <root>/build/mp/<hash> (marker "built") and returns the folder.
Result<std::string> buildMP(const Game& game, const content::Docs& docs, const std::string& hash);

namespace mp {
// The lobby client "me" leaves its lobby (before the launcher ends).
void leaveLobby(Server& s);
// `launcher serve`: the multiplayer hub.
int serveCommand(const Args& args);
}  // namespace mp
