// The lockstep line protocol from up to three engines, with the clock moving between lines: any
// lines must keep the game server's books straight.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "mp/lobby.h"
#include "mp/mpserver.h"

namespace {

// Plays newline-separated input into one game server through three connections whose output is
// discarded, then compares the server's pending entries with its held counts.
struct Null : mp::Sink {
  void write(std::string_view) override {}
  void close() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static mp::AsyncLog log([](std::string_view) {});
  mp::ManualClock clock;
  mp::MpArgs a;
  a.seats = 3;
  a.pace = size > 0 && (data[0] & 1) ? "fast" : "realtime";
  mp::HubCore hub(a, clock, log);
  auto gs = mp::GameServer::make(hub, "");
  mp::ConnState conns[3];
  for (auto& c : conns) gs->open(c, std::make_shared<Null>());
  mp::ClockState st;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  while (!in.empty()) {
    auto nl = in.find('\n');
    std::string_view line = in.substr(0, nl);
    in = nl == in.npos ? std::string_view() : in.substr(nl + 1);
    if (line.empty()) continue;
    // The first byte picks the connection, the clock step and whether to tick: 'a' (97) means
    // connection 1, 24 * 0.25 = 6 forward, no tick.
    unsigned char ctl = static_cast<unsigned char>(line[0]);
    line.remove_prefix(1);
    auto& c = conns[ctl % 3];
    clock.now += (ctl >> 2) * 0.25;
    if (ctl & 2) {
      if (gs->tick(st)) break;
    }
    // Checked after the clock and tick, so a line for a stopped connection still moves time.
    if (c.stop) continue;
    gs->incoming(c, std::string(line));
    // 255 % 3 is 0, so only the first connection can end this way.
    if (ctl == 0xFF) gs->connEnd(c);
  }
  std::int64_t held = 0;
  // Pending keys must lie above sent, and their sizes must add up to the held counts.
  for (auto& [f, v] : gs->pending) {
    if (f <= gs->sent) std::abort();
    held += std::int64_t(v.size());
  }
  std::int64_t counted = 0;
  for (auto& [s, n] : gs->held) counted += n;
  if (held != counted) std::abort();
  gs->finish();
  return 0;
}
