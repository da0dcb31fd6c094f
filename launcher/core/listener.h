// The pages' HTTP listener on 127.0.0.1: one task per connection, counted while it is open.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

#include "core/asio.h"
#include "core/http.h"

struct Listener {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor{io};
  boost::asio::thread_pool work{8};  // route handlers may block on files and children
  std::atomic<int> live{0};          // open connections
  std::atomic<long> acceptFailures{0};  // failed accepts (out of descriptors and the like)

  // Connections above this are closed at once; a page opens a handful.
  int maxLive = 128;
  // The most body a request may carry (the routes read no more); a longer one answers 413.
  std::size_t bodyLimit = 1 << 20;
  // The limit of a request by its head, when set (a table save carries more than other routes).
  std::function<std::size_t(const HttpRequest&)> limitOf;
  // A body must arrive within this; a stalled one ends the connection.
  std::chrono::seconds bodyTime{20};
  // Asked with the request's head before its body is read: a refusal is answered at once and the
  // connection closed, so an unchecked request costs no more than its head.
  std::function<std::optional<HttpResponse>(const HttpRequest&)> checkHead;

  // Answers each request on the work pool; a handler that throws answers 500. keepOpen says
  // whether a connection may stay open for the next request.
  std::function<HttpResponse(const HttpRequest&)> answer;
  std::function<bool()> keepOpen = [] { return true; };
};

// Accepts connections until the acceptor closes.
boost::asio::awaitable<void> acceptLoop(Listener& l);
