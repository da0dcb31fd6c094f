// The launcher-side lobby client as the local server's multiplayer routes use it, and the services
// around it (network savegames, rooms, discovery, pack offers). The lobby itself implements these;
// until it is in the build no services are planted and the routes answer "not available".
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "content/game.h"
#include "content/sharepacks.h"
#include "core/json.h"
#include "core/result.h"

namespace mp {

using Docs = content::Docs;

// How setGame treats the packs: the unchanged game, the given documents, or as they are (a saved game decides).
enum class PackMode { original = 0, packs = 1, keep = 2 };

// What the server gives every client: building a selection, its studios, starting the engine.
struct LobbyHooks {
  std::function<Result<std::string>(const Docs& docs, const std::string& hash)> build;
  std::function<JsonList(const Docs& docs)> studios;
  std::function<Result<int>(const std::vector<std::string>& options, std::function<void(std::string)> onEnd)> startGame;
  // The engine's command line for a launcher command line, as the start would run it (optional:
  // without it the page shows the launcher command line).
  std::function<Result<std::vector<std::string>>(const std::vector<std::string>& options)> prepare;
};

struct LobbyClient {
  std::mutex mu;             // guards the fields below
  std::string originalDir;   // the unchanged game's folder
  std::string label;         // "me" or "bot"
  LobbyHooks hooks;
  bool dry = false;          // self-test: nothing is really started
  std::string settings;      // the network settings file
  std::string savesDir;      // the network savegames' folder
  Json save;                 // the chosen network savegame (with "hash")
  Json state;                // the lobby server's last state (with "save")
  std::vector<content::Offered> offer;  // the packs of the last "mod" message, in offer order

  virtual ~LobbyClient() = default;
  virtual Status me(const Json& body) = 0;
  virtual Status host(const std::string& name, int port, const std::string& listen, const std::string& logPath,
                      const std::string& pace) = 0;
  virtual Status hostInternet(const std::string& name, const std::string& server, bool listed) = 0;
  virtual Status join(const std::string& address, const std::string& name) = 0;
  virtual Status joinInternet(const std::string& room, const std::string& name, const std::string& server) = 0;
  virtual Status setGame(const JsonObject& settings, const Docs& docs, PackMode mode,
                         const std::vector<std::string>& titles, const Json& offer) = 0;
  virtual Status chooseSave(const Json& game, const Json& file) = 0;
  virtual Status kick(const Json& id) = 0;
  virtual Status start() = 0;
  // The host ends a started game for every player (the lobby's "end"); leave() alone keeps it running.
  virtual Status endGame() { return fail("only the host ends the game"); }
  virtual void leave() = 0;
  virtual void reset() = 0;
  // The document the Multiplayer page polls.
  virtual Json snapshot() = 0;
};

struct Services {
  virtual ~Services() = default;
  virtual std::shared_ptr<LobbyClient> makeClient() = 0;
  virtual Result<JsonList> rooms(const std::string& server) = 0;
  virtual JsonList findGames(int waitMs, int port) = 0;
  virtual JsonList savesList(const std::string& folder) = 0;
  virtual Status saveDelete(const std::string& folder, const Json& game, const Json& file) = 0;
  virtual Status saveRename(const std::string& folder, const Json& game, const Json& title) = 0;
  virtual std::string safeID(const Json& v) = 0;
  virtual Result<Json> testSave(const std::string& meDir, const std::string& botDir, const std::string& gameDir,
                                const Json& body) = 0;
  // The selected packs offered to the other players, and keeping offered packs as local packs.
  virtual Json packOffer(const std::vector<std::string>& names) = 0;
  // body {"name": one pack, or anything else for all}; the kept copies' titles in lang.
  virtual Result<Json> keepOffer(LobbyClient& c, const Json& body, const std::string& lang) = 0;
};

// The pack offer the client holds (content/offer_holder.cpp). takeOffer replaces it with the
// "packs" of a "mod" message (an invalid offer counts as empty; an error, with the old offer kept,
// when an entry's title is no text); offerView is the page's view of it (the caller holds c.mu);
// keepOffer keeps the named pack ({"name": text}) or all of them, as local packs, and answers
// [{"name", "as"}]. The lock is not held while the disk is written.
Status takeOffer(LobbyClient& c, const Json* packs);
JsonList offerView(const LobbyClient& c);
Result<JsonList> keepOffer(LobbyClient& c, const Json* name, const std::string& lang);
// The services of this build's lobby client, LAN discovery, network savegames and pack offers.
std::shared_ptr<Services> liveServices();

// The services in use (null: multiplayer is not in this build).
std::shared_ptr<Services> services();
void setServices(std::shared_ptr<Services> s);

// The relay service's address built into this program (the build setting ZORBEL_RELAY_ENDPOINT).
std::string relayEndpoint();

}  // namespace mp
