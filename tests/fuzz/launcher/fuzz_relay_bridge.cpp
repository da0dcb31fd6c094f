// The relay bridge carries each websocket message of the relay to the engine as one length-prefixed
// frame, and each frame of the engine back as one message, unchanged. Any bytes from the relay (the
// client side's reading: unmasked frames, pings, fragments) must give messages within the limit or a
// clean error, and every message must arrive on the other side as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mem_source.h"
#include "mp/ws.h"

namespace {

// Carries one message across: framed as the bridge frames it, read back as its peer reads it.
mp::Aw<void> across(const std::string& m, bool toEngine, size_t limit) {
  std::string framed = toEngine ? mp::lenFrame(m) : mp::wsFrame(2, m, true);
  MemSource src(reinterpret_cast<const uint8_t*>(framed.data()), framed.size());
  mp::BufReader r(src, 4096);
  mp::WsReadOpts o;
  o.limit = limit;
  o.strict = true;  // the hub reading the bridge's masked frames
  auto back = toEngine ? co_await mp::lenRead(r, limit, "too big") : co_await mp::wsRead(r, o);
  if (!back || *back != m) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool fromEngine = data[0] & 1;
  const size_t limit = 1 << 16;
  mp::asio::io_context io;
  mp::asio::co_spawn(
      io,
      [&]() -> mp::Aw<void> {
        MemSource src(data + 1, size - 1);
        mp::BufReader r(src, 4096);
        mp::WsReadOpts o;
        o.limit = limit;
        o.ping = [](std::string) -> mp::Aw<void> { co_return; };
        for (int i = 0; i < 64; ++i) {
          auto m = fromEngine ? co_await mp::lenRead(r, limit, "too big") : co_await mp::wsRead(r, o);
          if (!m) break;
          if (m->size() > limit) std::abort();
          co_await across(*m, !fromEngine, limit);
        }
      },
      mp::asio::detached);
  io.run();
  return 0;
}
