// A game server without network: connections are recording queues, the clock is set by hand.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mp/lobby.h"
#include "mp/mpserver.h"

namespace mptest {

// Writes after close are dropped, so msgs holds just what went out while the connection was open.
struct Rec : mp::Sink {
  std::vector<std::string> msgs;
  bool closed = false;
  void write(std::string_view m) override {
    if (!closed) msgs.emplace_back(m);
  }
  void close() override { closed = true; }
  bool saw(std::string_view m) const {
    for (auto& x : msgs)
      if (x == m) return true;
    return false;
  }
  // rfind with position 0 looks only at the start of the text, not further in.
  bool sawPrefix(std::string_view p) const {
    for (auto& x : msgs)
      if (x.rfind(p, 0) == 0) return true;
    return false;
  }
  std::string last() const { return msgs.empty() ? "" : msgs.back(); }
  std::string lastPrefix(std::string_view p) const {
    for (auto it = msgs.rbegin(); it != msgs.rend(); ++it)
      if (it->rfind(p, 0) == 0) return *it;
    return "";
  }
};

// The order of the members matters: the log's callback uses lmu and lines, and the hub is built
// from clock and log, so each must exist before its user and outlive it.
struct Env {
  mp::ManualClock clock;
  std::mutex lmu;
  std::vector<std::string> lines;
  // The lock is needed because the log may call this from another thread than the test's.
  mp::AsyncLog log{[this](std::string_view s) {
    std::lock_guard lk(lmu);
    lines.emplace_back(s);
  }};
  mp::HubCore hub;
  std::shared_ptr<mp::GameServer> gs;
  std::vector<std::pair<double, std::function<void()>>> laters;

  struct Conn {
    mp::ConnState c;
    std::shared_ptr<Rec> out;
    mp::MpClient& cl() { return *c.client; }
  };

  explicit Env(mp::MpArgs a, std::string room = "") : hub(std::move(a), clock, log) {
    // Delayed calls are only recorded with their delay, never run by themselves. The lambda holds
    // this, so an Env must not be moved or copied.
    hub.later = [this](double s, std::function<void()> f) { laters.emplace_back(s, std::move(f)); };
    gs = mp::GameServer::make(hub, std::move(room));
  }
  static mp::MpArgs args(int seats, std::string pace = "realtime") {
    mp::MpArgs a;
    a.seats = seats;
    a.pace = std::move(pace);
    return a;
  }
  Conn connect() {
    Conn k;
    k.out = std::make_shared<Rec>();
    gs->open(k.c, k.out);
    return k;
  }
  void send(Conn& k, const std::string& m) { gs->incoming(k.c, m); }
  void end(Conn& k) { gs->connEnd(k.c); }
  // Two seated and started engines.
  std::pair<Conn, Conn> startTwo(const std::string& params = "humans=1,2 args=e fixes=all") {
    Conn a = connect(), b = connect();
    send(a, "HELLO 0 2 " + params);
    send(b, "HELLO 1 2 " + params);
    send(a, "GO");
    send(b, "GO");
    return {a, b};
  }
  std::vector<std::string> logLines() {
    // Flushes before taking the lock, because the callback needs lmu to deliver the waiting lines.
    log.flush(2);
    std::lock_guard lk(lmu);
    return lines;
  }
  bool logged(std::string_view part) {
    for (auto& l : logLines())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  bool tick(mp::ClockState& st) { return gs->tick(st); }
};

}  // namespace mptest
