/*
 * Finds games on the local network over IPv4 UDP and works out this machine's own addresses. A
 * search sends one request to every broadcast target derived from those addresses, then feeds each
 * answer to a collector that parses it, settles the address to join and folds repeats together.
 * The address list is cached and, once old, renewed on a background thread, while the network
 * check keeps its own shorter-lived list of interfaces. The ZORBEL_LAN variable replaces address
 * discovery and narrows a search to that one address, but the network check ignores it.
 */
#include "mp/lan.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "core/text.h"

namespace mp {

namespace {

// The operator's and the tests' one address, when set.
std::optional<std::string> lanOverride() {
  const char* v = std::getenv("ZORBEL_LAN");
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}


// The mutex guards the other fields. An empty `at` means no list has been stored yet, which is
// different from a stored list that is empty.
struct Cache {
  std::mutex mu;
  std::vector<std::string> list;
  std::optional<std::chrono::steady_clock::time_point> at;
  bool refreshing = false;
};
Cache& cache() {
  static Cache c;
  return c;
}

}  // namespace

std::vector<std::string> broadcastTargets(const std::vector<std::string>& lanAddrs) {
  std::vector<std::string> out;
  auto add = [&](const std::string& t) {
    for (auto& x : out)
      if (x == t) return;
    out.push_back(t);
  };
  add("255.255.255.255");
  add("127.0.0.1");
  for (auto& a : lanAddrs) {
    auto p = splitAt(a, '.');
    if (p.size() != 4) continue;
    add(p[0] + "." + p[1] + "." + p[2] + ".255");
    add(p[0] + "." + p[1] + ".255.255");
  }
  return out;
}

// Anything that is not a JSON object with "t" equal to "game" is ignored. `ids` and `games` run in
// parallel, so an entry must be added to both.
void FoundGames::take(std::string_view datagram, const std::string& sender, int port) {
  auto j = parseJSON(datagram);
  if (!j || !j->isObject() || j->text("t") != "game") return;
  Json a = *j;
  std::vector<std::string> hosts;
  if (const Json* h = a.get("hosts"); h && h->isList())
    for (auto& e : *h->list())
      if (auto* s = e.str()) hosts.push_back(*s);
  if (hosts.empty()) hosts.push_back("0.0.0.0");
  std::string host = hosts[0];
  for (auto& h : hosts)
    if (h == "0.0.0.0" || h == sender) host = sender;
  const Json* pv = a.get("port");
  std::int64_t p = pv && pv->isInt() ? *pv->integer() : port;
  a["address"] = host + ":" + std::to_string(p);
  auto field = [&](const char* k) {
    const Json* v = j->get(k);
    return v ? *v : Json();
  };
  // The address is left out of the identity, so one game answering through several interfaces
  // gives the same id.
  std::string id = pyDump(JsonList{field("name"), field("port"), field("version")});
  for (std::size_t i = 0; i < games.size(); ++i) {
    if (ids[i] != id) continue;
    // The same game answering from its LAN address wins over its loopback answer.
    if (games[i].text("address").rfind("127.", 0) == 0) games[i] = std::move(a);
    return;
  }
  // Repeats have returned by now, so only new games count towards the caps of 64 in all and 16 per
  // sender.
  if (games.size() >= 64 || perSender[sender] >= 16) return;
  ++perSender[sender];
  ids.push_back(id);
  games.push_back(std::move(a));
}

// Takes the address in host byte order; the interface addresses are converted to match. The lock
// is held throughout because the list is shared by all callers.
bool onOwnNetwork(std::uint32_t ip) {
  if ((ip >> 24) == 127) return true;
  struct Net {
    std::uint32_t addr, mask;
  };
  static std::mutex mu;
  static std::vector<Net> nets;
  static std::optional<std::chrono::steady_clock::time_point> at;
  std::lock_guard lk(mu);
  auto now = std::chrono::steady_clock::now();
  if (!at || now - *at > std::chrono::seconds(10)) {
    // Stamped before the read, so a failed read is not retried for ten seconds either; until then
    // only loopback matches.
    at = now;
    nets.clear();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
      for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET) continue;
        auto addr = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        auto mask = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
        nets.push_back({addr, mask});
      }
      ::freeifaddrs(list);
    }
  }
  for (auto& n : nets)
    if ((ip & n.mask) == (n.addr & n.mask)) return true;
  return false;
}

