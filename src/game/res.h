// Resources, disk access, heap glue and the text caches: state and helpers shared by the game's
// resource, text-cache and start-up modules. The natives themselves are declared in game/natives.h.
#pragma once
#include <cstdint>

#include "core/clock.h"
#include "core/dispatch.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "stubs/game_call.h"
#include "rtl/rtl.h"
#include "stubs/game_call.h"

inline uint32_t dg_ptr(uint16_t off) { return far_make(DGROUP_SEG, off); }
inline uint8_t* dg_host(uint16_t off) { return host_addr(DGROUP_SEG, off); }

// The resource table's entry n: DOS handle, size (0 = absent), offset in its file.
uint16_t res_entry_handle(uint16_t n);
uint16_t res_entry_size(uint16_t n);
uint32_t res_entry_offset(uint16_t n);

// The seat scheduler's questions (no prologue, no charge).
bool seat_disk_busy_now();
bool seat_res_busy();

// Extra film text slots of the title-cache fix (numbers 49 to 112), 12 bytes each: u16 id,
// 2 unused, far title, far description. Part of each seat's state.
constexpr int FILM_TXT_MORE_N = 64;
extern uint8_t film_txt_more[FILM_TXT_MORE_N * 12];
uint32_t film_txt_more_text(uint16_t film, uint16_t which);

