// The network savegame (see mpsave.h).
#include "app/mpsave.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/dos.h"
#include "core/events.h"
#include "core/fixes.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/options.h"
#include "game/seats.h"
#include "core/ds_map.h"
#include "stubs/game_call.h"
#include "game/loop.h"
#include "game/original_screenplays.h"
#include "game/savegame.h"
#include "rtl/rtl.h"
#include "stubs/game_call.h"

// Builds, checks and restores the savegame of a network game: a magic word, then three
// length-prefixed parts with the description, the world's image and the humans' private data.
// mpsave_night assembles all of it in memory and hands it to write_file. Every load goes through
// parts_of, which yields pointers into the caller's buffer, so mp_load_data has to stay unchanged
// while they are used. mpsave_load_start restores the world and seat 0 and then sets mp_loaded;
// mpsave_apply_human refuses before that and parses the same buffer again for one joining station.
int mp_loaded = 0;

namespace {

// One block of the data segment: its offset in DGROUP_SEG and its length in bytes. The order and
// lengths of the table's rows are the file's layout, so changing a row makes older files
// unreadable or misplaced.
struct human_range {
  uint16_t off, len;
};
// A human's private state: the blocks of the data segment that belong to the player, not the world.
constexpr human_range kHumanRanges[20] = {
    {ds::case_items, 30},      {ds::case_count, 2},         {ds::player_message, 130},
    {ds::msg_count, 1},        {ds::money_ledger, 84},      {ds::money_ledger_yesterday, 84},
    {ds::news_carried, 30},    {ds::audience_chart_day, 6}, {ds::tv_channel, 2},
    {ds::boss_empty_programmes, 4}, {ds::boss_dialog_state, 4}, {ds::onair_topicality, 2},
    {ds::office_paper_pile, 4}, {ds::estate_wealth, 2},     {ds::figure_look_alt, 2},
    {ds::estate_decor, 4},     {ds::planner_chart_kind, 24}, {ds::credit, 8},
    {ds::human_state_dword, 4}, {ds::quaddle_well, 200},
};
// Summed at compile time, so that a row added without raising MPSAVE_HUMAN_BYTES stops the build.
constexpr uint32_t kHumanBytes = [] {
  uint32_t n = 0;
  for (const human_range& r : kHumanRanges) n += r.len;
  return n;
}();
static_assert(kHumanBytes == MPSAVE_HUMAN_BYTES);
// Four header bytes (station, out flag, 16-bit length) and the 627 data bytes make 631, so the
// second human's record begins at 3 + 631 = 634 in the humans' part.
constexpr uint32_t kHumanRecord = 4 + MPSAVE_HUMAN_BYTES;

// Put together byte by byte, low byte first, so neither alignment nor the host's byte order
// matters: 0x73 0x02 gives 627.
uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put16(std::vector<uint8_t>& v, uint16_t x) { v.push_back(uint8_t(x)), v.push_back(uint8_t(x >> 8)); }
void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> 8 * i));
}

// Declared apart from its definition because the format attribute in this place is accepted on a
// declaration only.
int fail(char* msg, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// Returns 0 so that a check can report and leave in one statement. A null msg or a size of 0 drops
// the text.
int fail(char* msg, size_t size, const char* fmt, ...) {
  if (msg && size) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(msg, size, fmt, ap);
    va_end(ap);
  }
  return 0;
}

