// The lines of a text (a record file, captured output) that begin with a prefix.
#pragma once
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}
