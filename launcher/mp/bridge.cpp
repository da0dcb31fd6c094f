#include "mp/bridge.h"

#include <algorithm>

namespace mp {

using boost::system::error_code;

namespace {

// Closes a connection on the bridge's executor, later. The spawned function holds the connection:
// the closer that asks for this may be gone, and with it the last other owner, before the close
// runs (an awaitable of conn->close() would hold only the bare pointer).
template <class Conn>
void closeLater(const asio::any_io_executor& ex, std::shared_ptr<Conn> conn) {
  asio::co_spawn(ex, [conn = std::move(conn)]() -> Aw<void> { co_await conn->close(); }, asio::detached);
}

}  // namespace

Result<std::shared_ptr<Bridge>> Bridge::open(asio::any_io_executor ex, std::string url, double firstLimit,
                                             Report report) {
  auto b = std::make_shared<Bridge>(ex, std::move(url));
  auto acc = std::make_shared<tcp::acceptor>(ex);
  error_code ec;
  tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), 0);
  acc->open(ep.protocol(), ec);
  if (!ec) acc->bind(ep, ec);
  if (!ec) acc->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail("the relay bridge cannot listen: " + ec.message());
  b->port_ = acc->local_endpoint(ec).port();
  b->keep(acc.get(), [acc] {
    error_code e;
    acc->close(e);
  });
  asio::co_spawn(ex, b->acceptLoop(acc, firstLimit, std::move(report)), asio::detached);
  return b;
}

bool Bridge::keep(const void* id, std::function<void()> closer) {
  {
    std::lock_guard lk(mu_);
    if (!closed_) {
      conns_.emplace_back(id, std::move(closer));
      return true;
    }
  }
  closer();
  return false;
}

void Bridge::forget(std::initializer_list<const void*> ids) {
  std::lock_guard lk(mu_);
  std::erase_if(conns_, [&](auto& c) { return std::find(ids.begin(), ids.end(), c.first) != ids.end(); });
}

bool Bridge::isClosed() {
  std::lock_guard lk(mu_);
  return closed_;
}

void Bridge::close() {
  std::vector<std::pair<const void*, std::function<void()>>> all;
  {
    std::lock_guard lk(mu_);
    closed_ = true;
    all.swap(conns_);
  }
  if (all.empty()) return;
  // The sockets belong to the bridge's executor: they are closed there.
  asio::post(ex_, [all = std::move(all)] {
    for (auto& [id, closer] : all) closer();
  });
}

Aw<void> Bridge::acceptLoop(std::shared_ptr<tcp::acceptor> acc, double firstLimit, Report report) {
  auto self = shared_from_this();
  auto deadline = std::make_shared<asio::steady_timer>(ex_);
  deadline->expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(firstLimit)));
  deadline->async_wait([acc](const error_code& e) {
    if (e) return;
    error_code x;
    acc->close(x);
  });
  bool first = true;
  while (true) {
    error_code ec;
    tcp::socket s = co_await acc->async_accept(asio::redirect_error(asio::use_awaitable, ec));
    if (ec) break;
    deadline->cancel();
    std::shared_ptr<TcpConn> local = tcpConnOf(std::move(s));
    if (!keep(local.get(), [local, ex = ex_] { closeLater(ex, local); })) break;
    asio::co_spawn(ex_, carry(local, first ? report : Report()), asio::detached);
    first = false;
  }
  error_code x;
  acc->close(x);
  forget({acc.get()});
}

Aw<void> Bridge::carry(std::shared_ptr<TcpConn> local, Report report) {
  auto self = shared_from_this();
  auto dialed = co_await wsDial(url_);
  if (!dialed) {
    co_await local->close();
    forget({local.get()});
    if (!isClosed() && report) report(dialed.error().what());
    co_return;
  }
  std::shared_ptr<WsConn> ws = std::move(*dialed);
  if (!keep(ws.get(), [ws, ex = ex_] { closeLater(ex, ws); })) co_return;
  // Uplink: each frame from the engine becomes one websocket message.
  asio::co_spawn(
      ex_,
      [local, ws]() -> Aw<void> {
        while (true) {
          auto m = co_await local->recv();
          if (!m || !co_await ws->send(std::move(*m))) break;
        }
        co_await ws->close();
      },
      asio::detached);
  // Downlink: each websocket message becomes one frame to the engine.
  while (true) {
    auto m = co_await ws->recv();
    if (!m || !co_await local->send(std::move(*m))) break;
  }
  co_await local->close();
  co_await ws->close();
  forget({local.get(), ws.get()});
}

}  // namespace mp
