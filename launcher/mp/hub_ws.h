// The hub's side of a websocket, on Beast: the stream under it (the hub's socket with its own
// deadlines, and the bytes that came after the request head first), the upgrade answer, and the
// reader of a client's messages with the size limit and the big-message permit.
#pragma once
#include "mp/hub.h"
#include "mp/ws.h"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <string>

namespace mp {

namespace websocket = boost::beast::websocket;

// A hub socket as Beast's next layer. Every read and write arms the socket's deadline (the rules of
// HubSocket: standing, idle, `until`; a write's `writeUntil` or 30 s), so Beast's own writes (the
// answers to pings and closes) are bounded like the hub's. Runs on the socket's strand.
class HubStream {
 public:
  using executor_type = HubSocket::Strand;
  HubStream(std::shared_ptr<HubSocket> s, std::string early) : s_(std::move(s)), early_(std::move(early)) {}
  executor_type get_executor() const noexcept { return s_->strand; }
  HubSocket& socket() { return *s_; }

  template <class MutableBuffers, class Token>
  auto async_read_some(const MutableBuffers& b, Token&& token) {
    return asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this](auto handler, const MutableBuffers& b) {
          auto ex = asio::get_associated_executor(handler, s_->strand);
          if (at_ < early_.size()) {
            std::size_t n = asio::buffer_copy(b, asio::buffer(early_.data() + at_, early_.size() - at_));
            at_ += n;
            if (at_ == early_.size()) {
              std::string().swap(early_);
              at_ = 0;
            }
            asio::post(
                ex, [h = std::move(handler), n]() mutable { std::move(h)(boost::system::error_code{}, n); });
            return;
          }
          if (!s_->armRead()) {
            asio::post(ex, [h = std::move(handler)]() mutable {
              std::move(h)(asio::error::timed_out, std::size_t(0));
            });
            return;
          }
          s_->sock.async_read_some(
              b, asio::bind_executor(ex, [s = s_, h = std::move(handler)](boost::system::error_code ec,
                                                                          std::size_t n) mutable {
                s->disarmRead();
                std::move(h)(ec, n);
              }));
        },
        token, b);
  }

  template <class ConstBuffers, class Token>
  auto async_write_some(const ConstBuffers& b, Token&& token) {
    return asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this](auto handler, const ConstBuffers& b) {
          auto ex = asio::get_associated_executor(handler, s_->strand);
          if (s_->closed()) {
            asio::post(ex, [h = std::move(handler)]() mutable {
              std::move(h)(asio::error::bad_descriptor, std::size_t(0));
            });
            return;
          }
          s_->armWrite(s_->writeUntil ? *s_->writeUntil
                                      : std::chrono::steady_clock::now() + std::chrono::seconds(30));
          s_->sock.async_write_some(
              b, asio::bind_executor(ex, [s = s_, h = std::move(handler)](boost::system::error_code ec,
                                                                          std::size_t n) mutable {
                s->disarmWrite();
                std::move(h)(ec, n);
              }));
        },
        token, b);
  }

  // The end of the connection after a closing handshake (or a failed one): at once, as the hub
  // always closed; nothing is read away.
  friend void teardown(boost::beast::role_type, HubStream& s, boost::system::error_code& ec) {
    s.s_->closeNow();
    ec = {};
  }
  template <class Handler>
  friend void async_teardown(boost::beast::role_type, HubStream& s, Handler&& h) {
    s.s_->closeNow();
    auto ex = asio::get_associated_executor(h, s.s_->strand);
    asio::post(ex, [h = std::forward<Handler>(h)]() mutable { std::move(h)(boost::system::error_code{}); });
  }
  friend void beast_close_socket(HubStream& s) { s.s_->closeNow(); }

 private:
  std::shared_ptr<HubSocket> s_;
  std::string early_;  // bytes read with the request head that belong to the frames
  std::size_t at_ = 0;
};

// A hub connection's websocket: its reader (the connection's coroutine) and its writer (OutConn)
// both run on the socket's strand.
struct HubWs {
  HubWs(std::shared_ptr<HubSocket> s, std::string early) : ws(std::move(s), std::move(early)) {}
  websocket::stream<HubStream> ws;
  HubSocket& socket() { return ws.next_layer().socket(); }
};

// The hub's text for a failed read: "EOF" for a close or an end, kTooBig, kBadFrame for a frame a
// client may not send (unmasked, reserved bits, a bad opcode, a long or fragmented control frame,
// data frames out of order, text that is not UTF-8), else the error's own words.
std::string hubWsError(const boost::system::error_code& ec);

std::string lobbyVersionText();

// Answers an upgrade the hub has already routed: the 101 (no extension; the server named as the
// launcher names itself to a server), or Beast's refusal of a request that is not a websocket
// handshake.
template <class Next>
Aw<Status> hubWsAccept(websocket::stream<Next>& ws, const HttpHead& hd) {
  namespace http = boost::beast::http;
  websocket::stream_base::timeout t{};
  t.handshake_timeout = websocket::stream_base::none();
  t.idle_timeout = websocket::stream_base::none();
  t.keep_alive_pings = false;
  ws.set_option(t);
  ws.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
    res.set(http::field::server, "zorbel-launcher/" + lobbyVersionText());
  }));
  // One binary frame per message, as the pages and the launcher read them.
  ws.auto_fragment(false);
  ws.binary(true);
  websocket::request_type req;
  req.method(http::verb::get);
  req.target(hd.path);
  req.version(11);
  for (const auto& [name, value] : hd.headers) req.insert(name, value);
  boost::system::error_code ec;
  co_await ws.async_accept(req, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return fail(hubWsError(ec));
  co_return Status{};
}

// One message of a client: at most `limit` bytes. Once it is past kBigMessage, `big` runs first
// with start set, then before each 64 KiB step; the bytes grow only as they arrive.
template <class Next>
Aw<Result<std::string>> hubWsRead(websocket::stream<Next>& ws, std::size_t limit, const BigHook* big) {
  const bool hooked = big && *big;
  ws.read_message_max(limit);
  std::string msg;
  bool started = false;
  std::size_t room = 0;  // what the current step may still read
  for (;;) {
    if (hooked && !started && msg.size() >= kBigMessage) {
      started = true;
      co_await (*big)(true);
    }
    if (started && room == 0) {
      co_await (*big)(false);
      room = 65536;
    }
    std::size_t want = std::min<std::size_t>(ws.read_size_hint(4096), 65536);
    if (started)
      want = std::min(want, room);
    else if (hooked)
      want = std::min(want, kBigMessage - msg.size());
    std::size_t at = msg.size();
    msg.resize(at + want);
    boost::system::error_code ec;
    std::size_t n = co_await ws.async_read_some(asio::buffer(msg.data() + at, want),
                                                asio::redirect_error(asio::use_awaitable, ec));
    msg.resize(at + n);
    if (started) room -= std::min(room, n);
    if (ec) co_return fail(hubWsError(ec));
    if (ws.is_message_done()) co_return msg;
  }
}

}  // namespace mp
