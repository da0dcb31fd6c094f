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

int serveCommandPages(const Args& args, const std::string& cmd, const std::string& defaultPage) {
  long long firstPort = 8641, idle = 180;
  std::string page = defaultPage;
  std::optional<std::string> gameOpt;
  bool browser = false, noBrowser = false;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    if (a == "--port") {
      if (i + 1 >= args.size() || !wholeNumber(args[i + 1], 1, 65535, firstPort)) return usage(cmd), 2;
      i++;
    } else if (a == "--game") {
      gameOpt = i + 1 < args.size() ? args[++i] : std::string();
    } else if (a == "--idle") {
      if (i + 1 >= args.size() || !wholeNumber(args[i + 1], 0, 1LL << 40, idle)) return usage(cmd), 2;
      i++;
    } else if (a == "--page") {
      if (i + 1 >= args.size()) return usage(cmd), 2;
      page = args[++i].empty() ? "" : "#" + args[i];
    } else if (a == "--browser") {
      browser = true;
    } else if (a == "--no-browser") {
      noBrowser = true;
    } else if (a == "-h" || a == "--help") {
      writeOut(stdout, pagesHelp(cmd, consoleLanguage()));
      return 0;
    } else {
      return usage(cmd), 2;
    }
  }

  // The server record lives for the whole process: the window's and the waiters' threads use it.
  // The global keeps it reachable, so the leak checker of the sanitizer build does not report it.
  g_serverKeep = new Server();
  Server& s = *g_serverKeep;
  s.cmdName = cmd;
  s.startArgs = {cmd};
  s.startArgs.insert(s.startArgs.end(), args.begin(), args.end());
  std::string folder = gameOpt ? *gameOpt : gameDir();
  std::optional<Error> openErr;
  if (auto game = openGame(folder)) {
    if (auto st = s.useGame(*game); !st) openErr = st.error();
  } else {
    openErr = game.error();
  }

  if (!browser && !noBrowser) {
    auto [status, ran] = window(s, page, folder, openErr);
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
  for (long long j = 0; j < (anyPort ? 1 : 10) && firstPort + j <= 65535; j++) {
    int p = anyPort ? 0 : int(firstPort + j);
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
      port = anyPort ? l.acceptor.local_endpoint(ec).port() : p;
      if (port) break;
      op = "getsockname";
    }
    lastErr = listenErrorText(p, ec, op);
    boost::system::error_code ignored;
    l.acceptor.close(ignored);
    if (auto hello = anyPort ? std::nullopt : ourHelloAt(p)) {
      std::string addr = "http://127.0.0.1:" + std::to_string(p) + "/" + page;
      writeOut(stdout, "Tarvisk: already running at " + addr + "\n");
      // The running launcher keeps its own game folder and settings: what this start asked for
      // otherwise is said, not dropped in silence.
      std::string mine = gameOpt ? absPath(*gameOpt) : std::string();  // as openGame takes it
      if (gameOpt && hello->text("game") != mine)
        writeOut(stderr, "Tarvisk: --game " + *gameOpt + " is not taken: the running launcher keeps " +
                             (hello->text("game").empty() ? std::string("no game folder") : hello->text("game")) +
                             " -- quit it first (Quit the launcher, on its page), or give --port with a free port\n");
      if (const Json* set = hello->get("settings"); set && set->str() && hello->text("settings") != settingsPath())
        writeOut(stderr, "Tarvisk: the settings " + settingsPath() + " are not taken: the running launcher keeps " +
                             hello->text("settings") +
                             " -- quit it first (Quit the launcher, on its page), or give --port with a free port\n");
      if (!noBrowser) openBrowser(addr);
      return 0;
    }
  }
  if (!port) {
    writeOut(stderr, cmd + ": no free port from " + std::to_string(anyPort ? 0 : firstPort) + " (" + lastErr + ")\n");
    return 1;
  }
  s.port = port;
  std::string addr = "http://127.0.0.1:" + std::to_string(port) + "/" + page;

  kiLeftovers();
  auto g = s.game();
  // A server without a page ends when idle: the start line says so, lest it seem to vanish.
  std::string idleNote =
      idle > 0 ? "; it also ends by itself after " + durationText(idle) + " without an open page (--idle 0: never)" : "";
  writeOut(stdout, "Tarvisk: " + addr + "  (game files: " + (g ? g->dir : folder) + "; mods: " + modsDir() +
                       ")  Ctrl+C ends it" + idleNote + "\n");
  s.touch();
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
  if (idle > 0) asio::co_spawn(l.io, idleWatch(s, l, idle), asio::detached);
  if (!noBrowser)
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
    writeOut(stdout, "Tarvisk: the network game still runs -- its connection goes through here: ending with it\n");
    while (s.mpGames > 0) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  return 0;
}
