/*
 * Opens the launcher's desktop window, answers the requests of its pages and cleans up when it
 * ends. window() fills a ShellOptions with callbacks and blocks in runShell; the callbacks share a
 * Places, a GameSetup and two static atomics with the threads that the start handler detaches.
 * Page requests go through windowPage, which shows the setup page until the server is ready and
 * passes them to the server afterwards. follow() records the window's place about once a second,
 * and keep() stores the last record once runShell has returned. A close while games run just hides
 * the window, and a watcher thread quits after the last of them.
 */
#include "core/window.h"

#include <openssl/sha.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "core/files.h"
#include "core/messages.h"
#include "core/webdata.h"

namespace fs = std::filesystem;

namespace {

// The size of a window with no kept place, and the smallest size, which startPlace() and the shell
// options both apply.
constexpr int kNewWidth = 1280, kNewHeight = 860, kMinWidth = 960, kMinHeight = 600;
// keep() drops a last place smaller than this, so the one stored earlier stays.
constexpr int kKeepWidth = 480, kKeepHeight = 300;
// The current application identifier: names the single-instance lock.
constexpr const char* kAppID = "org.zorbel.tarvisk";

// Flushed at once, so a program reading the output through a pipe gets the line while the launcher
// runs on.
void writeOut(FILE* f, const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), f);
  std::fflush(f);
}

HttpResponse textAnswer(int status, std::string type, std::string body) {
  HttpResponse r;
  r.status = status;
  r.set("Content-Type", std::move(type));
  r.set("Cache-Control", "no-store");
  r.body = std::move(body);
  // Counted from r.body, because body has already been moved from here.
  r.set("Content-Length", std::to_string(r.body.size()));
  return r;
}

}  // namespace

std::string jsString(const std::string& s) {
  std::string out = "\"";
  static const char* hex = "0123456789abcdef";
  // Unsigned, so the bytes of a UTF-8 sequence (0x80 and up) are not negative, do not fall under
  // the test for control bytes and pass through unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += char(c);
        }
    }
  }
  // U+2028 and U+2029 end a line in older script parsers.
  for (size_t i; (i = out.find("\xE2\x80\xA8")) != std::string::npos;) out.replace(i, 3, "\\u2028");
  // Each search starts at the front again; the loop ends because the replacement is plain ASCII
  // and cannot match.
  for (size_t i; (i = out.find("\xE2\x80\xA9")) != std::string::npos;) out.replace(i, 3, "\\u2029");
  return out + "\"";
}

std::string htmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      default: out += c;
    }
  }
  return out;
}

// The setup page's texts in both languages, keyed as every message is.
std::string setupTexts() {
  const std::pair<const char*, Msg> texts[] = {
      {"lead", Msg("The launcher needs the files of the original game from 1991: SOURCE1.RSC and SOURCE2.RSC.")},
      {"looked", Msg("Looked for in:")},
      {"ask", Msg("Choose the folder they are in. It is kept; the next start goes straight on.")},
      {"choose", Msg("Choose the folder …")},
      {"wait", Msg("The folder dialog is open …")},
      {"nofiles", Msg("SOURCE1.RSC and SOURCE2.RSC are not there:")},
      {"other", Msg("The game files cannot be read:")},
      {"given", Msg("Start the launcher with the folder they are in:")},
      {"test", Msg("No game at hand? tools/make-test-game DIR writes a small made-up game into DIR to try the "
                   "programs on:")},
  };
  JsonObject all;
  // Gives {"en": {id: text}, "de": {id: text}}, so the page receives both languages in one answer.
  for (const char* lang : {"en", "de"}) {
    JsonObject one;
    for (const auto& [id, m] : texts) one[id] = Json(m.in(lang));
    all[lang] = Json(std::move(one));
  }
  std::string out;
  pyDump(out, Json(std::move(all)));
  // Inside a script element: a "<" only ever stands in a text, where its escape reads the same.
  for (size_t i; (i = out.find('<')) != std::string::npos;) out.replace(i, 1, "\\u003c");
  return out;
}

