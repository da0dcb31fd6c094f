/*
 * Fills unfinished screenplay, series and film records in the game's heap tables from built-in
 * tables, and takes those changes back again. After a load, one choice between filling and undoing
 * is made for the whole set and handed to the series, the screenplays and the films in turn.
 * Series go first because a screenplay tied to one is filled only when that series has episodes
 * and blocks. The passes share the marks in st, so undoing touches only records this process
 * filled, and the text lookup uses the same marks.
 */
#include "game/original_screenplays.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "core/events.h"
#include "core/fixes.h"
#include "core/options.h"
#include "game/records.h"
#include "origscripts.h"

using zorbel::kOrigScriptsFilms, zorbel::kOrigScriptsScreenplays, zorbel::kOrigScriptsSeries;
using zorbel::kScreenplayRecord, zorbel::origscripts_films, zorbel::origscripts_series, zorbel::origscripts_sp;

namespace {

uint8_t film_byte(uint16_t i, ds::field_at<1> f) { return far_byte(rec_film(i), f); }
void film_set_byte(uint16_t i, ds::field_at<1> f, uint8_t v) { far_set_byte(rec_film(i), f, v); }
uint8_t series_byte(uint16_t i, ds::field_at<1> f) { return far_byte(rec_series(i), f); }

constexpr size_t SERIES_REC = sizeof(ds::series_rec);
constexpr uint16_t BLOCKS_AT = REC_FIELD(ds::screenplay_rec, block), BLOCKS_END = REC_FIELD(ds::screenplay_rec, duration_hours);
constexpr uint16_t STATE_AT = REC_FIELD(ds::screenplay_rec, state), ROLE_REQ_AT = REC_FIELD(ds::screenplay_rec, role_req);
constexpr uint16_t ROLE_CAT_AT = REC_FIELD(ds::screenplay_rec, role_category);

// The head: the record bytes the completion replaces and the head hash covers.
bool in_head(size_t i) { return i < BLOCKS_AT ? i != STATE_AT : i >= BLOCKS_END; }

// What this process changed. A screenplay's expected head is its record's head the first time a load
// sees it, taken only while the record is unfinished (price 0, no role requirement); a record that
// is not never gets filled.
enum class expect : uint8_t { unseen, known, never };
// A backup holds meaningful bytes only while its applied mark is set. Films need none, because
// their original flags stand in the built-in table.
struct process_state {
  std::array<bool, kOrigScriptsScreenplays> sp_applied{};
  std::array<std::array<uint8_t, kScreenplayRecord>, kOrigScriptsScreenplays> sp_backup{};
  std::array<expect, kOrigScriptsScreenplays> sp_expect{};
  std::array<uint32_t, kOrigScriptsScreenplays> sp_head{};
  std::array<bool, kOrigScriptsSeries> se_applied{};
  std::array<std::array<uint8_t, SERIES_REC>, kOrigScriptsSeries> se_backup{};
  std::array<bool, kOrigScriptsFilms> fi_applied{};
};
process_state st;

std::array<uint8_t, kScreenplayRecord> read_sp(uint16_t n) {
  std::array<uint8_t, kScreenplayRecord> r{};
  const uint32_t p = rec_screenplay(n);
  for (size_t i = 0; i < r.size(); ++i) r[i] = far_byte(p, uint16_t(i));
  return r;
}

// A range starting at 0 writes the head only, leaving the state byte and the episode blocks as
// they are. A range starting at BLOCKS_AT or later is written whole.
void write_sp(uint16_t n, const uint8_t* bytes, size_t from, size_t to) {
  const uint32_t p = rec_screenplay(n);
  for (size_t i = from; i < to; ++i)
    if (from >= BLOCKS_AT || in_head(i)) far_set_byte(p, uint16_t(i), bytes[i]);
}

bool unfinished(const std::array<uint8_t, kScreenplayRecord>& r) {
  if (r[0] | r[1] | r[2] | r[3]) return false;
  for (size_t i = ROLE_REQ_AT; i < ROLE_CAT_AT; ++i)
    if (r[i]) return false;
  return true;
}

bool expected_head(int j, const std::array<uint8_t, kScreenplayRecord>& r) {
  return st.sp_expect[j] == expect::known && zorbel::head_hash(r) == st.sp_head[j];
}

// The record carries the built-in first episode block: its quality byte and the kind and weight of
// each of its ten rows.
bool has_builtin_block(int j, const std::array<uint8_t, kScreenplayRecord>& r) {
  const uint8_t* t = origscripts_sp[j].rec;
  if (r[BLOCKS_AT] != t[BLOCKS_AT]) return false;
  for (int row = 0; row < 10; ++row) {
    // Rows are 3 bytes each after 4 leading bytes, so row 2 starts at BLOCKS_AT + 10. The third
    // byte of a row is not compared.
    const size_t k = BLOCKS_AT + 4 + 3 * size_t(row);
    if (r[k] != t[k] || r[k + 1] != t[k + 1]) return false;
  }
  return true;
}

bool no_rows_set(const std::array<uint8_t, kScreenplayRecord>& r) {
  // Blocks are 35 bytes apart, so the second block's first row is at BLOCKS_AT + 39. A nonzero
  // first byte counts as a set row.
  for (int e = 0; e < 10; ++e)
    for (int row = 0; row < 10; ++row)
      if (r[BLOCKS_AT + 4 + 35 * size_t(e) + 3 * size_t(row)]) return false;
  return true;
}

int series_entry(uint16_t s) {
  for (int i = 0; i < kOrigScriptsSeries; ++i)
    if (origscripts_series[i].number == s) return i;
  return -1;
}

void do_series(bool fill) {
  using sr = ds::series_rec;
  for (int i = 0; i < kOrigScriptsSeries; ++i) {
    const auto& e = origscripts_series[i];
    const uint32_t p = rec_series(e.number);
    if (!fill) {
      if (!st.se_applied[i]) continue;
      const auto& b = st.se_backup[i];
      // Only these fields go back, not the whole backup, so whatever else changed in the record
      // since the fill is kept.
      for (size_t f : {REC_FIELD(sr, episodes), REC_FIELD(sr, blocks), REC_FIELD(sr, critics), REC_FIELD(sr, press)})
        far_set_byte(p, uint16_t(f), b[f]);
      const uint16_t fl = REC_FIELD(sr, flags);
      // The low five flag bits come from the backup and the top three from the live record: 0xA3
      // now with 0x01 saved gives 0xA1.
      far_set_byte(p, fl, uint8_t((far_byte(p, fl) & 0xE0) | (b[fl] & 0x1F)));
      for (size_t k = 0; k < 4; ++k)
        far_set_byte(p, uint16_t(REC_FIELD(sr, episode_price) + k), b[REC_FIELD(sr, episode_price) + k]);
      st.se_applied[i] = false;
      continue;
    }
    // A series is filled only while it still looks untouched: genre and episode count as the table
    // expects, and the other fields to be filled still zero.
    if (!st.se_applied[i] && far_byte(p, REC_FIELD(sr, genre)) == e.genre &&
        far_byte(p, REC_FIELD(sr, episodes)) == e.episodes_orig && far_byte(p, REC_FIELD(sr, blocks)) == 0 &&
        (far_byte(p, REC_FIELD(sr, flags)) & 0x1F) == 0 && far_far(p, REC_FIELD(sr, episode_price)) == 0 &&
        far_byte(p, REC_FIELD(sr, critics)) == 0 && far_byte(p, REC_FIELD(sr, press)) == 0) {
      // The copy must be taken before the first write below, or undoing would restore filled
      // values.
      for (size_t k = 0; k < SERIES_REC; ++k) st.se_backup[i][k] = far_byte(p, uint16_t(k));
      far_set_byte(p, REC_FIELD(sr, episodes), e.episodes);
      far_set_byte(p, REC_FIELD(sr, blocks), 1);
      far_set_byte(p, REC_FIELD(sr, flags), uint8_t(e.family | (far_byte(p, REC_FIELD(sr, flags)) & 0xE0)));
      far_set_far(p, REC_FIELD(sr, episode_price), uint32_t(e.episode_price));
      far_set_byte(p, REC_FIELD(sr, critics), e.critics);
      far_set_byte(p, REC_FIELD(sr, press), e.press);
      st.se_applied[i] = true;
    }
    // This runs on every filling load, even when the mark was set earlier, and never replaces a
    // nonzero price.
    if (st.se_applied[i] && far_far(p, REC_FIELD(sr, price)) == 0)
      far_set_far(p, REC_FIELD(sr, price), uint32_t(e.price));
  }
}

void do_screenplays(bool fill) {
  using sr = ds::series_rec;
  for (int j = 0; j < kOrigScriptsScreenplays; ++j) {
    const auto& e = origscripts_sp[j];
    if (!fill) {
      if (st.sp_applied[j]) write_sp(e.number, st.sp_backup[j].data(), 0, kScreenplayRecord);
      st.sp_applied[j] = false;
      continue;
    }
    auto r = read_sp(e.number);
    if (!st.sp_applied[j]) {
      if (!expected_head(j, r)) continue;
      // With flag bit 0 set, bytes 6 and 7 hold a series number, low byte first: 0x2C, 0x01 means
      // 300. The screenplay waits for a later load unless that series was filled here or already
      // has both episodes and blocks.
      if (e.rec[REC_FIELD(ds::screenplay_rec, flags)] & 1) {
        const uint16_t t = uint16_t(e.rec[6] | e.rec[7] << 8);
        const int si = series_entry(t);
        const bool filled = si >= 0 && st.se_applied[si];
        if (!filled && (series_byte(t, REC_FIELD(sr, episodes)) == 0 || series_byte(t, REC_FIELD(sr, blocks)) == 0))
          continue;
      }
      st.sp_backup[j] = r;
      write_sp(e.number, e.rec, 0, kScreenplayRecord);
      st.sp_applied[j] = true;
    }
    // r was read before the head was written, but it is still current for the state and the rows,
    // which that write skips. Blocks go in only at state 0 with no row set, so existing rows are
    // not overwritten.
    if (r[STATE_AT] == 0 && no_rows_set(r)) write_sp(e.number, e.rec, BLOCKS_AT, BLOCKS_END);
  }
}

void do_films(bool fill) {
  for (int i = 0; i < kOrigScriptsFilms; ++i) {
    const auto& f = origscripts_films[i];
    const uint16_t at = REC_FIELD(ds::film_rec, flags2);
    // The low two bits are left out of the comparison and carried over both ways: 0x13 matches an
    // original of 0x10, and a new value of 0x14 is stored as 0x17.
    const uint8_t b = film_byte(f.number, at);
    if (fill && !st.fi_applied[i] && film_byte(f.number, REC_FIELD(ds::film_rec, genre)) == f.genre &&
        (b & ~3) == f.flags2_orig) {
      film_set_byte(f.number, at, uint8_t(f.flags2 | (b & 3)));
      st.fi_applied[i] = true;
    } else if (!fill && st.fi_applied[i]) {
      film_set_byte(f.number, at, uint8_t(f.flags2_orig | (b & 3)));
      st.fi_applied[i] = false;
    }
  }
}

}  // namespace

