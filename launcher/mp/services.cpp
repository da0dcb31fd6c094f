// The multiplayer services the local server's routes use: the lobby client, the relay's rooms, LAN
// discovery, the network savegames and the content side's pack offers.
#include "content/sharepacks.h"
#include "mp/client.h"
#include "mp/lan.h"
#include "mp/lobby.h"
#include "mp/mpsaves.h"

namespace mp {

namespace {

// Holds no state and passes each call on to a free function. Where the method has the same name as
// the function, the mp:: is needed: inside the struct the bare name would find the method itself.
struct LiveServices : Services {
  std::shared_ptr<LobbyClient> makeClient() override { return std::make_shared<Client>(); }
  Result<JsonList> rooms(const std::string& server) override { return relayRooms(server); }
  JsonList findGames(int waitMs, int port) override { return mp::findGames(waitMs, port); }
  JsonList savesList(const std::string& folder) override { return mp::savesList(folder); }
  Status saveDelete(const std::string& folder, const Json& game, const Json& file) override {
    return mp::saveDelete(folder, game, file);
  }
  Status saveRename(const std::string& folder, const Json& game, const Json& title) override {
    return mp::saveRename(folder, game, title);
  }
  std::string safeID(const Json& v) override { return mp::safeID(v); }
  Result<Json> testSave(const std::string& meDir, const std::string& botDir, const std::string& gameDir,
                        const Json& body) override {
    return mp::testSave(meDir, botDir, gameDir, body);
  }
  // An error is not passed on here: the caller gets a default-made Json in its place.
  Json packOffer(const std::vector<std::string>& names) override {
    auto o = content::packOffer(names);
    return o ? Json(std::move(*o)) : Json();
  }
  // Only the body's "name" is used. Unlike packOffer above, this one hands an error to the caller,
  // and a kept list is wrapped in a Json.
  Result<Json> keepOffer(LobbyClient& c, const Json& body, const std::string& lang) override {
    auto k = mp::keepOffer(c, body.get("name"), lang);
    if (!k) return std::unexpected(k.error());
    return Json(std::move(*k));
  }
};

}  // namespace

// Each call makes a new object, which costs little as the struct has no fields.
std::shared_ptr<Services> liveServices() { return std::make_shared<LiveServices>(); }

}  // namespace mp
