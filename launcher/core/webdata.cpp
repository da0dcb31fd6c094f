/*
 * Finds a file's data by exact path with a binary search, so webFiles must stay sorted by path.
 */
#include "core/webdata.h"

#include <algorithm>

std::optional<std::string_view> webFile(std::string_view path) {
  const auto& files = webFiles();
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const WebFile& f, std::string_view p) { return f.path < p; });
  if (it == files.end() || it->path != path) return std::nullopt;
  return it->data;
}