// The trailer beyond the game's own image: "QLMX", k counts (3..7), the extension's bytes.
int check_trailer(const uint8_t* t, uint32_t len, char* msg, size_t size) {
  // Stays 0 when the trailer is too short to hold the count, which the next test then refuses.
  const uint16_t k = len >= 6 ? u16(t + 4) : 0;
  if (len < 12 || std::memcmp(t, "QLMX", 4) != 0 || k < 3 || k > 7 || 2u * k + 6 > len)
    return fail(msg, size, "the savegame's extension is not QLMX with 3 to 7 counts");
  // The counts a shorter trailer leaves out take values that add no bytes to the length expected
  // below.
  uint32_t c[7] = {0, 0, 0, 0, 10, 10, 10};
  for (int i = 0; i < k; ++i) c[i] = u16(t + 6 + 2 * i);
  const uint32_t films = c[0], series = c[1], ads = c[2], extra = c[3], adoff = c[4], filmoff = c[5], lots = c[6];
  // These limits also keep the products below small: 41 * 4000 is far inside 32 bits.
  if (films > 4000 || series > 4000 || ads > 4000 || extra > 1024 || adoff > 17 || filmoff > 17 || lots > 20)
    return fail(msg, size, "the savegame's extension counts too many");
  // The trailer holds just what exceeds the fixed image's capacity. With k = 3, 210 films, 50
  // series and 52 ads: 12 bytes of header, 18 * 210 - 3600 = 180 for ten films, none for series
  // and 2 for the ads, so 194.
  const uint32_t want = 2 * k + 6 + (films > 200 ? 18 * films - 3600 : 0) + (series > 50 ? 41 * series - 2050 : 0) +
                        (ads > 50 ? ads - 50 : 0) + extra + (adoff > 10 ? 7 * adoff - 70 : 0) +
                        (filmoff > 10 ? 8 * filmoff - 80 : 0) + (lots > 10 ? 9 * lots - 90 : 0);
  if (len != want) return fail(msg, size, "the savegame's extension has %u bytes, its counts %u", len, want);
  return 1;
}

// Reads whichever player's data segment is in memory, so the caller enters the wanted player
// first; out must have room for MPSAVE_HUMAN_BYTES.
void copy_human_out(uint8_t* out) {
  for (const human_range& r : kHumanRanges)
    for (uint16_t i = 0; i < r.len; ++i) *out++ = *host_addr(DGROUP_SEG, uint16_t(r.off + i));
}

// Walks the table in the same order as copy_human_out, which is what puts each byte back where it
// came from.
void copy_human_in(const uint8_t* in) {
  for (const human_range& r : kHumanRanges)
    for (uint16_t i = 0; i < r.len; ++i) *host_addr(DGROUP_SEG, uint16_t(r.off + i)) = *in++;
}

// The record of a station in a checked humans' part, null when there is none.
const uint8_t* human_record(const mpsave_parts& p, int station) {
  const int n = p.humans[2];
  for (int i = 0; i < n; ++i) {
    // The fixed stride holds because parts_of has refused any record whose length is not
    // MPSAVE_HUMAN_BYTES.
    const uint8_t* r = p.humans + 3 + i * kHumanRecord;
    if (r[0] == station) return r;
  }
  return nullptr;
}

[[noreturn]] void load_fail(const char* text) {
  std::fprintf(stderr, "--mp-load: %s\n", text);
  std::fflush(stdout);
  std::exit(2);
}

bool write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
  // The temporary file lies beside the target, so the rename stays within one directory and
  // replaces the old file in one step.
  const std::string tmp = name + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // On disk before the rename: a crash leaves the old file or the whole new one.
  ok = std::fflush(f) == 0 && ok;
  // The call stands before "&& ok" so that it runs even after an earlier failure; with the same
  // order below, the file is closed in every case.
  ok = fsync(fileno(f)) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (ok && std::rename(tmp.c_str(), name.c_str()) == 0) return true;
  std::remove(tmp.c_str());
  return false;
}

}  // namespace

