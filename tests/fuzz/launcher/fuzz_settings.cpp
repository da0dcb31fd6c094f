// Settings files are the user's own text: any bytes must read, and a key set by the in-place
// rewrite must read back with its value, whatever the lines around it hold.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  // The first bytes choose the section and the key (plain names, as the schema's are).
  if (size < 2) return 0;
  static const char* secs[] = {"", "display", "game", "input"};
  static const char* keys[] = {"scale", "filter", "mouse", "k"};
  std::string sec = secs[data[0] & 3], key = keys[(data[0] >> 2) & 3];
  std::string val = "v" + std::to_string(data[1]);
  std::string_view text = in.substr(2);
  (void)sectioned(text);
  auto lines = setLine(splitKeepEnds(text), sec, key, val);
  std::string out;
  for (const auto& l : lines) out += l;
  auto s = sectioned(out);
  if (s[sec][key] != val) std::abort();
  return 0;
}
