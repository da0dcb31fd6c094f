// Discovery answers come from anyone on the LAN: datagrams from a few senders (the first byte of a
// line picks the sender) keep the found list within 16 games per sender and 64 in all, each game
// with its "address" as host:port.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "fuzz_lines.h"
#include "mp/lan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const senders[] = {"192.168.1.5", "192.168.1.6", "10.0.0.9", "127.0.0.1"};
  mp::FoundGames found;
  fuzzLines(data, size, 4, [&](unsigned who, std::string_view d) { found.take(d, senders[who], 7640); });
  if (found.games.size() > 64 || found.games.size() != found.ids.size()) std::abort();
  for (auto& [s, n] : found.perSender)
    if (n > 16) std::abort();
  for (auto& g : found.games) {
    std::string a = g.text("address");
    if (a.find(':') == std::string::npos) std::abort();
  }
  return 0;
}
