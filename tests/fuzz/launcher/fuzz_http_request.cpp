// Requests reach the pages' server from the browser and from any program on the machine: target,
// query and header decoding, the head checks and the routing answer any bytes. Routes that start
// processes or send datagrams are left out (the fuzzer must not act on the machine); the others
// run against empty settings and pack folders of their own.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "core/files.h"
#include "core/server.h"

static Server& server() {
  static Server* s = [] {
    char tmpl[] = "/tmp/fuzz_http_XXXXXX";
    const char* d = mkdtemp(tmpl);
    if (!d) std::abort();
    // Before the first thread: the routes read their folders from the environment.
    setenv("XDG_CONFIG_HOME", d, 1);
    setenv("ZORBEL_MODS", (std::string(d) + "/mods").c_str(), 1);
    setenv("ZORBEL_MP_SAVES", (std::string(d) + "/mp-saves").c_str(), 1);
    setProgramDir("/nonexistent");
    return new Server();
  }();
  return *s;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Server& s = server();
  std::string_view in(reinterpret_cast<const char*>(data), size);
  // "METHOD TARGET\n" then header lines "Name: value", an empty line, the body.
  HttpRequest r;
  auto line = [&]() {
    auto nl = in.find('\n');
    std::string_view l = in.substr(0, nl);
    in = nl == in.npos ? std::string_view{} : in.substr(nl + 1);
    return l;
  };
  std::string_view first = line();
  auto sp = first.find(' ');
  r.method = std::string(first.substr(0, sp));
  r.target = sp == first.npos ? "/" : std::string(first.substr(sp + 1));
  for (std::string_view l; !(l = line()).empty();) {
    auto c = l.find(':');
    r.headers.emplace_back(std::string(l.substr(0, c)), c == l.npos ? std::string() : std::string(l.substr(c + 1)));
  }
  r.body = std::string(in);

  std::string path = r.path();
  bool present = false;
  (void)r.query("test", &present);
  (void)r.query(path, &present);
  (void)s.refuseHead(r);

  // Routing, for the routes that only read or write the fuzzer's own folders.
  static const std::set<std::string> safe = {"hello", "meta", "settings", "saves", "sprite", "picture",
                                             "room",  "plan.png", "mods", "nothing"};
  std::string piece;
  if (path.rfind("/api/", 0) == 0) {
    size_t at = path.find_first_not_of('/', 4);
    piece = at == std::string::npos ? "" : path.substr(at, path.find('/', at) - at);
    if (!safe.count(piece)) return 0;
    // A PUT with "test" would write the self-test's files in the launcher's own folder.
    bool put = r.method == "PUT" && piece == "settings" && r.query("test") != "1";
    if (r.method != "GET" && !put) return 0;
  } else if (r.method != "GET") {
    return 0;
  }
  HttpResponse a = s.serveHTTP(r);
  if (a.status < 200 || a.status > 599) std::abort();
  return 0;
}
