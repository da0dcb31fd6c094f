// The local server's multiplayer routes: the lobby clients "me" (the page) and "bot" (the self-test)
// with their hooks into the launcher (building a selection once per hash, its studios, starting the
// engine around the shared settings), the requests' defaults, and the network savegames' folder.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "lobby_port.h"
#include "content/checks.h"
#include "content/packs.h"
#include "content/studios.h"
#include "core/browser.h"
#include "mp/api.h"
#include "core/files.h"
#include "core/messages.h"
#include "core/play.h"
#include "core/server.h"
#include "core/settings.h"
#include "core/text.h"
#include "mp/lobby_client.h"

#ifndef ZORBEL_RELAY_ENDPOINT
#define ZORBEL_RELAY_ENDPOINT ""
#endif

namespace mp {

namespace {
std::mutex servicesMu;
std::shared_ptr<Services> planted;
}  // namespace

std::shared_ptr<Services> services() {
  std::lock_guard g(servicesMu);
  return planted;
}
void setServices(std::shared_ptr<Services> s) {
  std::lock_guard g(servicesMu);
  planted = std::move(s);
}
std::string relayEndpoint() { return ZORBEL_RELAY_ENDPOINT; }

}  // namespace mp

namespace {

using namespace mp;

using zorbel::kLobbyPort;

Answer notAvailable() { return errorAnswer(501, "multiplayer is not available in this build"); }
Answer noSuchThing(const std::string& lang) { return errorAnswer(400, Msg("no such thing").in(lang)); }

// A text of the body, or the default when it holds no text or an empty one.
std::string textOr(const Json& body, const char* key, const char* fallback) {
  std::string t = body.text(key);
  return t.empty() ? fallback : t;
}

// The relay endpoint: the body's or query's "server", else ZORBEL_SERVER, else the built-in one.
std::string relayOf(const std::string& given) {
  if (!given.empty()) return given;
  const char* env = std::getenv("ZORBEL_SERVER");
  if (env && *env) return env;
  return relayEndpoint();
}

// "port": an integer (0: the lobby port), "free" (0: the hub takes any free port), a decimal text;
// anything else the lobby port.
int hostPort(const Json* v) {
  if (!v) return kLobbyPort;
  if (auto n = v->integer()) return *n == 0 ? kLobbyPort : int(*n);
  if (const JsonText* s = v->str()) {
    if (*s == "free") return 0;
    if (auto n = parseWhole(*s, INT32_MIN, INT32_MAX)) return int(*n);
  }
  return kLobbyPort;
}

// "listed": absent is true, null false, else its truth.
bool listedFlag(const Json& body) {
  const Json* v = body.get("listed");
  return !v || (!v->isNull() && v->truth());
}

bool queryTest(const HttpRequest& req) { return req.query("test") == "1"; }

// The 17 keys of a lobby's game settings.
const char* const kLobbyKeys[] = {"lang",  "fixes", "difficulty", "speed4", "aiimp",       "money",
                                  "credit", "terror", "rudar",     "offers", "filmoffers",  "lots",
                                  "sertop", "origscripts", "adfit", "knock", "castfit"};

}  // namespace

std::string mpSavesDir(bool test, const std::string& who) {
  auto absolute = [](const std::string& p) {
    std::error_code ec;
    return resolve(std::filesystem::current_path(ec).string(), p);
  };
  if (const char* env = std::getenv("ZORBEL_MP_SAVES"); env && *env) return absolute(env);
  if (test) return rootPath("build/selftest-mp-saves/" + who);
  return absolute(joinPath(dirName(settingsPath()), "mp-saves"));
}

Result<std::string> buildMP(const Game& game, const Docs& docs, const std::string& hash) {
  std::string folder = rootPath("build/mp/" + hash);
  auto lock = lockDir(folder);  // two lobbies building one hash build it once
  std::string marker = joinPath(folder, "built");
  if (pathExists(marker)) return folder;
  if (auto s = mkdirAll(folder, 0777); !s) return fail(s.error());
  std::vector<std::string> sources(game.paths.begin(), game.paths.end());
  if (auto s = content::buildDocs(game, docs, sources, folder); !s) return fail(s.error());
  if (auto s = replaceFile(marker, hash + "\n"); !s) return fail(s.error());
  return folder;
}

