// Picture banks from other players' packs get their 4x cells: any bank header, any picture sizes
// and any pixels must be handled in bounded time without reaching outside the cell store, under
// every kind of rule (font glyphs, lines, flat).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/machine.h"
#include "host/hr/hr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (machine_init(), hr_init(), true);
  (void)ready;
  if (size < 2 || size > 0x8000) return 0;
  static const uint16_t kRes[] = {3, 152, 175, 16, 999};
  const uint16_t res = kRes[data[0] % 5];
  // The bank as the bytes give it, at 2000:0000; its pictures' far pointers land anywhere.
  std::memset(M + 0x20000, 0, 0x10000);
  std::memcpy(M + 0x20000, data + 1, size - 1);
  hr_bank_redo(res, 0x20000000u);
  // The bank's own first bytes as pixels of a well-formed one-picture bank of that resource.
  std::memset(M + 0x30000, 0, 16);
  M[0x30000] = 1, M[0x30002] = 1, M[0x30004] = uint8_t(size > 64 ? 8 : 1), M[0x30006] = 16, M[0x30009] = 0x30;
  std::memcpy(M + 0x30010, data + 1, size - 1 < 64 ? size - 1 : 64);
  hr_bank_redo(res, 0x30000000u);
  return 0;
}
