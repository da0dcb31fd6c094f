// Websocket clients that send a hub pings and never read its answers, and the resident memory of a
// process: the hub's memory test and its benchmark (bench/launcher/hub_memory.cpp) share them.
#pragma once
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace flood {

// The process's resident memory in KiB (-1 when it cannot be read).
inline long rssKiB(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// n connections to the hub's game websocket on 127.0.0.1:port, each with a small receive buffer
// (the hub's answers pile up at its side) and its upgrade request sent; failed ones are left out.
inline std::vector<int> openPingers(int port, int n) {
  std::vector<int> fds;
  const std::string head =
      "GET /game HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  for (int i = 0; i < n; i++) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) != ssize_t(head.size())) {
      ::close(fd);
      continue;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    fds.push_back(fd);
  }
  return fds;
}

// Masked ping frames with 125-byte payloads, `bytes` of them at least.
inline std::string pingFrames(std::size_t bytes) {
  std::string one;
  one += char(0x89);
  one += char(0x80 | 125);
  one += std::string("\x11\x22\x33\x44", 4);
  one += std::string(125, 'p');
  std::string all;
  while (all.size() < bytes) all += one;
  return all;
}

// Sends each connection `bytes` of pings, taking turns, until all is sent, every connection is closed
// or stuck, or the time is up; the bytes sent in all.
inline std::size_t sendPings(const std::vector<int>& fds, std::size_t bytes, std::chrono::seconds most) {
  const std::string frames = pingFrames(bytes);
  std::vector<std::size_t> sent(fds.size(), 0);
  std::size_t total = 0;
  auto end = std::chrono::steady_clock::now() + most;
  for (bool progress = true; progress && std::chrono::steady_clock::now() < end;) {
    progress = false;
    for (std::size_t i = 0; i < fds.size(); i++) {
      if (sent[i] >= frames.size()) continue;
      ssize_t k = ::send(fds[i], frames.data() + sent[i], std::min<std::size_t>(frames.size() - sent[i], 65536),
                         MSG_NOSIGNAL | MSG_DONTWAIT);
      if (k > 0) {
        sent[i] += std::size_t(k);
        total += std::size_t(k);
        progress = true;
      } else if (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        sent[i] = frames.size();  // the hub closed it
      }
    }
    if (!progress) {
      // All are full for now: give the hub a moment to read, then try again once more.
      std::vector<pollfd> p;
      for (std::size_t i = 0; i < fds.size(); i++)
        if (sent[i] < frames.size()) p.push_back({fds[i], POLLOUT, 0});
      if (!p.empty() && ::poll(p.data(), p.size(), 500) > 0) progress = true;
    }
  }
  return total;
}

}  // namespace flood
