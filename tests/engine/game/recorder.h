// Recording stand-ins for tests of natives that call other routines by address: each planted
// routine records its name, return address, the words above it, SP, AX and T at its entry, runs an
// optional action and returns what the action answers (DX:AX).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/dispatch.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "standins.h"

namespace rec {

struct Call {
  std::string name;
  uint16_t ret_off = 0, ret_seg = 0, sp = 0, ax = 0;
  uint16_t w[10] = {};  // argument words in stack order (first argument first)
  uint64_t t = 0;
};

using Routine = standin_routine;

struct Recorder {
  std::vector<Call> calls;
  std::map<std::string, std::function<uint32_t(const Call&)>> act;
  std::vector<Routine> routines;

  static inline Recorder* running = nullptr;
  static constexpr int kSlots = 160;

  template <int I>
  static void entry() {
    Recorder& r = *running;
    Call c;
    c.name = r.routines[I].name;
    c.sp = R.SP, c.ax = R.AX, c.t = T;
    c.ret_off = host_read16(R.SS, R.SP);
    c.ret_seg = host_read16(R.SS, uint16_t(R.SP + 2));
    for (int k = 0; k < 10; ++k) c.w[k] = host_read16(R.SS, uint16_t(R.SP + 4 + 2 * k));
    uint32_t v = 0;
    r.calls.push_back(c);
    if (auto it = r.act.find(c.name); it != r.act.end()) v = it->second(c);
    R.AX = uint16_t(v), R.DX = uint16_t(v >> 16);
    R.SP = uint16_t(R.SP + 4);
  }
  template <int... I>
  void plant(std::integer_sequence<int, I...>) {
    ((I < int(routines.size()) ? native_plant(routines[I].seg, routines[I].off, &Recorder::entry<I>, 1) : void()), ...);
  }
  // Plants the routines (at most kSlots); later plants win over the build's own natives.
  void install(std::span<const Routine> rs) {
    routines.assign(rs.begin(), rs.end());
    running = this;
    plant(std::make_integer_sequence<int, kSlots>());
  }
  ~Recorder() {
    if (running == this) running = nullptr;
  }

  std::vector<std::string> names() const {
    std::vector<std::string> v;
    for (const Call& c : calls) v.push_back(c.name);
    return v;
  }
  const Call* find(const std::string& name, int nth = 0) const {
    for (const Call& c : calls)
      if (c.name == name && nth-- == 0) return &c;
    return nullptr;
  }
};

}  // namespace rec
