#include "kit.h"

namespace kit {

DataImage::DataImage() {
  // The three far pointers the loader relocates point at DGROUP itself, offset 0.
  for (uint32_t r : kDataRelocs) set_u16(r, kDgroupPara);
}

void DataImage::set_bytes(size_t off, std::span<const uint8_t> b) {
  if (off + b.size() > bytes.size()) std::abort();
  std::copy(b.begin(), b.end(), bytes.begin() + static_cast<ptrdiff_t>(off));
}

Bytes DataImage::relocated() const {
  Bytes out = bytes;
  for (uint32_t r : kDataRelocs) put_u16(out, r, static_cast<uint16_t>(get_u16(out, r) + kLoadSeg));
  return out;
}

Bytes make_game_exe(const DataImage& data) {
  MzSpec s;
  s.image.assign(kLoadImageSize, 0);
  // Entry: mov ax,4C00h / int 21h.
  const uint8_t entry[] = {0xB8, 0x00, 0x4C, 0xCD, 0x21};
  std::copy(std::begin(entry), std::end(entry), s.image.begin());
  std::copy(data.bytes.begin(), data.bytes.end(), s.image.begin() + kDataOffset);
  for (uint32_t r : kDataRelocs) {
    // Segment-relative form, as a linker writes it: the word's paragraph and offset within it.
    uint32_t lin = kDataOffset + r;
    s.relocs.push_back({static_cast<uint16_t>(lin - uint32_t{kDgroupPara} * 16), kDgroupPara});
  }
  s.header_paragraphs = 0x20;
  s.ss = kEntrySS;
  s.sp = kEntrySP;
  s.cs = 0;
  s.ip = 0;
  s.min_alloc = 0x1000;
  return make_mz(s);
}

size_t game_exe_data_offset(std::span<const uint8_t> exe) { return size_t{get_u16(exe, 8)} * 16 + kDataOffset; }

}  // namespace kit
