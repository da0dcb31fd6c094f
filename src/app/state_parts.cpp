// State parts and snapshot files (see state_parts.h).
#include "app/state_parts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "game_image.h"
#include "state_hash.h"
#include "core/dispatch.h"
#include "core/events.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/options.h"
#include "game/seats.h"
#include "core/ds_map.h"
#include "host/hooks.h"

namespace {

// Slots are filled in turn at ring_next, so the ninth state_parts_take overwrites the first.
// scratch stands apart so that state_parts_now never pushes a kept frame out.
parts_snapshot ring[PARTS_RING];
int ring_next = 0;
parts_snapshot scratch;

void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> 8 * i);
}

// Sets up slot s.count without counting it: parts_record writes to that same slot until close_part
// moves on. Copying at most 11 bytes into the zeroed name keeps it terminated.
void open_part(parts_snapshot& s, const char* name) {
  if (s.count >= PARTS_MAX) return;
  std::memset(s.names[s.count], 0, sizeof s.names[s.count]);
  std::memcpy(s.names[s.count], name, std::min<size_t>(std::strlen(name), 11));
  s.hashes[s.count] = zorbel::kStateHashStart;
}

void close_part(parts_snapshot& s) {
  if (s.count < PARTS_MAX) ++s.count;
}

void record_mem(parts_snapshot& s, uint32_t lin, uint32_t len) {
  // This test comes first so that MEM_SIZE - lin below cannot wrap; comparing len with the rest
  // also avoids an overflow in lin + len.
  if (lin >= MEM_SIZE) return;
  if (len > MEM_SIZE - lin) len = MEM_SIZE - lin;
  parts_record(s, PART_MEM, lin, M + lin, len);
}

}  // namespace

void parts_record(parts_snapshot& s, uint8_t kind, uint32_t address, const uint8_t* bytes, uint32_t length) {
  if (s.count >= PARTS_MAX) return;
  const size_t need = size_t(s.len) + PARTS_RECORD_HEAD + length;
  try {
    // s.len marks the end of the records, not buf.size(). A first record of 0x1000 bytes needs
    // 4120 and grows the buffer to 8240, so a second one fits without growing. Growth may move the
    // buffer, so bytes must not point into it.
    if (s.buf.size() < need) s.buf.resize(2 * need);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "[state] out of memory\n");
    std::exit(1);
  }
  uint8_t* r = s.buf.data() + s.len;
  std::memset(r, 0, PARTS_RECORD_HEAD);
  std::memcpy(r, s.names[s.count], 12);
  r[12] = kind;
  // The address keeps its low 24 bits; r[19] stays zero from the memset.
  r[16] = uint8_t(address), r[17] = uint8_t(address >> 8), r[18] = uint8_t(address >> 16);
  put32(r + 20, length);
  if (length) std::memcpy(r + PARTS_RECORD_HEAD, bytes, length);
  s.len = uint32_t(need);
  // The hash runs on over all records of the part but takes in the bytes alone, not kind, address
  // or length.
  s.hashes[s.count] = zorbel::state_hash_update(s.hashes[s.count], bytes, length);
}

void parts_take(parts_snapshot& s, uint64_t frame) {
  // Has to run before the first read of M, so that the records hold the memory as the export
  // leaves it.
  if (use_native) state_export();
  // buf keeps its size, so a reused ring slot seldom allocates again.
  s.frame = frame, s.valid = true, s.len = 0, s.count = 0;
  const uint32_t ds_lin = DGROUP_LIN;
  for (uint32_t off = 0; off < game_image::DATA_BYTES; off += 0x1000) {
    char name[12];
    std::snprintf(name, sizeof name, "ds:%04X", off);
    open_part(s, name);
    const uint32_t n = game_image::DATA_BYTES - off < 0x1000 ? game_image::DATA_BYTES - off : 0x1000;
    parts_record(s, PART_DS, off, M + ds_lin + off, n);
    close_part(s);
  }
  open_part(s, "tables");
  record_mem(s, uint32_t(LOADSEG) * 16 + 0x4DA50, 29761);
  close_part(s);
  open_part(s, "offers");
  // Counts only what goes beyond ten entries: 12 offers give 12 * 7 - 70 = 14 bytes. With no
  // option above 10 the part is still closed, empty, with the start hash.
  if (ad_offers_opt > 10) record_mem(s, ds::AD_OFFERS_EXTRA_LIN, uint32_t(ad_offers_opt) * 7 - 70);
  if (film_offers_opt > 10) record_mem(s, ds::DEALER_EXTRA_LIN, uint32_t(film_offers_opt) * 8 - 80);
  if (auction_lots_opt > 10) record_mem(s, ds::LOTS_EXTRA_LIN, uint32_t(auction_lots_opt) * 9 - 90);
  close_part(s);
  open_part(s, "data");
  uint32_t lin[32], len[32];
  const int rows = game_data_regions(lin, len, 32);
  for (int i = 0; i < rows; ++i)
    if (lin[i] < MEM_SIZE) record_mem(s, lin[i], len[i]);
  close_part(s);
  for (int k = 1; k < seats_n && k < SEATS_MAX; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "seat%d", k);
    open_part(s, name);
    uint32_t size = 0;
    const uint8_t* image = seat_saved_block(k, &size);
    if (image) {
      uint16_t offs[128], lens[128];
      const int n = seat_game_ranges(offs, lens, 128);
      uint32_t at = 0;
      // The saved block holds the ranges packed end to end: at walks the block while offs[i] goes
      // into the record as the address. With lengths 4 and 6 and a size of 8, the first is
      // recorded and the second, ending at 10, stops the loop. at must grow before i does, as it
      // uses the length just recorded.
      for (int i = 0; i < n && at + lens[i] <= size; at += lens[i], ++i) parts_record(s, PART_SEAT, offs[i], image + at, lens[i]);
    }
    close_part(s);
  }
  open_part(s, "c");
  static char text[PARTS_TEXT_MAX];
  text_cursor t{text, text + sizeof text};
  tout(&t, "seats %d paused %d %d %d out %d %d %d gone %d %d %d at %llu %llu %llu\n", seats_n, seat_paused[0],
       seat_paused[1], seat_paused[2], seat_out[0], seat_out[1], seat_out[2], seat_gone[0], seat_gone[1], seat_gone[2],
       (unsigned long long)seat_gone_at[0], (unsigned long long)seat_gone_at[1], (unsigned long long)seat_gone_at[2]);
  // Appends behind the seats line; the advanced t.pos then limits the record to the text really
  // written.
  t.pos += mp_state_text(t.pos, size_t(t.end - t.pos));
  parts_record(s, PART_TEXT, 0, reinterpret_cast<const uint8_t*>(text), uint32_t(t.pos - text));
  close_part(s);
}

