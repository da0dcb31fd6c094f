// The game server's messages reach the engine's client from the network: any bytes must read
// without harm. Every number a reader takes must lie in its range, and the message goes through the
// client's own handling (all but the endings, which end the process by design).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/net_client.h"
#include "core/options.h"
#include "game/seats.h"
#include "host/script.h"

namespace {

void check_seat(int seat) {
  if (seat < 0 || seat > 2) std::abort();
  char name[64];
  seat_name(seat, name, sizeof name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (host_headless = 1, true);
  (void)ready;
  // One message as the client copies it out of its frame: the bytes with a terminator.
  const std::string msg(reinterpret_cast<const char*>(data), size);
  const char* m = msg.c_str();

  int seat = -1, secs = -1, lead = 0, rtt = 0;
  bool away = false;
  if (net_read_wait(m, &seat, &secs, &away)) {
    check_seat(seat);
    if (secs < 0 || secs > 3600) std::abort();
  }
  char word[16];
  if (net_read_left(m, &seat, word)) {
    check_seat(seat);
    if (!std::memchr(word, 0, sizeof word)) std::abort();
  }
  if (net_read_lead(m, &lead, &rtt) && (lead < 1 || lead > 199 || rtt < -1 || rtt > 199)) std::abort();
  uint64_t frame = 0;
  const char* end = nullptr;
  if (net_read_frame(m, &frame, &end) && (end <= m || end > m + msg.size())) std::abort();
  // Each line as a batch's input line.
  for (const char* line = m; line;) {
    const char* next = std::strchr(line, '\n');
    const std::string l(line, next ? size_t(next - line) : std::strlen(line));
    char cmd[32];
    const char* rest = nullptr;
    if (net_read_input(l.c_str(), &frame, &seat, cmd, &rest)) {
      check_seat(seat);
      if (!cmd[0] || std::strlen(cmd) > 31 || rest < l.c_str() || rest > l.c_str() + l.size()) std::abort();
    }
    line = next ? next + 1 : nullptr;
  }

  if (std::strncmp(m, "END", 3) == 0 || std::strncmp(m, "DESYNC", 6) == 0 || std::strncmp(m, "REFUSE", 6) == 0)
    return 0;
  net_client_reset();
  script_reset();
  net_seat = 1;
  net_handle(m);
  return 0;
}
