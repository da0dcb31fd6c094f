// The pages' HTTP listener: one task per connection on 127.0.0.1 with its limits and deadlines, and
// the probe that asks whether a launcher already answers on a port. Beast's HTTP lives here alone, apart
// from the command that starts the listener (core/serve.cpp), so the two compile side by side.
#include "core/asio.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

#include <malloc.h>

#include "core/listener.h"
#include "core/server.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

template <class Fields>
HttpRequest headOf(const http::request_header<Fields>& in) {
  HttpRequest r;
  r.method = std::string(in.method_string());
  r.target = std::string(in.target());
  for (const auto& f : in) r.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
  return r;
}

http::response<http::string_body> toBeast(const HttpResponse& out, unsigned version, bool keepAlive) {
  http::response<http::string_body> r;
  r.version(version);
  r.result(static_cast<unsigned>(out.status));
  for (const auto& [k, v] : out.headers)
    if (!beast::iequals(k, "Content-Length")) r.set(k, v);
  r.body() = out.body;
  r.keep_alive(keepAlive);
  r.prepare_payload();
  return r;
}

// Counts a connection while its task lives, however the task ends.
struct LiveCount {
  std::atomic<int>& n;
  explicit LiveCount(std::atomic<int>& c) : n(c) { n++; }
  ~LiveCount() { n--; }
  LiveCount(const LiveCount&) = delete;
  LiveCount& operator=(const LiveCount&) = delete;
};

// Lists a connection among those waiting for a request (its head or its body) while it waits, so a
// new connection may take its place when all places are taken.
struct HeadWaiting {
  Listener& l;
  Listener::HeadWait w;
  std::list<Listener::HeadWait*>::iterator at;
  HeadWaiting(Listener& listener, beast::tcp_stream& stream) : l(listener) {
    w.drop = [&stream] { stream.cancel(); };
    at = l.headWaits.insert(l.headWaits.end(), &w);
  }
  ~HeadWaiting() { l.headWaits.erase(at); }
  HeadWaiting(const HeadWaiting&) = delete;
  HeadWaiting& operator=(const HeadWaiting&) = delete;
};

// An answer the connection ends with: the request's rest is read and dropped for a moment after it,
// so the client gets the answer instead of a reset for the bytes it still had on the way.
asio::awaitable<void> answerAndClose(beast::tcp_stream& stream, http::response<http::string_body> res) {
  boost::system::error_code ec;
  res.keep_alive(false);
  stream.expires_after(std::chrono::seconds(10));
  co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return;
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  stream.expires_after(std::chrono::seconds(2));
  char sink[16384];
  for (std::size_t total = 0; total < (std::size_t(1) << 20);) {
    std::size_t n = co_await stream.async_read_some(asio::buffer(sink), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) break;
    total += n;
  }
}

http::response<http::string_body> plainError(int status, std::string_view text, unsigned version) {
  HttpResponse out;
  out.status = status;
  out.set("Content-Type", "application/json");
  out.set("Cache-Control", "no-store");
  out.body = "{\"error\":\"" + std::string(text) + "\"}";
  return toBeast(out, version, false);
}

// (Re)starts the wait for the listener to be idle after a request; a later request starts it again.
void armIdle(Listener& l) {
  if (!l.idleTimer) l.idleTimer.emplace(l.io);
  l.idleTimer->expires_after(l.idleAfter);  // a wait still pending ends as cancelled
  l.idleTimer->async_wait([&l, n = l.answered](const boost::system::error_code& ec) {
    if (ec || l.busy != 0 || l.answered != n) return;
    if (l.whenIdle)
      l.whenIdle();
    else
      releaseFreedHeap();
  });
}

