// Resources, disk access, heap glue and the text caches: state and helpers shared by the game's
// resource, text-cache and start-up modules. The natives themselves are declared in stubs/natives.h.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "core/clock.h"
#include "core/dispatch.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "rtl/rtl.h"

// Data-segment places used here (the resource table's, the bracket's and the caches').
namespace gres {
constexpr uint16_t RES_INDEX = 0xA686, RES_OPEN = 0xA68A, RES_NFILES = 0xA68C, RES_HANDLES = 0xA68E;
constexpr uint16_t DISK_IDLE = 0xD04, RES_OPEN_COUNT = 0xD06, PACKED_BANKS = 0x7C00;
constexpr uint16_t DISK_WORDS = 0x8EB0, PRESENT_LIST = 0x8C7C;
constexpr uint16_t FIGURE_SPRITES = 0xF8, FIGURE_SLOT_SET = 0xD0E, FIGURE_SIZE_A = 0x838E, FIGURE_SIZE_B = 0x838A;
constexpr uint16_t FIGURES = 0x7B42, OWN_FIGURE = 0x7B12, NPC_EVENT_KIND = 0x7A5C, FRAME_CLICK = 0x7B14;
constexpr uint16_t TEXT_LANGUAGE = 0x55C, LANGUAGE_ROW = 0x55E;
constexpr uint16_t GAME_TEXTS = 0x8390, GAME_TEXTS_BUF = 0x8BAE;
constexpr uint16_t INITDATA_BUF = 0x8FB0, INITDATA_POS = 0x11E4;
constexpr uint16_t TEXT_POOL = 0x8AC8, TEXT_POOL_USED = 0x11E6;
constexpr uint16_t FILMS = 0x24A9, SERIES = 0x2646, SCREENPLAYS = 0x715C;
constexpr uint16_t ADS = 0x3F4F, NEWS_NODES = 0x2731, NEWS_TOPICS = 0x5593, NEWS_TEMPLATES = 0x3AA1;
constexpr uint16_t PLAYER_RECORD = 0x8BDC, GAME_SPEED = 0x72A2;
constexpr uint16_t FILM_CACHE = 0x63E5, SERIES_CACHE = 0x65CF, SCRIPT_CACHE = 0x6B15, NEWS_CACHE = 0x72BA;
constexpr uint16_t TEXT_BANK_OFFSETS = 0x60BB, TEXT_BANK_RES = 0x8EF8;
constexpr uint16_t CURRENT_PLAYER = 0x8BA8, CURRENT_ROOM = 0x838C, ROOM_OWNER = 0x7A36, ROOM_MODE = 0x8BA4;
constexpr uint16_t GAME_DAY = 0x71E4, LIBRARY_LISTS = 0x6F19, LIBRARY_COUNTS = 0x6F79;
constexpr uint16_t CASE_ITEMS = 0x2483, CASE_COUNT = 0x734A, DEALER_OFFERS = 0x19ED, AUCTION_LOTS = 0x1B0D;
constexpr uint16_t SCHEDULE_TODAY = 0x4417, SCHEDULE_YESTERDAY = 0x3939;
constexpr uint16_t SCRIPT_LIST = 0x1A45, SCRIPT_COUNT = 0x7672, SHOPPING_LIST = 0x734C, SHOPPING_COUNT = 0x7480;
constexpr uint16_t SCRIPT_OFFERS = 0x196A, STUDIOS = 0x6165;
constexpr uint16_t NEWS_INBOX = 0x457F, NEWS_INBOX_COUNT = 0x72A6, NEWS_SLOTS = 0x3D6B, NEWS_CARRIED = 0x6147;

// Routines of later subsystems that these natives reach through the dispatcher (segment relative
// to the load segment): they run natively once they exist and are interpreted until then.
constexpr uint32_t GAME_FRAME = 0x0ED70004, UI_DISK_PROMPT = 0x2B740AC8, UI_STATUS_TEXT = 0x26A7013C,
                   CLOCK_HOUR = 0x1DA81EC6;
}  // namespace gres

// A loop round's clock step inside a native.
inline void loop_charge(uint32_t n) {
  native_charge(n);
  native_poll();
}

// Far pointers of the game (segment in the high half): their bytes, offsets added with the game's
// 16-bit wrap.
inline uint8_t* far_host(uint32_t p) { return host_addr(uint16_t(p >> 16), uint16_t(p)); }
inline uint32_t far_plus(uint32_t p, uint16_t d) { return (p & 0xFFFF0000u) | uint16_t(p + d); }
inline uint16_t far_word(uint32_t p, uint16_t d = 0) { return host_read16(uint16_t(p >> 16), uint16_t(p + d)); }
inline void far_set_word(uint32_t p, uint16_t d, uint16_t v) { host_write16(uint16_t(p >> 16), uint16_t(p + d), v); }
inline uint32_t far_far(uint32_t p, uint16_t d = 0) { return host_read32(uint16_t(p >> 16), uint16_t(p + d)); }
inline void far_set_far(uint32_t p, uint16_t d, uint32_t v) {
  far_set_word(p, d, uint16_t(v));
  far_set_word(p, uint16_t(d + 2), uint16_t(v >> 16));
}
inline uint32_t dg_ptr(uint16_t off) { return uint32_t(DGROUP_SEG) << 16 | off; }
inline uint8_t* dg_host(uint16_t off) { return host_addr(DGROUP_SEG, off); }

// A game routine called by address through the dispatcher, n argument words in stack order.
uint32_t game_call(uint32_t rel_addr, int n, ...);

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

