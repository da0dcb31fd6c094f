// One public hub with 64 lobbies of 3 lobby clients on loopback over websockets: a 256 KiB pack from
// each host to its two guests, a burst of 50 "me" messages per lobby (documents the host gets for
// it), and the start (the time from the host's "start" to the last of the three "go" messages);
// the hub threads' CPU time and the process's memory. Aims: "go" within 1 s of each start, at most
// 10 documents a second per lobby, memory within the data limit plus 64 MiB.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "mp/lobby.h"
#include "public_hub.h"

namespace {

using namespace mp;
using Clock = std::chrono::steady_clock;

double rssMiB() {
  std::ifstream f("/proc/self/statm");
  long pages = 0, rss = 0;
  f >> pages >> rss;
  return double(rss) * double(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}

struct Results {
  std::mutex mu;
  std::vector<double> goMs, packMs, burstDocs, burstMs;
  std::atomic<int> failed{0};
};

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The next message of kind t (null on an error message or a closed connection); states seen on the way counted.
Aw<Json> until(MsgConn& c, const std::string& t, int* states = nullptr) {
  for (;;) {
    auto m = co_await c.recv();
    if (!m) co_return Json();
    auto j = parseJSON(*m);
    if (!j) continue;
    std::string kind = j->text("t");
    if (kind == "state" && states) ++*states;
    if (kind == t) co_return *j;
    if (kind == "error") co_return Json();
  }
}

Aw<void> room(int port, const std::string& data, Results& r) {
  std::string url = "ws://127.0.0.1:" + std::to_string(port) + "/lobby";
  auto hd = co_await wsDial(url);
  if (!hd) { ++r.failed; co_return; }
  auto& h = **hd;
  co_await h.send(R"({"t":"join","name":"Host","create":true,"version":"v","files":"f","platform":"p"})");
  Json st = co_await until(h, "state");
  std::string code = st.text("room");
  if (code.empty()) { ++r.failed; co_return; }
  std::unique_ptr<WsConn> g[2];
  for (int k = 0; k < 2; ++k) {
    auto d = co_await wsDial(url);
    if (!d) { ++r.failed; co_return; }
    g[k] = std::move(*d);
    co_await g[k]->send(R"({"t":"join","name":"G)" + std::to_string(k) + R"(","room":")" + code + R"(","version":"v","files":"f","platform":"p"})");
    if ((co_await until(*g[k], "state")).isNull()) { ++r.failed; co_return; }
  }
  // The pack: set by the host, fetched by both guests.
  auto t0 = Clock::now();
  co_await h.send(R"({"t":"mod","hash":"0123456789abcdef","data":")" + data + "\"}");
  for (auto& x : g) {
    // Asked once the lobby shows the pack (asked earlier, the answer is "no pack").
    for (Json s; !s.get("mod") || s.get("mod")->isNull();)
      if ((s = co_await until(*x, "state")).isNull()) { ++r.failed; co_return; }
    co_await x->send(R"({"t":"getmod"})");
    Json m = co_await until(*x, "mod");
    if (m.text("hash").empty()) { ++r.failed; co_return; }
  }
  double packMs = msSince(t0);
  for (auto& x : g) co_await x->send(R"({"t":"me","mods":"0123456789abcdef","ready":true})");
  // The burst: 50 names from one guest; the host counts the documents until the last name shows.
  auto b0 = Clock::now();
  for (int k = 0; k < 50; ++k) co_await g[0]->send(R"({"t":"me","name":"N)" + std::to_string(k) + "\"}");
  int docs = 0;
  for (;;) {
    auto m = co_await h.recv();
    if (!m) { ++r.failed; co_return; }
    auto j = parseJSON(*m);
    if (!j || j->text("t") != "state") continue;
    ++docs;
    bool last = false;
    for (auto& p : *j->get("players")->list())
      if (p.text("name") == "N49") last = true;
    if (last) break;
  }
  double burstMs = msSince(b0);
  // Ready, as the host sees it.
  for (auto& x : g) co_await x->send(R"({"t":"me","ready":true})");
  for (bool ready = false; !ready;) {
    Json s = co_await until(h, "state");
    if (s.isNull()) { ++r.failed; co_return; }
    ready = true;
    for (auto& p : *s.get("players")->list())
      if (!p.get("ready")->truth()) ready = false;
  }
  // The start: every client's "go".
  auto s0 = Clock::now();
  co_await h.send(R"({"t":"start"})");
  for (MsgConn* c : {static_cast<MsgConn*>(&h), static_cast<MsgConn*>(g[0].get()), static_cast<MsgConn*>(g[1].get())})
    if ((co_await until(*c, "go")).isNull()) { ++r.failed; co_return; }
  double goMs = msSince(s0);
  {
    std::lock_guard lk(r.mu);
    r.goMs.push_back(goMs);
    r.packMs.push_back(packMs);
    r.burstDocs.push_back(docs);
    r.burstMs.push_back(burstMs);
  }
  co_await h.close();
  for (auto& x : g) co_await x->close();
}

void BM_LobbyRooms(benchmark::State& state) {
  const int rooms = std::getenv("LOBBY_ROOMS") ? std::atoi(std::getenv("LOBBY_ROOMS")) : 64;
  const std::string data(256 * 1024, 'x');
  for (auto _ : state) {
    benchhub::PublicHub ph;
    if (!ph.listening) {
      state.SkipWithError("cannot listen");
      return;
    }
    double mem0 = rssMiB();
    Results r;
    asio::io_context cliIo;
    auto t0 = Clock::now();
    for (int i = 0; i < rooms; ++i) asio::co_spawn(cliIo, room(ph.port(), data, r), asio::detached);
    std::thread c1([&] { cliIo.run(); }), c2([&] { cliIo.run(); }), c3([&] { cliIo.run(); });
    c1.join();
    c2.join();
    c3.join();
    double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    double cpu = ph.cpu();
    double mem = rssMiB() - mem0;
    auto maxOf = [](const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); };
    auto avgOf = [](const std::vector<double>& v) {
      double s = 0;
      for (double x : v) s += x;
      return v.empty() ? 0 : s / double(v.size());
    };
    state.SetIterationTime(seconds);
    state.counters["lobbies_done"] = double(r.goMs.size());
    state.counters["failed"] = double(r.failed.load());
    state.counters["go_ms_max"] = maxOf(r.goMs);
    state.counters["go_ms_avg"] = avgOf(r.goMs);
    state.counters["pack_ms_avg"] = avgOf(r.packMs);
    state.counters["burst_docs_max"] = maxOf(r.burstDocs);
    double perSecond = 0;
    for (std::size_t i = 0; i < r.burstDocs.size(); ++i)
      perSecond = std::max(perSecond, r.burstDocs[i] / std::max(1.0, r.burstMs[i] / 1000.0));
    state.counters["docs_per_s_max"] = perSecond;
    state.counters["hub_cpu_s"] = cpu;
    state.counters["mem_growth_mib"] = mem;
  }
}

BENCHMARK(BM_LobbyRooms)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
