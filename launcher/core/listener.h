// The pages' HTTP listener on 127.0.0.1: one task per connection, counted while it is open.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <functional>
#include <optional>

#include "core/asio.h"
#include "core/http.h"

struct Listener {
  // The connections waiting for a request's head or body, oldest first (touched by the io thread only).
  // Declared before io: the connections still open when io goes leave this list as they end.
  struct HeadWait {
    std::function<void()> drop;
    bool dropped = false;
  };
  std::list<HeadWait*> headWaits;

  boost::asio::io_context io;  // run by one thread: the accept loop and the connections
  boost::asio::ip::tcp::acceptor acceptor{io};
  boost::asio::thread_pool work{8};  // route handlers may block on files and children
  // Requests that may wait seconds (on the network, a child, a build) run here, so that however
  // many of them come, the pages' quick requests keep the threads of `work`.
  boost::asio::thread_pool slowWork{8};
  std::function<bool(const HttpRequest&)> slowOf;
  std::atomic<int> live{0};          // open connections
  std::atomic<long> acceptFailures{0};  // failed accepts (out of descriptors and the like)
  std::atomic<long> evicted{0};         // connections dropped to make room for a new one

  // Connections above this are closed at once, unless one of them waits for a request's head or
  // body: the oldest such one gives up its place. A page opens a handful; a slow or idle client costs a place,
  // never the place of the next request.
  int maxLive = 128;
  // The most a request's head may be; a longer one answers 414 (request line) or 431 (header fields).
  std::uint32_t headLimit = 8192;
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

  // Once no request has been answered or started for idleAfter, whenIdle runs on the io thread;
  // unset, the heap hands back what the requests freed (releaseFreedHeap), which the requests of a
  // burst take up again without faulting it in (see keepHeapUntilIdle). (The io thread's: `busy`
  // requests in the work pools, `answered` in all.)
  std::function<void()> whenIdle;
  std::chrono::milliseconds idleAfter{1500};
  int busy = 0;
  std::uint64_t answered = 0;
  std::optional<boost::asio::steady_timer> idleTimer;
};

// The pages' server keeps more of the heap than keepFreedHeap does: every block, however large,
// comes from the heap, and freed memory stays with the process until releaseFreedHeap hands it
// back, which the listener does once no request has come for a moment. The trees, texts and parser
// buffers of a large document are then taken up again by the next request of a burst instead of
// being faulted in anew, which costs more than reading the document. Called once, before the
// server answers.
void keepHeapUntilIdle();
// Hands the heap's free memory back to the system, but for 1 MiB at its top.
void releaseFreedHeap();

// Accepts connections until the acceptor closes.
boost::asio::awaitable<void> acceptLoop(Listener& l);
