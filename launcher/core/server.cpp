#include "core/server.h"

#include "launcher_build.h"

#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/files.h"
#include "core/messages.h"
#include "core/play.h"
#include "core/route_table.h"
#include "core/routes.h"
#include "core/webdata.h"
#include "core/text.h"
#include "core/window.h"

namespace fs = std::filesystem;

// ---- small pieces ----

std::int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void QuitSignal::close() {
  std::vector<std::function<void()>> fns;
  {
    std::lock_guard lk(mu);
    if (closed) return;
    closed = true;
    fns.swap(onClose);
  }
  cv.notify_all();
  for (auto& f : fns) f();
}

bool QuitSignal::waitFor(int ms) {
  std::unique_lock lk(mu);
  return cv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return closed; });
}

bool QuitSignal::isClosed() {
  std::lock_guard lk(mu);
  return closed;
}

void QuitSignal::then(std::function<void()> fn) {
  {
    std::lock_guard lk(mu);
    if (!closed) {
      onClose.push_back(std::move(fn));
      return;
    }
  }
  fn();
}

std::string durationText(std::int64_t s) {
  std::int64_t h = s / 3600, m = (s / 60) % 60, sec = s % 60;
  if (h > 0) return std::to_string(h) + "h" + std::to_string(m) + "m" + std::to_string(sec) + "s";
  if (m > 0) return std::to_string(m) + "m" + std::to_string(sec) + "s";
  return std::to_string(sec) + "s";
}

std::string hostName(std::string_view h) {
  std::string host(h);
  // A port follows the last ":" outside brackets; a bare IPv6 address has several colons.
  if (auto rb = host.rfind(']'); rb != std::string::npos) {
    if (rb + 1 < host.size() && host[rb + 1] == ':') host.resize(rb + 1);
  } else if (auto c = host.find(':'); c != std::string::npos && host.find(':', c + 1) == std::string::npos) {
    host.resize(c);
  }
  while (!host.empty() && (host.front() == '[' || host.front() == ']')) host.erase(0, 1);
  while (!host.empty() && (host.back() == '[' || host.back() == ']')) host.pop_back();
  return lowerAscii(host);
}

std::string installIDOf(const std::string& path, const std::string& os) {
  std::error_code ec;
  fs::path p = fs::canonical(path, ec);
  std::string text = ec ? fs::path(path).lexically_normal().string() : p.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  if (os == "darwin" || os == "windows")
    text = lowerAscii(text);
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 12; i++) {
    out += hex[d[i] >> 4];
    out += hex[d[i] & 15];
  }
  return out;
}

std::string installID() { return installIDOf(launcherRoot(), "linux"); }

std::string buildRevision() {
  std::string_view id = QLM_BUILD;  // zeros when the build had no checkout to ask
  return id.find_first_not_of('0') == std::string_view::npos ? std::string() : std::string(id);
}

std::string versionString() {
  if (std::string b = buildRevision(); !b.empty()) return b;
  std::ifstream f(launcherRoot() + "/build/COMMIT.txt", std::ios::binary);
  if (f) {
    std::stringstream ss;
    ss << f.rdbuf();
    std::string t = ss.str();
    auto b = t.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string::npos) return "";
    auto e = t.find_last_not_of(" \t\r\n\f\v");
    return t.substr(b, e - b + 1);
  }
  return "dev";
}

std::string contentType(std::string_view name) {
  auto slash = name.rfind('/');
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot))
    return "application/octet-stream";
  std::string ext = lowerAscii(name.substr(dot));
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},   {".png", "image/png"},
      {".ttf", "font/ttf"},                  {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"}, {".json", "application/json"}};
  auto it = types.find(ext);
  return it == types.end() ? "application/octet-stream" : it->second;
}

Answer Answer::json(int status, Json v) { return Answer{status, std::move(v), {}, false, false, {}}; }

Answer errorAnswer(int status, std::string text) {
  Answer a;
  a.status = status;
  a.value["error"] = Json(std::move(text));
  return a;
}

Answer failure(const Error& e, std::string_view lang) { return errorAnswer(400, failureText(e, lang)); }

namespace {
bool encodable(const Json& v) {
  if (v.isFloat()) return std::isfinite(*v.number());
  if (auto* l = v.list())
    for (const auto& e : *l)
      if (!encodable(e)) return false;
  if (auto* o = v.obj())
    for (const auto& [k, e] : *o)
      if (!encodable(e)) return false;
  return true;
}
}  // namespace

