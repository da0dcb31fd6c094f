// The route table's lookup, on the program's own table: which row a path reaches, the body limit the
// TCP server reads before the body, and the rows that refuse a blank body.
#include <gtest/gtest.h>

#include "app/wire.h"
#include "core/server.h"

namespace {

HttpRequest request(std::string method, std::string target) {
  HttpRequest r;
  r.method = std::move(method);
  r.target = std::move(target);
  return r;
}

TEST(RouteTable, PatternsMatchWholePieces) {
  struct Case {
    const char* pattern;
    const char* path;
    bool match;
  } cases[] = {
      {"/api/mods", "/api/mods", true},       {"/api/mods", "/api//mods/", true},
      {"/api/mods", "/api/mods/x", false},    {"/api/mods/*/build", "/api/mods/a+b/build", true},
      {"/api/mods/*/build", "/api/mods//build", false}, {"/api/mp/**", "/api/mp", false},
      {"/api/mp/**", "/api/mp/saves/rename", true},     {"/api/plan.png", "/api/plan", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(routeMatches(c.pattern, splitPath(c.path)), c.match) << c.pattern << " " << c.path;
}

TEST(RouteTable, TheLauncherTableLimitsBodiesPerRoute) {
  RouteTable t = launcherRoutes();
  // Only a table save of the editor reads more than 1 MiB; other methods on the same path do not.
  EXPECT_EQ(routeBodyMax(t, request("PUT", "/api/mods/a/films")), kTableBodyMax);
  EXPECT_EQ(routeBodyMax(t, request("PUT", "/api/mods/a/films?x=1")), kTableBodyMax);
  EXPECT_EQ(routeBodyMax(t, request("POST", "/api/mods/a/info")), kRequestBodyMax);
  EXPECT_EQ(routeBodyMax(t, request("PUT", "/api/settings")), kRequestBodyMax);
  EXPECT_EQ(routeBodyMax(t, request("POST", "/api/nothing")), kRequestBodyMax);
  // The routes that build or start a game refuse a blank body; the others take one as {}.
  for (auto [method, path, needs] : {std::tuple{"POST", "/api/launch", true}, {"POST", "/api/mods/a/play", true},
                                     {"POST", "/api/mods/a/build", true}, {"POST", "/api/quit", false},
                                     {"POST", "/api/mp/leave", false}}) {
    const RouteEntry* e = findRoute(t, method, splitPath(path));
    ASSERT_NE(e, nullptr) << path;
    EXPECT_EQ(e->needsBody, needs) << path;
  }
  // No row answers a method it does not list; a page row answers outside "/api/".
  EXPECT_EQ(findRoute(t, "DELETE", splitPath("/api/settings")), nullptr);
  const RouteEntry* font = findRoute(t, "GET", splitPath("/font.ttf"));
  ASSERT_NE(font, nullptr);
  EXPECT_NE(font->page, nullptr);
}

}  // namespace
