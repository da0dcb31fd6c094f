// Stand-ins for the multiplayer routes until the multiplayer services land.
#include "core/content_api.h"
#include "core/server.h"

namespace {
Answer notAvailable() { return errorAnswer(501, "multiplayer is not available in this build"); }
}  // namespace

Answer mpGet(Server&, const Route&, const HttpRequest&, const std::string&) { return notAvailable(); }
Answer mpPost(Server&, const Route&, const Json&, const HttpRequest&, const std::string&) { return notAvailable(); }
void mpLeave(Server&) {}