// Compact JSON with sorted keys; infinities and NaN have no JSON form.
std::optional<std::string> encodeJSON(const Json& v) {
  if (!encodable(v)) return std::nullopt;
  return pyDump(v);
}

HttpResponse sendJSON(int status, const Json& value) {
  HttpResponse r;
  auto text = encodeJSON(value);
  if (!text) {
    r.status = 500;
    r.body = "{\"error\":\"internal\"}";
  } else {
    r.status = status;
    r.body = std::move(*text);
  }
  r.set("Content-Type", "application/json");
  r.set("Cache-Control", "no-store");
  r.set("Content-Length", std::to_string(r.body.size()));
  return r;
}

HttpResponse failedRequest(const HttpRequest& req, std::string_view why) {
  consoleWrite(stderr, "launcher: " + req.method + " " + req.path() + ": " + std::string(why) + "\n");
  const std::string* langHeader = req.header("X-UI-Lang");
  std::string lang = langHeader && *langHeader == "de" ? "de" : "en";
  return sendJSON(500, errorAnswer(500, Msg("the launcher failed on this request: {why}", {{"why", why}}).in(lang)).value);
}

static HttpResponse keyedError(int status, const char* key, const std::string& lang) {
  return sendJSON(status, errorAnswer(status, Msg(key).in(lang)).value);
}

HttpResponse serveStatic(const Server& s, const std::string& pathIn, const std::string& lang) {
  std::string path = pathIn.empty() ? "index.html" : pathIn;
  std::string data;
  bool found = false;
  std::error_code ec;
  if (!fs::exists(s.staticDir + "/index.html", ec)) {
    if (path.find("..") == std::string::npos) {
      if (auto f = webFile(path)) {
        data.assign(*f);
        found = true;
      }
    }
  } else {
    std::string full = (fs::path(s.staticDir) / path).lexically_normal().string();
    std::string base = fs::path(s.staticDir).lexically_normal().string();
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    struct stat st;
    if (full.rfind(base + "/", 0) == 0 && ::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      std::ifstream f(full, std::ios::binary);
      if (f) {
        std::stringstream ss;
        ss << f.rdbuf();
        if (!f.bad()) {
          data = ss.str();
          found = true;
        }
      }
    }
  }
  if (!found) return keyedError(404, "not found", lang);
  HttpResponse r;
  r.set("Content-Type", contentType(path));
  r.set("Cache-Control", "no-store");
  r.set("Content-Length", std::to_string(data.size()));
  r.body = std::move(data);
  return r;
}

// ---- the server record ----

Server::Server() : root(launcherRoot()), staticDir(root + "/tools/editor") { lastSeen = unixNow(); }

std::shared_ptr<const Game> Server::game() {
  std::lock_guard lk(gMu);
  return g;
}

std::string Server::lang() {
  std::lock_guard lk(langMu);
  return pageLang;
}

void Server::touch() { lastSeen = unixNow(); }

void Server::quitNow() {
  std::function<void()> fn;
  {
    std::lock_guard lk(quitMu);
    fn = onQuit;
  }
  if (fn) fn();
  else stop();
}

void Server::stop() {
  std::call_once(quitOnce, [&] { quit.close(); });
}

Status Server::useGame(std::shared_ptr<const Game> game) {
  if (auto res = readGameResources(*game); !res) return res;
  // GAME reaches the children through their explicit environment and gameDir() through the game in
  // use: this multi-threaded process never sets its own environment.
  setGameInUse(game->dir);
  {
    std::lock_guard lk(gMu);
    g = std::move(game);
  }
  ready = true;
  return {};
}

static bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool loopbackHost(const HttpRequest& req) {
  const std::string* hostHeader = req.header("Host");
  std::string host = hostName(hostHeader ? *hostHeader : "");
  return host == "127.0.0.1" || host == "localhost" || host == "::1";
}

