#include "core/host_mem.h"

#include <cstring>

#include "core/dispatch.h"
#include "core/events.h"
#include "core/idle_skip.h"
#include "core/options.h"
#include "core/ds_map.h"
#include "core/offer_counts.h"

uint8_t g_dgroup[DGROUP_SIZE];
int dg_active;
host_region host_regions[HOST_REGION_ROWS];

uint8_t g_film_table[1000 * 23];
uint8_t g_series_table[1000 * 57];
uint8_t g_script_table[51 * 435];
uint8_t g_manager_names[3 * 41];
uint8_t g_coverage[4578];
uint8_t g_ads_extra[949 * 24];
uint8_t g_ad_offers_extra[7 * 7];
uint8_t g_dealer_extra[7 * 8];
uint8_t g_filmshelf_extra[7 * 8];
uint8_t g_lots_extra[10 * 9];

uint16_t g_nfilms = 200, g_nseries = 50, g_nads = 50, g_nadoffers = 10, g_nfilmoffers = 10, g_nlots = 10;

int game_panel_shown;

namespace {

// The seven heap tables, one per row 0..6: the data-segment far pointer, the host buffer and the
// length (0: from the record count).
struct table_block {
  uint16_t ptr;
  uint8_t* buf;
  uint32_t len;
};
const table_block blocks[7] = {
    {ds::films_ptr, g_film_table, 0},
    {ds::series_ptr, g_series_table, 0},
    {ds::screenplays_ptr, g_script_table, 51 * 435},
    {ds::player_record.at(1), g_manager_names, 41},  // the name pointers of stations 1..3
    {ds::player_record.at(2), g_manager_names + 41, 41},
    {ds::player_record.at(3), g_manager_names + 82, 41},
    {ds::coverage_map, g_coverage, 4578},
};

uint32_t block_len(int i) {
  if (i == 0) return (uint32_t(g_nfilms) + 1) * 23;
  if (i == 1) return (uint32_t(g_nseries) + 1) * 57;
  return blocks[i].len;
}

uint32_t far_lin(uint32_t far_ptr) { return lin_addr(uint16_t(far_ptr >> 16), uint16_t(far_ptr)); }

// The data segment's bytes in M, the timer window left out.
void copy_dgroup(bool to_m) {
  const uint32_t a = ds::timer_window.off, b = DG_TIMER_LAST + 1u;
  if (to_m) {
    std::memcpy(M + DGROUP_LIN, g_dgroup, a);
    std::memcpy(M + DGROUP_LIN + b, g_dgroup + b, DGROUP_SIZE - b);
  } else {
    std::memcpy(g_dgroup, M + DGROUP_LIN, a);
    std::memcpy(g_dgroup + b, M + DGROUP_LIN + b, DGROUP_SIZE - b);
  }
}

// Rows 0..11 have their shadow in M; the row lengths never pass the end of M (the rows' places
// lie below 0xEF000 and their lengths are bounded by the buffers).
void copy_rows(bool to_m) {
  for (int i = 0; i < 12; ++i) {
    const host_region& r = host_regions[i];
    if (!r.len || r.lin + r.len > MEM_SIZE) continue;
    if (to_m)
      std::memcpy(M + r.lin, r.p, r.len);
    else
      std::memcpy(r.p, M + r.lin, r.len);
  }
}

void set_row(int i, uint32_t lin, uint32_t len, uint8_t* p) { host_regions[i] = {lin, len, p}; }

}  // namespace

void state_activate() {
  if (!dg_active) {
    std::memcpy(g_dgroup, M + DGROUP_LIN, DGROUP_SIZE);
    dg_active = 1;
  }
  const uint32_t first = dg_far(ds::rt_heap_first), last = dg_far(ds::rt_heap_last);
  for (int i = 0; i < 7; ++i) {
    if (host_regions[i].len) continue;
    const uint32_t ptr = dg_far(blocks[i].ptr);
    if (!ptr || !first || far_lin(last) < far_lin(first)) continue;
    const uint32_t want = far_lin(ptr), len = block_len(i);
    uint32_t at = far_lin(first);
    // Each block: u32 size (bit 0 = used), data at +8. Bounded by the last block and by M.
    for (int guard = 0; at + 8 <= MEM_SIZE && guard < 0x10000; ++guard) {
      const uint32_t size = M[at] | M[at + 1] << 8 | uint32_t(M[at + 2]) << 16 | uint32_t(M[at + 3]) << 24;
      if (at + 8 == want) {
        if ((size & 1) && (size & ~1u) >= len + 8 && want + len <= MEM_SIZE) {
          set_row(i, want, len, blocks[i].buf);
          std::memcpy(blocks[i].buf, M + want, len);
        }
        break;
      }
      if ((size & ~1u) <= 1 || at >= far_lin(last)) break;
      at += size & ~1u;
    }
  }
}