namespace {

// Seconds a network start waits for the previous engine from its folder (its last notice stays 8 s).
constexpr double kPreviousEngineWait = 20;

// The start hook: the shared settings go into the network file before and come back after the end.
Result<int> startNetworkGame(Server& s, LobbyClient& c, const Args& options, std::function<void(std::string)> onEnd) {
  std::string settings;
  bool dry;
  {
    std::lock_guard g(c.mu);
    settings = c.settings;
    dry = c.dry;
  }
  auto base = settingsFile(dry, false);
  std::string baseFile = base ? *base : std::string();
  // A failed copy is told and the game goes on.
  auto sync = [](const std::string& from, const std::string& to) {
    if (from.empty() || to.empty()) return;
    if (auto st = syncShared(from, to); !st) consoleWrite(stderr, "settings: " + st.error().what() + "\n");
  };
  sync(baseFile, settings);
  s.mpGames++;
  // The engine of this launcher's previous network game may still be on its way out (its game has
  // ended, its notice or its goodbye to the server takes a moment): the start waits for it.
  auto pid = s.startGameThen(options, [&s, sync, settings, baseFile, onEnd](std::string reason) {
    sync(settings, baseFile);
    s.mpGames--;
    if (onEnd) onEnd(std::move(reason));
  }, nullptr, kPreviousEngineWait);
  if (!pid) s.mpGames--;
  return pid;
}

std::shared_ptr<LobbyClient> lobby(Server& s, Services& sv, const std::string& name) {
  std::lock_guard g(s.lobbyMu);
  auto& c = s.lobbies[name];
  if (c) return c;
  c = sv.makeClient();
  auto game = s.game();
  c->originalDir = game ? game->dir : std::string();
  c->label = name;
  c->reset();
  LobbyClient* raw = c.get();
  c->hooks.build = [&s](const Docs& docs, const std::string& hash) -> Result<std::string> {
    auto g = s.game();
    if (!g) return fail(msgError("no game files"));
    return buildMP(*g, docs, hash);
  };
  c->hooks.studios = [&s](const Docs& docs) {
    auto g = s.game();
    return g ? content::studioViews(*g, docs) : JsonList{};
  };
  c->hooks.startGame = [&s, raw](const Args& options, std::function<void(std::string)> onEnd) {
    return startNetworkGame(s, *raw, options, std::move(onEnd));
  };
  // The page shows the engine's command line, prepared as the start prepares it (packs built already,
  // no intro), also when a self-test start runs nothing.
  c->hooks.prepare = [](const Args& options) { return prepareStart(options, true, false); };
  return c;
}

Answer snapshotOf(LobbyClient& c) { return Answer::json(200, c.snapshot()); }

Answer statusAnswer(LobbyClient& c, const Status& st, const std::string& lang) {
  if (!st) return failure(st.error(), lang);
  return snapshotOf(c);
}

Answer mpGame(Server& s, Services& sv, LobbyClient& c, const Json& body, const std::string& lang) {
  std::string spec = body.text("packs");
  Docs docs;
  std::vector<std::string> titles;
  std::vector<std::string> names;
  bool packs = !spec.empty() && spec != "original";
  if (packs) {
    auto g = s.game();
    if (!g) return errorAnswer(400, Msg("no game files").in(lang));
    auto sel = content::packsDocs(*g, spec);
    if (!sel) return failure(sel.error(), lang);
    if (auto st = content::gameProblems(*g, sel->docs); !st) return failure(st.error(), lang);
    auto open = content::incomplete(sel->docs, g->original);
    if (!open.empty())
      return errorAnswer(400, Msg("not playable yet -- {list}", {{"list", Joined{"; ", open}}}).in(lang));
    auto list = content::packNames(spec);
    if (!list) return failure(list.error(), lang);
    names = *list;
    for (const auto& n : names) {
      auto meta = content::modMeta(n);
      auto t = meta ? meta->find("title") : JsonObject::iterator{};
      const JsonText* title = meta && t != meta->end() ? t->second.str() : nullptr;
      titles.push_back(title && !title->empty() ? *title : n);
    }
    docs = std::move(sel->docs);
  }
  JsonObject settings;
  if (const Json* given = body.get("settings"); given && given->obj())
    for (const char* k : kLobbyKeys)
      if (const Json* v = given->get(k)) settings[k] = *v;
  bool savedGame;
  {
    std::lock_guard g(c.mu);
    const Json* h = c.save.get("hash");
    const Json* sv2 = c.state.get("save");
    savedGame = h && h->truth() && sv2 && sv2->truth();
  }
  Status st;
  if (savedGame) {
    JsonObject only;
    if (auto it = settings.find("lang"); it != settings.end()) only["lang"] = it->second;
    st = c.setGame(only, {}, PackMode::keep, {}, Json());
  } else {
    st = c.setGame(settings, docs, packs ? PackMode::packs : PackMode::original, titles,
                   packs ? sv.packOffer(names) : Json());
  }
  return statusAnswer(c, st, lang);
}

// "host" and "join" first set the client's dry flag, network settings file and savegame folder.
Status prepare(LobbyClient& c, const Json& body) {
  bool dry = body.get("dry") && body.get("dry")->truth();
  auto file = settingsFile(dry, true);
  std::lock_guard g(c.mu);
  c.dry = dry;
  c.settings = file ? *file : std::string();
  c.savesDir = mpSavesDir(dry, "me");
  if (!file) return fail(file.error());
  return {};
}

Answer savesPost(Services& sv, const std::string& op, const Json& body, bool test, const std::string& lang) {
  std::string folder = mpSavesDir(test, "me");
  if (op == "open") {
    std::string id = sv.safeID(body.get("game") ? *body.get("game") : Json());
    std::string dir = joinPath(folder, id);
    if (id.empty() || !isDirectory(dir)) return errorAnswer(400, Msg("no such saved game").in(lang));
    if (!test) openBrowser(dir);
    JsonObject o;
    o["opened"] = Json(dir);
    return Answer::json(200, Json(std::move(o)));
  }
  Json none;
  const Json& game = body.get("game") ? *body.get("game") : none;
  Status st;
  if (op == "delete") st = sv.saveDelete(folder, game, body.get("file") ? *body.get("file") : none);
  else if (op == "rename") st = sv.saveRename(folder, game, body.get("title") ? *body.get("title") : none);
  else return noSuchThing(lang);
  if (!st) return failure(st.error(), lang);
  return Answer::json(200, Json(sv.savesList(folder)));
}

}  // namespace

