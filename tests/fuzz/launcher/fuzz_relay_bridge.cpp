// The relay bridge carries each websocket message of the relay to the engine as one length-prefixed
// frame, and each frame of the engine back as one message, unchanged. Any bytes from the relay (the
// client side's reading: unmasked frames, pings, fragments) must give messages within the limit or a
// clean error, and every message must arrive on the other side as it was: the engine's through the
// launcher's Beast client to the hub's reader, the relay's as a length-prefixed frame.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/asio.h"

#include <boost/asio/read_until.hpp>
#include <boost/beast/_experimental/test/stream.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "mem_source.h"
#include "mp/hub_ws.h"

namespace {

namespace beast = boost::beast;
using mp::asio::redirect_error;
using mp::asio::use_awaitable;
using WsStream = mp::websocket::stream<beast::test::stream>;

// A client (as the launcher dials) and a hub end (as serve answers) joined on memory.
struct Pair {
  WsStream client, hub;
  explicit Pair(mp::asio::io_context& io) : client(io), hub(io) {
    client.next_layer().connect(hub.next_layer());
  }
};

mp::Aw<void> hubSide(Pair& p) {
  std::string head;
  boost::system::error_code ec;
  co_await mp::asio::async_read_until(p.hub.next_layer(), mp::asio::dynamic_buffer(head), "\r\n\r\n",
                                      redirect_error(use_awaitable, ec));
  if (ec || !co_await mp::hubWsAccept(p.hub, mp::parseHead(head))) std::abort();
}

mp::Aw<void> handshake(Pair& p, size_t limit) {
  mp::asio::co_spawn(p.hub.get_executor(), hubSide(p), mp::asio::detached);
  boost::system::error_code ec;
  p.client.read_message_max(limit);
  p.client.binary(true);
  co_await p.client.async_handshake("127.0.0.1", "/lobby", redirect_error(use_awaitable, ec));
  if (ec) std::abort();
}

// Carries one message across: framed as the bridge frames it, read back as its peer reads it.
mp::Aw<void> across(const std::string& m, bool toEngine, size_t limit, Pair& p) {
  if (toEngine) {
    std::string framed = mp::lenFrame(m);
    MemSource src(reinterpret_cast<const uint8_t*>(framed.data()), framed.size());
    mp::BufReader r(src, 4096);
    auto back = co_await mp::lenRead(r, limit, "too big");
    if (!back || *back != m) std::abort();
    co_return;
  }
  boost::system::error_code ec;
  co_await p.client.async_write(mp::asio::buffer(m), redirect_error(use_awaitable, ec));
  if (ec) std::abort();
  auto back = co_await mp::hubWsRead(p.hub, limit, nullptr);
  if (!back || *back != m) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool fromEngine = data[0] & 1;
  const size_t limit = 1 << 16;
  mp::asio::io_context io;
  Pair relay(io), carry(io);
  mp::asio::co_spawn(
      io,
      [&]() -> mp::Aw<void> {
        co_await handshake(relay, limit);
        co_await handshake(carry, limit);
        MemSource src(data + 1, size - 1);
        mp::BufReader r(src, 4096);
        auto& in = relay.client.next_layer();
        if (!fromEngine) {
          in.read_size(1 + ((data[0] >> 1) & 63));
          in.append(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
          in.close_remote();
        }
        for (int i = 0; i < 64; ++i) {
          std::string m;
          if (fromEngine) {
            auto got = co_await mp::lenRead(r, limit, "too big");
            if (!got) break;
            m = std::move(*got);
          } else {
            beast::flat_buffer b;
            boost::system::error_code ec;
            co_await relay.client.async_read(b, redirect_error(use_awaitable, ec));
            if (ec) break;
            m = beast::buffers_to_string(b.data());
          }
          if (m.size() > limit) std::abort();
          co_await across(m, !fromEngine, limit, carry);
        }
      },
      mp::asio::detached);
  io.run();
  return 0;
}
