// The seat state image: the part of the game's data that belongs to one player's view (data
// segment ranges, five far buffers whose pointers are shared but whose contents are per seat, and
// the extra film-text cache), and the game-side steps around a seat's turn.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/host_mem.h"
#include "game/seats.h"
#include "core/ds_map.h"
#include "stubs/game_call.h"
#include "game/res.h"
#include "stubs/game_call.h"

// Indexed by seat number. seat_game_turn fills room, scroll and ticks for seats from 1 up; the
// arrays for hour, phase and family are set in seat_view_init for the current seat.
int16_t seat_view_room[SEATS_MAX], seat_view_scroll[SEATS_MAX];
uint16_t seat_last_ticks[SEATS_MAX];
uint16_t seat_seen_hour[SEATS_MAX];
uint8_t seat_seen_phase[SEATS_MAX];
uint8_t seat_family_loaded[SEATS_MAX];

namespace {

struct ds_range {
  uint16_t off, len;
};

// The data-segment bytes of one player's view, in image order.
constexpr ds_range kRanges[] = {
    {ds::rt_heap_start, 12}, {ds::bld_pictures, 4}, {ds::bld_pictures_2, 44}, {ds::dealer_shelf, 88},
    {ds::clip_rect, 22}, {ds::status_minute_shown, 4}, {ds::tv_picture_cache, 70}, {ds::seat_block_05e6, 4},
    {ds::hotspot_table, 1740}, {ds::bld_camera_shown, 28}, {ds::seat_block_0d68, 20}, {ds::seat_block_0daf, 3},
    {ds::seat_block_0e2b, 5}, {ds::seat_block_0e69, 42}, {ds::seat_block_0f7b, 43}, {ds::seat_block_1118, 150},
    {ds::population_per_class, 7}, {ds::seat_block_12e8, 28}, {ds::seat_block_1492, 96}, {ds::rt_heap_first, 14},
    {ds::rt_rand_seed, 4}, {ds::song_loaded, 6}, {ds::rt_mouse_delta, 4}, {ds::case_items, 30},
    {ds::text_bank_offsets, 4}, {ds::player_message, 130}, {ds::frame_stamp, 2}, {ds::news_carried, 30},
    {ds::film_text_cache, 490}, {ds::series_text_cache, 1350}, {ds::script_text_cache, 660}, {ds::money_ledger, 84},
    {ds::msg_count, 1}, {ds::news_text_cache, 144}, {ds::case_count, 2}, {ds::money_ledger_yesterday, 84},
    {ds::programme_title, 300}, {ds::planner_day_offset, 20}, {ds::current_studio, 10},
    {ds::building_message, 22}, {ds::boss_empty_programmes, 4}, {ds::boss_dialog_state, 4},
    {ds::onair_topicality, 6}, {ds::office_paper_pile, 4}, {ds::bld_full_redraw, 4}, {ds::boss_talk_state, 2},
    {ds::figure_look_alt, 6}, {ds::present_view_only, 10}, {ds::estate_decor, 4}, {ds::tv_titles_stale, 2},
    {ds::status_hold, 26}, {ds::bld_entering, 4}, {ds::boss_dialog_step, 4}, {ds::newsroom_warn, 6},
    {ds::quaddle_enabled, 1}, {ds::satellite_viewers, 25}, {ds::credit, 8}, {ds::human_state_dword, 4},
    {ds::own_figure, 18}, {ds::cursor_drawn_x, 28}, {ds::cursor_x, 4}, {ds::tvfam_member, 80},
    {ds::current_room, 2}, {ds::room_stack, 20}, {ds::bld_camera_floor, 2}, {ds::cursor_show_count, 2},
    {ds::quaddle_well, 200}, {ds::room_mode, 6}, {ds::slot_names, 40}, {ds::popup_w, 22},
    {ds::tvfam_new_programme, 2}, {ds::popup_flag, 12}, {ds::background_tmp, 4}, {ds::status_strip_bg, 3},
    {ds::status_window_bitmap, 4}, {ds::room_stack_depth, 2}, {ds::cursor_buf_new, 4}, {ds::popup_slots, 51},
    {ds::cursor_buf_work, 12}, {ds::current_player_record, 4}, {ds::drag_pos_x, 14}, {ds::glyph_shift, 33},
    {ds::seat_block_8f5e, 82}, {ds::save_buffer, 21}, {ds::popup_handle, 40}, {ds::ui_box_stack, 12},
    {ds::snd_song, 4}, {ds::snd_buffers, 4}, {ds::seat_block_906c, 178}, {ds::lzw_width, 8}, {ds::lzw_in, 4},
    {ds::lzw_prev, 2}, {ds::huff_last_pix, 590}};
constexpr int kRangeN = int(sizeof kRanges / sizeof kRanges[0]);
constexpr uint32_t ranges_bytes() {
  uint32_t n = 0;
  for (const ds_range& r : kRanges) n += r.len;
  return n;
}
// Adding, dropping or resizing a range stops the build here until the count and
// SEAT_IMAGE_RANGE_BYTES agree, since the save and load loops depend on the same layout.
static_assert(kRangeN == 93 && ranges_bytes() == SEAT_IMAGE_RANGE_BYTES);

// Far pointers to the per-seat buffers: screen bitmap, TV family room, window buffer, status
// strip, TV family sprites.
constexpr uint16_t kBufs[SEAT_BUFS] = {ds::screen_bitmap, ds::tv_family_room, ds::window_buffer, ds::status_strip,
                                      ds::tvfam_sprite_area};
constexpr uint32_t kFilmTxtBytes = sizeof film_txt_more;
static_assert(kFilmTxtBytes == SEAT_FILM_TXT_BYTES);

// Data-segment bytes: straight from the host copy when the stretch lies in it, else byte by byte
// through the accessors (the timer words stay in emulated memory).
uint8_t* ds_direct(uint16_t off, uint32_t n) {
  // The last test is an overlap check: a stretch that starts at or before the last timer byte and
  // ends after the first one must take the slow path, even if only one byte of it is a timer byte.
  if (!dg_active || off + n > DGROUP_SIZE || (off <= DG_TIMER_LAST && off + n > ds::timer_window.off)) return nullptr;
  return g_dgroup + off;
}
void ds_get(uint16_t off, uint8_t* out, uint32_t n) {
  if (const uint8_t* p = ds_direct(off, n)) return void(std::memcpy(out, p, n));
  for (uint32_t i = 0; i < n; ++i) out[i] = *host_addr(DGROUP_SEG, uint16_t(off + i));
}
void ds_put(uint16_t off, const uint8_t* in, uint32_t n) {
  if (uint8_t* p = ds_direct(off, n)) return void(std::memcpy(p, in, n));
  for (uint32_t i = 0; i < n; ++i) *host_addr(DGROUP_SEG, uint16_t(off + i)) = in[i];
}
// Both ends are inclusive, hence the "end() - 1" at the callers. The counter is 32 bits wide, so a
// last of 0xFFFF still ends the loop.
void ds_zero(uint16_t first, uint16_t last) {
  for (uint32_t o = first; o <= last; ++o) *host_addr(DGROUP_SEG, uint16_t(o)) = 0;
}

void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
// The top byte is widened before the shift, so a set high bit does not go through a signed int.
uint32_t get_u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// The buffer behind a far pointer, by its far-heap block header; length 0 when there is none.
uint32_t buf_of(uint16_t ptr_off, uint32_t* lin_out) {
  const uint32_t fp = dg_far(ptr_off);
  // Real-mode address: B123:0010 becomes 0xB1230 + 0x10 = 0xB1240. The header read below sits 8
  // bytes before that, so smaller addresses are turned away first.
  const uint32_t lin = (fp >> 16) * 16 + (fp & 0xFFFF);
  *lin_out = 0;
  if (fp == 0 || lin < 8) return 0;
  const uint32_t head = get_u32(M + lin - 8);
  // The header's low bit is a flag that must be set, and the rest is the block size including the
  // 8 header bytes. A header of 0x1009 gives size 0x1008 and a buffer of 0x1000 bytes.
  const uint32_t size = head & ~1u;
  if (!(head & 1) || size < 8) return 0;
  const uint32_t len = size - 8;
  if (len > 0x10000 || lin + len > MEM_SIZE) return 0;
  *lin_out = lin;
  return len;
}

// Timer ticks between two animation steps, rounded down: a rate of 12 gives 4. A rate of 0 gives 0
// instead of a division by zero.
int step_of_rate() {
  const int16_t rate = dg_s16(ds::anim_rate);
  return rate ? 50 / rate : 0;
}

// -1 means the environment has not been asked yet; ptrcheck_on stores 0 or 1 here on its first
// call.
int ptr_env = -1;
int ptr_reports = 0;
uint8_t* ptr_before = nullptr;
uint8_t* ptr_own = nullptr;

bool ptrcheck_on() {
  if (ptr_env < 0) ptr_env = std::getenv("SEAT_PTRCHECK") != nullptr;
  return ptr_env;
}

}  // namespace

