// The 4x renderer's cell store: one 40-byte cell per byte of emulated memory holding a 4 x 4
// picture of that byte. Everything that moves picture bytes moves their cells with them; once a
// frame the cells of the screen at 0xA0000 are composed into a 1280 x 800 picture.
//
// How other components use it:
// - Every call is a no-op while `hr_on` is 0 (the store exists only with the hr-pixel filter), so
//   callers need no test of their own; the inline ones test it first and cost one load then.
// - Cells are indexed by the linear address segment * 16 + offset, with no 20-bit wrap; offsets
//   wrap at 65,536 inside their segment, as the accessors do.
// - Blits: the opaque copy moves a byte's cell with hr_copy (before or after writing the byte, the
//   byte plays no part); a fill makes cells flat with hr_fill; a transparent copy calls hr_tput for
//   every source pixel, value 0 included, BEFORE the destination byte is written (it reads that
//   byte). Decoders that write bytes with no picture of their own call hr_stale.
// - A cell is "stale" when its low value differs from the byte now in memory; the hr-pixel filter
//   fills those pixels itself.
#pragma once
#include <cstddef>
#include <cstdint>

struct hr_cell {
  uint8_t base[16];     // subpixel (r, c) at 4r + c, palette indices
  uint16_t base_mask;   // bit 4r + c: that base subpixel is drawn
  uint16_t low;         // the byte this cell was made for (256: none, always stale)
  uint8_t over[16];     // the second layer (AI pictures, or the base kept under a composition)
  uint16_t over_mask;
  uint8_t over_valid;
  uint8_t spare;
};
static_assert(sizeof(hr_cell) == 40, "cell layout");
static_assert(offsetof(hr_cell, low) == 18 && offsetof(hr_cell, over) == 20, "cell layout");

constexpr uint32_t HR_CELL_COUNT = 0x110000;

extern int hr_on;            // the store exists and the rules run
extern hr_cell* hr_cells;    // HR_CELL_COUNT cells, null while off
extern uint16_t* res_at;     // per linear byte: the resource whose data was read there
extern uint64_t* hr_org;     // per linear byte: origin tag, null unless the picture map records
extern uint16_t cur_res;     // the resource of the bank being unpacked
extern int all_nearest;      // HR_RULES=nearest: every picture flat, no special pictures

// The runtime decoders' way to the cell rules, set by hr_init and cleared by hr_shutdown: null
// while the renderer is off.
inline void (*rtl_hr_stale)(uint32_t lin) = nullptr;         // a byte written by a decoder
inline void (*rtl_hr_bank_begin)(uint32_t packed) = nullptr;  // a bank is about to be unpacked
inline void (*rtl_hr_bank_done)(uint32_t bank) = nullptr;     // and is now unpacked

// Starts the renderer once (the cell store, HR_RULES); 1 when ready, 0 when the store cannot be
// allocated. Later calls answer the first one.
int hr_init();
// Frees the store and turns the renderer off (tests).
void hr_shutdown();

// A flat cell of colour v (overlay and its mask left as they were).
inline void hr_make_flat(hr_cell& c, uint8_t v) {
  for (uint8_t& b : c.base) b = v;
  c.base_mask = v ? 0xFFFF : 0;
  c.low = v;
  c.over_valid = 0;
}

// Opaque copy of one byte's cell and tag.
inline void hr_copy(uint32_t dst_lin, uint32_t src_lin) {
  if (!hr_on) return;
  hr_cells[dst_lin] = hr_cells[src_lin];
  if (hr_org) hr_org[dst_lin] = hr_org[src_lin];
}
// A filled byte: flat in v, tag cleared.
inline void hr_fill(uint32_t lin, uint8_t v) {
  if (!hr_on) return;
  hr_make_flat(hr_cells[lin], v);
  if (hr_org) hr_org[lin] = 0;
}
// A byte written with no picture: stale until something draws it again, tag cleared.
inline void hr_stale(uint32_t lin) {
  if (!hr_on) return;
  hr_cells[lin].low = 256;
  if (hr_org) hr_org[lin] = 0;
}

