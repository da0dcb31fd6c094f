// A public hub on 127.0.0.1 (a free port) served by two threads of its own, for the hub and lobby
// benchmarks; all clients come from one trusted address, so no per-address limit applies.
#pragma once
#include <pthread.h>
#include <time.h>

#include <optional>
#include <string>
#include <thread>

#include "mp/hub.h"

namespace benchhub {

// The CPU time a thread used so far, in seconds.
inline double threadCpu(std::thread& t) {
  clockid_t id;
  if (pthread_getcpuclockid(t.native_handle(), &id) != 0) return 0;
  timespec ts;
  clock_gettime(id, &ts);
  return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

struct PublicHub {
  mp::AsyncLog log{[](std::string_view) {}};
  mp::SteadyClock clock;
  mp::asio::io_context io;
  mp::MpHub hub;
  bool listening = false;
  std::optional<mp::asio::executor_work_guard<mp::asio::io_context::executor_type>> work;
  std::thread t1, t2;

  static mp::MpArgs args(const std::string& pace) {
    mp::MpArgs a;
    a.isPublic = true;
    a.host = "127.0.0.1";
    a.port = 0;
    a.pace = pace;
    a.trustProxies = {"127.0.0.1"};
    return a;
  }
  explicit PublicHub(const std::string& pace = "realtime") : hub(args(pace), clock, log, io) {
    listening = bool(hub.listen());
    if (!listening) return;
    hub.startAccepting();
    work.emplace(mp::asio::make_work_guard(io));
    t1 = std::thread([this] { io.run(); });
    t2 = std::thread([this] { io.run(); });
  }
  int port() const { return hub.a.port; }
  double cpu() { return listening ? threadCpu(t1) + threadCpu(t2) : 0; }
  ~PublicHub() {
    if (!listening) return;
    work.reset();
    hub.closeListeners();
    io.stop();
    t1.join();
    t2.join();
  }
};

}  // namespace benchhub
