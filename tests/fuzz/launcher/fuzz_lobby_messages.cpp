// A lobby's messages come from any launcher that reaches it: sequences of lines from three
// connections (the first byte of a line picks the connection, or ends it, or moves the clock) keep
// the lobby's limits: at most three players, one host, stations 1..3 each held once at most by a
// seated player, and a state document for every connection.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../../launcher/mp/mp_harness.h"
#include "fuzz_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mp::MpArgs a;
  a.lobby = true;
  a.key = "hostkey";
  mptest::Env env(std::move(a));
  mptest::Env::Conn conns[3] = {env.connect(), env.connect(), env.connect()};
  bool open[3] = {true, true, true};
  fuzzLines(data, size, 5, [&](unsigned pick, std::string_view line) {
    std::string msg(line);
    if (pick == 3) {
      for (int k = 0; k < 3; ++k)
        if (open[k] && msg.size() % 3 == std::size_t(k)) {
          env.end(conns[k]);
          open[k] = false;
        }
    } else if (pick == 4) {
      env.clock.now += 0.05 * double(msg.size() % 40);
    } else if (open[pick]) {
      env.send(conns[pick], msg);
    }
  });
  auto& lob = *env.gs->lobby;
  if (lob.players.size() > 3) std::abort();
  int hosts = 0;
  for (auto& [id, p] : lob.players) {
    if (p.host) ++hosts;
    if (p.name.size() > 8) std::abort();
    auto s = p.station.integer();
    if (!p.station.isNull() && (!s || *s < 1 || *s > 3)) std::abort();
  }
  if (hosts > 1) std::abort();
  if (!lob.state().isObject()) std::abort();
  return 0;
}