char* parts_text(const parts_snapshot& s, char* text, size_t size) {
  if (!text || !size) return text;
  text[0] = 0;
  text_cursor t{text, text + size};
  for (int i = 0; i < s.count; ++i) {
    char pair[40];
    const int n = std::snprintf(pair, sizeof pair, "%s%s=%016llx", i ? " " : "", s.names[i],
                                (unsigned long long)s.hashes[i]);
    // Only whole pairs go in. "ds:0000=" with 16 hex digits is 24 characters, so 24 bytes left are
    // too few for it and its terminator.
    if (size_t(n) >= size_t(t.end - t.pos)) break;
    tout(&t, "%s", pair);
  }
  return text;
}

// Layout: 8 bytes of magic, the frame in 8, part count and record length in 4 each, then 20 bytes
// per part (name 12, hash 8), then the records. Numbers are written byte by byte, low byte first,
// whatever the machine's order.
int parts_write_snap(const parts_snapshot& s, const char* path) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return 0;
  uint8_t head[24];
  std::memcpy(head, "TRSKPRT1", 8);
  for (int i = 0; i < 8; ++i) head[8 + i] = uint8_t(s.frame >> 8 * i);
  put32(head + 16, uint32_t(s.count));
  put32(head + 20, s.len);
  bool ok = std::fwrite(head, 1, sizeof head, f) == sizeof head;
  for (int i = 0; i < s.count && ok; ++i) {
    uint8_t e[20] = {};
    std::memcpy(e, s.names[i], 12);
    for (int b = 0; b < 8; ++b) e[12 + b] = uint8_t(s.hashes[i] >> 8 * b);
    ok = std::fwrite(e, 1, sizeof e, f) == sizeof e;
  }
  if (ok && s.len) ok = std::fwrite(s.buf.data(), 1, s.len, f) == s.len;
  // fclose stands first so that the file is closed even after a failed write; buffered data may
  // also fail only here.
  ok = std::fclose(f) == 0 && ok;
  return ok ? 1 : 0;
}

char* state_parts_take(uint64_t frame, char* text, size_t size) {
  parts_snapshot& s = ring[ring_next];
  ring_next = (ring_next + 1) % PARTS_RING;
  parts_take(s, frame);
  return parts_text(s, text, size);
}

int state_parts_now(const char* path, char* text, size_t size) {
  parts_take(scratch, frame_no());
  parts_text(scratch, text, size);
  // Without a path nothing is written and the result is 1; the text is filled either way.
  return path ? parts_write_snap(scratch, path) : 1;
}

int state_parts_dump(uint64_t frame, const char* path) {
  for (const parts_snapshot& s : ring)
    if (s.valid && s.frame == frame) return parts_write_snap(s, path);
  return 0;
}

void state_parts_install() {
  host_hooks.state_parts_take = state_parts_take;
  host_hooks.state_parts_now = state_parts_now;
  host_hooks.state_parts_dump = state_parts_dump;
}

void state_parts_reset() {
  for (parts_snapshot& s : ring) s = parts_snapshot{};
  scratch = parts_snapshot{};
  ring_next = 0;
}
