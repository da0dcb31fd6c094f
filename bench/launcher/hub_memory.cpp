// The hub's resident memory under 500 websocket clients from one address that send pings and never
// read the pongs: `launcher serve --seats 2` on 127.0.0.1, each client sending PING_KIB KiB of pings
// (2048 unless set). Prints the memory before, with the clients and after they left, against the
// bound the hub keeps (tests/launcher/mp/hub_memory_test.cpp checks a smaller flood against a looser
// one). Run by hand: build/bench/bench_hub_memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "../../tests/launcher/mp/fake_engine.h"
#include "../../tests/launcher/mp/ping_flood.h"

namespace {

// What 500 never-reading clients may take of the hub's memory: their connections, not their pongs.
constexpr long kStatedBoundKiB = 64 * 1024;

void BM_HubUnderNeverReadingPingers(benchmark::State& st) {
  const char* kib = std::getenv("PING_KIB");
  const std::size_t each = std::size_t(kib ? std::atol(kib) : 2048) << 10;
  for (auto _ : st) {
    mptest::ServeProc srv({"--seats", "2", "--host", "127.0.0.1", "--port", "0", "--pace", "fast"});
    int port = srv.port();
    if (port <= 0) {
      st.SkipWithError("no hub");
      return;
    }
    const long before = flood::rssKiB(srv.pid);
    auto fds = flood::openPingers(port, 500);
    const auto t0 = std::chrono::steady_clock::now();
    const std::size_t sent = flood::sendPings(fds, each, std::chrono::seconds(300));
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const long during = flood::rssKiB(srv.pid);
    for (int fd : fds) ::close(fd);
    long after = during;
    for (int i = 0; i < 100 && (after = flood::rssKiB(srv.pid)) > before + 8192; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::printf("hub: %zu clients sent %zu MiB of pings in %.1f s; memory %ld KiB before, %ld with them (%+ld), %ld after"
                " they left; bound %ld KiB: %s\n",
                fds.size(), sent >> 20, secs, before, during, during - before, after, kStatedBoundKiB,
                during - before <= kStatedBoundKiB ? "held" : "exceeded");
    st.counters["rss_growth_kib"] = double(during - before);
    st.counters["rss_after_kib"] = double(after);
  }
}
BENCHMARK(BM_HubUnderNeverReadingPingers)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
