/*
 * Holds one process-wide route table and looks requests up in it: splitPath cuts paths and
 * patterns by the same rule, and the pieces are then compared row by row.
 */
#include "core/route_table.h"

#include "core/server.h"

namespace {
RouteTable& table() {
  static RouteTable t;
  return t;
}
}  // namespace

void setRouteTable(RouteTable t) { table() = std::move(t); }
const RouteTable& routeTable() { return table(); }

std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> out;
  std::size_t i = 0;
  // "/a/b" skips the empty piece before the first slash, gives "a" and "b", then ends with i at 5,
  // past the size of 4.
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) out.emplace_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

bool routeMatches(std::string_view pattern, const std::vector<std::string>& pieces) {
  auto want = splitPath(pattern);
  for (std::size_t i = 0; i < want.size(); i++) {
    if (want[i] == "**") return i + 1 == want.size() && pieces.size() > i;
    if (i >= pieces.size() || (want[i] != "*" && want[i] != pieces[i])) return false;
  }
  return want.size() == pieces.size();
}

const RouteEntry* findRoute(const RouteTable& t, std::string_view method, const std::vector<std::string>& pieces) {
  for (const RouteEntry& e : t)
    if (e.method == method && routeMatches(e.pattern, pieces)) return &e;
  return nullptr;
}

std::size_t routeBodyMax(const RouteTable& t, const HttpRequest& req) {
  const RouteEntry* e = findRoute(t, req.method, splitPath(req.path()));
  return e && e->bodyMax ? e->bodyMax : kRequestBodyMax;
}