Answer mpGet(Server& s, const Route& route, const HttpRequest& req, const std::string& lang) {
  auto sv = services();
  if (!sv) return notAvailable();
  if (route.size() == 1) return snapshotOf(*lobby(s, *sv, "me"));
  const std::string& what = route[1];
  if (what == "rooms") {
    auto r = sv->rooms(relayOf(req.query("server")));
    if (!r) return errorAnswer(400, r.error().in(lang));
    return Answer::json(200, Json(std::move(*r)));
  }
  if (what == "find") {
    auto p = parseWhole(req.query("port"), 1, INT32_MAX);
    return Answer::json(200, Json(sv->findGames(800, p ? int(*p) : kLobbyPort)));
  }
  if (what == "saves") return Answer::json(200, Json(sv->savesList(mpSavesDir(queryTest(req), "me"))));
  return errorAnswer(404, Msg("no such thing").in(lang));
}

Answer mpPost(Server& s, const Route& route, const Json& body, const HttpRequest& req, const std::string& lang) {
  auto sv = services();
  if (!sv) return notAvailable();
  const std::string& action = route[1];
  if (action == "saves") {
    if (route.size() != 3) return noSuchThing(lang);
    return savesPost(*sv, route[2], body, queryTest(req), lang);
  }
  if (route.size() != 2) return noSuchThing(lang);
  if (action == "bot") {
    auto bot = lobby(s, *sv, "bot");
    {
      std::lock_guard g(bot->mu);
      bot->dry = true;
      bot->savesDir = mpSavesDir(true, "bot");
    }
    std::string act = body.text("action");
    Status st;
    if (act == "join") {
      std::string room = body.text("room"), name = textOr(body, "name", "Bot");
      st = room.empty() ? bot->join(body.text("address"), name) : bot->joinInternet(room, name, relayOf(body.text("server")));
    } else if (act == "me") {
      st = bot->me(body);
    } else if (act == "leave") {
      bot->leave();
      bot->reset();
    }
    return statusAnswer(*bot, st, lang);
  }
  auto me = lobby(s, *sv, "me");
  if (action == "me") return statusAnswer(*me, me->me(body), lang);
  if (action == "host") {
    if (auto st = prepare(*me, body); !st) return failure(st.error(), lang);
    std::string name = textOr(body, "name", "Host");
    Status st;
    if (body.get("internet") && body.get("internet")->truth()) {
      st = me->hostInternet(name, relayOf(body.text("server")), listedFlag(body));
    } else {
      st = me->host(name, hostPort(body.get("port")), textOr(body, "listen", "0.0.0.0"), "",
                    body.text("pace") == "fast" ? "fast" : "realtime");
    }
    if (!st) return failure(st.error(), lang);
    const Json* settings = body.get("settings");
    if ((settings && !settings->isNull()) || (body.get("packs") && body.get("packs")->truth()))
      return mpGame(s, *sv, *me, body, lang);
    return snapshotOf(*me);
  }
  if (action == "join") {
    if (auto st = prepare(*me, body); !st) return failure(st.error(), lang);
    std::string room = body.text("room"), name = textOr(body, "name", "Guest");
    return statusAnswer(*me, room.empty() ? me->join(body.text("address"), name)
                                          : me->joinInternet(room, name, relayOf(body.text("server"))), lang);
  }
  if (action == "game") return mpGame(s, *sv, *me, body, lang);
  Json none;
  auto field = [&](const char* k) -> const Json& { return body.get(k) ? *body.get(k) : none; };
  if (action == "save") return statusAnswer(*me, me->chooseSave(field("game"), field("file")), lang);
  if (action == "kick") return statusAnswer(*me, me->kick(field("id")), lang);
  if (action == "start") return statusAnswer(*me, me->start(), lang);
  if (action == "leave") {
    me->leave();
    me->reset();
    return snapshotOf(*me);
  }
  if (action == "close") {
    // The host's "Close the game" once it has started: the game ends for everyone, then the host leaves.
    if (auto st = me->endGame(); !st) return failure(st.error(), lang);
    me->leave();
    me->reset();
    return snapshotOf(*me);
  }
  if (action == "keep") {
    auto kept = sv->keepOffer(*me, body, lang);
    if (!kept) return failure(kept.error(), lang);
    JsonObject o;
    o["kept"] = std::move(*kept);
    o["lobby"] = me->snapshot();
    return Answer::json(200, Json(std::move(o)));
  }
  if (action == "testsave") {
    bool dry;
    {
      std::lock_guard g(me->mu);
      dry = me->dry;
    }
    if (!dry) return noSuchThing(lang);
    auto list = sv->testSave(mpSavesDir(true, "me"), mpSavesDir(true, "bot"), me->originalDir, body);
    if (!list) return failure(list.error(), lang);
    return Answer::json(200, std::move(*list));
  }
  return noSuchThing(lang);
}

void mp::leaveLobby(Server& s) {
  std::shared_ptr<LobbyClient> me;
  {
    std::lock_guard g(s.lobbyMu);
    auto it = s.lobbies.find("me");
    if (it != s.lobbies.end()) me = it->second;
  }
  if (me) me->leave();
}
