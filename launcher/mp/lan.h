// Finding LAN games: a "ZORBEL?" datagram to this machine's broadcast addresses and to itself, and
// the hubs' answers listed once per game. ZORBEL_LAN (an IPv4 address) narrows all of it to that
// one address: the socket binds to it, only it is asked, and it is the only LAN address.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace mp {

// The discovery datagram this launcher sends: "ZORBEL?" padded with blanks to this size. A hub
// answers the bare "ZORBEL?" as well; what keeps it from being an amplifier is whom it answers
// (onOwnNetwork) and how often (the hub's rate cap).
inline constexpr std::size_t kFindSize = 1200;
std::string findRequest();
// Whether an IPv4 address (host order) is loopback or on one of this machine's own networks (an
// interface's address and net mask). The interfaces are read at most every 10 s.
bool onOwnNetwork(std::uint32_t ipv4);

// The addresses the discovery datagram goes to, in order and each once.
std::vector<std::string> broadcastTargets(const std::vector<std::string>& lanAddrs);
// The found games of one search, in first-seen order: at most 16 from one answering address and
// 64 in all, so a flood of answers cannot grow the list without end.
struct FoundGames {
  JsonList games;
  std::vector<std::string> ids;  // each game's identity: [name, port, version] as compact JSON
  std::map<std::string, int> perSender;
  // One answer datagram from sender (an IPv4 text); port: the port that was asked.
  void take(std::string_view datagram, const std::string& sender, int port);
};
JsonList findGames(int waitMs, int port);
// This machine's IPv4 LAN addresses, from a cache refreshed in the background after 60 s.
std::vector<std::string> lanAddresses();
std::vector<std::string> readAddresses();

}  // namespace mp
