// The shared cases of tests/vectors/page_rules.txt (its head describes the lines): the rules the pages
// compute as the game does. The node tests run the same lines through the page module.
#pragma once
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace page_rules {

// The fields after the kind of every line of that kind, in file order.
inline std::vector<std::vector<std::string>> cases(const std::string& kind) {
  std::ifstream in(ZORBEL_SOURCE_DIR "/tests/vectors/page_rules.txt");
  std::vector<std::vector<std::string>> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream s(line);
    for (std::string part; std::getline(s, part, '\t');) f.push_back(part);
    if (f.empty() || f[0] != kind) continue;
    f.erase(f.begin());
    out.push_back(std::move(f));
  }
  return out;
}

inline std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string part; std::getline(s, part, sep);) out.push_back(part);
  return out;
}

inline std::vector<int32_t> numbers(const std::string& text, char sep = ',') {
  std::vector<int32_t> out;
  for (const auto& p : split(text, sep)) out.push_back(int32_t(std::stol(p)));
  return out;
}

}  // namespace page_rules
