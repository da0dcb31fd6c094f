// The pages' HTTP listener on 127.0.0.1: one task per connection, counted while it is open.
#pragma once
#include <atomic>
#include <functional>

#include "core/asio.h"
#include "core/http.h"

struct Listener {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor{io};
  boost::asio::thread_pool work{8};  // route handlers may block on files and children
  std::atomic<int> live{0};          // open connections

  // Answers each request on the work pool; a handler that throws answers 500. keepOpen says
  // whether a connection may stay open for the next request.
  std::function<HttpResponse(const HttpRequest&)> answer;
  std::function<bool()> keepOpen = [] { return true; };
};

// Accepts connections until the acceptor closes.
boost::asio::awaitable<void> acceptLoop(Listener& l);