// Must add up exactly what seat_game_save writes, including the 4 length bytes of a buffer that is
// absent. The result follows the current buffer sizes, so it can differ from one call to the next.
uint32_t seat_game_size() {
  static bool told = false;
  const bool tell = !told && std::getenv("SEAT_STATS");
  // Set whether or not SEAT_STATS is present, so the buffer list can appear only on the first
  // call.
  told = true;
  uint32_t size = SEAT_IMAGE_RANGE_BYTES + SEAT_FILM_TXT_BYTES;
  for (uint16_t b : kBufs) {
    uint32_t lin;
    const uint32_t len = buf_of(b, &lin);
    size += 4 + len;
    if (tell) {
      const uint32_t fp = dg_far(b);
      std::printf("[seats] buffer DS:%04X -> %04X:%04X (linear %05X): %u bytes\n", b, unsigned(fp >> 16),
                  unsigned(fp & 0xFFFF), lin, len);
    }
  }
  return size;
}

// The size is checked before the first byte is written, so a 0 result leaves buf untouched. The
// order is ranges, then the five buffers each behind its length, then the film texts;
// seat_game_load walks the same order.
uint32_t seat_game_save(uint8_t* buf, uint32_t capacity) {
  if (!buf || seat_game_size() > capacity) return 0;
  uint8_t* p = buf;
  for (const ds_range& r : kRanges) ds_get(r.off, p, r.len), p += r.len;
  for (uint16_t b : kBufs) {
    uint32_t lin;
    const uint32_t len = buf_of(b, &lin);
    put_u32(p, len);
    if (len) std::memcpy(p + 4, M + lin, len);
    p += 4 + len;
  }
  std::memcpy(p, film_txt_more, kFilmTxtBytes);
  p += kFilmTxtBytes;
  return uint32_t(p - buf);
}

