// The hub's memory under websocket clients that send pings and never read the pongs: what it holds
// for them is bounded (a pong answers the last ping only, and the bytes waiting are capped per peer
// and in all), and it is given back when they leave. bench/launcher/hub_memory.cpp prints the
// figures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "fake_engine.h"
#include "ping_flood.h"

using namespace mptest;

namespace {

// What 500 such clients may add to the hub's memory: their connections' own buffers and state,
// with room for a loaded machine; the pongs they do not read must add next to nothing.
constexpr long kBoundKiB = 20 * 1024;
// How near the start the memory must come again once they are gone.
constexpr long kBackKiB = 16 * 1024;

// Under AddressSanitizer freed memory waits in the sanitizer's quarantine (up to 256 MiB) instead of
// going back: the hub's resident size would show the quarantine filling with what the pings churn,
// not what the hub keeps. Its hub runs without one, so the figures are the hub's own.
void hubWithoutQuarantine() {
#if defined(__SANITIZE_ADDRESS__)
  const char* had = std::getenv("ASAN_OPTIONS");
  std::string opts = had && *had ? std::string(had) + ":" : std::string();
  ::setenv("ASAN_OPTIONS", (opts + "quarantine_size_mb=0").c_str(), 1);
#endif
}

TEST(HubMemory, NeverReadingPingClientsStayBoundedAndAreGivenBack) {
  hubWithoutQuarantine();
  ServeProc srv({"--seats", "2", "--host", "127.0.0.1", "--port", "0", "--pace", "fast"});
  int port = srv.port();
  ASSERT_GT(port, 0) << srv.log();
  const long before = flood::rssKiB(srv.pid);
  ASSERT_GT(before, 0);
  auto fds = flood::openPingers(port, 500);
  ASSERT_EQ(fds.size(), 500u);
  std::size_t sent = flood::sendPings(fds, std::size_t(256) << 10, std::chrono::seconds(120));
  EXPECT_GT(sent, std::size_t(64) << 20);
  const long during = flood::rssKiB(srv.pid);
  EXPECT_LT(during - before, kBoundKiB) << "KiB before " << before << ", with the clients " << during;
  for (int fd : fds) ::close(fd);
  // Given back once they are gone (waited for, not timed).
  long after = during;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       std::chrono::steady_clock::now() < end && (after = flood::rssKiB(srv.pid)) > before + kBackKiB;)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_LE(after, before + kBackKiB) << "KiB before " << before << ", with the clients " << during << ", after " << after;
}

}  // namespace