std::optional<HttpResponse> Server::refuseHead(const HttpRequest& req) {
  const std::string* hostHeader = req.header("Host");
  std::string host = hostName(hostHeader ? *hostHeader : "");
  bool hostOK = loopbackHost(req);
  bool window = native && std::find(windowHosts.begin(), windowHosts.end(), host) != windowHosts.end();
  std::optional<HttpResponse> no;
  if (!hostOK && !window) no = sendJSON(403, errorAnswer(403, "not this machine's page").value);
  std::string path = req.path();
  const std::string* langHeader = req.header("X-UI-Lang");
  if (!no && !langHeader) {
    bool ok = req.method == "GET" &&
              (!startsWith(path, "/api/") || startsWith(path, "/api/sprite/") || startsWith(path, "/api/picture/") ||
               startsWith(path, "/api/room/") || startsWith(path, "/api/plan.png"));
    if (!ok) no = sendJSON(403, errorAnswer(403, "not this launcher's page").value);
  }
  // The desktop window's web view loads only the launcher's own pages.
  if (!no && !window && fromAnotherSite(req)) no = sendJSON(403, errorAnswer(403, "not this launcher's page").value);
  if (no) {
    no->set("X-Frame-Options", "DENY");
    no->set("Content-Security-Policy", "frame-ancestors 'none'");
  }
  return no;
}

HttpResponse setupPageRoute(const RouteCall& c) {
  // The page is a template: the folder the game files were looked for in goes in.
  auto g = c.s.game();
  HttpResponse r;
  r.body = setupPage(g ? g->dir : gameDir());
  r.set("Content-Type", contentType("setup.html"));
  r.set("Cache-Control", "no-store");
  r.set("Content-Length", std::to_string(r.body.size()));
  return r;
}

HttpResponse Server::serveHTTP(const HttpRequest& req) {
  touch();
  if (auto no = refuseHead(req)) return std::move(*no);
  HttpResponse r = answerGuarded(req, [&]() -> HttpResponse {
    std::string path = req.path();
    const std::string* langHeader = req.header("X-UI-Lang");
    std::string lang = langHeader && *langHeader == "de" ? "de" : "en";
    auto pieces = splitPath(path);
    const RouteEntry* e = findRoute(routeTable(), req.method, pieces);
    const Json none;
    if (!pieces.empty() && pieces[0] == "api") {
      std::vector<std::string> route(pieces.begin() + 1, pieces.end());
      Answer a;
      if (req.method == "POST") {
        // A body that is not the object a route takes is refused before any route acts on it: a probe's
        // garbage must not start a game as if no field were given. Routes that start nothing may get no body.
        std::optional<Json> read = requestObject(req);
        bool blank = req.body.find_first_not_of(" \t\r\n") == std::string::npos;
        std::optional<std::string> unwritable = read ? unwritableMember(*read) : std::nullopt;
        if (!read && !(blank && !(e && e->needsBody))) {
          a = errorAnswer(400, Msg("the request is not the JSON object this action takes").in(lang));
        } else if (unwritable) {
          a = errorAnswer(400, Msg("{member}: the number is out of range", {{"member", *unwritable}}).in(lang));
        } else {
          Json body = read ? std::move(*read) : Json(JsonObject{});
          a = e && e->answer ? e->answer(RouteCall{*this, req, route, lang, body})
                             : errorAnswer(404, Msg("no such thing").in(lang));
        }
      } else {
        a = e && e->answer ? e->answer(RouteCall{*this, req, route, lang, none})
                           : errorAnswer(404, Msg("no such thing").in(lang));
      }
      HttpResponse out;
      if (a.isPng) {
        out.status = a.status;
        out.set("Content-Type", "image/png");
        out.set("Cache-Control", "max-age=86400");
        out.set("Content-Length", std::to_string(a.png.size()));
        out.body = std::move(a.png);
      } else if (a.isText) {
        out.status = a.status;
        out.body = std::move(a.png);
        out.set("Content-Type", "application/json");
        out.set("Cache-Control", "no-store");
        out.set("Content-Length", std::to_string(out.body.size()));
      } else {
        out = sendJSON(a.status, a.value);
      }
      if (!a.etag.empty()) out.set("ETag", a.etag);
      if (route.size() == 1 && route[0] == "quit" && a.status == 200 && req.method == "POST")
        out.afterSend = [this] { std::thread([this] { quitNow(); }).detach(); };
      return out;
    }
    if (e && e->page) return e->page(RouteCall{*this, req, pieces, lang, none});
    if (req.method == "GET") {
      std::string joined;
      for (size_t i = 0; i < pieces.size(); i++) joined += (i ? "/" : "") + pieces[i];
      return serveStatic(*this, joined, lang);
    }
    return keyedError(404, "no such thing", lang);
  });
  r.set("X-Frame-Options", "DENY");
  r.set("Content-Security-Policy", "frame-ancestors 'none'");
  return r;
}