// The texts go in before the folder, so a folder name that happens to contain {{TEXTS}} is left as
// it is. Without a built-in setup.html the page is empty.
std::string setupPage(const std::string& dir) {
  std::string page(webFile("setup.html").value_or(""));
  std::string texts = setupTexts();
  if (size_t i = page.find("{{TEXTS}}"); i != std::string::npos) page.replace(i, 9, texts);
  std::string esc = htmlEscape(dir);
  // The search goes on behind the inserted text; a folder name containing {{DIR}} would otherwise
  // be replaced again without end.
  for (size_t i = 0; (i = page.find("{{DIR}}", i)) != std::string::npos; i += esc.size()) page.replace(i, 7, esc);
  return page;
}

// The lock's name depends on the launcher's root folder, so launchers in different folders run
// side by side while a second start in the same one finds the first. Six bytes of the hash make
// twelve hex digits.
std::string instanceID() {
  std::string root = launcherRoot();
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(root.data()), root.size(), d);
  static const char* hex = "0123456789abcdef";
  std::string out = std::string(kAppID) + ".";
  for (int i = 0; i < 6; i++) {
    out += hex[d[i] >> 4];
    out += hex[d[i] & 15];
  }
  return out;
}

WindowPlace startPlace(const std::optional<WindowPlace>& kept) {
  WindowPlace p;
  // A negative position means that none is known; follow() then leaves the placing to the window
  // system.
  p.x = -1;
  p.y = -1;
  p.width = kNewWidth;
  p.height = kNewHeight;
  if (kept) {
    // Position and maximised flag are taken as kept, and the sizes are raised: a kept 800 x 700
    // opens as 960 x 700.
    p = *kept;
    p.width = std::max<std::int64_t>(p.width, kMinWidth);
    p.height = std::max<std::int64_t>(p.height, kMinHeight);
  }
  return p;
}

std::string secondStartHash(const std::vector<std::string>& args) {
  std::string hash;
  if (!args.empty() && args[0] == "editor") hash = "#editor";
  // A "--page" at the very end has no name and is ignored. The loop runs on after a match, so the
  // last name wins, also over "editor".
  for (size_t i = 0; i + 1 < args.size(); i++)
    if (args[i] == "--page") hash = "#" + args[i + 1];
  return hash;
}

// ---- the setup page ----

HttpResponse GameSetup::state() {
  JsonObject o;
  {
    // choose() stores its result and clears busy under this same lock, so the page cannot see a
    // finished dialog together with the result of an earlier one.
    std::lock_guard lk(mu);
    o["busy"] = Json(busy);
    o["error"] = Json(errKey);
    o["detail"] = Json(detail);
    o["chosen"] = Json(chosen);
  }
  o["ready"] = Json(s->ready.load());
  // Without the window there is no folder dialog: the page tells how to give the folder instead.
  o["dialog"] = Json(!browser);
  HttpResponse r = sendJSON(200, Json(std::move(o)));
  return r;
}

// A choose request is answered at once, while the dialog is still open; the page learns the
// outcome by asking for /setup/state.
HttpResponse GameSetup::serveHTTP(const HttpRequest& req) {
  std::string path = req.path();
  if (req.method == "GET" && (path == "/" || path == "/index.html"))
    return textAnswer(200, "text/html; charset=utf-8", setupPage(dir));
  if (req.method == "POST" && path == "/setup/choose") {
    const std::string* h = req.header("X-UI-Lang");
    std::string lang = h ? *h : "";
    std::lock_guard lk(mu);
    // Test and set happen under one lock, so two quick requests cannot open two dialogs. The shell
    // is null until the window's start handler has run.
    if (!busy && ctx.load()) {
      busy = true;
      std::thread([this, lang] { choose(lang); }).detach();
    }
  } else if (!(req.method == "GET" && path == "/setup/state")) {
    return textAnswer(404, "text/plain; charset=utf-8", "404 page not found\n");
  }
  // state() locks mu itself; the lock taken above has ended with its block by now.
  return state();
}