std::string findRequest() {
  std::string ask = "ZORBEL?";
  ask.resize(kFindSize, ' ');
  return ask;
}

// Blocks for up to about waitMs. Without a socket, or with an override that cannot be parsed or
// bound, the result is empty.
JsonList findGames(int waitMs, int port) {
  auto only = lanOverride();
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  int on = 1;
  std::vector<std::string> targets;
  if (only) {
    sockaddr_in me{};
    me.sin_family = AF_INET;
    if (::inet_pton(AF_INET, only->c_str(), &me.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me) != 0) {
      ::close(fd);
      return {};
    }
    targets = {*only};
  } else {
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    targets = broadcastTargets(lanAddresses());
  }
  const std::string ask = findRequest();
  for (auto& t : targets) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    // A target that cannot be parsed is skipped and a failed send is ignored, so one unreachable
    // network does not end the search.
    if (::inet_pton(AF_INET, t.c_str(), &to.sin_addr) != 1) continue;
    ::sendto(fd, ask.data(), ask.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  FoundGames found;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  char buf[4096];
  while (true) {
    // The remaining time is worked out anew on each pass, so neither a stream of answers nor an
    // interrupted poll extends the wait.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd pf{fd, POLLIN, 0};
    int r = ::poll(&pf, 1, int(left));
    if (r == 0) break;
    if (r < 0) continue;
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
    if (n < 0) continue;
    char ip[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
    found.take(std::string_view(buf, std::size_t(n)), ip, port);
  }
  ::close(fd);
  return found.games;
}

// The address of the routed interface comes first, followed by those the host name resolves to,
// without repeats.
std::vector<std::string> readAddresses() {
  if (auto only = lanOverride()) return {*only};
  std::vector<std::string> out;
  auto add = [&](const std::string& a) {
    for (auto& x : out)
      if (x == a) return;
    out.push_back(a);
  };
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    ::inet_pton(AF_INET, "192.0.2.1", &to.sin_addr);
    sockaddr_in me{};
    socklen_t ml = sizeof me;
    // Connecting a datagram socket sends nothing; it only picks the routed interface.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&me), &ml) == 0) {
      char ip[INET_ADDRSTRLEN] = "";
      ::inet_ntop(AF_INET, &me.sin_addr, ip, sizeof ip);
      add(ip);
    }
    ::close(fd);
  }
  char name[256] = "";
  // The last byte stays zero, so the name is terminated even if it was cut short.
  if (::gethostname(name, sizeof name - 1) == 0) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &res) == 0) {
      for (addrinfo* p = res; p; p = p->ai_next) {
        auto* sa = reinterpret_cast<sockaddr_in*>(p->ai_addr);
        // A host name often maps to loopback, which other machines cannot use to reach this one.
        if ((ntohl(sa->sin_addr.s_addr) >> 24) == 127) continue;
        char ip[INET_ADDRSTRLEN] = "";
        ::inet_ntop(AF_INET, &sa->sin_addr, ip, sizeof ip);
        add(ip);
      }
      ::freeaddrinfo(res);
    }
  }
  return out;
}

std::vector<std::string> lanAddresses() {
  if (auto only = lanOverride()) return {*only};
  auto& c = cache();
  std::unique_lock lk(c.mu);
  if (!c.at) {
    // The lookup can be slow, so it runs unlocked. Several first callers may read at once; the
    // second check keeps the first stored list.
    lk.unlock();
    auto l = readAddresses();
    lk.lock();
    if (!c.at) {
      c.list = std::move(l);
      c.at = std::chrono::steady_clock::now();
    }
  } else if (std::chrono::steady_clock::now() - *c.at > std::chrono::seconds(60) && !c.refreshing) {
    // Set under the lock, so one refresh runs at a time; callers meanwhile get the old list
    // without waiting.
    c.refreshing = true;
    std::thread([&c] {
      auto l = readAddresses();
      std::lock_guard g(c.mu);
      c.list = std::move(l);
      c.at = std::chrono::steady_clock::now();
      c.refreshing = false;
    }).detach();
  }
  return c.list;
}

}  // namespace mp