void state_export() {
  // The copies land in M unseen by a watch of a waiting round.
  idle_mem_written();
  if (dg_active) copy_dgroup(true);
  copy_rows(true);
}

void state_reload() {
  if (dg_active) copy_dgroup(false);
  copy_rows(false);
}

void state_drop() {
  dg_active = 0;
  for (host_region& r : host_regions) r = {};
}

void state_block_freed(uint32_t far_ptr) {
  const uint32_t lin = far_lin(far_ptr);
  for (int i = 0; i < 12; ++i) {
    host_region& r = host_regions[i];
    if (!r.len || r.lin != lin) continue;
    if (r.lin + r.len <= MEM_SIZE) std::memcpy(M + r.lin, r.p, r.len);
    r = {};
  }
}

uint16_t table_count(int resource, uint32_t record_size, uint16_t dflt) {
  if (!record_size) return dflt;
  const uint32_t index = dg_far(ds::res_index);
  const uint16_t off = uint16_t(index + 8 * resource + 2);
  const uint32_t q = host_read16(uint16_t(index >> 16), off) / record_size;
  return q <= 1000 && q > uint32_t(dflt) + 1 ? uint16_t(q - 1) : dflt;
}

void tables_offers_init() {
  g_nadoffers = ad_offers_count();
  g_nfilmoffers = film_offers_count();
  g_nlots = auction_lots_count();
  auto extra = [](uint16_t n, uint32_t size) { return n > 10 ? (n - 10u) * size : 0u; };
  set_row(8, ds::AD_OFFERS_EXTRA_LIN, extra(g_nadoffers, 7), g_ad_offers_extra);
  set_row(9, ds::DEALER_EXTRA_LIN, extra(g_nfilmoffers, 8), g_dealer_extra);
  set_row(10, ds::SHELF_EXTRA_LIN, extra(g_nfilmoffers, 8), g_filmshelf_extra);
  set_row(11, ds::LOTS_EXTRA_LIN, extra(g_nlots, 9), g_lots_extra);
}

void tables_count_init() {
  g_nfilms = table_count(201, 23, 200);
  g_nseries = table_count(202, 57, 50);
  g_nads = table_count(204, 24, 50);
  // With 50 ads or fewer the row stays as it is (free unless an earlier count filled it).
  if (g_nads > 50) set_row(7, ds::ADS_EXTRA_LIN, (g_nads - 50u) * 24, g_ads_extra);
  tables_offers_init();
}

int game_data_regions(uint32_t* lin, uint32_t* len, int room) {
  int n = 0;
  for (int i = 0; i < 12 && n < room; ++i)
    if (host_regions[i].len) lin[n] = host_regions[i].lin, len[n] = host_regions[i].len, ++n;
  return n;
}

uint32_t host_handle(uint8_t* p, uint32_t len) {
  for (int i = 12; i < HOST_REGION_ROWS; ++i) {
    if (host_regions[i].len) continue;
    const uint16_t seg = uint16_t(0xF800 + 0x100 * (i - 12));
    // A zero length would leave the row free; the window still answers for its first byte.
    set_row(i, uint32_t(seg) * 16, len ? len : 1, p);
    return uint32_t(seg) << 16;
  }
  cpu_halt("host_handle: no free slot");
}

void host_handle_release(uint32_t far_ptr) {
  const uint32_t lin = far_lin(far_ptr);
  for (int i = 12; i < HOST_REGION_ROWS; ++i)
    if (host_regions[i].len && host_regions[i].lin == lin) host_regions[i] = {};
}

void game_cursor(int* x, int* y) {
  *x = dg_s16(ds::cursor_x) + dg_s16(ds::mouse_motion.at(0));
  *y = dg_s16(ds::cursor_y) + dg_s16(ds::mouse_motion.at(1));
}

int game_cursor_still() { return dg_word(ds::mouse_motion.at(0)) == 0 && dg_word(ds::mouse_motion.at(1)) == 0; }

int game_drag_hot(int* x, int* y) {
  if (dg_far(ds::drag_image)) {
    *x = dg_s16(ds::drag_grab.at(0));
    *y = dg_s16(ds::drag_grab.at(1));
    return 1;
  }
  if (dg_word(ds::cursor_mode) == 2) {
    *x = *y = -5;
    return 1;
  }
  return 0;
}

int game_room() { return dg_s16(ds::current_room); }

int game_panel_up() { return game_panel_shown && game_room() >= 0; }

size_t host_room(const uint8_t* p) {
  auto in = [p](const uint8_t* base, size_t len) { return p >= base && p < base + len; };
  if (in(M, MEM_SIZE)) return size_t(M + MEM_SIZE - p);
  if (in(g_dgroup, DGROUP_SIZE)) return size_t(g_dgroup + DGROUP_SIZE - p);
  for (const host_region& r : host_regions)
    if (r.len && in(r.p, r.len)) return size_t(r.p + r.len - p);
  return SIZE_MAX;  // a native's own buffer
}