// Runs on a thread of its own, because the dialog blocks until the user is done. A cancelled
// dialog leaves key, detail and folder empty, which also clears an earlier error.
void GameSetup::choose(const std::string& lang) {
  std::string title = Msg("Where is Zorbel? The folder with SOURCE1.RSC and SOURCE2.RSC").in(lang);
  std::string start = fs::path(s->root).parent_path().string();
  std::error_code ec;
  // An unreadable or missing start folder is passed on as empty instead of failing the choice.
  if (!fs::is_directory(start, ec)) start.clear();
  std::string key, det, folder;
  Shell* shell = ctx.load();
  auto res = shell->folderDialog(start, title);
  if (!res) {
    key = "other";
    det = res.error().what();
  } else if (*res) {
    folder = **res;
    std::string parent = fs::path(folder).parent_path().string();
    // A folder directly inside the game's folder is accepted too: when it lacks the files and its
    // parent has them, the parent is used.
    if (!hasGameFiles(folder) && hasGameFiles(parent)) folder = parent;
    if (hasGameFiles(folder)) {
      auto game = openGame(folder);
      // Opening the files and handing them to the server can both fail; either way the page gets
      // the key "other" with the error's text.
      Status used = game ? s->useGame(*game) : Status(fail(game.error()));
      if (!used) {
        key = "other";
        det = used.error().what();
      } else {
        std::string dirUsed = (*game)->dir;
        auto st = changeState([&](LauncherState& ls) { ls.game = dirUsed; });
        // Failing to store the choice does not undo it: this run goes on with the game, and the
        // error goes to the log.
        if (!st) writeOut(stderr, "launcher: " + st.error().what() + "\n");
        writeOut(stdout, "Tarvisk: game files: " + dirUsed + " (kept in " + statePath() + ")\n");
      }
    } else {
      key = "nofiles";
      det = folder;
    }
  }
  // Locked only now, after the slow work, so state requests were answered while the dialog was
  // open.
  std::lock_guard lk(mu);
  busy = false;
  errKey = key;
  detail = det;
  chosen = folder;
}

// ---- the pages in the window ----

std::function<HttpResponse(const HttpRequest&)> windowPage(Server& s, const std::string& hash,
                                                           std::shared_ptr<GameSetup> setup) {
  const char* t = std::getenv("ZORBEL_WINDOW_TEST");
  std::string test = t ? t : "";
  std::string script;
  // A hash the page already has wins, so a reload does not throw the user back to the start page
  // asked for. replaceState sets it without adding a history entry.
  if (!hash.empty()) script = "if (!location.hash) history.replaceState(null, '', " + jsString(hash) + ");";
  if (!test.empty()) {
    // The block goes into the index page each time it is served; the mark in sessionStorage makes
    // the jump happen once per session instead of on every load.
    script += "if (!sessionStorage.getItem('zorbel-window-test')) { sessionStorage.setItem('zorbel-window-test', '1'); "
              "location.replace(" + jsString(test) + "); }";
    script += "(() => { let last = null; setInterval(() => { if (document.title !== last) { last = document.title; "
              "fetch('/window-test/title', { method: 'POST', body: last }); } }, 500); })();";
  }
  std::string block = "<script>" + script + "</script>";
  // The web view's own thread runs this: nothing may throw out of it.
  return [&s, setup, block, testMode = !test.empty()](const HttpRequest& req) -> HttpResponse {
    return answerGuarded(req, [&]() -> HttpResponse {
      // Checked for each request, so the window changes from the setup page to the launcher's own
      // pages without a restart.
      if (!s.ready) return setup->serveHTTP(req);
      std::string path = req.path();
      // These routes stay open after the server is ready, so a setup page still asking for its
      // state gets an answer.
      if (path.rfind("/setup/", 0) == 0) return setup->serveHTTP(req);
      if (testMode && req.method == "POST" && path == "/window-test/title") {
        writeOut(stdout, "TITLE " + req.body + "\n");
        HttpResponse r;
        r.status = 204;
        return r;
      }
      if (!(req.method == "GET" && (path == "/" || path == "/index.html"))) return s.serveHTTP(req);
      HttpResponse r = s.serveHTTP(req);
      if (r.status == 200) {
        auto at = r.body.find("<head>");
        if (at != std::string::npos) {
          // Six is the length of "<head>": the script stands at the very start of the head and
          // runs before the scripts that follow it there.
          r.body.insert(at + 6, block);
          // The body has grown; with the old length its end would be cut off.
          r.set("Content-Length", std::to_string(r.body.size()));
        }
      }
      return r;
    });
  };
}

