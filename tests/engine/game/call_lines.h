// Recorded calls as one line of text, "name(args)" space-separated, for tables of expected call
// sequences: each routine says how its words show (w a word, p a far pointer of two words, a the
// entry AX). Fake far pointers read back as names: 6000+n:0 "rN" (a loaded resource n, header k
// at 8k - 6 as "rN.hK"), 5000+k:0 "bK" (the k-th bitmap).
#pragma once
#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/far.h"
#include "recorder.h"

namespace calls {

struct Callee {
  rec::Routine r;
  const char* args;
};

constexpr uint16_t RES_SEG = 0x6000, BITMAP_SEG = 0x5000;
inline uint32_t res_ptr(uint16_t n) { return far_make(uint16_t(RES_SEG + n), 0); }

inline std::string pointer(uint16_t off, uint16_t seg) {
  char b[32];
  if (seg == 0 && off == 0) return "0";
  if (seg >= RES_SEG && seg < RES_SEG + 1000) {
    if (off == 0) std::snprintf(b, sizeof b, "r%d", seg - RES_SEG);
    else std::snprintf(b, sizeof b, "r%d.h%d", seg - RES_SEG, (off + 6) / 8);
  } else if (seg >= BITMAP_SEG && seg < RES_SEG) {
    std::snprintf(b, sizeof b, "b%d", seg - BITMAP_SEG);
  } else {
    std::snprintf(b, sizeof b, "%04X:%04X", seg, off);
  }
  return b;
}

struct Lines {
  std::map<std::string, std::string> args;
  // Plants recorders at the callees and notes how each shows its arguments.
  void install(rec::Recorder& r, std::span<const Callee> cs) {
    std::vector<rec::Routine> rs;
    for (const Callee& c : cs) rs.push_back(c.r), args[c.r.name] = c.args;
    r.install(rs);
  }
  std::string of(const rec::Recorder& r) const {
    std::string s;
    for (const rec::Call& c : r.calls) {
      if (!s.empty()) s += ' ';
      s += c.name;
      const std::string& a = args.at(c.name);
      if (a.empty()) continue;
      std::string in;
      int k = 0;
      for (char f : a) {
        if (!in.empty()) in += ',';
        if (f == 'w') in += std::to_string(c.w[k++]);
        else if (f == 'p') in += pointer(c.w[k], c.w[k + 1]), k += 2;
        else in += "ax" + std::to_string(c.ax);
      }
      s += '(' + in + ')';
    }
    return s;
  }
};

}  // namespace calls
