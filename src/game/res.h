// The text caches and the start-up loads: state and helpers shared by the game's text-cache and
// start-up modules (the resource table and loads are the runtime's, rtl/res_glue.h). The natives
// themselves are declared in game/natives.h.
#pragma once
#include <cstdint>

#include "core/clock.h"
#include "core/dispatch.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "stubs/game_call.h"
#include "rtl/res_glue.h"
#include "rtl/rtl.h"

inline uint32_t dg_ptr(uint16_t off) { return far_make(DGROUP_SEG, off); }
inline uint8_t* dg_host(uint16_t off) { return host_addr(DGROUP_SEG, off); }

// Extra film text slots of the title-cache fix (numbers 49 to 112), 12 bytes each: u16 id,
// 2 unused, far title, far description. Part of each seat's state.
constexpr int FILM_TXT_MORE_N = 64;
extern uint8_t film_txt_more[FILM_TXT_MORE_N * 12];
uint32_t film_txt_more_text(uint16_t film, uint16_t which);

