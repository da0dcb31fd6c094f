// The launcher's local server: one request handler for the pages and their JSON API, run in the
// desktop window (in-process) or on 127.0.0.1 for a browser.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/answer.h"
#include "core/commands.h"
#include "core/content_api.h"
#include "core/http.h"
#include "core/json.h"
#include "core/result.h"

// {"error": text} with a status.
Answer errorAnswer(int status, std::string text);
// 400 with the failure text of an error in the interface language.
Answer failure(const Error& e, std::string_view lang);

// A one-shot signal that wakes every waiter when closed.
struct QuitSignal {
  std::mutex mu;
  std::condition_variable cv;
  bool closed = false;
  std::vector<std::function<void()>> onClose;

  void close();
  // Waits until closed or the time has passed; true when closed.
  bool waitFor(int milliseconds);
  bool isClosed();
  // Runs fn when the signal closes (at once when it is closed already).
  void then(std::function<void()> fn);
};

namespace mp {
struct LobbyClient;
}
namespace content {
struct EditorData;
}

struct SafeClaim;

struct Server {
  std::string root;        // the launcher root
  std::string staticDir;   // <root>/tools/editor: its files replace the built-in pages when it has index.html
  std::string cmdName = "launcher";
  Args startArgs;  // the command word and its options, as a second start hands them on

  std::mutex gMu;
  std::shared_ptr<const Game> g;  // the game folder in use
  int port = 0;
  std::atomic<bool> native{false};
  std::atomic<bool> ready{false};
  std::atomic<bool> dirty{false};
  std::mutex langMu;
  std::string pageLang;
  std::mutex quitMu;
  std::function<void()> onQuit;
  std::atomic<std::int64_t> lastSeen{0};
  std::atomic<std::int32_t> games{0};
  // Engines the pages may have running at once; a start beyond them is refused.
  static constexpr int kMaxGames = 8;
  std::atomic<std::int32_t> mpGames{0};
  // The lobby clients by name ("me" for the page, "bot" for the self-test), made on first use.
  std::mutex lobbyMu;
  std::map<std::string, std::shared_ptr<mp::LobbyClient>> lobbies;
  QuitSignal quit;
  std::once_flag quitOnce;
  std::mutex safeMu;
  std::map<std::string, int> safeUse;
  // Host names under which the desktop window's web view loads the pages in-process.
  std::vector<std::string> windowHosts;
  // Engines started from the pages by process id: no value while one runs, then the failure text of
  // its end ("" when it ended well). The pages ask for it to report a start that failed.
  std::mutex endsMu;
  std::condition_variable endsCv;  // told when an engine's end is known
  std::map<int, std::optional<std::string>> ends;
  // The content editor's data (font, game strings, meta document), built once on first use.
  std::once_flag editorOnce;
  std::shared_ptr<const content::EditorData> editor;

  Server();
  std::shared_ptr<const Game> game();
  std::string lang();  // pageLang
  Status useGame(std::shared_ptr<const Game> game);
  // The request handler.
  HttpResponse serveHTTP(const HttpRequest& req);
  // The checks that need only the request's head (host, page language, site): the refusal, or none.
  // The TCP server asks before it reads a body.
  std::optional<HttpResponse> refuseHead(const HttpRequest& req);
  void stop();
  void quitNow();  // onQuit when the window set it, else stop
  void touch();  // lastSeen = now

  // Engine starts (gamestart.cpp).
  std::function<void()> useSafe(const std::string& folder);
  // claim: the safe the route took already (core/safes.h); without it the start takes the one it plays from.
  // ownEndWait: seconds an engine this server started, still playing from that safe (a network
  // engine: from a copy of it), is waited for (a network game's engine goes on for a moment after its
  // game has ended); 0 refuses at once.
  Result<int> startGameThen(const Args& options, std::function<void(std::string)> onEnd, SafeClaim* claim = nullptr,
                            double ownEndWait = 0);
  // Waits up to seconds for the engine this server started that plays from folder to end; at once
  // when none of its engines does.
  void waitOwnEngine(const std::string& folder, double seconds);
  Answer launch(const std::string& spec, const std::string& langLetter, bool classic, int slot, bool dry,
                const std::string& lang);
  Answer modsBuild(const std::string& spec, const std::string& langLetter, const std::string& lang);
  Answer modsPlay(const std::string& spec, const std::string& langLetter, const std::string& lang);
  // GET launch/<pid>: {"running": true} or {"running": false, "error": failure text or null}.
  Answer launchState(const std::string& pid, const std::string& lang);

