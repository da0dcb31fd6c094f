// The launcher's page files (the folder web/), linked into the program at build time.
#pragma once
#include <optional>
#include <string_view>
#include <vector>

struct WebFile {
  std::string_view path;  // below web/, with "/" between folders
  std::string_view data;
};

// Every built-in page file, sorted by path.
const std::vector<WebFile>& webFiles();
// The built-in file at a path below web/, if there is one.
std::optional<std::string_view> webFile(std::string_view path);
