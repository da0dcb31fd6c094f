// The server's own routes, as the route table (app/routes.cpp) calls them.
#pragma once
#include <string_view>

#include "core/route_table.h"

Answer helloRoute(const RouteCall& c);        // GET hello: who this launcher is
Answer metaRoute(const RouteCall& c);         // GET meta: the player pages' facts
Answer savesRoute(const RouteCall& c);        // GET saves?mod=: the safe of a pack selection
Answer launchStateRoute(const RouteCall& c);  // GET launch/<pid>
Answer windowRoute(const RouteCall& c);       // POST window: the page's dirty flag and language
Answer quitRoute(const RouteCall& c);         // POST quit
Answer launchRoute(const RouteCall& c);       // POST launch: start the game
Answer modsBuildRoute(const RouteCall& c);    // POST mods/<spec>/build
Answer modsPlayRoute(const RouteCall& c);     // POST mods/<spec>/play
Answer savesPostRoute(const RouteCall& c);    // POST saves/delete, saves/testsave, saves/end
HttpResponse setupPageRoute(const RouteCall& c);  // GET /setup.html

// Whether the query's name is "1".
bool queryFlag(const HttpRequest& req, std::string_view name);