// Takes no length, so image must be a complete one from seat_game_save. Buffer contents go to
// where the far pointers lead now, not to where they led at the time of saving.
void seat_game_load(const uint8_t* image) {
  const uint8_t* p = image;
  for (const ds_range& r : kRanges) ds_put(r.off, p, r.len), p += r.len;
  for (uint16_t b : kBufs) {
    const uint32_t saved = get_u32(p);
    uint32_t lin;
    // A buffer the game reallocated with another size keeps what it holds now.
    if (saved && saved == buf_of(b, &lin)) std::memcpy(M + lin, p + 4, saved);
    // Advances by the saved length even when nothing was copied. With 4096 bytes saved and 8192
    // allocated now, the contents stay but p still moves 4100 bytes to the next record.
    p += 4 + saved;
  }
  std::memcpy(film_txt_more, p, kFilmTxtBytes);
}

// A 0 result means only a bad index, and then the outputs are untouched. A valid index without a
// buffer returns 1 with address and length 0, so callers have to look at the length.
int seat_buf_range(int index, uint32_t* lin, uint32_t* len) {
  if (index < 0 || index >= SEAT_BUFS) return 0;
  uint32_t l;
  const uint32_t n = buf_of(kBufs[index], &l);
  *lin = n ? l : 0;
  *len = n;
  return 1;
}

int seat_game_ranges(uint16_t* offsets, uint16_t* lengths, int max) {
  // A max below the table size truncates the list and a max of 0 or less gives none; the result is
  // the number of entries written.
  const int n = max <= 0 ? 0 : (max < kRangeN ? max : kRangeN);
  for (int i = 0; i < n; ++i) offsets[i] = kRanges[i].off, lengths[i] = kRanges[i].len;
  return n;
}

// Reads the room, camera and frame stamp from the data segment, so seat k's image must be the one
// in place. Seat 0 is ignored.
void seat_game_turn(int k) {
  if (k < 1 || k >= SEATS_MAX) return;
  const uint16_t room = dg_word(ds::current_room);
  seat_view_room[k] = int16_t(room);
  seat_view_scroll[k] = dg_s16(ds::bld_camera);
  // Only a game with human seats can count as paused. The same room code appears as -5 in
  // seat_view_room, which is signed.
  seat_paused[k] = seats_humans && room == 0xFFFB;
  // With 40000 ticks at the last turn, 2 now and a step of 5, the stamp becomes 65533. The 16-bit
  // difference to the counter is still 5, which is one full step.
  const uint16_t ticks = dg_word(ds::timer_ticks);
  // The tick counter wrapped or was reset: the seat's next frame step is due at once.
  if (ticks < seat_last_ticks[k]) dg_set_word(ds::frame_stamp, uint16_t(ticks - step_of_rate()));
  seat_last_ticks[k] = ticks;
}

