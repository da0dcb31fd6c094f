// The other end of a websocket for the tests: the accept key a server answers with, a client's
// masked frames made by hand (also the ones a client may not send), and the hub's reader on a Beast
// server stream over memory.
#pragma once
#include "core/asio.h"

#include <openssl/sha.h>

#include <boost/beast/_experimental/test/stream.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "mp/hub_ws.h"

namespace wspeer {

using namespace mp;
namespace beast = boost::beast;

inline std::string acceptKey(std::string_view key) {
  std::string s(key);
  s += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char d[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d);
  return base64Encode(std::string_view(reinterpret_cast<char*>(d), sizeof d));
}

// A client's frame: masked, final unless told.
inline std::string masked(int op, std::string_view p, bool fin = true) {
  std::string f = wsFrame(op, p, true);
  if (!fin) f[0] = char(f[0] & 0x7F);
  return f;
}

inline const char* kUpgrade =
    "GET /game HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

// A client's bytes as the hub reads them: the upgrade answered, then the bytes handed over in
// pieces of `piece` bytes; what the hub sent back (its 101, pongs, closes) is in answer().
struct HubReader {
  asio::io_context io;
  websocket::stream<beast::test::stream> ws{io};
  beast::test::stream peer{io};
  Status accepted;

  explicit HubReader(std::string bytes, std::size_t piece = 7, const char* head = kUpgrade) {
    ws.next_layer().connect(peer);
    ws.next_layer().read_size(piece);
    accepted = run(hubWsAccept(ws, parseHead(head)));
    ws.next_layer().append(bytes);
    ws.next_layer().close_remote();
  }
  Result<std::string> read(std::size_t limit = kMaxTcpMessage, const BigHook* big = nullptr) {
    return run(hubWsRead(ws, limit, big));
  }
  std::string answer() const { return std::string(peer.str()); }

  template <class T>
  T run(asio::awaitable<T> aw) {
    std::optional<T> out;
    io.restart();
    asio::co_spawn(io, std::move(aw), [&](std::exception_ptr e, T v) {
      if (e) std::rethrow_exception(e);
      out = std::move(v);
    });
    io.run();
    return std::move(*out);
  }
};

}  // namespace wspeer