  // Settings routes (settings_routes.cpp).
  Answer settingsGet(const HttpRequest& req, const std::string& lang);
  Answer settingsPut(const HttpRequest& req, const std::string& lang);
  Answer mpDefaultsGet(const HttpRequest& req, const std::string& lang);
};

// The JSON answer of a route value (status, Content-Type, no-store).
HttpResponse sendJSON(int status, const Json& value);
// The answer to a request whose handler failed unexpectedly: 500, the cause on standard error.
HttpResponse failedRequest(const HttpRequest& req, std::string_view why);
// The handler's answer, or failedRequest when it throws: no exception leaves a request.
template <class F>
HttpResponse answerGuarded(const HttpRequest& req, F&& handler) {
  try {
    return handler();
  } catch (const std::exception& e) {
    return failedRequest(req, e.what());
  } catch (...) {
    return failedRequest(req, "unknown exception");
  }
}
// A static page file or a 404 answer.
HttpResponse serveStatic(const Server& s, const std::string& path, const std::string& lang);
// Content type of a file name by its extension.
std::string contentType(std::string_view name);


std::string installIDOf(const std::string& path, const std::string& os);
std::string installID();
std::string versionString();
// The source commit the launcher was built from (12 hex digits), "" when the build did not know it.
std::string buildRevision();
// Whether the server on that port belongs to this installation.
bool runningAt(int port);
// The hello answer of a launcher of this installation on the port, else nothing.
std::optional<Json> ourHelloAt(int port);
// "3m0s", "1h0m0s", "45s".
std::string durationText(std::int64_t seconds);
// The host check: the Host header's name without port and brackets, lower case.
std::string hostName(std::string_view hostHeader);
std::int64_t unixNow();
// A folder path cleaned and lower-cased (the key of per-folder counts).
std::string lowerClean(const std::string& path);
// GET /api/hello of another launcher names this installation.
bool helloIsOurs(const std::string& body);
// The request body when it is one JSON object of at most 1 MiB; none for an empty, cut, unreadable
// or other body.
std::optional<Json> requestObject(const HttpRequest& req);
// The first member (as "a.b[2]") that holds a number out of a double's range (1e999): read as
// infinity, no writer could write it back as JSON, so a body with one is refused whole.
std::optional<std::string> unwritableMember(const Json& v, const std::string& at = "");
// The most of a body any route reads.
inline constexpr std::size_t kRequestBodyMax = 1 << 20;
// A table of the content editor is saved whole (PUT). A table holds at most 1000 records, and a
// record with all its fields and both languages' texts at their longest, escaped, stays within
// 16 KiB; a real table is some 65 KB.
inline constexpr std::size_t kTableRecordsMax = 1000;
inline constexpr std::size_t kTableRecordMax = std::size_t(16) << 10;
inline constexpr std::size_t kTableBodyMax = kTableRecordsMax * kTableRecordMax;

// Engine starts: a new log folder under <root>/build/logs (the 9 newest older ones kept), and the
// copies of a start's inputs into it, giving the engine's "--record" arguments.
Result<std::string> gameLogDir();
Args recordArgs(const Args& cmd, const std::string& logDir);
// The end reason of a network game from its own log and its exit.
std::string endReason(const std::string& log, int waitStatus, bool waited, const std::string& state);
// What an engine that failed said: its last halt line, else its last line, else the exit state.
std::string engineMessage(const std::string& log, const std::string& state);

// Settings routes.
struct OrderedChange {
  std::string sec, key;
  std::string text;  // the value's settings text
};
Result<std::vector<OrderedChange>> orderedValues(std::string_view body);
Result<std::string> settingsFile(bool test, bool mp);
Json mpDefaults(const Json& values);