// Pulls back a stamp that lies ahead of the counter, which would otherwise hold up the next frame
// step. With a step of 5, stamp 500 at tick 100 becomes 95. Stamp 65533 at tick 2 is left alone:
// 65533 + 5 passes 0xFFFF, so it is a stamp from just before the wrap and not one in the future.
void seat_frame_timer_fresh() {
  if (!seats_humans) return;
  const uint16_t stamp = dg_word(ds::frame_stamp), ticks = dg_word(ds::timer_ticks);
  const int step = step_of_rate();
  if (stamp > ticks && int(stamp) + step <= 0xFFFF) dg_set_word(ds::frame_stamp, uint16_t(ticks - step));
}

// The expected game state depends on whether human seats exist: 2 with them, 3 without. In both
// cases the current room must be 0.
bool seat_game_join_ok() {
  return dg_word(ds::game_state) == (seats_humans ? 2 : 3) && dg_word(ds::current_room) == 0;
}

// Builds a fresh view in a fixed order: empty heap, cleared pointers and caches, new bitmaps and
// pictures, then flags and cursor. Allocating before the heap words are set would take memory
// outside the seat's window, and clearing after allocating would lose the new pointers. Returns
// the game hour.
int seat_view_init() {
  // The seat's own allocations fall into its heap window.
  dg_set_far(ds::rt_heap_start, 0xB0000000u);
  // Break equal to start means an empty heap. The window runs from B000:0000 up to E800:0000,
  // 0x38000 bytes, the same segments seat_game_ptrcheck looks for.
  dg_set_far(ds::rt_break, 0xB0000000u);
  dg_set_far(ds::rt_heap_end, 0xE8000000u);
  ds_zero(ds::bld_pictures, ds::bld_pictures + 3);
  ds_zero(ds::bld_pictures_2, ds::window_buffer - 1);  // with the room slots
  ds_zero(ds::tv_picture_cache, uint16_t(ds::tv_picture_cache.end() - 1));
  ds_zero(ds::song_loaded, ds::song_loaded + 1);
  // The heap's own bookkeeping has to go as well, or the allocations below would start from blocks
  // of the earlier heap.
  ds_zero(ds::rt_heap_first, ds::rt_heap_first + 11);
  ds_zero(ds::film_text_cache, ds::script_text_cache - 1);
  ds_zero(ds::script_text_cache, uint16_t(ds::script_text_cache.end() - 1));
  ds_zero(ds::news_text_cache, uint16_t(ds::news_text_cache.end() - 1));
  ds_zero(ds::status_window_bitmap, ds::status_window_bitmap + 3);
  ds_zero(ds::view_bitmap, ds::view_bitmap + 3);
  ds_zero(ds::popup_slots, uint16_t(ds::popup_slots.end() + 1));  // and the word after them
  ds_zero(ds::snd_song, ds::snd_song + 3);
  ds_zero(ds::snd_buffers, ds::snd_buffers + 3);
  // Cleared together with film_text_cache above, as it holds the further film texts of the same
  // cache.
  std::memset(film_txt_more, 0, kFilmTxtBytes);

  dg_set_far(ds::status_window_bitmap, game_call(rt::bitmap_alloc, 136, 56));
  dg_set_far(ds::view_bitmap, game_call(rt::bitmap_alloc, 208, 150));
  for (uint16_t cur : {ds::cursor_buf_new.off, ds::cursor_buf_old.off, ds::cursor_buf_work.off})
    dg_set_far(cur, game_call(rt::bitmap_alloc, 24, 11));
  dg_set_far(ds::drag_image, 0);
  dg_set_word(ds::cursor_drawn_x, 0xFFFF);

  const int hour = int16_t(game_call(rt::clock_hour));
  dg_set_far(ds::bld_pictures_2, game_call(rt::res_cache_unpack, 2, 1));
  // The choice of picture here and the number stored in bld_pictures_set must agree: after hour 3
  // they are 1 and 2, up to hour 3 they are 0 and 1.
  dg_set_far(ds::bld_pictures, game_call(rt::res_cache_unpack, hour > 3 ? 1 : 0, 0));

  dg_set_word(ds::bld_pictures_set, hour > 3 ? 2 : 1);
  dg_set_word(ds::bld_scenery_dirty, 1);
  dg_set_word(ds::status_window_dirty, 1);
  dg_set_word(ds::bld_entering, 0);
  dg_set_word(ds::bld_full_redraw, 0);

  // Guards the per-seat arrays, as seat_cur can be outside their range. The seen hour and phase
  // start from the current values, so the view begins level with the running game.
  if (seat_cur >= 0 && seat_cur < SEATS_MAX) {
    seat_requests_clear(seat_cur);
    seat_seen_hour[seat_cur] = dg_word(ds::clock_last_hour);
    seat_seen_phase[seat_cur] = *host_addr(DGROUP_SEG, ds::broadcast_phase);
    seat_family_loaded[seat_cur] = 0;
  }

  dg_set_word(ds::mouse_motion.at(0), 0);
  dg_set_word(ds::mouse_motion.at(1), 0);
  dg_set_word(ds::mouse_buttons, 0);
  dg_set_word(ds::cursor_x, 160);
  dg_set_word(uint16_t(ds::cursor_x + 2), 100);
  dg_set_word(ds::cursor_show_count, 1);
  return hour;
}

