/*
 * Answers questions about a request from its raw target and header list, and keeps the header list
 * of the answer. Nothing is parsed ahead or cached: path and query cut and decode the target at
 * each call, and header lookups scan the list in order, ignoring case. The check for requests from
 * other sites builds on that same lookup.
 */
#include "core/http.h"

#include <strings.h>

#include "core/text.h"

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string unescape(std::string_view s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    // Both digits have to be there: a "%" cut short or followed by other characters stays as it
    // is. "%41" gives 4 * 16 + 1 = 65, "A".
    if (c == '%' && i + 2 < s.size()) {
      int a = hexDigit(s[i + 1]), b = hexDigit(s[i + 2]);
      if (a >= 0 && b >= 0) {
        // Going on at once keeps a decoded "%2B" a plus sign even where a bare "+" means a space.
        out += char(a * 16 + b);
        i += 2;
        continue;
      }
    }
    out += (plusIsSpace && c == '+') ? ' ' : c;
  }
  return out;
}

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// The pointer leads into the header list and holds only until that list changes.
const std::string* HttpRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (sameName(k, name)) return &v;
  return nullptr;
}

std::string HttpRequest::path() const {
  std::string_view t = target;
  // Cut before decoding, so an escaped "%3F" stays part of the path.
  if (auto q = t.find('?'); q != t.npos) t = t.substr(0, q);
  return unescape(t, false);
}

std::string HttpRequest::query(std::string_view name, bool* present) const {
  if (present) *present = false;
  std::string_view t = target;
  auto q = t.find('?');
  if (q == t.npos) return {};
  std::string_view rest = t.substr(q + 1);
  while (!rest.empty()) {
    auto amp = rest.find('&');
    // Split while still encoded, so "%26" or "%3D" inside a value separates nothing.
    std::string_view part = rest.substr(0, amp);
    rest = amp == rest.npos ? std::string_view{} : rest.substr(amp + 1);
    auto eq = part.find('=');
    if (unescape(part.substr(0, eq), true) != name) continue;
    if (present) *present = true;
    // A name without "=" is present with an empty value; only the flag tells it from an absent
    // one.
    return eq == part.npos ? std::string() : unescape(part.substr(eq + 1), true);
  }
  return {};
}

void HttpResponse::set(std::string_view name, std::string value) {
  for (auto& [k, v] : headers)
    if (sameName(k, name)) {
      // The header keeps its place and the spelling of its name.
      v = std::move(value);
      return;
    }
  headers.emplace_back(std::string(name), std::move(value));
}

const std::string* HttpResponse::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (sameName(k, name)) return &v;
  return nullptr;
}

std::string_view statusText(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    default: return "";
  }
}

// Another site's page in the user's browser may send requests here: its Origin, or the browser's
// Sec-Fetch-Site, tells. The pages' own requests come from this origin or carry neither header.
bool fromAnotherSite(const HttpRequest& req) {
  if (const std::string* site = req.header("Sec-Fetch-Site"))
    if (*site != "same-origin" && *site != "none") return true;
  const std::string* origin = req.header("Origin");
  if (!origin) return false;
  auto sep = origin->find("://");
  if (sep == std::string::npos) return true;  // "null" and the like: an opaque origin
  std::string authority = origin->substr(sep + 3);
  if (authority.find('/') != std::string::npos) return true;
  const std::string* hostHeader = req.header("Host");
  // The port takes part in the comparison, the scheme does not. An Origin without a Host to
  // compare counts as foreign.
  return !hostHeader || lowerAscii(authority) != lowerAscii(*hostHeader);
}