// Checks from the outside in: magic, the three lengths, the image's size and trailer, then each
// human's record. out may be null and is written only when everything passed.
int parts_of(const uint8_t* file, size_t length, mpsave_parts* out, char* msg, size_t size) {
  if (!file || length < 8 || std::memcmp(file, "QLMMPSV1", 8) != 0)
    return fail(msg, size, "not a network game's savegame");
  mpsave_parts p{};
  size_t at = 8;
  // Compares with what is left instead of adding to at. As at never exceeds length, a huge n from
  // the file cannot wrap around and pass.
  auto take = [&](const uint8_t** ptr, uint32_t* len) {
    if (length - at < 4) return false;
    const uint32_t n = u32(file + at);
    at += 4;
    if (length - at < n) return false;
    *ptr = file + at, *len = n;
    at += n;
    return true;
  };
  if (!take(&p.desc, &p.desc_len) || !take(&p.image, &p.image_len) || !take(&p.humans, &p.humans_len))
    return fail(msg, size, "the file is cut short");
  if (p.image_len < MPSAVE_IMAGE_MIN || p.image_len > MPSAVE_IMAGE_MAX)
    return fail(msg, size, "the savegame part has %u bytes", p.image_len);
  // An image of exactly the minimum size has no trailer to check.
  if (p.image_len > MPSAVE_IMAGE_MIN &&
      !check_trailer(p.image + MPSAVE_IMAGE_MIN, p.image_len - MPSAVE_IMAGE_MIN, msg, size))
    return 0;
  // The humans' part opens with a 16-bit version, 1, and a one-byte count, hence the first record
  // at 3.
  if (p.humans_len < 3 || u16(p.humans) != 1) return fail(msg, size, "the humans' part is of another version");
  uint32_t pos = 3;
  for (int i = 0; i < p.humans[2]; ++i) {
    if (p.humans_len - pos < 4) return fail(msg, size, "the humans' part is cut short");
    const uint16_t n = u16(p.humans + pos + 2);
    pos += 4;
    if (n != MPSAVE_HUMAN_BYTES || p.humans_len - pos < MPSAVE_HUMAN_BYTES)
      return fail(msg, size, "a human's data has %u bytes, not %u", unsigned(n), unsigned(MPSAVE_HUMAN_BYTES));
    pos += MPSAVE_HUMAN_BYTES;
  }
  if (out) *out = p;
  return 1;
}

int mpsave_check(const uint8_t* file, size_t length, char* msg, size_t size) {
  return parts_of(file, length, nullptr, msg, size);
}

// vsnprintf returns the length it wanted, not what it wrote, so the advance is capped. At pos 4090
// a text of 10 characters finds 6 bytes of room, writes 5 and a zero, and leaves pos at 4095.
// mpsave_night takes that value as the sign of a cut text.
int jput(char* buf, uint32_t* pos, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const uint32_t room = MPSAVE_DESC_MAX + 1 - *pos;
  const int n = std::vsnprintf(buf + *pos, room, fmt, ap);
  va_end(ap);
  if (n > 0) *pos += uint32_t(n) < room ? uint32_t(n) : room - 1;
  return n;
}

void jput_string(char* buf, uint32_t* pos, const char* text, size_t max_chars) {
  jput(buf, pos, "\"");
  for (size_t i = 0; i < max_chars && text[i]; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\')
      jput(buf, pos, "\\%c", c);
    else if (c >= 32 && c <= 126)
      jput(buf, pos, "%c", c);
    else
      jput(buf, pos, "\\u%04x", c);
  }
  jput(buf, pos, "\"");
}

