// The hub reads websocket frames and length-prefixed messages from strangers: any bytes must give
// messages within the limit or a clean error, never a crash or a large allocation.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mem_source.h"
#include "mp/ws.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  bool raw = data[0] & 1;
  const size_t limit = 1 << 16;
  mp::asio::io_context io;
  mp::asio::co_spawn(
      io,
      [&]() -> mp::Aw<void> {
        MemSource src(data + 1, size - 1);
        mp::BufReader r(src, 4096);
        mp::BigHook hook = [](bool) -> mp::Aw<void> { co_return; };
        mp::WsReadOpts o;
        o.limit = limit;
        o.strict = data[0] & 2;
        o.big = &hook;
        o.ping = [](std::string p) -> mp::Aw<void> {
          if (p.size() > limit) std::abort();
          co_return;
        };
        for (int i = 0; i < 64; ++i) {
          auto m = raw ? co_await mp::lenRead(r, limit, "too big") : co_await mp::wsRead(r, o);
          if (!m) break;
          if (m->size() > limit) std::abort();
        }
      },
      mp::asio::detached);
  io.run();
  return 0;
}
