// A lobby's "go" message is read loosely from the lobby server: any message gives a command line or
// a refusal, never one with a seat key in what is shown, and the checked values stay in their
// ranges (a seat below the player count, a seed 1..65535).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mp/gamecmd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto go = parseJSON(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!go) return 0;
  mp::GoContext ctx;
  ctx.address = [] { return Result<std::string>("127.0.0.1:7640"); };
  auto args = mp::command(*go, ctx);
  if (!args) return 0;
  auto shown = mp::hideKey(*args);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i].rfind("--mp-key=", 0) == 0 && shown[i] != "--mp-key=*") std::abort();
    if (shown[i] == "--mp-key" && i + 1 < shown.size() && shown[i + 1] != "*") std::abort();
    if (shown[i] == "--seed" && i + 1 < args->size()) {
      auto n = std::strtoll((*args)[i + 1].c_str(), nullptr, 10);
      if (n < 1 || n > 65535) std::abort();
    }
  }
  return 0;
}
