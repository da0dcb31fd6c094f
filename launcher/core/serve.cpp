// The commands "launcher" and "editor": the pages in the desktop window, or on 127.0.0.1 for a browser.
#include "core/asio.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "core/browser.h"
#include "core/help.h"
#include "core/settings.h"
#include "core/files.h"
#include "core/listener.h"
#include "core/play.h"
#include "core/route_table.h"
#include "core/server.h"
#include "core/window.h"
#include "core/text.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// The one server record of a pages run (external linkage, so no store to it is dropped).
Server* g_serverKeep = nullptr;

namespace {

// After quit: stop accepting, give open requests up to 2 seconds, then end the loop.
asio::awaitable<void> shutdownGracefully(Listener& l) {
  boost::system::error_code ec;
  l.acceptor.close(ec);
  asio::steady_timer t(l.io);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (l.live > 0 && std::chrono::steady_clock::now() < deadline) {
    t.expires_after(std::chrono::milliseconds(20));
    co_await t.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
  l.io.stop();
}

asio::awaitable<void> idleWatch(Server& s, Listener& l, std::int64_t idle) {
  asio::steady_timer t(l.io);
  for (;;) {
    boost::system::error_code ec;
    t.expires_after(std::chrono::seconds(5));
    co_await t.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    if (s.quit.isClosed()) co_return;
    if (s.games > 0 || kiRunning()) continue;
    if (unixNow() - s.lastSeen > idle) {
      std::string line = "Tarvisk: no page for " + durationText(idle) + ", ended\n";
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fflush(stdout);
      s.stop();
      co_return;
    }
  }
}

void usage(const std::string& cmd) {
  std::string line = pagesUsage(cmd);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

bool wholeNumber(const std::string& t, long long lo, long long hi, long long& out) {
  // Digits only: no sign on a count of seconds or a port.
  auto v = t.empty() || t[0] < '0' || t[0] > '9' ? std::nullopt : parseWhole(t, lo, hi);
  if (v) out = *v;
  return v.has_value();
}

void writeOut(FILE* f, const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), f);
  std::fflush(f);
}

}  // namespace


std::string listenErrorText(int port, const boost::system::error_code& ec, const char* op) {
  return "listen tcp 127.0.0.1:" + std::to_string(port) + ": " + op + ": " + ec.message();
}

namespace {

// What the command line of "launcher" and "editor" asks for.
struct PagesOptions {
  long long firstPort = 8641, idle = 180;
  std::string page;
  std::optional<std::string> gameOpt;
  bool browser = false, noBrowser = false;
};

// Reads the command line into o; an exit status when the run ends here (help, or a wrong argument).
std::optional<int> parsePagesArgs(const Args& args, const std::string& cmd, PagesOptions& o) {
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    if (a == "--port") {
      if (i + 1 >= args.size() || !wholeNumber(args[i + 1], 1, 65535, o.firstPort)) return usage(cmd), 2;
      i++;
    } else if (a == "--game") {
      o.gameOpt = i + 1 < args.size() ? args[++i] : std::string();
    } else if (a == "--idle") {
      if (i + 1 >= args.size() || !wholeNumber(args[i + 1], 0, 1LL << 40, o.idle)) return usage(cmd), 2;
      i++;
    } else if (a == "--page") {
      if (i + 1 >= args.size()) return usage(cmd), 2;
      o.page = args[++i].empty() ? "" : "#" + args[i];
    } else if (a == "--browser") {
      o.browser = true;
    } else if (a == "--no-browser") {
      o.noBrowser = true;
    } else if (a == "-h" || a == "--help") {
      writeOut(stdout, pagesHelp(cmd, consoleLanguage()));
      return 0;
    } else {
      return usage(cmd), 2;
    }
  }
  return std::nullopt;
}

// Opens the game folder for the server; the error when it has none usable.
std::optional<Error> openServerGame(Server& s, const std::string& folder) {
  auto game = openGame(folder);
  if (!game) return game.error();
  if (auto st = s.useGame(*game); !st) return st.error();
  return std::nullopt;
}

// Opens, binds and listens on port p (0: one the system picks); the port it listens on, or 0 with
// lastErr set when any step fails.
int listenOn(Listener& l, int p, std::string& lastErr) {
  boost::system::error_code ec;
  tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(p));
  l.acceptor.open(ep.protocol(), ec);
  if (!ec) l.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  const char* op = "socket";
  if (!ec) {
    op = "bind";
    l.acceptor.bind(ep, ec);
  }
  if (!ec) {
    op = "listen";
    l.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  }
  if (!ec) {
    int port = l.acceptor.local_endpoint(ec).port();
    if (!ec && port) return port;
    op = "getsockname";
  }
  lastErr = listenErrorText(p, ec, op);
  boost::system::error_code ignored;
  l.acceptor.close(ignored);
  return 0;
}

// Another launcher of ours answers on port p: point there. The running launcher keeps its own game
// folder and settings: what this start asked for otherwise is said, not dropped in silence.
void sayAlreadyRunning(const Json& hello, int p, const PagesOptions& o) {
  std::string addr = "http://127.0.0.1:" + std::to_string(p) + "/" + o.page;
  writeOut(stdout, "Tarvisk: already running at " + addr + "\n");
  std::string mine = o.gameOpt ? absPath(*o.gameOpt) : std::string();  // as openGame takes it
  if (o.gameOpt && hello.text("game") != mine)
    writeOut(stderr,
             "Tarvisk: --game " + *o.gameOpt + " is not taken: the running launcher keeps " +
                 (hello.text("game").empty() ? std::string("no game folder") : hello.text("game")) +
                 " -- quit it first (Quit the launcher, on its page), or give --port with a free port\n");
  if (const Json* set = hello.get("settings"); set && set->str() && hello.text("settings") != settingsPath())
    writeOut(stderr,
             "Tarvisk: the settings " + settingsPath() + " are not taken: the running launcher keeps " +
                 hello.text("settings") +
                 " -- quit it first (Quit the launcher, on its page), or give --port with a free port\n");
  if (!o.noBrowser) openBrowser(addr);
}

