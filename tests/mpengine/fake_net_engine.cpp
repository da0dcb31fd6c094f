// A network engine for the lobby's end-to-end tests, started by a launcher in place of qlm-dec: it
// takes the seat and the game address from the command line the lobby built,
// its seat key from QLM_MP_KEY (never from the command line), plays FAKE_FRAMES frames (280 by
// default) through the address with the scripted client of the server tests and says BYE; an END,
// DESYNC or REFUSE from the server becomes the engine's "[end]" line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fake_engine.h"

int main(int argc, char** argv) {
  mptest::FakeEngine e;
  std::string address;
  for (int i = 1; i + 1 < argc; ++i) {
    std::string a = argv[i];
    if (a == "--seat") e.seat = std::atoi(argv[i + 1]);
    if (a == "--mp") address = argv[i + 1];
    if (a == "--mp-key") {
      std::fprintf(stderr, "fake engine: a key on the command line\n");
      return 2;
    }
  }
  if (const char* k = std::getenv("QLM_MP_KEY")) e.key = k;
  if (const char* f = std::getenv("FAKE_FRAMES")) e.frames = std::atoi(f);
  auto colon = address.rfind(':');
  if (colon == std::string::npos || address.substr(0, colon) != "127.0.0.1") {
    std::fprintf(stderr, "fake engine: no loopback game address: '%s'\n", address.c_str());
    return 2;
  }
  e.run(std::atoi(address.c_str() + colon + 1));
  // A played game ends with the engine's BYE, as the engine's quit does: no "[end]" line then.
  const bool all = e.allowed >= e.frames;  // a batch may reach past the last frame
  std::printf("fake engine: seat %d %s %ld frames, key %s\n", e.seat, all ? "played all" : "stopped after",
              all ? long(e.frames) : e.allowed, e.key.empty() ? "none" : "given");
  if (!e.refused.empty()) std::printf("[end] %s\n", e.refused.c_str());
  else if (!e.end.empty()) std::printf("[end] %s\n", e.end.c_str());
  std::fflush(stdout);
  return all && e.refused.empty() && e.desync.empty() ? 0 : 3;
}