// Never returns: the view is set up once and then frames run without end.
void seat_spectator_main() {
  seat_view_init();
  for (;;) game_call(rt::game_frame);
}

// Takes the snapshot that seat_game_ptrcheck compares with, so it has to run before the code being
// checked. The block is allocated once and reused; if that fails, the check does nothing.
void seat_game_ptrcheck_before() {
  if (!ptrcheck_on()) return;
  if (!ptr_before) ptr_before = static_cast<uint8_t*>(std::malloc(ds::DGROUP_BYTES));
  if (ptr_before) ds_get(0, ptr_before, ds::DGROUP_BYTES);
}

// Looks for far pointers in shared data that have come to point into the seat's heap window. Such
// a pointer would be seen by the other seats, while the memory behind it belongs to one. Stops
// after 31 printed reports for the whole run.
void seat_game_ptrcheck() {
  if (!ptrcheck_on() || !ptr_before || ptr_reports > 31) return;
  if (!ptr_own) {
    ptr_own = static_cast<uint8_t*>(std::calloc(ds::DGROUP_BYTES, 1));
    if (!ptr_own) return;
    // Marks the bytes that travel with a seat; what stays 0 is shared. The map is built once,
    // since the ranges are constant.
    for (const ds_range& r : kRanges)
      for (uint32_t i = 0; i < r.len && r.off + i < ds::DGROUP_BYTES; ++i) ptr_own[r.off + i] = 1;
  }
  // One owned byte is enough to count the word as the seat's.
  const auto own_word = [](uint32_t k) { return ptr_own[k] || ptr_own[k + 1]; };
  // Steps by 2 although a far pointer takes 4 bytes, because one can start at any even offset.
  for (uint32_t k = 0; k <= 0xA72C; k += 2) {
    if (own_word(k) || own_word(k + 2)) continue;
    if (k == 0x72AA || k == 0x72AC || k == 0x72AE || k == 0x9032 || k == 0x9034 || k == 0x9036) continue;
    if ((k >= 0x19EC && k <= 0x1A44) || (k >= 0x3D6A && k <= 0x3F4A)) continue;
    const uint16_t seg = dg_word(uint16_t(k + 2)), off = dg_word(uint16_t(k));
    const uint16_t seg_was = uint16_t(ptr_before[k + 2] | ptr_before[k + 3] << 8);
    // Reports only a segment that changed since the snapshot, lies in the window and comes with an
    // offset of at most 15, the form of a normalised far pointer. A new B123:0004 is reported,
    // B123:0200 is not; this keeps ordinary word pairs from looking like pointers.
    if (seg == seg_was || seg < 0xB000 || seg > 0xE7FF || off > 15) continue;
    if (++ptr_reports > 31) return;
    std::printf("[ptrcheck] frame %llu seat %d: DS:%04X = %04X:%04X (shared, into the seat window)\n",
                (unsigned long long)frame_no(), seat_cur, unsigned(k), seg, off);
  }
}