bool origscripts_on() { return orig_scripts_opt > 0 && !difftest_on; }

// Only screenplay marks count; filled series or films alone give false.
bool origscripts_active() {
  for (bool a : st.sp_applied)
    if (a) return true;
  return false;
}

void origscripts_after_load() {
  fix_init();
  bool fill = origscripts_on();
  for (int j = 0; j < kOrigScriptsScreenplays; ++j) {
    const auto r = read_sp(origscripts_sp[j].number);
    // The verdict and hash are taken once per process, and later loads are compared with them
    // until a reset.
    if (st.sp_expect[j] == expect::unseen) {
      st.sp_expect[j] = unfinished(r) ? expect::known : expect::never;
      st.sp_head[j] = zorbel::head_hash(r);
    }
    // With the option off, a single record carrying the built-in block still turns filling on for
    // the whole load, except under the differential tester.
    if (!fill && !difftest_on && (st.sp_applied[j] || expected_head(j, r)) && has_builtin_block(j, r)) fill = true;
  }
  do_series(fill);
  do_screenplays(fill);
  do_films(fill);
}

uint16_t origscripts_texts(uint16_t n, const uint8_t* src, uint16_t len, uint8_t* dst, uint16_t cap) {
  int j = 0;
  while (j < kOrigScriptsScreenplays && origscripts_sp[j].number != n) ++j;
  if (j == kOrigScriptsScreenplays || !st.sp_applied[j]) return 0;
  // Language 0 uses the first set of built-in texts, every other language the second.
  const int lang = dg_word(ds::text_language) == 0 ? 0 : 1;
  size_t pos = 0, out = 0;
  for (int k = 0; k < 16; ++k) {
    const uint8_t* text = nullptr;
    size_t tl = 0;
    if (pos < len) {
      // A length running past the end is cut to what is left: with len 10, pos 7 and a length byte
      // of 5, two bytes are used. pos then moves to 13, so the remaining texts count as empty and
      // no tail is copied.
      tl = std::min<size_t>(src[pos], len - pos - 1);
      text = src + pos + 1;
      pos += 1 + src[pos];
    }
    if (tl == 0) {
      const char* own = zorbel::origscripts_txt[j][lang][k];
      text = reinterpret_cast<const uint8_t*>(own);
      tl = own ? std::strlen(own) : 0;
    }
    // Space for the length byte and the text is checked before either is written, but dst may
    // already hold earlier texts when 0 is returned.
    if (out + 1 + tl > cap) return 0;
    dst[out++] = uint8_t(tl);
    if (tl) std::memcpy(dst + out, text, tl);
    out += tl;
  }
  if (pos < len) {
    if (out + (len - pos) > cap) return 0;
    std::memcpy(dst + out, src + pos, len - pos);
    out += len - pos;
  }
  return uint16_t(out);
}

// This drops the marks without restoring any record, so changes already made can no longer be
// undone.
void origscripts_reset() { st = process_state{}; }
