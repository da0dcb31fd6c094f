// One public hub with 64 rooms of 3 fake engines each on loopback, the engines coming over
// websockets as through the relay bridge: connections held, frames relayed per second, and the CPU
// time of the hub's own threads. Pace realtime (70 frames a second per room) and fast (as fast as the
// engines' round trips allow).
#include <benchmark/benchmark.h>
#include <atomic>
#include <chrono>
#include <thread>

#include "mp/lobby.h"
#include "public_hub.h"

namespace {

using namespace mp;

// Load test that opens rooms directly in an in-process hub, then plays every seat with a coroutine
// client over a loopback websocket. The clients share one io_context and deadline, and add to the
// atomics below from several threads. After a warm-up, the hub's send totals and thread CPU time
// are read at both ends of a fixed window, and the differences become the reported rates.
struct Counts {
  std::atomic<long> started{0}, ended{0}, inputs{0};
};

Aw<void> engine(int port, std::string room, int seat, SteadyTime stopAt, Counts& n) {
  auto c = co_await wsDial("ws://127.0.0.1:" + std::to_string(port) + "/game/" + room);
  if (!c) co_return;
  auto& ws = **c;
  co_await ws.send("HELLO " + std::to_string(seat) + " 2 humans=1,2,3 args=e fixes=all time=logical");
  bool started = false;
  // No frame goes out before START; a connection closed earlier leaves the engine out of the
  // started count.
  while (!started) {
    auto m = co_await ws.recv();
    if (!m) co_return;
    if (m->rfind("WELCOME", 0) == 0) co_await ws.send("GO");
    if (*m == "START") started = true;
  }
  ++n.started;
  long allowed = 0;
  for (long f = 1;; ++f) {
    if (std::chrono::steady_clock::now() >= stopAt) break;
    co_await ws.send("AT " + std::to_string(f));
    // Seats send input on different frames: seat 0 on 7 and 14, seat 1 on 1 and 8, seat 2 on 2 and
    // 9.
    if (f % 7 == seat) {
      co_await ws.send("IN 0 kcode 1C0D");
      ++n.inputs;
    }
    if (f % 70 == 0) co_await ws.send("HASH " + std::to_string(f) + " 0123456789abcdef");
    bool end = false;
    // Lockstep: frame f + 1 is not announced until a B message has allowed frame f, so round trips
    // limit the fast pace.
    while (allowed < f && !end) {
      auto m = co_await ws.recv();
      if (!m) co_return;
      // For "B 12\n..." stol reads 12 and stops at the newline.
      if (m->rfind("B ", 0) == 0) allowed = std::stol(m->substr(2, m->find('\n')));
      else if (m->rfind("PING ", 0) == 0) co_await ws.send("PONG " + m->substr(5));
      else if (m->rfind("END", 0) == 0 || m->rfind("DESYNC", 0) == 0) end = true;
    }
    if (end) break;
  }
  ++n.ended;
  co_await ws.send("BYE");
  co_await ws.close();
}

void BM_HubRooms(benchmark::State& state) {
  const bool fast = state.range(0) == 1;
  const int rooms = 64, seats = 3;
  const double seconds = 5;
  for (auto _ : state) {
    benchhub::PublicHub ph(fast ? "fast" : "realtime");
    if (!ph.listening) {
      state.SkipWithError("cannot listen");
      return;
    }
    MpHub& hub = ph.hub;
    std::vector<std::shared_ptr<GameServer>> games;
    {
      std::lock_guard lk(hub.mu);
      for (int i = 0; i < rooms; ++i) {
        // As a lobby's start leaves a room: its seats known, the engines on their way.
        auto gs = hub.openRoom(false, "", false);
        gs->seats = seats;
        gs->lobby->phase = "starting";
        gs->goAt = hub.mono();
        games.push_back(gs);
      }
    }
    Counts n;
    asio::io_context cliIo;
    // Two seconds for dialling and handshakes, kept out of the measured window.
    auto warm = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    auto stopAt = warm + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    for (auto& g : games)
      for (int s = 0; s < seats; ++s) asio::co_spawn(cliIo, engine(hub.a.port, g->room, s, stopAt, n), asio::detached);
    // The engines are spawned first, since run() returns at once on a context with no work.
    std::thread c1([&] { cliIo.run(); }), c2([&] { cliIo.run(); }), c3([&] { cliIo.run(); });

    std::this_thread::sleep_until(warm);
    long sent0 = 0, conns = 0;
    {
      std::lock_guard lk(hub.mu);
      for (auto& g : games) sent0 += g->sent;
      conns = hub.conns;
    }
    double cpu0 = ph.cpu();
    std::this_thread::sleep_until(stopAt);
    double cpu1 = ph.cpu();
    long sent1 = 0;
    {
      std::lock_guard lk(hub.mu);
      for (auto& g : games) sent1 += g->sent;
    }
    // The coroutines hold references to n, so all must finish before it goes out of scope.
    c1.join();
    c2.join();
    c3.join();
    // Waits at most 200 x 10 ms = 2 s for the rooms to go, releasing the lock before each sleep so
    // the hub's threads can take it.
    for (int i = 0; i < 200; ++i) {
      bool empty;
      {
        std::lock_guard lk(hub.mu);
        empty = hub.rooms.empty();
      }
      if (empty) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    state.SetIterationTime(seconds);
    state.counters["engines"] = double(n.started.load());
    state.counters["connections"] = double(conns);
    state.counters["frames_per_s"] = double(sent1 - sent0) / seconds;
    state.counters["frames_per_s_per_room"] = double(sent1 - sent0) / seconds / rooms;
    // Sums two threads, so 200 is full load; 2.5 s of CPU in the 5 s window gives 50.
    state.counters["hub_cpu_pct"] = 100 * (cpu1 - cpu0) / seconds;
  }
}

BENCHMARK(BM_HubRooms)->Arg(0)->Arg(1)->ArgName("fast")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
