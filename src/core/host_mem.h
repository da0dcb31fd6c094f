// Where native code finds emulated memory: host_addr translates a segment and offset to a host
// address. While dg_active is set the game's data segment lives in g_dgroup, the big tables the
// game allocates on its far heap in host buffers (host_regions rows 0-6), records beyond the
// game's own table sizes in host buffers mapped at linear addresses the program never uses (rows
// 7-11), and host buffers lent to the game as far pointers in rows 12-19. The state bracket moves
// rows 0-11 and the data segment between their host copies and emulated memory around calls into
// interpreted or translated code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/machine.h"
#include "core/ds_map.h"
#include "game_image.h"

constexpr uint16_t DGROUP_SEG = game_image::DATA_SEG;
constexpr uint32_t DGROUP_LIN = uint32_t(DGROUP_SEG) << 4;
constexpr uint32_t DGROUP_SIZE = game_image::DATA_BYTES;
// The music driver's timer service writes its tick words here from its interrupt, straight into
// M: these 32 bytes never move to the host copy.
constexpr uint16_t DG_TIMER_LAST = uint16_t(ds::timer_window.end() - 1);

extern uint8_t g_dgroup[DGROUP_SIZE];
// A watch of a waiting round (idle_skip.h) keeps the data segment's host copy in blocks of 64
// bytes: each as it was before the watch's first write into it. A write through the accessors
// reports its block (mem_watch_dg_wrote) unless it is seen already; a pointer into the copy handed
// out takes every block, since what is written through it is not seen.
constexpr uint32_t kDgBlockShift = 6, kDgBlocks = (DGROUP_SIZE + (1u << kDgBlockShift) - 1) >> kDgBlockShift;
extern uint8_t mem_watch_dg_seen[kDgBlocks];
void mem_watch_dg_wrote(uint32_t d);
// Set while the game's data segment lives in its host copy.
extern int dg_active;

struct host_region {
  uint32_t lin;  // linear address in emulated memory
  uint32_t len;  // 0: row free
  uint8_t* p;
};
constexpr int HOST_REGION_ROWS = 20;
extern host_region host_regions[HOST_REGION_ROWS];

// Host buffers behind the rows (sized for the largest counts the options and resources allow).
extern uint8_t g_film_table[1000 * 23];
extern uint8_t g_series_table[1000 * 57];
extern uint8_t g_script_table[51 * 435];
extern uint8_t g_manager_names[3 * 41];
extern uint8_t g_coverage[4578];
extern uint8_t g_ads_extra[949 * 24];
extern uint8_t g_ad_offers_extra[7 * 7];
extern uint8_t g_dealer_extra[7 * 8];
extern uint8_t g_filmshelf_extra[7 * 8];
extern uint8_t g_lots_extra[10 * 9];

// Bytes a host pointer may reach inside the buffer that holds it (emulated memory, the data-segment
// copy, a host region); unbounded for a host buffer of the caller's own.
size_t host_room(const uint8_t* p);

// Record counts of the running game.
extern uint16_t g_nfilms, g_nseries, g_nads, g_nadoffers, g_nfilmoffers, g_nlots;

// The one address translation of native code. The pointer holds until the next call that may
// move state (a dispatched call, a seat switch); translate again after one.
// host_addr_at and host_span_at are the translations themselves, for the accessors below, which
// report their own writes into M to a watch of a waiting round (machine.h).
inline uint8_t* host_addr_at(uint16_t seg, uint16_t off) {
  const uint32_t lin = lin_addr(seg, off);
  const uint32_t d = lin - DGROUP_LIN;
  if (dg_active && d < DGROUP_SIZE) [[likely]]
    return d - ds::timer_window.off <= uint32_t(DG_TIMER_LAST - ds::timer_window.off) ? M + lin : g_dgroup + d;
  for (const host_region& r : host_regions)
    if (lin - r.lin < r.len) return r.p + (lin - r.lin);
  return M + lin;
}