// Cancel is both the default and the cancel button, and a dialog that fails counts as a no, so
// unsaved changes are given up on a clear yes alone.
bool discardChanges(Shell& ctx, const std::string& lang) {
  std::string close = Msg("Close").in(lang), cancel = Msg("Cancel").in(lang);
  auto res = ctx.questionDialog(Msg("Unsaved changes").in(lang),
                                Msg("The pack has unsaved changes. Close anyway? They will be lost.").in(lang),
                                {close, cancel}, cancel, cancel);
  return res && (*res == "Yes" || *res == close);
}

// Prefers the screen marked current, then the primary one. A size of 0 x 0 means unknown, and
// follow() then neither resizes nor moves the window.
std::pair<int, int> screenSize(Shell& ctx) {
  auto list = ctx.screens();
  if (!list) return {0, 0};
  for (const auto& sc : *list)
    if (sc.current) return {sc.width, sc.height};
  for (const auto& sc : *list)
    if (sc.primary) return {sc.width, sc.height};
  return {0, 0};
}

void follow(Places& p, Shell& ctx, std::atomic<bool>& hidden) {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const WindowPlace& st = p.start;
  if (st.x >= 0 && st.y >= 0 && !st.maximised && !p.ended) {
    auto [w, h] = screenSize(ctx);
    if (w > 0) {
      if (w < st.width || h < st.height)
        ctx.setSize(int(std::min<std::int64_t>(w, st.width)), int(std::min<std::int64_t>(h, st.height)));
      // The kept corner is used if at least 100 pixels of width and 60 of height remain on the
      // screen: at 1920 wide, x = 1820 is restored and x = 1821 is not.
      if (w >= st.x + 100 && h >= st.y + 60) ctx.setPosition(int(st.x), int(st.y));
    }
  }
  while (true) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (p.ended) return;  // the window is gone; nothing more to follow
    // A hidden or minimised window is not measured, so the last record of the visible window
    // stays.
    if (hidden || ctx.minimised()) continue;
    bool max = ctx.maximised() || ctx.fullscreen();
    std::pair<int, int> size, pos;
    if (!max) {
      size = ctx.size();
      pos = ctx.position();
    }
    // The window may have ended while the calls above were running; what they returned is then not
    // recorded.
    if (p.ended) return;
    std::lock_guard lk(p.mu);
    WindowPlace next;
    // While maximised only the flag changes: position and size stay those of the normal window. If
    // there is no record yet, the start size stands in, without a position.
    if (p.now) {
      next = *p.now;
    } else {
      next.x = -1;
      next.y = -1;
      next.width = st.width;
      next.height = st.height;
    }
    next.maximised = max;
    if (!max) {
      next.x = pos.first;
      next.y = pos.second;
      next.width = size.first;
      next.height = size.second;
    }
    p.now = next;
  }
}

void keep(Places& p) {
  // Set before the record is read, so that follow() stops measuring.
  p.ended = true;
  std::optional<WindowPlace> now;
  {
    std::lock_guard lk(p.mu);
    now = p.now;
  }
  // Without a record, as when the window closes before the first measurement, the stored place
  // stays as it was.
  if (now && now->width >= kKeepWidth && now->height >= kKeepHeight) {
    auto st = changeState([&](LauncherState& ls) { ls.window = *now; });
    if (!st) writeOut(stderr, "launcher: " + st.error().what() + "\n");
  }
}

