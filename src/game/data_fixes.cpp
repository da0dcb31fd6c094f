// The fixes that repair the game's data instead of its code, and the case-corner fix's test.
#include "game/data_fixes.h"

#include <cstring>

#include "core/fixes.h"
#include "core/ds_map.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "film200.h"

// Raised only after a repair was really written, and cleared by fix_data_records_sync; a record
// that already held the repaired value never raises it, so switching off leaves such data alone.
int live_aid_applied = 0;
int video_conn_applied = 0;

namespace {

// The game's records as the data fixes see them: the data segment and the tables behind its far
// pointers, wherever host_addr says they live.
constexpr uint32_t FILM_SIZE = 23;
constexpr uint32_t SCREENPLAY_SIZE = 435;

// Record n of a table behind a far pointer, addressed like the game's own far pointers: the
// offset wraps within the segment.
uint32_t record_of(uint16_t table_ptr, uint32_t size, uint32_t n) {
  // The product is cut to 16 bits before it is added: screenplay 20 lies at 435 * 20 = 8700.
  return far_plus(dg_far(table_ptr), uint16_t(size * n));
}

}  // namespace

bool case_slot_ok(int16_t slot, int16_t n) {
  return slot <= 4 && n < dg_s16(ds::case_count);
}

// Returns the number of bytes written to dst, or 0 with dst untouched when the switch is off, the
// text is not one of the two known ones or cap is too small.
uint16_t fix_film200_text(const uint8_t* src, uint16_t len, uint8_t* dst, uint16_t cap) {
  if (!fix_on(FIX_FILM_200)) return 0;
  using namespace zorbel::film200;
  static const uint8_t cut_desc[17] = {26, 'D', 'i', 'e', ' ', 'F', 0x81, 'r', 's', 't', 'e', 'n', ' ', 'd', 'e', 'r', 'f'};
  // The length test comes first because the compare reads 17 bytes of src.
  if (len > 16 && std::memcmp(src, cut_desc, 17) == 0) {
    // Two length bytes plus both texts; the German result replaces the source whole.
    const uint16_t total = uint16_t(2 + title_de.size() + sentence_de.size());
    if (cap < total) return 0;
    uint8_t* p = dst;
    *p++ = uint8_t(title_de.size());
    p = static_cast<uint8_t*>(std::memcpy(p, title_de.data(), title_de.size())) + title_de.size();
    *p++ = uint8_t(sentence_de.size());
    std::memcpy(p, sentence_de.data(), sentence_de.size());
    return total;
  }
  if (len >= 4 && src[0] == 3 && src[1] == 'x' && src[2] == 'x' && src[3] == 'x') {
    // Four source bytes (the length 3 and xxx) give way to a length byte and the title, and the
    // rest is kept: 30 bytes with a 12-character title become 1 + 12 + 26 = 39.
    const uint32_t total = 1 + title_en.size() + (len - 4u);
    if (cap < total) return 0;
    dst[0] = uint8_t(title_en.size());
    std::memcpy(dst + 1, title_en.data(), title_en.size());
    std::memmove(dst + 1 + title_en.size(), src + 4, len - 4u);
    return uint16_t(total);
  }
  return 0;
}

bool fix_film200_record() {
  if (!fix_on(FIX_FILM_200)) return false;
  const uint32_t f = record_of(ds::films_ptr, FILM_SIZE, 200);
  // These values identify the unrepaired record; after the write byte 6 is 37, so a second call
  // changes nothing.
  if (far_byte(f, 6) != 5 || far_byte(f, 0) != 2 || far_dword(f, 8) != 90000) return false;
  far_set_byte(f, 6, 37);
  return true;
}

bool fix_live_aid_record() {
  if (!fix_on(FIX_LIVE_AID) || g_nfilms < 164) return false;
  const uint32_t f = record_of(ds::films_ptr, FILM_SIZE, 164);
  if (far_byte(f, 4) != 0 || far_byte(f, 0) != 7 || far_byte(f, 1) != 50 || far_dword(f, 8) != 700000) return false;
  far_set_byte(f, 4, 2);
  live_aid_applied = 1;
  return true;
}

namespace {
constexpr uint8_t VIDEO_CONN_ROLES[8] = {20, 0, 18, 16, 20, 0, 18, 16};
}

bool fix_video_conn_record() {
  if (!fix_on(FIX_VIDEO_CONNECTION)) return false;
  const uint32_t s = record_of(ds::screenplays_ptr, SCREENPLAY_SIZE, 20);
  if (far_word(s, 6) != 134 || far_byte(s, 420) != 5 || far_byte(s, 421) != 7) return false;
  // All eight bytes must still be empty, so roles already filled in are not overwritten.
  for (int i = 0; i < 8; ++i)
    if (far_byte(s, 360 + i) != 0) return false;
  for (int i = 0; i < 8; ++i) far_set_byte(s, 360 + i, VIDEO_CONN_ROLES[i]);
  video_conn_applied = 1;
  return true;
}

// Brings the live-aid and video-connection records in line with their switches, in both
// directions, and can be repeated without further effect.
void fix_data_records_sync() {
  if (fix_on(FIX_LIVE_AID)) {
    fix_live_aid_record();
  } else if (live_aid_applied) {
    const uint32_t f = record_of(ds::films_ptr, FILM_SIZE, 164);
    // Undone only while the byte still holds the repair's 2; a value changed since then stays.
    if (far_byte(f, 4) == 2) far_set_byte(f, 4, 0);
    live_aid_applied = 0;
  }
  if (fix_on(FIX_VIDEO_CONNECTION)) {
    fix_video_conn_record();
    return;
  }
  if (video_conn_applied) {
    const uint32_t s = record_of(ds::screenplays_ptr, SCREENPLAY_SIZE, 20);
    bool still = true;
    // All eight roles are taken back or none: one differing byte ends the search and keeps the row
    // as it is.
    for (int i = 0; still && i < 8; ++i) still = far_byte(s, 360 + i) == VIDEO_CONN_ROLES[i];
    if (still)
      for (int i = 0; i < 8; ++i) far_set_byte(s, 360 + i, 0);
    video_conn_applied = 0;
  }
}