inline uint8_t* host_addr(uint16_t seg, uint16_t off) {
  uint8_t* p = host_addr_at(seg, off);
  if (mem_watch) [[unlikely]]
    mem_watch_pointer(p);
  return p;
}

// A host pointer to the n bytes from seg:off when host_addr sends every one of them into the same
// plain buffer at consecutive places; null otherwise.
inline uint8_t* host_span_at(uint16_t seg, uint16_t off, uint32_t n) {
  if (n == 0 || off + n > 0x10000) return nullptr;
  const uint32_t lin = lin_addr(seg, off), end = lin + n;
  auto meets = [&](uint32_t a, uint32_t len) { return lin < a + len && a < end; };
  auto holds = [&](uint32_t a, uint32_t len) { return a <= lin && end <= a + len; };
  if (dg_active && meets(DGROUP_LIN, DGROUP_SIZE)) {
    const uint32_t timer = DGROUP_LIN + ds::timer_window.off, timer_len = DG_TIMER_LAST - ds::timer_window.off + 1;
    if (holds(timer, timer_len)) return M + lin;
    if (!holds(DGROUP_LIN, DGROUP_SIZE) || meets(timer, timer_len)) return nullptr;
    return g_dgroup + (lin - DGROUP_LIN);
  }
  for (const host_region& r : host_regions) {
    if (!r.len || !meets(r.lin, r.len)) continue;
    return holds(r.lin, r.len) ? r.p + (lin - r.lin) : nullptr;
  }
  if (end > MEM_SIZE || (vga_planar && meets(0xA0000, 0x10000))) return nullptr;
  return M + lin;
}
// The same for reading only: nothing is written through it, so a watch need not hear of it.
inline const uint8_t* host_span_read(uint16_t seg, uint16_t off, uint32_t n) { return host_span_at(seg, off, n); }
inline uint8_t* host_span(uint16_t seg, uint16_t off, uint32_t n) {
  uint8_t* p = host_span_at(seg, off, n);
  if (mem_watch) [[unlikely]]
    mem_watch_pointer(p);
  return p;
}

// A byte through a translated pointer: in the planar VGA window the read and write go through the
// VGA (a host copy is never VGA memory).
inline uint8_t host_read8(uint16_t seg, uint16_t off) {
  uint8_t* h = host_addr_at(seg, off);
  uint32_t lin = lin_addr(seg, off);
  if (h == M + lin && in_vga_window(lin)) return vga_read8(lin);
  return *h;
}
inline void host_write8(uint16_t seg, uint16_t off, uint8_t v) {
  uint8_t* h = host_addr_at(seg, off);
  uint32_t lin = lin_addr(seg, off);
  if (h == M + lin) {
    if (in_vga_window(lin)) return vga_write8(lin, v);
    if (mem_watch) [[unlikely]]
      mem_watch_note(lin);
  } else if (mem_watch) [[unlikely]] {
    const uintptr_t d = uintptr_t(h) - uintptr_t(g_dgroup);
    if (d >= DGROUP_SIZE)
      mem_watch_host(h);
    else if (!mem_watch_dg_seen[d >> kDgBlockShift])
      mem_watch_dg_wrote(uint32_t(d));
  }
  *h = v;
}
// Words wrap inside their segment, byte by byte.
inline uint16_t host_read16(uint16_t seg, uint16_t off) {
  return uint16_t(host_read8(seg, off) | host_read8(seg, uint16_t(off + 1)) << 8);
}
inline void host_write16(uint16_t seg, uint16_t off, uint16_t v) {
  host_write8(seg, off, uint8_t(v));
  host_write8(seg, uint16_t(off + 1), uint8_t(v >> 8));
}
inline uint32_t host_read32(uint16_t seg, uint16_t off) {
  return host_read16(seg, off) | uint32_t(host_read16(seg, uint16_t(off + 2))) << 16;
}
inline void host_write32(uint16_t seg, uint16_t off, uint32_t v) {
  host_write16(seg, off, uint16_t(v));
  host_write16(seg, uint16_t(off + 2), uint16_t(v >> 16));
}

