// The interpreted references of the translated routines (tests/dos/xlat_ref.asm, assembled into
// the tests' binary folder) placed at their routines' addresses, on a fresh engine.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../devices/fixture.h"
#include "core/difftest.h"
#include "core/host_mem.h"
#include "core/stackchk.h"
#include "kit.h"

// Memory, clock map, no planted natives, the data segment in M, the DOS of an empty game folder.
inline void fresh_engine() {
  fresh_machine();
  clock_init();
  native_unplant_all();
  state_drop();
  dos_init(".", "QLM_U.EXE");
}

// The file is a table of blocks {segment relative to the load segment, length, file offset},
// ended by FFFFh; each block goes to offset 0 of its segment.
inline void load_references(const char* name) {
  const kit::Bytes b = kit::read_file(std::string(ZORBEL_TESTS_BINARY_DIR) + "/" + name);
  for (size_t at = 0; at + 6 <= b.size(); at += 6) {
    const uint16_t seg = uint16_t(b[at] | b[at + 1] << 8);
    if (seg == 0xFFFF) return;
    const uint16_t len = uint16_t(b[at + 2] | b[at + 3] << 8), from = uint16_t(b[at + 4] | b[at + 5] << 8);
    ASSERT_LE(size_t(from) + len, b.size());
    std::memcpy(M + lin_addr(uint16_t(LOADSEG + seg), 0), b.data() + from, len);
  }
  FAIL() << name << ": no end of the block table";
}
inline void load_xlat_references() { load_references("xlat_ref.exe"); }

// The differential tester's test set-up: a fresh engine with the tester's hooks, natives off and
// the stack checker on; and back to the ordinary engine afterwards.
inline void difftest_fixture_on() {
  fresh_engine();
  difftest_reset();
  difftest_install();
  difftest_on = 1, stackchk_on = 1, use_native = 0;
}
inline void difftest_fixture_off() {
  native_unplant_all();
  difftest_on = 0, stackchk_on = 0, use_native = 1;
  difftest_reset();
}
