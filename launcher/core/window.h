// The launcher's desktop window: its place, one window per launcher root, the first-run setup page
// and closing while engines run.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/result.h"
#include "core/server.h"
#include "core/state.h"
#include "core/window_shell.h"

struct Places {
  WindowPlace start;
  std::mutex mu;
  std::optional<WindowPlace> now;
  std::atomic<bool> ended{false};
};

// The first-run setup page and its routes "/setup/state" and "/setup/choose".
struct GameSetup {
  Server* s = nullptr;
  std::string dir;
  std::optional<Error> missing;
  std::atomic<Shell*> ctx{nullptr};
  // Served to a browser: no folder dialog, the folder is given on the command line.
  bool browser = false;
  std::mutex mu;
  bool busy = false;
  std::string errKey, detail, chosen;

  HttpResponse serveHTTP(const HttpRequest& req);
  HttpResponse state();
  void choose(const std::string& lang);
};

// Runs the window (unless another instance has it); ran is false when no window could be made.
std::pair<int, bool> window(Server& s, const std::string& hash, const std::string& gameFolder,
                            const std::optional<Error>& openErr);

std::function<HttpResponse(const HttpRequest&)> windowPage(Server& s, const std::string& hash,
                                                           std::shared_ptr<GameSetup> setup);
bool discardChanges(Shell& ctx, const std::string& lang);
void follow(Places& p, Shell& ctx, std::atomic<bool>& hidden);
void keep(Places& p);
std::pair<int, int> screenSize(Shell& ctx);
std::string instanceID();
// The start place from a kept one (sizes raised to the smallest window).
WindowPlace startPlace(const std::optional<WindowPlace>& kept);
// The hash a second start asks for: "#editor", "#NAME" of the last "--page NAME", or "".
std::string secondStartHash(const std::vector<std::string>& args);
// A text as a double-quoted script literal, "<" escaped so it cannot end a script element.
std::string jsString(const std::string& s);
std::string htmlEscape(const std::string& s);
// The setup page with {{DIR}} filled in.
std::string setupPage(const std::string& dir);