std::pair<int, bool> window(Server& s, const std::string& hash, const std::string& gameFolder,
                            const std::optional<Error>& openErr) {
  s.native = true;
  s.windowHosts = {kWindowHost};
  auto places = std::make_shared<Places>();
  places->start = startPlace(loadState().window);
  auto setup = std::make_shared<GameSetup>();
  setup->s = &s;
  setup->dir = gameFolder;
  setup->missing = openErr;
  // Static, so the detached threads and callbacks may still use them after this function has
  // returned.
  static std::atomic<Shell*> context{nullptr};
  static std::atomic<bool> hidden{false};

  ShellOptions o;
  o.title = "Tarvisk";
  o.width = int(places->start.width);
  o.height = int(places->start.height);
  o.minWidth = kMinWidth;
  o.minHeight = kMinHeight;
  o.bgR = 17;
  o.bgG = 18;
  o.bgB = 20;
  o.startMaximised = places->start.maximised;
  o.programName = "tarvisk";
  o.iconPNG = iconPNG(nullptr, 256, 0);
  o.instanceLock = instanceID();
  o.forwardArgs = s.startArgs;
  o.handler = windowPage(s, hash, setup);
  o.onStart = [&s, places, setup](Shell& sh) {
    context = &sh;
    setup->ctx = &sh;
    {
      std::lock_guard lk(s.quitMu);
      s.onQuit = [&sh] { sh.quit(); };
    }
    std::thread([places, &sh] { follow(*places, sh, hidden); }).detach();
    std::thread([&s, places, &sh] {
      while (!places->ended) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // Acts on a hidden window alone; a visible one stays open when its last game ends.
        if (hidden && s.games <= 0) {
          sh.quit();
          return;
        }
      }
    }).detach();
  };
  o.onShutdown = [places] { places->ended = true; };
  o.onBeforeClose = [&s]() -> bool {
    // Nobody would see a question on a hidden window, so its close goes through without one.
    if (hidden) return false;
    Shell* sh = context.load();
    if (s.dirty && sh) {
      std::string lang = s.lang();
      if (lang.empty()) lang = "en";
      if (!discardChanges(*sh, lang)) return true;
    }
    if (s.games <= 0) return false;
    // Set before hide(), so follow() does not measure the vanishing window. Returning true stops
    // the close, and the watcher thread ends the program later.
    hidden = true;
    if (sh) sh->hide();
    return true;
  };
  o.onSecondInstance = [](std::vector<std::string> args, std::string) {
    std::string h = secondStartHash(args);
    Shell* sh = context.load();
    if (!sh) return;
    // Cleared before the window is shown, so the watcher thread does not quit a window the user
    // has just called back.
    hidden = false;
    sh->unminimise();
    sh->show();
    if (!h.empty()) sh->runScript("if (location.hash !== " + jsString(h) + ") location.hash = " + jsString(h) + ";");
  };

  o.onLocked = [&s, gameFolder, openErr] {
  if (s.ready) {
    auto g = s.game();
    writeOut(stdout, "Tarvisk: in its window  (game files: " + (g ? g->dir : gameFolder) + "; mods: " + modsDir() +
                         ")\n");
  } else {
    writeOut(stdout, "Tarvisk: in its window, asking for the game files (" +
                         (openErr ? openErr->what() : std::string("no game files")) + ")\n");
  }
  };
  auto res = runShell(o);
  if (!res) {
    writeOut(stderr, "launcher: no window (" + res.error().what() + ") -- the page in the browser\n");
    // Set back because the pages will not run in a window; the false in the result tells the
    // caller that no window ran.
    s.native = false;
    return {0, false};
  }
  // The running instance has the arguments. This process had no window, so there is no place to
  // keep.
  if (*res == ShellEnd::forwarded) return {0, true};
  keep(*places);
  s.stop();
  kiStop();
  return {0, true};
}