asio::awaitable<void> session(tcp::socket sock, Listener& l) {
  LiveCount counted(l.live);
  beast::tcp_stream stream(std::move(sock));
  beast::flat_buffer buf;
  for (;;) {
    http::request_parser<http::string_body> parser;
    // The limit is checked here, after the head: a Content-Length above it would fail the head's
    // read and leave no head to check and answer.
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    parser.header_limit(l.headLimit);
    stream.expires_after(std::chrono::seconds(10));
    boost::system::error_code ec;
    {
      HeadWaiting waiting(l, stream);
      co_await http::async_read_header(stream, buf, parser, asio::redirect_error(asio::use_awaitable, ec));
    }
    if (ec == http::error::header_limit) {
      // A request line that does not end within the limit is a too long address; else the fields are.
      auto data = buf.data();
      std::string_view got(static_cast<const char*>(data.data()), data.size());
      // (Made before the co_await: temporaries of a conditional inside one are not safe with GCC 12.)
      http::response<http::string_body> res = got.find("\r\n") != std::string_view::npos
                                                  ? plainError(431, "request header fields too large", 11)
                                                  : plainError(414, "request address too long", 11);
      co_await answerAndClose(stream, std::move(res));
      co_return;
    }
    if (ec) break;
    HttpRequest r = headOf(parser.get());
    std::size_t limit = l.limitOf ? l.limitOf(r) : l.bodyLimit;
    bool tooBig = parser.content_length() && *parser.content_length() > limit;
    parser.body_limit(limit);  // a chunked body counts as it comes
    bool keep = parser.get().keep_alive() && l.keepOpen();
    unsigned version = parser.get().version();
    std::optional<HttpResponse> early;
    if (l.checkHead) early = l.checkHead(r);
    if (!early && !tooBig) {
      stream.expires_after(l.bodyTime);
      // A body still on its way gives its place as a head does: a client that sends it a byte at a
      // time holds no place the pages need.
      HeadWaiting waiting(l, stream);
      co_await http::async_read(stream, buf, parser, asio::redirect_error(asio::use_awaitable, ec));
      tooBig = ec == http::error::body_limit;
      if (ec && !tooBig) break;
    }
    if (!early && tooBig) {
      early = HttpResponse{};
      early->status = 413;
      early->set("Content-Type", "application/json");
      early->set("Cache-Control", "no-store");
      early->body = "{\"error\":\"request body too large\"}";
    }
    HttpResponse out;
    if (early) {
      // The body is not read: the connection cannot carry another request.
      http::response<http::string_body> res = toBeast(*early, version, false);
      co_await answerAndClose(stream, std::move(res));
      co_return;
    }
    r.body = std::move(parser.get().body());
    l.busy++;
    {
      asio::thread_pool& pool = l.slowOf && l.slowOf(r) ? l.slowWork : l.work;
      out = co_await asio::co_spawn(
          pool.get_executor(),
          [&l, &r]() -> asio::awaitable<HttpResponse> { co_return answerGuarded(r, [&] { return l.answer(r); }); },
          asio::use_awaitable);
    }
    l.busy--;
    l.answered++;
    armIdle(l);
    auto res = toBeast(out, version, keep);
    stream.expires_after(std::chrono::seconds(60));
    co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
    if (out.afterSend) out.afterSend();
    if (ec || !keep) break;
  }
  boost::system::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

}  // namespace

void keepHeapUntilIdle() {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  mallopt(M_TOP_PAD, 4 << 20);
}

void releaseFreedHeap() { malloc_trim(1 << 20); }

asio::awaitable<void> acceptLoop(Listener& l) {
  for (;;) {
    boost::system::error_code ec;
    tcp::socket sock = co_await l.acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      if (!l.acceptor.is_open() || ec == asio::error::operation_aborted) co_return;
      // Out of descriptors and the like: the waiting connection stays queued and would fail again at
      // once, so pause before the next try instead of spinning.
      l.acceptFailures++;
      asio::steady_timer t(l.io);
      t.expires_after(std::chrono::milliseconds(50));
      co_await t.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      continue;
    }
    if (l.live >= l.maxLive) {
      // The oldest connection still waiting for a head or a body gives up its place; a connection
      // whose request runs keeps it.
      auto oldest = std::find_if(l.headWaits.begin(), l.headWaits.end(), [](auto* w) { return !w->dropped; });
      if (oldest == l.headWaits.end()) {
        sock.close(ec);
        continue;
      }
      (*oldest)->dropped = true;
      (*oldest)->drop();
      l.evicted++;
    }
    asio::co_spawn(l.io, session(std::move(sock), l), asio::detached);
  }
}

bool runningAt(int port) { return ourHelloAt(port).has_value(); }

std::optional<Json> ourHelloAt(int port) {
  asio::io_context io;
  std::optional<Json> yes;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        beast::tcp_stream stream(io);
        stream.expires_after(std::chrono::seconds(2));
        boost::system::error_code ec;
        tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
        co_await stream.async_connect(ep, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return;
        http::request<http::empty_body> req{http::verb::get, "/api/hello", 11};
        req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
        req.set("X-UI-Lang", "en");
        co_await http::async_write(stream, req, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return;
        beast::flat_buffer buf;
        http::response_parser<http::string_body> p;
        p.body_limit(1 << 20);
        co_await http::async_read(stream, buf, p, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return;
        if (helloIsOurs(p.get().body())) yes = parseJSON(p.get().body()).value_or(Json());
      },
      asio::detached);
  io.run();
  return yes;
}
