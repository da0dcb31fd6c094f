// The launcher's HTTP routes as one table: method, path pattern, handler, body limit. The program's
// table is app/routes.cpp; the server (server.cpp) looks a request up in it, and the TCP server asks
// it for the body limit before it reads a body.
//
// A pattern is the request path's pieces ("/api/mods/*/build"): "*" stands for one piece, "**" (last)
// for one or more; empty pieces of the path do not count. The first row that matches takes the
// request; an "/api/" path no row takes is a 404, any other GET a page file.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/answer.h"
#include "core/http.h"
#include "core/json.h"

struct Server;

// What a handler gets.
struct RouteCall {
  Server& s;
  const HttpRequest& req;
  const std::vector<std::string>& route;  // the path's pieces after "api"
  const std::string& lang;                // "en" or "de", from X-UI-Lang
  const Json& body;                       // POST: the body's object ({} for a blank body); else null
};

struct RouteEntry {
  std::string_view method;
  std::string_view pattern;
  Answer (*answer)(const RouteCall&) = nullptr;      // an "/api/" route's answer
  HttpResponse (*page)(const RouteCall&) = nullptr;  // or a whole response (pages outside "/api/")
  std::size_t bodyMax = 0;                           // the most of a body read; 0: kRequestBodyMax
  bool needsBody = false;  // POST: builds or starts a game, so a blank body is refused too
};

using RouteTable = std::vector<RouteEntry>;

// Set once at start (app/wire.cpp), before the server answers.
void setRouteTable(RouteTable table);
const RouteTable& routeTable();

// The path's pieces ("/api//mods/" gives "api", "mods").
std::vector<std::string> splitPath(std::string_view path);
bool routeMatches(std::string_view pattern, const std::vector<std::string>& pieces);
// The first row of the method that matches the pieces, or none.
const RouteEntry* findRoute(const RouteTable& table, std::string_view method, const std::vector<std::string>& pieces);
// The most of a body the request's route reads (kRequestBodyMax when no row takes it).
std::size_t routeBodyMax(const RouteTable& table, const HttpRequest& req);