// Transparent put of one source pixel of value v onto the destination (before it is written).
void hr_tput(uint16_t sseg, uint16_t soff, uint16_t dseg, uint16_t doff, uint8_t v);
// Composes source cell s over the destination cell at lin; c is the destination byte now.
void hr_compose(uint32_t lin, const hr_cell& s, uint8_t v, uint8_t c);
// One byte made flat in its colour, tag cleared.
void hr_flat_px(uint16_t seg, uint16_t off, uint8_t v);
// A recoloured glyph pixel v (glyph cell at gseg:goff) put in colour k onto dseg:doff.
void hr_glyph_px(uint16_t gseg, uint16_t goff, uint16_t dseg, uint16_t doff, uint8_t v, uint8_t k);
// count cells from the far pointer (offset wrapping) made flat in v, tags cleared.
void hr_setmem(uint32_t far_ptr, uint32_t count, uint8_t v);
// The cells and tags of count bytes between two host pointers (into M, the data-segment copy or a
// host region); bytes that resolve to no linear address are skipped.
void hr_memcpy(const void* dst, const void* src, size_t count);
// Linear address of a host pointer as above; false when it lies nowhere in emulated memory.
bool hr_host_lin(const void* p, uint32_t* lin);
// Saves min(count, cap) cells from seg:off into *buf (allocated with cap cells when null).
void hr_save(hr_cell** buf, uint32_t cap, uint16_t seg, uint16_t off, uint32_t count);
void hr_get(hr_cell* buf, uint16_t seg, uint16_t off, uint32_t count);
// Writes count cells back (nothing for a null buffer) and clears their tags.
void hr_restore(const hr_cell* buf, uint16_t seg, uint16_t off, uint32_t count);

// Resources and banks: the reader notes which resource lands where; a bank's unpack takes its
// resource from where its packed data lies; the unpacked bank's pictures get their cells.
void hr_res_read(uint16_t res, const void* data);
void hr_bank_begin(uint32_t packed_far);
void hr_bank_done(uint32_t bank_far);
void hr_bank_redo(uint16_t res, uint32_t bank_far);

// The cells of a seat's screen, heap window and buffers, kept beside its memory (seat 0..2).
void hr_seat_save(int seat);
void hr_seat_load(int seat);
// What the seats component tells the cell store (installed by it; null: none).
inline uint32_t (*hr_seat_heap_peak)(int seat) = nullptr;
inline int (*hr_seat_buf_range)(int seat, int index, uint32_t* lin, uint32_t* len) = nullptr;

// The screen at 4x into out4 (1280 x 800 ARGB): stale pixels marked in stale (320 x 200) and left
// untouched; returns their number, -1 while off.
int hr_render(uint32_t* out4, const uint32_t* pal, uint8_t* stale);
// A rectangle of memory at 4x with transparency (out: width*4 words a row); 1, or 0 while off.
int hr_picture_4x(uint16_t seg, uint16_t off, uint16_t stride, int width, int rows, uint32_t* out,
                  const uint32_t* pal);

// The AI-picture layer (ki_set.h): the switch (-1 while off or without a set, else the new state).
int hr_ki_toggle();
int hr_ki_state();  // 1 while AI pictures are shown
// The overlay palette: the game's with the set's own colours put in; false when the set has none.
bool hr_ki_palette(const uint32_t* game_pal, uint32_t* out);
// A picture the game composes at run time, looked up in the set (null: none); its pixels put one
// by one, each just before the caller writes the byte.
struct ki_entry;
const ki_entry* hr_ki_picture(uint16_t res, uint16_t pic, const uint8_t* pixels, int width, int height, int stride);
void hr_ki_px(const ki_entry* e, int x, int y, uint16_t seg, uint16_t off, uint8_t v);
// Diagnostics (kimap.cpp): the sprite map (HR_KIMAP) and the cell self-test (HR_SELFTEST), set up
// at the renderer's start (which makes one of them the host's hr_frame_hook), written at the end
// (or at exit).
void hr_diag_init();
void hr_diag_end();
// Notes a blit for the sprite map before it copies; changes no pixel and no cell.
void hr_ki_draw(uint16_t sseg, uint16_t soff, uint16_t sstride, uint16_t width, uint16_t rows, uint16_t dseg,
                uint16_t doff, uint16_t dstride, int transparent);

// The rule of the first table row holding (resource, picture); 1 when none does.
int hr_rule_of(uint16_t res, unsigned pic);
// The 4x drawing of a font glyph (32 x 32 indices, 0 = not drawn), null while it has none.
const uint8_t* hr_glyph_record(uint16_t res, unsigned pic);

// Measured quantities in quarter pixels, called by their screens after the game's drawing.
void hr_vizar_meter(uint32_t meter_bitmap, int16_t points, uint32_t panel_bank);
int hr_chart_frac(int32_t value, int16_t scale, int16_t whole);
void hr_chart_bar(int x, int top, int quarters, uint32_t tile_bitmap);
void hr_txmap_begin(int player);
void hr_txmap_column(int a);