// Serves on the listening l until quit (or idle), then waits for a network game that still runs.
void runPages(Server& s, Listener& l, std::shared_ptr<GameSetup> setup, const PagesOptions& o,
              const std::string& addr) {
  l.answer = [&s, setup](const HttpRequest& r) {
    // The probe of a second start ("/api/hello") is answered as ever.
    if (setup && !s.ready && !r.path().starts_with("/api/")) return setup->serveHTTP(r);
    return s.serveHTTP(r);
  };
  l.checkHead = [&s](const HttpRequest& r) {
    s.touch();
    return s.refuseHead(r);
  };
  l.keepOpen = [&s] { return !s.quit.isClosed(); };
  asio::co_spawn(l.io, acceptLoop(l), asio::detached);
  s.quit.then([&l] { asio::co_spawn(l.io, shutdownGracefully(l), asio::detached); });
  if (o.idle > 0) asio::co_spawn(l.io, idleWatch(s, l, o.idle), asio::detached);
  if (!o.noBrowser)
    std::thread([addr] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      openBrowser(addr);
    }).detach();
  asio::signal_set signals(l.io, SIGINT, SIGTERM);
  signals.async_wait([](const boost::system::error_code& ec, int) {
    if (ec) return;
    kiStop();
    std::fflush(stdout);
    std::_Exit(1);
  });

  keepHeapUntilIdle();  // handed back by the listener once no request comes
  l.io.run();
  kiStop();
  l.work.join();
  l.slowWork.join();
  if (s.mpGames > 0) {
    writeOut(stdout,
             "Tarvisk: the network game still runs -- its connection goes through here: ending with it\n");
    while (s.mpGames > 0) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

}  // namespace

int serveCommandPages(const Args& args, const std::string& cmd, const std::string& defaultPage) {
  PagesOptions o;
  o.page = defaultPage;
  if (auto status = parsePagesArgs(args, cmd, o)) return *status;

  // The server record lives for the whole process: the window's and the waiters' threads use it.
  // The global keeps it reachable, so the leak checker of the sanitizer build does not report it.
  g_serverKeep = new Server();
  Server& s = *g_serverKeep;
  s.cmdName = cmd;
  s.startArgs = {cmd};
  s.startArgs.insert(s.startArgs.end(), args.begin(), args.end());
  std::string folder = o.gameOpt ? *o.gameOpt : gameDir();
  std::optional<Error> openErr = openServerGame(s, folder);

  if (!o.browser && !o.noBrowser) {
    auto [status, ran] = window(s, o.page, folder, openErr);
    if (ran) return status;
  }
  // Without the game files the pages ask for them, as the window does: the folder page tells how to
  // give the folder and how to try the test game, and the server runs on until it has one.
  std::shared_ptr<GameSetup> setup;
  if (openErr) {
    writeOut(stderr, cmd + ": " + openErr->what() + " -- the page asks for the game files\n");
    setup = std::make_shared<GameSetup>();
    setup->s = &s;
    setup->dir = folder;
    setup->missing = openErr;
    setup->browser = true;
  }

  Listener l;
  // The route's own limit (the route table's column): only a table save of the editor carries more.
  l.limitOf = [](const HttpRequest& r) { return routeBodyMax(routeTable(), r); };
  // A request that changes something may build, start a child or wait on the network; of the reads,
  // only the multiplayer ones wait (on the lobby and the local network).
  l.slowOf = [](const HttpRequest& r) { return r.method != "GET" || r.path().starts_with("/api/mp"); };
  std::string lastErr;
  int port = 0;
  // With ZORBEL_ANY_PORT the system picks a free port and the start line says which: launchers
  // started side by side (the tests) cannot then race for a port that was free a moment before.
  const char* any = std::getenv("ZORBEL_ANY_PORT");
  bool anyPort = any && *any && std::string_view(any) != "0";
  for (long long j = 0; j < (anyPort ? 1 : 10) && o.firstPort + j <= 65535; j++) {
    int p = anyPort ? 0 : int(o.firstPort + j);
    if (int bound = listenOn(l, p, lastErr)) {
      port = bound;
      break;
    }
    if (auto hello = anyPort ? std::nullopt : ourHelloAt(p)) {
      sayAlreadyRunning(*hello, p, o);
      return 0;
    }
  }
  if (!port) {
    writeOut(stderr, cmd + ": no free port from " + std::to_string(anyPort ? 0 : o.firstPort) + " (" +
                         lastErr + ")\n");
    return 1;
  }
  s.port = port;
  std::string addr = "http://127.0.0.1:" + std::to_string(port) + "/" + o.page;

  kiLeftovers();
  auto g = s.game();
  // A server without a page ends when idle: the start line says so, lest it seem to vanish.
  std::string idleNote = o.idle > 0 ? "; it also ends by itself after " + durationText(o.idle) +
                                          " without an open page (--idle 0: never)"
                                    : "";
  writeOut(stdout, "Tarvisk: " + addr + "  (game files: " + (g ? g->dir : folder) + "; mods: " + modsDir() +
                       ")  Ctrl+C ends it" + idleNote + "\n");
  s.touch();
  runPages(s, l, setup, o, addr);
  return 0;
}