// The one set of data-segment reads and writes: a place's bytes, little-endian, wrapping inside the
// segment as the game's own accesses do. The signed reads are the game's signed fields; dg_far is a
// far pointer (segment in the high half), dg_dword a number.
//
// Each accessor takes a dg_at of its own width: an offset worked out at run time (a table's entry),
// a named place of the map or a record's field (REC_FIELD(...).of(base)) of that same width. A named place of another width
// does not compile; where the game really reads a place at two widths the map names both.
template <uint16_t W>
struct dg_at {
  uint16_t off;
  constexpr dg_at(uint16_t o) : off(o) {}
  template <uint16_t P>
  constexpr dg_at(const ds::place_w<P>& p) : off(p.off) {
    static_assert(P == W, "dg_place_width_is_not_the_accessors: this place has another width in src/core/ds_map.h");
  }
  // A record's field placed in the data segment (REC_FIELD(...).of(base)), of this same width.
  template <uint16_t P>
  constexpr dg_at(const ds::field_w<P>& f) : off(f.off) {
    static_assert(P == W, "field_width_is_not_the_accessors: this field has another width in its record in src/core/ds_map.h");
  }
  // A place whose width is only known at run time says which entry (place.at) or which width it means.
  dg_at(const ds::place&) = delete;
};
inline uint8_t dg_byte(dg_at<1> p) { return host_read8(DGROUP_SEG, p.off); }
inline int8_t dg_s8(dg_at<1> p) { return int8_t(dg_byte(p)); }
inline uint16_t dg_word(dg_at<2> p) { return host_read16(DGROUP_SEG, p.off); }
inline int16_t dg_s16(dg_at<2> p) { return int16_t(dg_word(p)); }
inline uint32_t dg_dword(dg_at<4> p) { return host_read32(DGROUP_SEG, p.off); }
inline int32_t dg_s32(dg_at<4> p) { return int32_t(dg_dword(p)); }
inline uint32_t dg_far(dg_at<4> p) { return host_read32(DGROUP_SEG, p.off); }
inline void dg_set_byte(dg_at<1> p, uint8_t v) { host_write8(DGROUP_SEG, p.off, v); }
inline void dg_set_word(dg_at<2> p, uint16_t v) { host_write16(DGROUP_SEG, p.off, v); }
inline void dg_set_dword(dg_at<4> p, uint32_t v) { host_write32(DGROUP_SEG, p.off, v); }
inline void dg_set_far(dg_at<4> p, uint32_t v) { host_write32(DGROUP_SEG, p.off, v); }

// A value as the game's signed word: the low 16 bits, wrapping as its 16-bit arithmetic does.
constexpr int16_t as_s16(int v) { return int16_t(uint16_t(v)); }

// Moves the data segment (first call) and those of the seven heap tables that exist into host
// memory; rows already used are left alone.
void state_activate();
// Host copies -> M before emulated code runs; M -> host copies after it returns.
void state_export();
void state_reload();
// Forgets the host copies: everything lives in M again (the differential tester).
void state_drop();
// Called by the far heap's free before it frees the block at far pointer p.
void state_block_freed(uint32_t far_ptr);

// Record counts from the resource sizes, and rows 7 to 11.
uint16_t table_count(int resource, uint32_t record_size, uint16_t dflt);
void tables_count_init();
void tables_offers_init();
// Linear address and length of every used row among 0..11, in row order; returns how many.
int game_data_regions(uint32_t* lin, uint32_t* len, int room);

// Lends a host buffer to the game as the far pointer segment:0000 (segments F800h..FF00h).
uint32_t host_handle(uint8_t* p, uint32_t len);
void host_handle_release(uint32_t far_ptr);

// Read-only views of the game's state for the host layer.
extern int game_panel_shown;
void game_cursor(int* x, int* y);
int game_cursor_still();
int game_drag_hot(int* x, int* y);
int game_panel_up();
int game_room();
