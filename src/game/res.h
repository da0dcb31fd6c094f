// Resources, disk access, heap glue and the text caches: state and helpers shared by the game's
// resource, text-cache and start-up modules. The natives themselves are declared in stubs/natives.h.
#pragma once
#include <cstdint>

#include "core/clock.h"
#include "core/dispatch.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "game/game_call.h"
#include "rtl/rtl.h"

// The data-segment places used here, by their names in the map.
namespace gres {
constexpr uint16_t RES_INDEX = ds::res_index, RES_OPEN = ds::res_open_flag, RES_NFILES = ds::res_file_count,
                   RES_HANDLES = ds::res_handles;
constexpr uint16_t DISK_IDLE = ds::disk_idle, RES_OPEN_COUNT = ds::res_open_count, PACKED_BANKS = ds::packed_banks;
constexpr uint16_t DISK_WORDS = ds::disk_words, PRESENT_LIST = ds::res_present_list;
constexpr uint16_t FIGURE_SPRITES = ds::figure_sprites, FIGURE_SLOT_SET = ds::figure_slot_set,
                   FIGURE_SIZE_A = ds::figure_size_a, FIGURE_SIZE_B = ds::figure_size_b;
constexpr uint16_t FIGURES = ds::figures, OWN_FIGURE = ds::own_figure, NPC_EVENT_KIND = ds::npc_event_kind,
                   FRAME_CLICK = ds::frame_click;
constexpr uint16_t TEXT_LANGUAGE = ds::text_language, LANGUAGE_ROW = ds::language_row;
constexpr uint16_t GAME_TEXTS = ds::game_texts, GAME_TEXTS_BUF = ds::game_texts_buf;
constexpr uint16_t INITDATA_BUF = ds::initdata_buf, INITDATA_POS = ds::initdata_pos;
constexpr uint16_t TEXT_POOL = ds::text_pool, TEXT_POOL_USED = ds::text_pool_used;
constexpr uint16_t FILMS = ds::films_ptr, SERIES = ds::series_ptr, SCREENPLAYS = ds::screenplays_ptr;
constexpr uint16_t ADS = ds::ads, NEWS_NODES = ds::news_nodes, NEWS_TOPICS = ds::news_topics,
                   NEWS_TEMPLATES = ds::news_templates;
constexpr uint16_t PLAYER_RECORD = ds::player_record, GAME_SPEED = ds::game_speed;
constexpr uint16_t FILM_CACHE = ds::film_text_cache, SERIES_CACHE = ds::series_text_cache,
                   SCRIPT_CACHE = ds::script_text_cache, NEWS_CACHE = ds::news_text_cache;
constexpr uint16_t TEXT_BANK_OFFSETS = ds::text_bank_offsets, TEXT_BANK_RES = ds::text_bank_res;
constexpr uint16_t CURRENT_PLAYER = ds::current_player, CURRENT_ROOM = ds::current_room, ROOM_OWNER = ds::room_owner,
                   ROOM_MODE = ds::room_mode;
// A station's library lists: 12 lists of 4 ids, then their 12 signed counts at +96.
constexpr uint16_t GAME_DAY = ds::game_day, LIBRARY_LISTS = ds::library_lists, LIBRARY_COUNTS = ds::library_lists + 96;
constexpr uint16_t CASE_ITEMS = ds::case_items, CASE_COUNT = ds::case_count, DEALER_OFFERS = ds::dealer_offer,
                   AUCTION_LOTS = ds::auction_lot;
constexpr uint16_t SCHEDULE_TODAY = ds::day_schedule, SCHEDULE_YESTERDAY = ds::day_schedule_yesterday;
constexpr uint16_t SCRIPT_LIST = ds::script_list, SCRIPT_COUNT = ds::script_list_count,
                   SHOPPING_LIST = ds::shopping_list, SHOPPING_COUNT = ds::shopping_list_count;
constexpr uint16_t SCRIPT_OFFERS = ds::script_offer, STUDIOS = ds::studios;
constexpr uint16_t NEWS_INBOX = ds::news_inbox, NEWS_INBOX_COUNT = ds::news_inbox_count, NEWS_SLOTS = ds::news_slots,
                   NEWS_CARRIED = ds::news_carried;
}  // namespace gres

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

