// Script and record files are the user's own text: any bytes must read without harm, and what
// reads must keep its lines in frame order, seats 0..2 and day lines in day order.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  FILE* f = fmemopen(text.data(), text.size(), "r");
  if (!f) return 0;
  std::vector<script_line> lines;
  std::vector<day_line> days;
  std::string err;
  const bool ok = script_read(f, "fuzz", lines, days, err);
  std::fclose(f);
  if (!ok) {
    if (err.empty() || err.back() != '\n') std::abort();
    return 0;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i && lines[i].frame < lines[i - 1].frame) std::abort();
    if (lines[i].seat < 0 || lines[i].seat > 2) std::abort();
    if (lines[i].command[15] || lines[i].argument[127]) std::abort();
  }
  for (size_t i = 0; i < days.size(); ++i) {
    if (days[i].slot < 0 || days[i].slot > 7) std::abort();
    if (i && (days[i].day < days[i - 1].day || (days[i].day == days[i - 1].day && days[i].slot < days[i - 1].slot)))
      std::abort();
  }
  return 0;
}
