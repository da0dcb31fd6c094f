// How long `launcher serve --seats 2` takes from SIGTERM to its exit while two fake engines play on
// loopback (the tests only check that it stops, and how). Reported as manual time per stop.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "../tests/launcher/mp/fake_engine.h"

namespace {

using namespace mptest;

void BM_ServeStopsOnSigterm(benchmark::State& state) {
  for (auto _ : state) {
    ServeProc srv({"--seats", "2", "--host", "127.0.0.1", "--port", "0"});
    const int port = srv.port();
    if (port <= 0) {
      state.SkipWithError("serve did not listen");
      return;
    }
    FakeEngine a, b;
    a.seat = 0;
    b.seat = 1;
    a.key = b.key = kSeatKey;
    a.frames = b.frames = 1000000;
    std::thread ta([&] { a.run(port); }), tb([&] { b.run(port); });
    if (!srv.waitLog("the game starts", 30)) {
      ::kill(srv.pid, SIGKILL);
      ta.join();
      tb.join();
      state.SkipWithError("the game did not start");
      return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    ::kill(srv.pid, SIGTERM);
    const int code = srv.wait(60);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    ta.join();
    tb.join();
    if (code != 0) {
      state.SkipWithError("serve did not exit with 0");
      return;
    }
  }
}
BENCHMARK(BM_ServeStopsOnSigterm)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
