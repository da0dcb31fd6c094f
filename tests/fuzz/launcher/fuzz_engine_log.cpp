// The engine's log, read by the launcher to tell how a game ended and what a failed engine said:
// any bytes (a log is cut, damaged or written by another program) must give a text, never a crash.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first bytes choose the exit: a status or a signal, whether it was waited for, the state.
  static const char* states[] = {"", "running", "ended", "failed"};
  const int status = data[0] & 0x80 ? int(data[0] & 0x1F) : int(data[0]) << 8;
  const bool waited = data[1] & 1;
  const std::string state = states[(data[1] >> 1) & 3];
  const std::string log(reinterpret_cast<const char*>(data + 2), size - 2);
  std::string why = endReason(log, status, waited, state);
  std::string said = engineMessage(log, state);
  if (why.size() > log.size() + 4096 || said.size() > log.size() + 4096) std::abort();
  return 0;
}
