// The shipped headless host in a test's child process, started the way `--headless --script FILE`
// starts it: host_install installs the frame's present, which runs the script's lines at each frame.
// A test sees the presented frames through the script's own commands: `shot` pictures read back
// as palette indices, `peek` lines read from the child's standard output, which goes to a file.
// Only for a child (forked::in_child): the host stays installed until the child ends.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/events.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/options.h"
#include "core/ports.h"
#include "host/host.h"

namespace scripted {

// Mode 13h with every palette index its own colour, so that a shot's pixels give the indices back.
inline void distinct_palette() {
  vga_mode = 0x13;
  for (int i = 0; i < 256; ++i) {
    vga_dac[3 * i] = uint8_t(i & 63);
    vga_dac[3 * i + 1] = uint8_t(i >> 6);
    vga_dac[3 * i + 2] = 0;
  }
}

// The colour a shot gives palette index i under distinct_palette (the host's 6-to-8-bit scaling).
inline uint32_t shot_colour(int i) { return uint32_t((i & 63) * 255 / 63) << 16 | uint32_t((i >> 6) * 255 / 63) << 8; }

// Writes the script, sends standard output to `out` and starts the host as the engine does with
// --headless --script.
inline void start_host(const std::filesystem::path& script, const std::string& lines, const std::filesystem::path& out) {
  {
    std::ofstream f(script);
    f << lines;
  }
  std::fflush(stdout);
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) ::dup2(fd, 1), ::close(fd);
  host_headless = 1;
  script_path = script.string();
  host_init(1, 1);
  host_install();
}

// The palette indices of a PPM shot taken under distinct_palette; empty when there is no such
// shot or a pixel has a colour no index gives.
inline std::vector<uint8_t> shot_indices(const std::filesystem::path& ppm) {
  std::ifstream f(ppm, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  if (!(f >> magic >> w >> h >> max) || magic != "P6" || w != 320 || h != 200 || max != 255) return {};
  f.get();
  std::vector<char> rgb(320 * 200 * 3);
  if (!f.read(rgb.data(), std::streamsize(rgb.size()))) return {};
  std::map<uint32_t, uint8_t> index;
  for (int i = 0; i < 256; ++i) index[shot_colour(i)] = uint8_t(i);
  std::vector<uint8_t> out(320 * 200);
  for (size_t p = 0; p < out.size(); ++p) {
    const uint32_t c = uint32_t(uint8_t(rgb[3 * p])) << 16 | uint32_t(uint8_t(rgb[3 * p + 1])) << 8 | uint8_t(rgb[3 * p + 2]);
    const auto it = index.find(c);
    if (it == index.end()) return {};
    out[p] = it->second;
  }
  return out;
}

// A script address "SEG:OFF" of a data-segment offset (SEG relative to the load segment).
inline std::string data_address(uint16_t off) {
  char b[16];
  std::snprintf(b, sizeof b, "%04X:%04X", unsigned(DGROUP_SEG - LOADSEG), unsigned(off));
  return b;
}

// The values of the output's `PEEK frame F SEG:OFF V` lines for one address, by frame.
inline std::map<uint64_t, uint32_t> peeks(const std::filesystem::path& out, const std::string& address) {
  std::map<uint64_t, uint32_t> v;
  std::ifstream f(out);
  std::string line;
  while (std::getline(f, line)) {
    unsigned long long frame = 0;
    unsigned value = 0;
    char at[32] = "";
    if (std::sscanf(line.c_str(), "PEEK frame %llu %31s %u", &frame, at, &value) == 3 && address == at)
      v[frame] = value;
  }
  return v;
}

}  // namespace scripted