void mpsave_night() {
  if (!seats_humans || mp_save_dir.empty()) return;
  const unsigned day = dg_word(ds::game_day);
  // Static, to keep 64 KB off the stack.
  static uint8_t image[65536];
  const uint32_t s = mp_savegame_write(image, sizeof image);
  if (!s) {
    std::printf("[mpsave] day %u: the savegame does not fit in 64 KB, not saved\n", day);
    return;
  }
  std::vector<uint8_t> humans;
  // Version and a count of 0; humans[2] grows with each record that is really added.
  put16(humans, 1);
  humans.push_back(0);
  std::vector<int> saved;
  for (int k = 0; k < seats_n && k < SEATS_MAX; ++k) {
    const int st = seat_station[k];
    if (!st) continue;
    // The current seat's data is already in memory. Any other seat is swapped in, copied and
    // swapped out again before the next one.
    const bool enter = k != seat_cur;
    if (enter && !mp_enter_player(st)) {
      std::printf("[mpsave] seat %d has not joined: its human is not saved\n", k);
      continue;
    }
    uint8_t bytes[MPSAVE_HUMAN_BYTES];
    copy_human_out(bytes);
    if (enter) mp_leave();
    humans.push_back(uint8_t(st));
    humans.push_back(seat_out[k] ? 1 : 0);
    put16(humans, uint16_t(MPSAVE_HUMAN_BYTES));
    humans.insert(humans.end(), bytes, bytes + MPSAVE_HUMAN_BYTES);
    ++humans[2];
    // Remembers the seats with a record, so the description lists the same humans in the same
    // order.
    saved.push_back(k);
  }

  // Kept across nights, so the game files are hashed once unless the result is 0.
  static uint64_t files_hash = 0;
  if (!files_hash) files_hash = dos_game_files_hash();
  char d[MPSAVE_DESC_MAX + 1];
  uint32_t n = 0;
  d[0] = 0;
  jput(d, &n, "{\"format\": 1, \"day\": %u, \"difficulty\": %u, \"files\": \"%016llx\", \"fixes\": ", day,
       unsigned(dg_word(ds::difficulty)), (unsigned long long)files_hash);
  jput_string(d, &n, fix_spec && fix_mask ? fix_spec : "classic", 1024);
  const auto rudar = [](int i) { return rudar_prize_opt[i] < 0 ? 0L : rudar_prize_opt[i]; };
  jput(d, &n, ", \"speed4\": %d, \"aiimp\": %d, \"credit\": %ld, \"terror\": %ld, \"rudar\": [%ld, %ld, %ld, %ld], ",
       fourth_speed_opt, ai_improve_opt, credit_line_opt, terror_damage_opt, rudar(0), rudar(1), rudar(2), rudar(3));
  if (ad_offers_opt > 10) jput(d, &n, "\"offers\": %d, ", ad_offers_opt);
  if (film_offers_opt > 10) jput(d, &n, "\"filmoffers\": %d, ", film_offers_opt);
  if (auction_lots_opt > 10) jput(d, &n, "\"lots\": %d, ", auction_lots_opt);
  if (origscripts_active()) jput(d, &n, "\"origscripts\": true, ");
  jput(d, &n, "\"adfit\": %s, ", ad_fit_opt > 0 ? "true" : "false");
  jput(d, &n, "\"humans\": [");
  for (size_t i = 0; i < saved.size(); ++i) {
    const int k = saved[i], st = seat_station[k];
    jput(d, &n, "%s{\"station\": %d, \"out\": %s, \"name\": ", i ? ", " : "", st, seat_out[k] ? "true" : "false");
    // One byte longer than the name field and zeroed, so a name that fills all 40 bytes still
    // ends.
    char name[41] = {};
    const uint32_t np = dg_far(ds::player_record.at(st));
    for (uint16_t j = 0; j < 40; ++j) name[j] = char(host_read8(seg_of(np), uint16_t(off_of(np) + j)));
    jput_string(d, &n, name, 40);
    const int32_t cash = dg_s32(REC_FIELD(ds::player_rec, cash).of(ds::player_record.at(st)));
    jput(d, &n, ", \"money\": %ld}", long(cash));
  }
  jput(d, &n, "]}\n");
  // At 4095 the text is cut or just full, which cannot be told apart, so neither is saved.
  if (n >= MPSAVE_DESC_MAX) {
    std::printf("[mpsave] day %u: the description does not fit, not saved\n", day);
    return;
  }

  std::vector<uint8_t> file;
  const char magic[] = "QLMMPSV1";
  // Eight bytes, without the literal's closing zero. The parts after it follow in the order in
  // which parts_of takes them.
  file.insert(file.end(), magic, magic + 8);
  put32(file, n);
  file.insert(file.end(), d, d + n);
  put32(file, s);
  file.insert(file.end(), image, image + s);
  put32(file, uint32_t(humans.size()));
  file.insert(file.end(), humans.begin(), humans.end());
  char name[4200];
  std::snprintf(name, sizeof name, "%s/tag-%03u.qlmmp", mp_save_dir.c_str(), day);
  if (!write_file(name, file)) {
    std::printf("[mpsave] day %u: cannot write %s\n", day, name);
    return;
  }
  std::printf("[mpsave] day %u saved at frame %llu: %s\n", day, (unsigned long long)frame_no(), name);
}

