// A public hub's first message and its proxy's X-Forwarded-For header come from strangers: the
// address taken from the header is empty or a public address's key, and any first message opens,
// finds or refuses a room without breaking the hub's limits.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mp/hub.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mp;
  static ManualClock clock;
  static AsyncLog log([](std::string_view) {});
  static asio::io_context io;
  static MpHub* hub = [] {
    MpArgs a;
    a.isPublic = true;
    a.trustProxies = {"127.0.0.1"};  // the header counts only from a named proxy
    auto* h = new MpHub(a, clock, log, io);
    return h;
  }();
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto nl = in.find('\n');
  std::string xff(in.substr(0, nl));
  std::string msg(nl == in.npos ? std::string_view{} : in.substr(nl + 1));
  std::string addr = hub->clientAddr("127.0.0.1", xff);
  // The key of a public address: a v4 address that is not private, or a v6 /64 network (whose
  // first address may be anything, "::" included).
  if (!addr.empty()) {
    bool net = addr.ends_with("/64");
    auto ip = parseIP(net ? addr.substr(0, addr.size() - 3) : addr);
    if (!ip || (net ? !ip->is_v6() : privateIP(*ip))) std::abort();
  }
  std::lock_guard lk(hub->mu);
  auto rc = hub->chooseRoom(msg, addr);
  if (rc.room && !rc.code.empty()) std::abort();
  if (hub->rooms.size() > 64) std::abort();
  // Rooms age out as in a long run, so the fuzzer keeps reaching the limits' both sides.
  clock.now += 7;
  if (hub->rooms.size() >= 64) hub->rooms.clear();
  return 0;
}
