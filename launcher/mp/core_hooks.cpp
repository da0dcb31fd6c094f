// Stand-ins for the multiplayer routes until the multiplayer services land.
#include "core/content_api.h"
#include "core/server.h"

namespace {
Answer notAvailable() {
  JsonObject o;
  o["error"] = Json("multiplayer is not available in this build");
  return Answer::json(501, Json(std::move(o)));
}
}  // namespace

Answer mpGet(Server&, const Route&, const HttpRequest&, const std::string&) { return notAvailable(); }
Answer mpPost(Server&, const Route&, const Json&, const HttpRequest&, const std::string&) { return notAvailable(); }
void mpLeave(Server&) {}
