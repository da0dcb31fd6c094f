/*
 * Writes screenshots as PNG or binary PPM, with the PNG data stored uncompressed so that no
 * compression library is needed. The picture is rendered before the file is opened; write_png then
 * packs the pixels into one zlib stream framed by png_chunk, and shot_close decides whether the
 * file counts as written. Both save functions return 0 on failure, with the cause on stderr. The
 * picture buffers and the CRC table are shared static state, so calls must not overlap.
 */
#include "host/shot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/events.h"
#include "host/display.h"

uint32_t shot_requests = 0;

namespace {

void be32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

uint32_t adler32(const uint8_t* p, size_t n) {
  uint32_t a = 1, b = 0;
  for (size_t i = 0; i < n; ++i) {
    // Reducing at every step keeps both sums below 65521, so each fits its 16-bit half of the
    // result.
    a = (a + p[i]) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

bool ends_png(const char* path) {
  const size_t n = std::strlen(path);
  // The match is case-sensitive: "a.PNG" is written as PPM.
  return n >= 4 && std::strcmp(path + n - 4, ".png") == 0;
}

}  // namespace

uint32_t png_crc(uint32_t crc, const uint8_t* p, size_t n) {
  static uint32_t tab[256];
  static bool built = false;
  if (!built) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      tab[i] = c;
    }
    built = true;
  }
  // Inverting on entry undoes the inversion on return, so a result can be passed back in to
  // continue over more bytes; a new sum starts from 0.
  uint32_t c = ~crc;
  for (size_t i = 0; i < n; ++i) c = tab[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return ~c;
}

void png_chunk(FILE* f, const char* type, const uint8_t* data, size_t len) {
  uint8_t head[8];
  be32(head, uint32_t(len));
  std::memcpy(head + 4, type, 4);
  std::fwrite(head, 1, 8, f);
  if (len) std::fwrite(data, 1, len, f);
  // The CRC covers type and data but not the length field, hence the start at head + 4.
  uint32_t crc = png_crc(0, head + 4, 4);
  crc = png_crc(crc, data, len);
  uint8_t tail[4];
  be32(tail, crc);
  std::fwrite(tail, 1, 4, f);
}

bool write_png(FILE* f, const uint32_t* argb, int w, int h) {
  // Each row carries one filter byte before its RGB triples: 320 x 200 gives 961 bytes a row,
  // 192200 in all.
  const size_t row = size_t(w) * 3 + 1, raw_n = row * size_t(h);
  std::vector<uint8_t> raw(raw_n);
  for (int y = 0; y < h; ++y) {
    uint8_t* o = raw.data() + row * size_t(y);
    *o++ = 0;  // filter: none
    for (int x = 0; x < w; ++x) {
      const uint32_t c = argb[size_t(y) * size_t(w) + size_t(x)];
      *o++ = uint8_t(c >> 16), *o++ = uint8_t(c >> 8), *o++ = uint8_t(c);
    }
  }
  std::vector<uint8_t> z;
  z.reserve(raw_n + 5 * (raw_n / 65535 + 1) + 11);
  z.push_back(0x78), z.push_back(0x01);
  size_t at = 0;
  // A stored block's length has 16 bits, so 192200 bytes become blocks of 65535, 65535 and 61130,
  // with only the last flagged final.
  do {
    const size_t n = std::min<size_t>(65535, raw_n - at);
    const bool last = at + n == raw_n;
    z.push_back(last ? 1 : 0);
    z.push_back(uint8_t(n)), z.push_back(uint8_t(n >> 8));
    z.push_back(uint8_t(~n)), z.push_back(uint8_t(~n >> 8));
    z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
    at += n;
  } while (at < raw_n);
  uint8_t ad[4];
  be32(ad, adler32(raw.data(), raw_n));
  z.insert(z.end(), ad, ad + 4);

  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::fwrite(sig, 1, 8, f);
  uint8_t ihdr[13];
  be32(ihdr, uint32_t(w));
  be32(ihdr + 4, uint32_t(h));
  ihdr[8] = 8, ihdr[9] = 2, ihdr[10] = ihdr[11] = ihdr[12] = 0;
  png_chunk(f, "IHDR", ihdr, 13);
  png_chunk(f, "IDAT", z.data(), z.size());
  png_chunk(f, "IEND", nullptr, 0);
  return !std::ferror(f);
}

namespace {
// Closes a shot file; false (with the cause printed) when any of it did not reach the file.
bool shot_close(FILE* f, const char* path, bool ok) {
  ok = ok && !std::ferror(f);
  // Saved before fclose can change errno. Closing flushes buffered bytes, so it can be the first
  // call to fail; callers zero errno beforehand to keep a stale cause out of the message.
  int e = errno;
  if (std::fclose(f) != 0 && ok) ok = false, e = errno;
  if (!ok) std::fprintf(stderr, "%s: %s\n", path, std::strerror(e ? e : EIO));
  return ok;
}
}  // namespace

int save_png_or_ppm(const char* path) {
  static uint32_t pic[320 * 200];
  plain_picture(pic);
  FILE* f = std::fopen(path, "wb");
  if (!f) {
    std::fprintf(stderr, "%s: %s\n", path, std::strerror(errno));
    return 0;
  }
  bool ok;
  errno = 0;
  if (ends_png(path)) {
    ok = write_png(f, pic, 320, 200);
  } else {
    static uint8_t rgb[64000 * 3];
    for (int i = 0; i < 64000; ++i)
      rgb[3 * i] = uint8_t(pic[i] >> 16), rgb[3 * i + 1] = uint8_t(pic[i] >> 8), rgb[3 * i + 2] = uint8_t(pic[i]);
    ok = std::fputs("P6\n320 200\n255\n", f) >= 0 && std::fwrite(rgb, 1, sizeof rgb, f) == sizeof rgb;
  }
  if (!shot_close(f, path, ok)) return 0;
  std::fprintf(stderr, "[shot] frame %llu -> %s\n", (unsigned long long)frame_no(), path);
  return int(++shot_requests);
}

int save_png_4x(const char* path, int hr) {
  if (hr) {
    render_hr();
  } else {
    render_mmpx();
  }
  FILE* f = std::fopen(path, "wb");
  if (!f) {
    std::fprintf(stderr, "%s: %s\n", path, std::strerror(errno));
    return 0;
  }
  errno = 0;
  if (!shot_close(f, path, write_png(f, rgba4, 1280, 800))) return 0;
  std::fprintf(stderr, "[shot] frame %llu -> %s (1280x800)\n", (unsigned long long)frame_no(), path);
  return 1;
}