void mpsave_load_start() {
  mpsave_parts p{};
  char msg[200];
  if (!parts_of(mp_load_data.data(), mp_load_size, &p, msg, sizeof msg)) load_fail(msg);
  game_call_named("cursor_hide", 0);
  const int n = p.humans[2];
  // There must be as many saved humans as seats, with no seat table counting as one, and each
  // saved station must belong to a seat. Their order may differ, since seats are matched by
  // station.
  bool fits = n == (seats_n > 0 ? seats_n : 1);
  for (int i = 0; i < n && fits; ++i) {
    const int st = p.humans[3 + i * kHumanRecord];
    bool found = false;
    for (int k = 0; k < seats_n && k < SEATS_MAX; ++k) found = found || seat_station[k] == st;
    fits = found;
  }
  if (!fits) load_fail("the savegame's humans are on other stations than --humans");

  // The loader reads from this buffer during the call; the pointer is cleared right afterwards.
  mp_load_buf = p.image;
  mp_load_len = p.image_len;
  game_call_named("game_load", 0, 210);
  mp_load_buf = nullptr;
  mp_load_len = 0;
  if (savegame_load_refused()) load_fail("the savegame has more films, series or ads than this game");

  // Writes the world out again and compares it with what was loaded. This has to come before the
  // steps below change the player, the clock and the random base.
  if (const char* check = std::getenv("MPSAVE_CHECK")) {
    static uint8_t again[65536];
    const uint32_t m = mp_savegame_write(again, sizeof again);
    const size_t len = std::strlen(check);
    if (len > 4 && std::strcmp(check + len - 4, ".bin") == 0) {
      if (FILE* f = std::fopen(check, "wb")) {
        std::fwrite(again, 1, m, f);
        std::fclose(f);
      }
    }
    uint32_t first = 0;
    while (first < m && first < p.image_len && again[first] == p.image[first]) ++first;
    if (m == p.image_len && first == m)
      std::printf("[mpsave] round trip: the same %u bytes\n", m);
    else
      std::printf("[mpsave] round trip: %u bytes written again, %u loaded, the first difference at %u\n", m,
                  p.image_len, first);
  }

  // Set once nothing can refuse the file any more; from here on joining seats may take their
  // parts.
  mp_loaded = 1;
  for (int i = 0; i < n; ++i) {
    const uint8_t* r = p.humans + 3 + i * kHumanRecord;
    for (int k = 0; k < seats_n && k < SEATS_MAX; ++k)
      if (seat_station[k] == r[0]) seat_out[k] = r[1] ? 1 : 0;
  }
  // Seat 0 becomes the current player. Figures count from 0 and stations from 1, so station 2 owns
  // figure 1. The record's four header bytes are skipped before the copy.
  const int st = seat_station[0];
  if (st >= 1 && st <= 3) {
    dg_set_word(ds::current_player, uint16_t(st));
    dg_set_word(ds::own_figure, uint16_t(st - 1));
    const uint16_t rec = ds::player_record.at(st);
    dg_set_far(ds::current_player_record, far_make(DGROUP_SEG, rec));
    if (const uint8_t* r = human_record(p, st)) copy_human_in(r + 4);
  }
  game_call_named("figures_load_sprites", 0);
  for (int k = 1; k < seats_n && k < SEATS_MAX; ++k) {
    const int s = seat_station[k];
    if (s < 1 || s > 3) continue;
    if (dg_word(uint16_t(ds::figures.at(s - 1) + 26)) == 2) game_call_named("figure_load_sprite_slot", 0, 24, s - 1);
  }
  // The clock is stopped and started with seat_clock_world set, then the old value returns. In
  // between, rand_base is set from the saved clock value plus seed_opt, so another seed gives the
  // same savegame another base.
  const int world = seat_clock_world;
  seat_clock_world = 1;
  game_call_named("game_clock_stop", 0);
  const uint32_t salt = dg_far(ds::clock_acc) + uint32_t(seed_opt);
  dg_set_far(ds::rand_base, salt);
  game_call_named("game_clock_start", 0);
  seat_clock_world = world;
  std::printf("[mpsave] loaded day %u, %u humans\n", unsigned(dg_word(ds::game_day)), unsigned(n));
  dg_set_word(ds::game_state, 2);
}

// False without a loaded file or without a record for the station; nothing is written then.
// Otherwise it overwrites the player's blocks in the data segment now in memory, so the joining
// seat's has to be there.
bool mpsave_apply_human(int station) {
  if (!mp_loaded) return false;
  mpsave_parts p{};
  if (!parts_of(mp_load_data.data(), mp_load_size, &p, nullptr, 0)) return false;
  const uint8_t* r = human_record(p, station);
  if (!r) return false;
  copy_human_in(r + 4);
  return true;
}

void mpsave_install() {
  game_loop_hooks.mpsave_load_start = mpsave_load_start;
  game_loop_hooks.mpsave_night = mpsave_night;
  game_loop_hooks.mp_loaded = [] { return mp_loaded; };
  seat_saved_part_apply = mpsave_apply_human;
}
