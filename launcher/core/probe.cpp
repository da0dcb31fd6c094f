// "probe URL": whether a page answers 200.
#include <string>

#include "core/commands.h"
#include "core/curl_lib.h"
#include "core/files.h"

namespace {

// Keeps the last status line ("HTTP/1.1 404 Not Found") of the answer (after redirects).
size_t statusLine(char* data, size_t size, size_t n, void* user) {
  // curl hands over one header line per call, without a terminating null, hence the explicit
  // length. Each redirect brings a new status line, which overwrites the one before.
  std::string_view h(data, size * n);
  if (h.starts_with("HTTP/")) {
    while (!h.empty() && (h.back() == '\r' || h.back() == '\n')) h.remove_suffix(1);
    *static_cast<std::string*>(user) = std::string(h);
  }
  // curl treats any other count as a failure and ends the transfer.
  return size * n;
}

const char* reason(long code) {
  switch (code) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "";
  }
}

}  // namespace

// Returns 0 for a final status of 200, 1 for any other status or a failed request, and 2 for wrong
// usage. Redirects are followed first, so a 302 leading to a 200 page passes, while a 204 does
// not.
int probeCommand(const Args& args) {
  if (args.size() != 1) {
    consoleWrite(stderr, "tarvisk probe URL\n");
    return 2;
  }
  const std::string& url = args[0];
  auto lib = curlLib();
  if (!lib) {
    consoleWrite(stderr, "probe: " + lib.error().what() + "\n");
    return 1;
  }
  const CurlLib& cl = **lib;
  std::string line;
  CurlGot got = cl.get({.url = url.c_str(), .timeoutMs = 5000L, .follow = true, .onHeader = statusLine, .header = &line});
  if (!got.handle) {
    consoleWrite(stderr, "probe: cannot make a request\n");
    return 1;
  }
  if (got.rc != CURLE_OK) {
    consoleWrite(stderr, "probe: Get \"" + url + "\": " + cl.easy_strerror(got.rc) + "\n");
    return 1;
  }
  long code = got.status;
  if (code == 200) return 0;
  // "HTTP/1.1 404 Not Found" -> "404 Not Found"; HTTP/2 has no reason phrase.
  std::string status = std::to_string(code);
  size_t sp = line.find(' ');
  std::string fromLine = sp == line.npos ? "" : line.substr(sp + 1);
  // The phrase is used only if it follows the same code: "404 " is 4 characters, not more than 3 +
  // 1, so the table supplies "Not Found". A code the table lacks is printed alone.
  if (fromLine.size() > status.size() + 1 && fromLine.starts_with(status + " "))
    status = fromLine;
  else if (*reason(code))
    status += std::string(" ") + reason(code);
  consoleWrite(stderr, "probe: " + status + "\n");
  return 1;
}
