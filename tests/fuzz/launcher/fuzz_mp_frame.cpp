// The hub reads websocket frames and length-prefixed messages from strangers: any bytes must give
// messages within the limit or a clean error, never a crash or a large allocation. Websocket bytes go
// to the hub's reader on a Beast server stream over memory, after the upgrade the hub answers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/asio.h"

#include <boost/beast/_experimental/test/stream.hpp>

#include "mem_source.h"
#include "mp/hub_ws.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  bool raw = data[0] & 1;
  const size_t limit = 1 << 16;
  mp::asio::io_context io;
  boost::beast::test::stream peer(io);
  mp::websocket::stream<boost::beast::test::stream> ws(io);
  ws.next_layer().connect(peer);
  // Pieces of 1 to 8 bytes (from the first byte), as a slow peer sends them.
  ws.next_layer().read_size(1 + ((data[0] >> 1) & 7));
  mp::asio::co_spawn(
      io,
      [&]() -> mp::Aw<void> {
        MemSource src(data + 1, size - 1);
        mp::BufReader r(src, 4096);
        mp::BigHook hook = [](bool) -> mp::Aw<void> { co_return; };
        if (!raw) {
          auto hd = mp::parseHead(
              "GET /game HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
          if (!co_await mp::hubWsAccept(ws, hd)) std::abort();
          ws.next_layer().append(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
          ws.next_layer().close_remote();
        }
        for (int i = 0; i < 64; ++i) {
          auto m = raw ? co_await mp::lenRead(r, limit, "too big") : co_await mp::hubWsRead(ws, limit, &hook);
          if (!m) break;
          if (m->size() > limit) std::abort();
        }
      },
      mp::asio::detached);
  io.run();
  return 0;
}
