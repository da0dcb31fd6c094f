/*
 * Lays out an MZ executable in memory: the header fields, the relocation table at 0x1C, zero
 * padding up to a whole paragraph, then the image.
 */
#include "kit.h"

namespace kit {

Bytes make_mz(const MzSpec& s) {
  size_t need = 0x1C + s.relocs.size() * 4;
  // Rounds up to 16-byte paragraphs: two relocations need 36 bytes, so 3 paragraphs.
  uint16_t hp = s.header_paragraphs ? s.header_paragraphs : static_cast<uint16_t>((need + 15) / 16);
  size_t hdr = size_t{hp} * 16;
  if (hdr < need) std::abort();
  Bytes out(hdr, 0);
  size_t total = hdr + s.image.size();
  out[0] = 'M';
  out[1] = 'Z';
  // A total of 1000 gives 488 bytes in the last of 2 pages; 1024 gives 0, meaning a full last
  // page.
  put_u16(out, 2, static_cast<uint16_t>(total % 512));
  put_u16(out, 4, static_cast<uint16_t>((total + 511) / 512));
  put_u16(out, 6, static_cast<uint16_t>(s.relocs.size()));
  put_u16(out, 8, hp);
  put_u16(out, 10, s.min_alloc);
  put_u16(out, 12, s.max_alloc);
  put_u16(out, 14, s.ss);
  put_u16(out, 16, s.sp);
  put_u16(out, 20, s.ip);
  put_u16(out, 22, s.cs);
  put_u16(out, 24, 0x1C);
  for (size_t i = 0; i < s.relocs.size(); ++i) {
    put_u16(out, 0x1C + i * 4, s.relocs[i].offset);
    put_u16(out, 0x1C + i * 4 + 2, s.relocs[i].segment);
  }
  out.insert(out.end(), s.image.begin(), s.image.end());
  return out;
}

}  // namespace kit
