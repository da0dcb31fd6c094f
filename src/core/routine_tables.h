// The routine tables generated from src/stubs/routines.tsv (tools/gen_routines.py). The
// dispatcher reads native_table, src_native_table and dec_keys; the differential tester the conv_
// tables and native_retflags; the clock clock_entry_table (declared in core/clock.h).
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "core/dispatch.h"

struct native_row {
  uint32_t key;  // (segment relative to the load segment) << 16 | offset
  uint32_t reserved;
  native_fn fn;
};

// Rows of the natives that exist in this build (and of the translated routines), by key. They name
// every folder's entries, so the top folder defines them and hands them over at start
// (routine_rows_install, the first of engine_install's installers); none until then.
extern const native_row* native_table;
extern uint32_t native_count;
extern const uint8_t native_retflags[];  // parallel to native_table: bit 0 CF, 1 PF, 2 AF, 3 ZF, 4 SF, 5 OF
// The start-up hooks, entered by near calls (handed over with the rows above).
extern const native_row* src_native_table;
extern uint32_t src_native_count;
// Takes the dispatcher's rows from the top folder; the index over them is made again at the next
// lookup.
void dispatch_rows_set(const native_row* table, uint32_t count, const native_row* start, uint32_t start_count);
// Keys of the native entry stubs among both (translated routines are absent), with their results.
extern const uint32_t dec_keys[];
extern const uint8_t dec_ret[];  // 0, 16 or 32
extern const uint32_t dec_count;
// The calling conventions the differential tester prepares calls with (every listed routine).
extern const uint32_t conv_keys[];
extern const uint8_t conv_ret[];
extern const uint8_t conv_nwords[];
extern const uint32_t conv_count;

// Every row of the list, present or not.
struct routine_entry {
  uint32_t key;
  char kind;           // g game, r runtime, s start-up hook, x translated
  const char* native;  // the native a stub calls (x: the routine's own function name)
  const char* params;  // parameter code ("" none, "v" the variadic form)
  uint8_t result;      // 0, 16, 32
  uint8_t flags;       // native_retflags value
  int8_t conv;         // words in the conv_ tables, -1 none
  uint8_t clock;       // in clock_entry_table
  uint8_t present;     // in native_table / src_native_table in this build
  uint8_t arg_base;    // arguments from SS:SP + arg_base
  uint8_t pop;         // SP += pop after the native
  uint8_t own;         // stub written beside its native
};
extern const routine_entry routine_catalog[];
extern const uint32_t routine_catalog_count;

// The key of the row whose native is `native`, 0 when the list has none: for natives reached by
// their row rather than a stub of their own.
// Seat and night code asks by name every frame: the catalogue is indexed once (the first row of a
// name wins, as a walk from the top would find).
inline uint32_t routine_key(const char* native) {
  static const std::unordered_map<std::string_view, uint32_t> by_name = [] {
    std::unordered_map<std::string_view, uint32_t> m;
    for (uint32_t i = 0; i < routine_catalog_count; ++i) m.emplace(routine_catalog[i].native, routine_catalog[i].key);
    return m;
  }();
  const auto it = by_name.find(native);
  return it == by_name.end() ? 0 : it->second;
}
