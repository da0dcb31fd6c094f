// A game server's stand-in on 127.0.0.1 for the host's network tests. The engine's own lockstep
// client, installed as the shipped start installs it, connects to it: what the host hands the
// network is what this server reads off the socket, and what the server says reaches the host
// through the client's own reading (net_receive).
#pragma once
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "app/net_client.h"

struct net_peer {
  int listen_fd = -1, conn = -1;
  int port = 0;
  std::string inbuf;
  std::string hello;  // the client's first message

  net_peer() {
    listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listen_fd < 0 || ::bind(listen_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listen_fd, 4) != 0)
      return;
    socklen_t len = sizeof a;
    getsockname(listen_fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  net_peer(const net_peer&) = delete;
  net_peer& operator=(const net_peer&) = delete;
  ~net_peer() {
    net_client_reset();
    if (conn >= 0) ::close(conn);
    if (listen_fd >= 0) ::close(listen_fd);
  }

  std::string address() const { return "127.0.0.1:" + std::to_string(port); }

  // Takes the client's connection (after net_connect or host_net_start) and its HELLO.
  bool accept_client() {
    pollfd p{listen_fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) return false;
    conn = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) return false;
    hello = next();
    return hello.rfind("HELLO ", 0) == 0;
  }

  // The client as the shipped start installs it, connected as seat `seat`: a network game from
  // here on for the host.
  bool join(int seat = 0, const char* params = "") {
    net_client_install();
    net_client_reset();
    net_connect(address().c_str(), seat, params);
    return accept_client();
  }

  void say(const std::string& m) {
    const uint32_t n = uint32_t(m.size());
    std::string bytes{char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
    bytes += m;
    size_t at = 0;
    while (at < bytes.size()) {
      const ssize_t w = ::send(conn, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (w <= 0) return;
      at += size_t(w);
    }
  }

  // Says m and lets the client read it, as it does between frames.
  void tell(const std::string& m) {
    say(m);
    net_receive(5000);
    while (net_receive(0) == 1) {
    }
  }

  // The next message from the client; "" at the deadline or when it closed.
  std::string next() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      if (inbuf.size() >= 4) {
        const auto* h = reinterpret_cast<const uint8_t*>(inbuf.data());
        const uint32_t n = h[0] | h[1] << 8 | h[2] << 16 | uint32_t(h[3]) << 24;
        if (inbuf.size() >= 4 + size_t(n)) {
          std::string m = inbuf.substr(4, n);
          inbuf.erase(0, 4 + size_t(n));
          return m;
        }
      }
      if (std::chrono::steady_clock::now() > until) return "";
      pollfd p{conn, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char b[65536];
      const ssize_t got = ::recv(conn, b, sizeof b, 0);
      if (got <= 0) return "";
      inbuf.append(b, size_t(got));
    }
  }

  // Every message the client has queued so far, in order: the client's queue goes out behind a
  // marker of the test's own, and the server reads up to the marker.
  std::vector<std::string> heard() {
    static const char* const marker = "-- the test's marker --";
    net_send(marker);
    net_flush_out();
    std::vector<std::string> out;
    for (std::string m = next(); !m.empty() && m != marker; m = next()) out.push_back(m);
    return out;
  }
};
