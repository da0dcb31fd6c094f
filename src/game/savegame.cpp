// Savegames: the image walker and its stream, the trailer, the network image and the refusals.
#include "game/savegame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "save_image.h"

#include "core/clock.h"
#include "core/dispatch.h"
#include "core/dos.h"
#include "core/far.h"
#include "core/host_mem.h"
#include "core/ds_map.h"
#include "core/machine.h"
#include "core/plat.h"
#include "game/strings.h"
#include "rtl/rtl.h"
#include "stubs/game_call.h"
#include "game/natives.h"
#include "core/routine_tables.h"

// Writes the game's state to a byte image and reads it back, for save slots and for the network.
// game_save and game_load set save_mode and run game_save_load, which passes the pieces through
// savegame_io to or from one heap block; mp_savegame_write builds the same image straight into a
// caller's buffer. The image has a fixed main part and an optional trailer for records beyond the
// game's own counts. Nothing in the main part marks where a piece begins, so writer and reader
// must walk the pieces in the same order and sizes. A load is judged whole before it changes any
// record.
int load_refused = 0, save_refused = 0;
char rules_line[SAVE_RULES_MAX];
// Set by savegame_extra_head and then used by emit_extension and savegame_extra_size, so the head
// has to be built before either relies on it.
uint16_t rules_len = 0;
// While this is set, a load copies its image from here instead of reading a resource. The buffer
// stays the property of whoever set it; only the copy is freed.
const uint8_t* mp_load_buf = nullptr;
uint32_t mp_load_len = 0;
savegame_services save_svc;

void savegame_filmoffers_clear(uint16_t first, uint16_t) { filmoffers_clear(first); }

namespace {

// Places of the data segment the image is made of.
constexpr uint16_t FILM_SIZE = 23, SERIES_SIZE = 57, SCRIPT_SIZE = 435, AD_SIZE = 24;
// Entries are shorter than the records they come from: a film's 23 bytes become 18 and a
// screenplay's 435 become 353. Changing one of these sizes shifts everything behind it in the
// image.
constexpr uint16_t FILM_ENTRY = 18, SERIES_ENTRY = 41, SCRIPT_ENTRY = 353;
constexpr uint16_t OWN_FILMS = 200, OWN_SERIES = 50, OWN_ADS = 50, OWN_OFFERS = 10;
constexpr uint16_t AD_OFFER_SIZE = 7, FILM_OFFER_SIZE = 8, LOT_SIZE = 9;
constexpr uint16_t IMPROVE_MAX = 86;

struct ds_block {
  uint16_t off, len;
};
// The fixed ranges behind the records, then the 77 blocks, in image order.
constexpr ds_block kFixedRanges[] = {{ds::figures, uint16_t(ds::figures.bytes())},
                                     {ds::elevator_queue, uint16_t(ds::elevator_queue.bytes())},
                                     {ds::elevator_queue_count, 2},
                                     {ds::floors, uint16_t(ds::floors.bytes())}};
static_assert(ds::figures.bytes() == 180 && ds::elevator_queue.bytes() == 12 && ds::floors.bytes() == 1708);
// The order and lengths are the file format. Moving, resizing or inserting a block shifts the
// later ones, and the sum is pinned below to 12188 bytes.
constexpr ds_block kBlocks[77] = {
    {ds::planner_day_offset, 240}, {ds::satellite_viewers, 80}, {ds::door_index.at(1), 104},
    {ds::transmitter_slot, 1848}, {ds::library_lists, 432}, {ds::day_schedule, 360},
    {ds::day_schedule_yesterday, 360}, {ds::hour_audience, 40}, {ds::player_message, 130}, {ds::msg_count, 1},
    {ds::contract_slot, 280}, {ds::script_list, 200}, {ds::contract_count, 8}, {ds::script_list_count, 8},
    {ds::programme_share_yesterday, 120}, {ds::programme_viewers_day, 128},
    {ds::programme_viewers_yesterday, 128}, {ds::viewers_week_avg, 128}, {ds::news_viewers_yesterday, 128},
    {ds::news_viewers_day, 128}, {ds::hour_rank_table, 32}, {ds::hour_rank_yesterday, 32}, {ds::case_items, 30},
    {ds::money_ledger, 84}, {ds::money_ledger_yesterday, 84}, {ds::case_count, 2}, {ds::news_inbox, 2400},
    {ds::news_slots, 480}, {ds::news_agency_list, 600}, {ds::news_carried, 30}, {ds::news_templates, 714},
    {ds::news_agency_count, 2}, {ds::news_value, 4}, {ds::studios, 208}, {ds::auction_lot, 99},
    {ds::dealer_offer, 88}, {ds::ad_offer, 77}, {ds::news_inbox_count, 8}, {ds::script_offer, 54},
    {ds::shopping_list, 300}, {ds::shopping_list_count, 8}, {ds::present_carried, 4}, {ds::onair_genre, 4},
    {ds::vizar_miss_count, 2}, {ds::clock_last_hour, 2}, {ds::day_byte, 1}, {ds::broadcast_phase, 1},
    {ds::game_speed, 2}, {ds::onair_value, 8}, {ds::game_day, 2}, {ds::current_player, 2}, {ds::clock_acc, 4},
    {ds::ai_contract_unbooked, 1}, {ds::saved_word_f0, 2}, {ds::budget_plan, 240}, {ds::saved_block_71e0, 4},
    {ds::ai_state, 45}, {ds::computer_stations, 2}, {ds::ad_plan, 308}, {ds::saved_block_7478, 8},
    {ds::ai_contract_needs, 24}, {ds::ai_purchase_plan, 308}, {ds::ai_last_planned, 8}, {ds::ai_bid_count, 8},
    {ds::ai_bid_list, 264}, {ds::tx_scan, 64}, {ds::odd_length_count, 8}, {ds::ai_budget_slot, 4},
    {ds::ai_production, 12}, {ds::news_stories, 147}, {ds::quaddle_well, 200}, {ds::trend_table, 20},
    {ds::known_trends, 12}, {ds::rudar_state, 10}, {ds::present_table, 88}, {ds::vizar_present_flag, 2},
    {ds::actor_offers.at(1), 180},
};
constexpr uint32_t kBlocksBytes = [] {
  uint32_t n = 0;
  for (const ds_block& b : kBlocks) n += b.len;
  return n;
}();
static_assert(kBlocksBytes == 12188);

// The image offset of a data-segment place that lies in one of the blocks.
constexpr uint32_t image_at(uint16_t place) {
  // The blocks end 120 bytes before the end of the image, where the three 40-byte manager names
  // follow. A place in no block gives 0, which the assertion below would catch for the two places
  // it tests.
  uint32_t at = SAVE_IMAGE_SIZE - 120 - kBlocksBytes;
  for (const ds_block& b : kBlocks) {
    if (place >= b.off && place < b.off + b.len) return at + (place - b.off);
    at += b.len;
  }
  return 0;
}
static_assert(image_at(ds::anim_rate) == zorbel::kSaveAnimRateAt && image_at(ds::current_player) == zorbel::kSaveStationAt &&
              SAVE_IMAGE_SIZE == zorbel::kSaveImageBytes);

inline uint16_t u16_at(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// ---- records <-> entries ----

// A record's bytes behind its far pointer, one by one through the accessors.
void copy_out(uint32_t r, uint16_t k, uint8_t* dst, uint16_t n) {
  for (uint16_t i = 0; i < n; ++i) dst[i] = far_byte(r, uint16_t(k + i));
}
void copy_in(uint32_t r, uint16_t k, const uint8_t* src, uint16_t n) {
  for (uint16_t i = 0; i < n; ++i) far_set_byte(r, uint16_t(k + i), src[i]);
}
// One flag bit by a read-modify-write of the record word at k, as the game stores it.
void set_bit(uint32_t r, uint16_t k, int bit, bool on) {
  // The word at k also covers the byte at k + 1, which is written back unchanged.
  const uint16_t w = far_word(r, k);
  far_set_word(r, k, uint16_t(on ? w | 1u << bit : w & ~(1u << bit)));
}

// Records are counted from 1 but addressed as size * i, so film 1 lies 23 bytes into its table.
uint32_t table_record(uint16_t ds_ptr, uint16_t size, uint16_t i) { return far_plus(dg_far(ds_ptr), uint16_t(size * i)); }
uint32_t film_record(uint16_t i) { return table_record(ds::films_ptr, FILM_SIZE, i); }
uint32_t series_record(uint16_t i) { return table_record(ds::series_ptr, SERIES_SIZE, i); }
uint32_t script_record(uint16_t i) { return table_record(ds::screenplays_ptr, SCRIPT_SIZE, i); }
// The holder byte of ad i: the game's fifty in the data segment, later ones in their region.
uint32_t ad_holder(uint16_t i) {
  if (i <= OWN_ADS) return far_make(DGROUP_SEG, uint16_t(ds::ads.at(i) + 15));
  // Ad 51 is the first record of the extra region, so the holder byte of ad 52 lies 24 + 15 = 39
  // bytes into it. The linear address is then split into a segment and an offset of 0 to 15.
  uint32_t lin = ds::ADS_EXTRA_LIN + AD_SIZE * uint32_t(i - 51) + 15;
  return far_make(uint16_t(lin >> 4), uint16_t(lin & 15));
}

// Packs bits 5 and 7 of a and bits 0 and 1 of b into bits 0 to 3: a = 0xA0 and b = 0x01 give 1 + 2
// + 4 = 7. store_flag_bits is the inverse and leaves the other bits of both bytes alone.
uint8_t flag_bits(uint8_t a, uint8_t b) {
  return uint8_t((a >> 5 & 1) | (a >> 7 & 1) << 1 | (b & 1) << 2 | (b >> 1 & 1) << 3);
}

// The four saved flag bits back into bits 5 and 7 of the byte at k and bits 0 and 1 of the next.
void store_flag_bits(uint32_t r, uint16_t k, uint8_t bits) {
  set_bit(r, k, 5, bits & 1);
  set_bit(r, k, 7, bits & 2);
  set_bit(r, uint16_t(k + 1), 0, bits & 4);
  set_bit(r, uint16_t(k + 1), 1, bits & 8);
}

void film_entry(uint16_t i, uint8_t* e) {
  uint32_t r = film_record(i);
  // Bytes 2 and 9 to 12 of the entry are not filled below. Clearing them keeps leftovers of the
  // caller's reused buffer out of the image.
  std::memset(e, 0, FILM_ENTRY);
  e[0] = far_byte(r, 1);
  e[1] = far_byte(r, 3);
  e[3] = far_byte(r, 5);
  e[4] = flag_bits(far_byte(r, 6), far_byte(r, 7));
  copy_out(r, 8, e + 5, 4);
  e[13] = far_byte(r, 14);
  copy_out(r, 15, e + 14, 2);
  copy_out(r, 17, e + 16, 2);
}
void film_store(uint16_t i, const uint8_t* e) {
  uint32_t r = film_record(i);
  far_set_byte(r, 1, e[0]);
  far_set_byte(r, 3, e[1]);
  far_set_byte(r, 5, e[3]);
  store_flag_bits(r, 6, e[4]);
  copy_in(r, 8, e + 5, 4);
  far_set_byte(r, 14, e[13]);
  copy_in(r, 15, e + 14, 2);
  copy_in(r, 17, e + 16, 2);
}
// The pieces cover all 41 bytes of the entry (33 + 1 + 1 + 4 + 2), so it needs no clearing first.
void series_entry(uint16_t i, uint8_t* e) {
  uint32_t r = series_record(i);
  copy_out(r, 0, e, 33);
  e[33] = far_byte(r, 36);
  e[34] = flag_bits(far_byte(r, 37), far_byte(r, 38));
  copy_out(r, 39, e + 35, 4);
  copy_out(r, 49, e + 39, 2);
}
void series_store(uint16_t i, const uint8_t* e) {
  uint32_t r = series_record(i);
  far_set_byte(r, 36, e[33]);
  store_flag_bits(r, 37, e[34]);
  copy_in(r, 39, e + 35, 4);
  copy_in(r, 49, e + 39, 2);
  copy_in(r, 0, e, 33);
}
// Screenplays: the state byte and the ten 35-byte episode blocks; charge per block as the game.
void script_entry(uint16_t i, uint8_t* e, bool charge) {
  uint32_t r = script_record(i);
  // One state byte and ten blocks of 35 make 351 bytes; the last two of the 353 stay zero.
  std::memset(e, 0, SCRIPT_ENTRY);
  e[0] = far_byte(r, 4);
  for (uint16_t k = 0; k < 10; ++k) {
    if (charge) loop_charge(25);
    copy_out(r, uint16_t(8 + 35 * k), e + 1 + 35 * k, 35);
  }
}
void script_store(uint16_t i, const uint8_t* e) {
  uint32_t r = script_record(i);
  far_set_byte(r, 4, e[0]);
  for (uint16_t k = 0; k < 10; ++k) {
    loop_charge(25);
    copy_in(r, uint16_t(8 + 35 * k), e + 1 + 35 * k, 35);
  }
}
uint32_t manager_name(int p) { return dg_far(ds::player_record.at(p)); }

// ---- the trailer ----

constexpr uint16_t kOwn[8] = {OWN_FILMS, OWN_SERIES, OWN_ADS, 0, OWN_OFFERS, OWN_OFFERS, OWN_OFFERS, 0};

uint16_t improve_size() { return save_svc.ai_improve_save_size ? save_svc.ai_improve_save_size() : 0; }
// How many of count lie above own, never below zero: 210 films against 200 give 10, and 150 give
// 0.
inline uint32_t beyond(uint16_t count, uint16_t own) { return count > own ? uint32_t(count - own) : 0; }

// Where each section of a stored trailer lies, from its head (or the legacy form).
struct trailer_layout {
  uint16_t n = 0;
  // A count the head does not carry keeps the game's own number, so beyond gives 0 and its section
  // is empty.
  uint16_t count[8] = {OWN_FILMS, OWN_SERIES, OWN_ADS, 0, OWN_OFFERS, OWN_OFFERS, OWN_OFFERS, 0};
  bool has_improve = false;
  uint32_t head = 0;  // head bytes
  uint32_t films = 0, series = 0, ads = 0;  // entries in the image beyond the game's own
  uint32_t films_at = 0, series_at = 0, ads_at = 0, improve_at = 0, adoffers_at = 0, filmoffers_at = 0,
           lots_at = 0, rules_at = 0, end = 0;
};

// Reads the trailer head of an image of len bytes; false when the head or the record sections run
// past the image's end.
bool trailer_parse(const uint8_t* img, uint32_t len, trailer_layout& t) {
  t = trailer_layout{};
  // Bytes behind the main image. The unsigned subtraction is guarded because a short image would
  // wrap to a huge length.
  uint32_t e = len > SAVE_IMAGE_SIZE ? len - SAVE_IMAGE_SIZE : 0;
  const uint8_t* tr = img + SAVE_IMAGE_SIZE;
  if (e >= 6 && std::memcmp(tr, "QLMX", 4) == 0) {
    t.n = u16_at(tr + 4);
    t.head = 6 + 2 * uint32_t(t.n);
    if (t.head > e) return false;
    // Only the first eight counts are understood. Further ones are skipped, but t.head already
    // includes them, so the sections behind still start at the right place.
    for (uint16_t k = 0; k < t.n && k < 8; ++k) t.count[k] = u16_at(tr + 6 + 2 * k);
    t.has_improve = t.n >= 4;
    t.films = beyond(t.count[0], OWN_FILMS);
    t.series = beyond(t.count[1], OWN_SERIES);
    t.ads = beyond(t.count[2], OWN_ADS);
  } else {
    // Without the tag the extra bytes are whole 18-byte film entries and a remainder is ignored:
    // 40 bytes hold 2 films.
    t.films = e / FILM_ENTRY;  // the legacy extension: films only
  }
  // Each section starts where the one before ends, in the order emit_extension writes them. With
  // counts 210, 50, 50 the head takes 12 bytes, so the series begin 12 + 10 * 18 = 192 bytes
  // behind the main image.
  t.films_at = SAVE_IMAGE_SIZE + t.head;
  t.series_at = t.films_at + t.films * FILM_ENTRY;
  t.ads_at = t.series_at + t.series * SERIES_ENTRY;
  t.improve_at = t.ads_at + t.ads;
  t.adoffers_at = t.improve_at + (t.has_improve ? t.count[3] : 0);
  t.filmoffers_at = t.adoffers_at + beyond(t.count[4], OWN_OFFERS) * AD_OFFER_SIZE;
  t.lots_at = t.filmoffers_at + beyond(t.count[5], OWN_OFFERS) * FILM_OFFER_SIZE;
  t.rules_at = t.lots_at + beyond(t.count[6], OWN_OFFERS) * LOT_SIZE;
  t.end = t.rules_at + t.count[7];
  // improve_at is also the end of the ads, so this covers the film, series and ad entries, which
  // load_trailer reads without a check of its own. The sections behind are tested there one by one
  // and left out when they do not fit.
  return t.improve_at <= std::max(len, SAVE_IMAGE_SIZE);
}

// Returns 0 for an image that can be loaded. The length is tested first because the plausibility
// check looks at a full SAVE_IMAGE_SIZE bytes.
int verdict(const uint8_t* img, uint32_t len, trailer_layout& t) {
  if (len < SAVE_IMAGE_SIZE) return SAVE_REFUSED_DAMAGED;
  if (!zorbel::save_image_plausible(std::span(img, SAVE_IMAGE_SIZE))) return SAVE_REFUSED_DAMAGED;
  if (!trailer_parse(img, len, t)) return SAVE_REFUSED_DAMAGED;
  if (len == SAVE_IMAGE_SIZE) return 0;
  if (t.head) {
    // More records than this game has would leave entries without a place in its tables, so such
    // an image is refused. Fewer are fine: load_trailer fills the rest from the resources.
    if ((t.n >= 1 && t.count[0] >= 201 && t.count[0] > g_nfilms) ||
        (t.n >= 2 && t.count[1] >= 51 && t.count[1] > g_nseries) ||
        (t.n >= 3 && t.count[2] >= 51 && t.count[2] > g_nads))
      return SAVE_REFUSED_COUNTS;
    return 0;
  }
  return t.films > beyond(g_nfilms, OWN_FILMS) ? SAVE_REFUSED_COUNTS : 0;
}

const char* refusal_reason(int kind) {
  return kind == SAVE_REFUSED_COUNTS ? "more films, series or ads than this game" : "short or damaged image";
}

// A refused load names the slot and the file it lies in, so that a player knows which tape to drop.
void refusal_log(uint16_t r, const char* why) {
  if (mp_load_buf) {
    std::fprintf(stderr, "[savegame] the network savegame: %s: not loaded\n", why);
    return;
  }
  const std::string file = dos_rsc_file_of(r);
  const std::string where = "resource " + std::to_string(r) + " of " + (file.empty() ? "no resource file" : file);
  // Slot resources follow the names resource directly, so the difference is the slot number a
  // player sees.
  if (r >= SAVE_RES_SLOT1 && r <= SAVE_RES_SLOT10)
    std::fprintf(stderr, "[savegame] slot %u (%s): %s: not loaded\n", unsigned(r - SAVE_RES_NAMES), where.c_str(), why);
  else
    std::fprintf(stderr, "[savegame] %s: %s: not loaded\n", where.c_str(), why);
}

// ---- the stream ----

uint32_t stream_cap = 0;  // bytes of the save stream's heap block

// The const is cast away because one routine serves both directions. In a save the chunk is only
// read; in a load it is written, so load callers must pass writable memory.
uint16_t io(const uint8_t* chunk, uint16_t count) {
  return savegame_io(const_cast<uint8_t*>(chunk), count, R.AX);
}

uint8_t index_byte(uint16_t r, uint16_t k) {
  const uint32_t idx = dg_far(ds::res_index);
  // The resource table has 8 bytes per resource; res_size takes the size from bytes 2 and 3.
  return host_read8(seg_of(idx), uint16_t(off_of(idx) + 8 * r + k));
}
uint16_t res_size(uint16_t r) { return uint16_t(index_byte(r, 2) | index_byte(r, 3) << 8); }

// A save whose image did not reach its new place whole: the first file's directory entry and the
// table point at the slot's old place again, so a failed save does not take the old one with it.
// (The new place was made in the first file; an old place in another file wins there anyway.)
void slot_restore(uint16_t r, const uint8_t (&old)[8]) {
  const uint32_t idx = dg_far(ds::res_index);
  for (uint16_t k = 0; k < 8; ++k) host_write8(seg_of(idx), uint16_t(off_of(idx) + 8 * r + k), old[k]);
  const uint16_t h = dg_word(ds::res_handles);
  uint8_t dir[6] = {};
  // Bytes 0 and 1 of the table entry are compared with the first file's handle. An old place in
  // another file, or an empty one, leaves the six directory bytes zero, so the first file no
  // longer claims the resource.
  if (u16_at(old + 2) != 0 && u16_at(old) == h) {
    std::memcpy(dir, old + 4, 4);
    std::memcpy(dir + 4, old + 2, 2);
  }
  int err = 0;
  // The directory stands at the start of the file with 6 bytes per resource, the last two being
  // the size: resource 10 is at byte 60.
  if (plat_lseek(h, int32_t(6 * r), 0, &err) < 0 || plat_write(h, dir, 6) != 6)
    std::fprintf(stderr, "[savegame] resource %u: its old place could not be restored in the file\n", r);
}

// The image's pieces in file order, each built from the records; put(bytes, n, charge) takes them.
template <class Put>
void emit_main(Put&& put, bool charge) {
  // One buffer sized for a screenplay, the largest entry, serves all kinds. If put returns false
  // the walk stops at once, and the caller must notice that itself, as nothing is returned.
  uint8_t e[SCRIPT_ENTRY];
  for (uint16_t i = 1; i <= OWN_FILMS; ++i) {
    // Time is charged for a save to a slot; mp_savegame_write passes false and so costs no game
    // time in these loops.
    if (charge) loop_charge(86);
    film_entry(i, e);
    if (!put(e, FILM_ENTRY)) return;
  }
  for (uint16_t i = 1; i <= OWN_SERIES; ++i) {
    if (charge) loop_charge(107);
    series_entry(i, e);
    if (!put(e, SERIES_ENTRY)) return;
  }
  for (uint16_t i = 1; i <= 50; ++i) {
    if (charge) loop_charge(44);
    script_entry(i, e, charge);
    if (!put(e, SCRIPT_ENTRY)) return;
  }
  for (uint16_t i = 1; i <= OWN_ADS; ++i) {
    if (charge) loop_charge(19);
    e[0] = far_byte(ad_holder(i));
    if (!put(e, 1)) return;
  }
  for (const ds_block& b : kFixedRanges)
    if (!put(host_addr(DGROUP_SEG, b.off), b.len)) return;
  for (int p = 1; p <= 3; ++p) {
    if (charge) loop_charge(15);
    // Fifteen bytes of each player record are saved, starting at the cash field. The name pointer
    // at the start of the record is not followed here; the names come last in the image.
    if (!put(host_addr(DGROUP_SEG, REC_FIELD(ds::player_rec, cash).of(ds::player_record.at(p))), 15)) return;
  }
  for (const ds_block& b : kBlocks)
    if (!put(host_addr(DGROUP_SEG, b.off), b.len)) return;
  for (int p = 1; p <= 3; ++p) {
    if (charge) loop_charge(16);
    copy_out(manager_name(p), 0, e, 40);
    if (!put(e, 40)) return;
  }
}

// Records beyond the game's own counts and the trailing sections of a save.
template <class Put>
bool emit_extension(Put&& put, bool with_rules) {
  uint8_t e[SCRIPT_ENTRY];
  // The counter is 32 bits wide so that it can pass a 16-bit count of 65535 and end the loop.
  for (uint32_t i = OWN_FILMS + 1; i <= g_nfilms; ++i) {
    film_entry(uint16_t(i), e);
    if (!put(e, FILM_ENTRY)) return false;
  }
  for (uint32_t i = OWN_SERIES + 1; i <= g_nseries; ++i) {
    series_entry(uint16_t(i), e);
    if (!put(e, SERIES_ENTRY)) return false;
  }
  for (uint32_t i = OWN_ADS + 1; i <= g_nads; ++i) {
    e[0] = far_byte(ad_holder(uint16_t(i)));
    if (!put(e, 1)) return false;
  }
  if (uint16_t n = improve_size()) {
    uint8_t state[IMPROVE_MAX] = {};
    if (save_svc.ai_improve_save) save_svc.ai_improve_save(state);
    if (!put(state, std::min<uint16_t>(n, IMPROVE_MAX))) return false;
  }
  // Offers and lots from the eleventh on live in separate arrays; the first ten are already in the
  // main image as part of kBlocks. The smaller of the extra count and the array's room is written.
  if (g_nadoffers >= 11 && !put(g_ad_offers_extra, uint16_t(AD_OFFER_SIZE * std::min(g_nadoffers - 10, 7))))
    return false;
  if (g_nfilmoffers >= 11 && !put(g_dealer_extra, uint16_t(FILM_OFFER_SIZE * std::min(g_nfilmoffers - 10, 7))))
    return false;
  if (g_nlots >= 11 && !put(g_lots_extra, uint16_t(LOT_SIZE * std::min(g_nlots - 10, 10)))) return false;
  if (with_rules && rules_len && !put(reinterpret_cast<const uint8_t*>(rules_line), rules_len)) return false;
  return true;
}

// ---- load ----

// Reads n bytes from the stream into e (the caller's buffer of at least n).
void read_chunk(uint8_t* e, uint16_t n) { io(e, n); }

// Mirrors emit_main piece by piece. Reading one byte too many or too few would misplace everything
// that follows, so a change to one of the two belongs in the other as well.
void load_main() {
  uint8_t e[SCRIPT_ENTRY];
  for (uint16_t i = 1; i <= OWN_FILMS; ++i) {
    loop_charge(81);
    read_chunk(e, FILM_ENTRY);
    film_store(i, e);
  }
  for (uint16_t i = 1; i <= OWN_SERIES; ++i) {
    loop_charge(78);
    read_chunk(e, SERIES_ENTRY);
    series_store(i, e);
  }
  for (uint16_t i = 1; i <= 50; ++i) {
    loop_charge(46);
    read_chunk(e, SCRIPT_ENTRY);
    script_store(i, e);
  }
  for (uint16_t i = 1; i <= OWN_ADS; ++i) {
    loop_charge(21);
    read_chunk(e, 1);
    far_set_byte(ad_holder(i), 0, e[0]);
  }
  // The ranges are read straight into the data segment, without a buffer between.
  for (const ds_block& b : kFixedRanges) io(host_addr(DGROUP_SEG, b.off), b.len);
  for (int p = 1; p <= 3; ++p) {
    loop_charge(15);
    io(host_addr(DGROUP_SEG, REC_FIELD(ds::player_rec, cash).of(ds::player_record.at(p))), 15);
  }
  for (const ds_block& b : kBlocks) io(host_addr(DGROUP_SEG, b.off), b.len);
  for (int p = 1; p <= 3; ++p) {
    loop_charge(16);
    read_chunk(e, 40);
    // The name is written through the pointer in the player record, so each pointer must already
    // lead to at least 40 bytes.
    copy_in(manager_name(p), 0, e, 40);
  }
}

// The trailer of a load: the head through the stream, then the sections in place.
void load_trailer(uint16_t r, uint32_t len) {
  const uint32_t buf = dg_far(ds::save_buffer);
  // Sections of variable use are taken directly from the block through img, while films, series
  // and ads go through the stream. Both look at the same bytes, so the block must stay allocated
  // until this returns.
  const uint8_t* img = far_host(buf);
  trailer_layout t;
  trailer_parse(img, len, t);  // accepted before: the head and record sections lie inside
  if (t.head) {
    uint8_t head[6];
    // Reads tag, count word and all n counts to move the stream to the first film entry; the
    // values themselves were already parsed into t.
    read_chunk(head, 6);
    for (uint16_t k = 0; k < t.n; ++k) read_chunk(head, 2);
  }
  auto within = [len](uint32_t at, uint32_t n) { return at + n <= len; };
  const bool net = mp_load_buf != nullptr;
  // Rules are applied for the ten slots, with a null pointer when the image has none. The start
  // resource also gives null, and a network load leaves the rules alone.
  if (!net && r >= SAVE_RES_SLOT1 && r <= SAVE_RES_SLOT10) {
    uint16_t n = t.count[7];
    bool ok = n && within(t.rules_at, n);
    if (save_svc.saverules_apply) save_svc.saverules_apply(r, ok ? img + t.rules_at : nullptr, ok ? n : 0);
  } else if (!net && r == SAVE_RES_START) {
    if (save_svc.saverules_apply) save_svc.saverules_apply(r, nullptr, 0);
  }
  if (save_svc.ai_improve_load) {
    uint16_t n = t.has_improve ? t.count[3] : 0;
    bool ok = t.has_improve && within(t.improve_at, n);
    save_svc.ai_improve_load(ok ? img + t.improve_at : nullptr, n);
  }
  // Cleared first, so that offers the image does not hold end up empty instead of surviving from
  // the game before the load.
  std::memset(g_ad_offers_extra, 0, sizeof g_ad_offers_extra);
  if (t.count[4] > 10 && g_nadoffers > 10) {
    // The smallest of saved count, this game's count and array room decides: 14 saved and 12 here
    // copy 2 extra offers.
    uint32_t k = std::min<uint32_t>(std::min(t.count[4], g_nadoffers) - 10, sizeof g_ad_offers_extra / AD_OFFER_SIZE);
    if (within(t.adoffers_at, k * AD_OFFER_SIZE)) std::memcpy(g_ad_offers_extra, img + t.adoffers_at, k * AD_OFFER_SIZE);
  }
  if (save_svc.filmoffers_clear) save_svc.filmoffers_clear(11, 11);
  const uint32_t saved_offers = beyond(t.count[5], OWN_OFFERS);
  // Tests the whole saved section, not just the part copied, because the offers beyond this game's
  // count are read from it again further down.
  const bool offers_inside = within(t.filmoffers_at, saved_offers * FILM_OFFER_SIZE);
  if (t.count[5] > 10 && g_nfilmoffers > 10 && offers_inside) {
    uint32_t k = std::min<uint32_t>(std::min(t.count[5], g_nfilmoffers) - 10, sizeof g_dealer_extra / FILM_OFFER_SIZE);
    std::memcpy(g_dealer_extra, img + t.filmoffers_at, k * FILM_OFFER_SIZE);
  }
  if (save_svc.auction_lots_clear) save_svc.auction_lots_clear();
  const uint32_t saved_lots = beyond(t.count[6], OWN_OFFERS);
  const bool lots_inside = within(t.lots_at, saved_lots * LOT_SIZE);
  if (t.count[6] > 10 && g_nlots > 10 && lots_inside) {
    uint32_t k = std::min<uint32_t>(std::min(t.count[6], g_nlots) - 10, sizeof g_lots_extra / LOT_SIZE);
    std::memcpy(g_lots_extra, img + t.lots_at, k * LOT_SIZE);
  }

  if (g_nfilms > OWN_FILMS || g_nseries > OWN_SERIES || g_nads > OWN_ADS) {
    uint8_t e[SCRIPT_ENTRY];
    if (g_nfilms > OWN_FILMS) {
      for (uint32_t i = OWN_FILMS + 1; i <= g_nfilms; ++i) {
        // With 210 films in the image and 220 in the game, 201 to 210 come from the stream and 211
        // to 220 keep the starting values of resource 201, read at the record's own offset.
        if (i <= OWN_FILMS + t.films) {
          read_chunk(e, FILM_ENTRY);
          film_store(uint16_t(i), e);
        } else {
          res_read_part(201, far_host(dg_far(ds::films_ptr), FILM_SIZE * i), uint16_t(FILM_SIZE * i), FILM_SIZE, R.AX);
        }
      }
    } else {
      for (uint32_t i = 0; i < t.films; ++i) read_chunk(e, FILM_ENTRY);
    }
    if (g_nseries > OWN_SERIES) {
      for (uint32_t i = OWN_SERIES + 1; i <= g_nseries; ++i) {
        if (i <= OWN_SERIES + t.series) {
          read_chunk(e, SERIES_ENTRY);
          series_store(uint16_t(i), e);
        } else {
          res_read_part(202, far_host(dg_far(ds::series_ptr), SERIES_SIZE * i), uint16_t(SERIES_SIZE * i), SERIES_SIZE,
                        R.AX);
        }
      }
    } else {
      for (uint32_t i = 0; i < t.series; ++i) read_chunk(e, SERIES_ENTRY);
    }
    if (g_nads > OWN_ADS) {
      for (uint32_t i = OWN_ADS + 1; i <= g_nads; ++i) {
        uint32_t h = ad_holder(uint16_t(i));
        if (i <= OWN_ADS + t.ads) {
          read_chunk(e, 1);
          far_set_byte(h, 0, e[0]);
        } else {
          // For an ad the image does not know, only its holder byte is fetched, at byte 15 of its
          // 24-byte record in resource 204.
          res_read_part(204, far_host(h), uint16_t(AD_SIZE * i + 15), 1, R.AX);
        }
      }
    } else {
      for (uint32_t i = 0; i < t.ads; ++i) read_chunk(e, 1);
    }
  }

  // Offers and lots the image holds beyond this game's counts go back to the market.
  if (offers_inside && save_svc.filmoffers_return_to_market)
    for (uint32_t k = std::max<uint32_t>(g_nfilmoffers, OWN_OFFERS) + 1; k <= t.count[5]; ++k)
      save_svc.filmoffers_return_to_market(img + t.filmoffers_at + (k - 11) * FILM_OFFER_SIZE);
  // With 12 lots here and 14 saved, lots 13 and 14 are returned, from (k - 11) * 9 = 18 and 27
  // bytes into their section. The bids are dropped once, after the last of them.
  bool lot_back = false;
  if (lots_inside && save_svc.auction_lot_return_to_market)
    for (uint32_t k = std::max<uint32_t>(g_nlots, OWN_OFFERS) + 1; k <= t.count[6]; ++k) {
      save_svc.auction_lot_return_to_market(img + t.lots_at + (k - 11) * LOT_SIZE);
      lot_back = true;
    }
  if (lot_back && save_svc.auction_lots_drop_ai_bids) save_svc.auction_lots_drop_ai_bids();
}

}  // namespace

// ---- the trailer head ----

uint16_t savegame_extra_head(uint8_t* head, int with_rules) {
  // Reset on each call, so a head built without rules also makes emit_extension leave them out.
  rules_len = 0;
  if (with_rules && save_svc.saverules_needed && save_svc.saverules_text && save_svc.saverules_needed()) {
    uint16_t n = save_svc.saverules_text(rules_line, SAVE_RULES_MAX);
    // A text that does not fit the buffer is left out whole, not cut.
    rules_len = n <= SAVE_RULES_MAX ? n : 0;
  }
  const uint16_t count[8] = {g_nfilms, g_nseries, g_nads, improve_size(), g_nadoffers, g_nfilmoffers, g_nlots,
                             rules_len};
  int k = 0;
  // k becomes the position of the last count above its own number, so trailing counts that say
  // nothing new are not stored. If none is above, there is no trailer and the save is the main
  // image alone.
  for (int i = 0; i < 8; ++i)
    if (count[i] > kOwn[i]) k = i + 1;
  if (k == 0) return 0;
  // At least the three record counts are written. With 210 films alone n is 3 and the head 12
  // bytes; with 12 lots n is 7 and the head 20. All eight counts give 22, the size of the callers'
  // buffers.
  int n = k >= 4 ? k : 3;
  std::memcpy(head, "QLMX", 4);
  head[4] = uint8_t(n);
  head[5] = 0;
  for (int i = 0; i < n; ++i) {
    head[6 + 2 * i] = uint8_t(count[i]);
    head[7 + 2 * i] = uint8_t(count[i] >> 8);
  }
  return uint16_t(6 + 2 * n);
}

int32_t savegame_extra_size() {
  uint8_t head[22];
  uint16_t h = savegame_extra_head(head, 1);
  if (h == 0) return 0;
  // With 210 films and nothing else above its own count this is 12 + 10 * 18 = 192 bytes.
  return int32_t(h + beyond(g_nfilms, OWN_FILMS) * FILM_ENTRY + beyond(g_nseries, OWN_SERIES) * SERIES_ENTRY +
                 beyond(g_nads, OWN_ADS) + improve_size() + beyond(g_nadoffers, OWN_OFFERS) * AD_OFFER_SIZE +
                 beyond(g_nfilmoffers, OWN_OFFERS) * FILM_OFFER_SIZE + beyond(g_nlots, OWN_OFFERS) * LOT_SIZE +
                 rules_len);
}

int savegame_image_verdict(const uint8_t* img, uint32_t len) {
  trailer_layout t;
  return verdict(img, len, t);
}

// ---- the stream and the walk ----

uint16_t savegame_io(uint8_t* chunk, uint16_t count, uint16_t ax) {
  native_prologue_a("savegame_io", 100);
  // The count selects the step. Zero begins a save by allocating the block, or ends a load by
  // freeing it. With the top bit set it is a negated resource number: a load reads that resource,
  // a save writes the block to it and frees it. Other counts move a chunk and advance save_pos.
  // With save_mode neither 1 nor 2 nothing happens.
  const uint16_t mode = dg_word(ds::save_mode);
  if (mode != 1 && mode != 2) return ax;
  const uint32_t buf = dg_far(ds::save_buffer);
  const uint16_t pos = dg_word(ds::save_pos);
  if (count == 0 && mode == 1) return mem_free(off_of(buf), seg_of(buf));
  if (count == 0) {
    int32_t t = savegame_extra_size();
    // The block's size must stay in 16 bits. Up to 25535 trailer bytes it is the trailer plus a
    // roomy 40000, at most 65535; above that the exact image size is used instead.
    uint16_t len = uint16_t(t > 25535 ? t + int32_t(SAVE_IMAGE_SIZE) : t + 40000);
    uint32_t blk = mem_calloc(len, 1);
    stream_cap = blk ? len : 0;
    dg_set_far(ds::save_buffer, blk);
    dg_set_word(ds::save_pos, 0);
    return off_of(blk);
  }
  if (count & 0x8000) {
    const uint16_t r = uint16_t(-count);
    if (mode == 1) {
      uint32_t blk;
      if (mp_load_buf) {
        // The allocation takes a 16-bit size, so a longer network image gets no block, and
        // game_save_load then reports missing memory.
        blk = mp_load_len <= 0xFFFF ? mem_calloc(uint16_t(mp_load_len), 1) : 0;
        if (blk) {
          uint8_t* h = far_host(blk);
          std::memcpy(h, mp_load_buf, std::min<size_t>(mp_load_len, host_room(h)));
        }
      } else {
        blk = res_load_raw(r, ax);
      }
      dg_set_far(ds::save_buffer, blk);
      dg_set_word(ds::save_pos, 0);
      return off_of(blk);
    }
    uint8_t old_place[8];
    // The table entry is copied before the new place is made, since slot_restore needs the old one
    // if the write fails.
    for (uint16_t k = 0; k < 8; ++k) old_place[k] = index_byte(r, k);
    R.AX = r;
    // The new place is made with the image itself, so the slot's directory entry never points at
    // bytes that are not the save (a kill between the two writes would lose the old save).
    uint16_t made = rtl_res_create_with(r, pos, far_host(buf));
    int failed = 1;
    if (made == pos) {
      R.AX = r;
      // The save counts as done only when the write reports every byte. If it does not, the slot
      // is pointed back at its former image.
      failed = res_write(r, far_host(buf), pos, r) != pos;
      if (failed) slot_restore(r, old_place);
    }
    if (failed) std::fprintf(stderr, "[savegame] resource %u: writing %u bytes failed: not saved\n", r, pos);
    // Also set to 0 after a good save, so an earlier failure does not linger.
    dg_set_word(ds::save_failed, uint16_t(failed));
    return mem_free(off_of(buf), seg_of(buf));
  }
  // A chunk: never past the stream's block (a save) or the image (a load, checked before).
  uint8_t* at = far_host(buf, pos);
  if (mode == 2 && uint32_t(pos) + count > stream_cap) return count;
  if (mode == 1) far_memcpy(chunk, at, count);
  else far_memcpy(at, chunk, count);
  dg_set_word(ds::save_pos, uint16_t(pos + count));
  return count;
}

void game_save_load(uint16_t r, uint16_t ax) {
  native_prologue_a("game_save_load", 641);
  disk_access_begin(ax);
  const bool load = dg_word(ds::save_mode) == 1, save = dg_word(ds::save_mode) == 2;
  // An entry that holds less than an image (a slot emptied or cut short) is refused unread: an
  // empty one would otherwise wait for a disk that no disk can bring.
  if (load && !mp_load_buf && res_size(r) < SAVE_IMAGE_SIZE) {
    load_refused = SAVE_REFUSED_DAMAGED;
    refusal_log(r, refusal_reason(SAVE_REFUSED_DAMAGED));
    disk_access_end(R.AX);
    return;
  }
  // A load opens the stream with the negated resource number, a save with 0.
  io(nullptr, load ? uint16_t(-r) : 0);
  const uint32_t buf = dg_far(ds::save_buffer);
  if (load) {
    uint32_t len = mp_load_buf ? mp_load_len : res_size(r);
    int v = buf ? SAVE_REFUSED_DAMAGED : SAVE_REFUSED_MEMORY;
    if (buf) {
      const uint8_t* img = far_host(buf);
      // The block's real room is compared with the table's length first, as the verdict reads up
      // to len bytes of it.
      v = host_room(img) < len ? SAVE_REFUSED_DAMAGED : savegame_image_verdict(img, len);
    }
    load_refused = v;
    // A refusal leaves before load_main, so the running game is untouched. The call with count 0
    // frees the block, and disk access is closed on this path too.
    if (v) {
      refusal_log(r, buf ? refusal_reason(v) : "no memory for the image");
      if (buf) io(nullptr, 0);
      disk_access_end(R.AX);
      return;
    }
    load_main();
    load_trailer(r, len);
    io(nullptr, 0);
    disk_access_end(R.AX);
    return;
  }
  // Stops before emit_main, because the stream copies through the buffer pointer without testing
  // it.
  if (save && !buf) {
    std::fprintf(stderr, "[savegame] resource %u: no memory for the savegame: not saved\n", r);
    save_refused = SAVE_REFUSED_MEMORY;
    dg_set_word(ds::save_failed, 1);
    disk_access_end(R.AX);
    return;
  }
  // The comma expression discards what io returns and yields true, so the walk always runs to its
  // end here.
  emit_main([](const uint8_t* p, uint16_t n) { return io(p, n), true; }, true);
  uint8_t head[22];
  // The head is built again at this point, which also refreshes rules_len for emit_extension. A
  // result of 0 means no trailer is written.
  if (uint16_t h = savegame_extra_head(head, 1)) {
    io(head, h);
    emit_extension([](const uint8_t* p, uint16_t n) { return io(p, n), true; }, true);
  }
  io(nullptr, uint16_t(-r));
  disk_access_end(R.AX);
}

void game_load(uint16_t r, uint16_t ax) {
  native_prologue_a("game_load", 8);
  dg_set_word(ds::save_mode, 1);
  game_save_load(r, ax);
  // These services run after a refused load as well; savegame_load_refused tells the two outcomes
  // apart.
  if (save_svc.speed4_after_load) save_svc.speed4_after_load();
  if (save_svc.origscripts_after_load) save_svc.origscripts_after_load();
  if (save_svc.saverules_after_load) save_svc.saverules_after_load();
}

void game_save(uint16_t r, uint16_t ax) {
  native_prologue_a("game_save", 9);
  int32_t t = savegame_extra_size();
  // The size is tested before the stream is opened, so a game too large for the format leaves the
  // slot's old save as it is. A trailer that fits clears the last refusal.
  save_refused = t > int32_t(SAVE_TRAILER_MAX) ? SAVE_REFUSED_COUNTS : 0;
  if (t > int32_t(SAVE_TRAILER_MAX)) {
    dg_set_word(ds::save_failed, 1);
    return;
  }
  dg_set_word(ds::save_mode, 2);
  game_save_load(r, ax);
}

int savegame_load_refused() { return load_refused; }
int savegame_save_refused() { return save_refused; }

const char* savegame_refusal_text(int kind, int refusal, int english) {
  if (kind == 0 && refusal == SAVE_REFUSED_COUNTS)
    return english ? "This savegame has more films, series or ads than this game: not loaded."
                   : "Dieser Spielstand hat mehr Filme, Serien oder Werbespots als dieses Spiel: nicht geladen.";
  // The literal is split after the escape because a hex escape takes all following hex digits, and
  // d is one.
  if (kind == 0)  // code page 437: 0x84 is a-umlaut
    return english ? "This savegame is damaged: not loaded." : "Dieser Spielstand ist besch\x84" "digt: nicht geladen.";
  if (refusal == SAVE_REFUSED_MEMORY)
    return english ? "Not enough memory for the savegame: not saved."
                   : "Zu wenig Speicher f\x81r den Spielstand: nicht gespeichert.";
  return english ? "Too many films, series or ads: the savegame does not fit in 64 KB, not saved."
                 : "Zu viele Filme, Serien oder Werbespots: der Spielstand passt nicht in 64 KB, nicht gespeichert.";
}

void savegame_refused_warning(int kind) {
  const int english = dg_word(ds::text_language) != 0;
  // Static, so the text is not on the stack while the game's routine reads it through a far
  // pointer.
  static uint8_t text[120];
  const char* s = savegame_refusal_text(kind, kind == 0 ? load_refused : save_refused, english);
  // Clearing the buffer and copying at most 119 bytes guarantees the closing zero, which strncpy
  // alone does not write for a long text.
  std::memset(text, 0, sizeof text);
  std::strncpy(reinterpret_cast<char*>(text), s, sizeof text - 1);
  // Game code needs a far address, so the host buffer is given one for the length of the call and
  // it is released right after.
  uint32_t p = host_handle(text, sizeof text);
  // The warning box is a routine of the screens: native when present, else the game's own.
  const uint32_t warn = routine_key("ui_warning_str");
  game_call(uint16_t(warn >> 16), uint16_t(warn), off_of(p), seg_of(p));
  host_handle_release(p);
}

uint32_t mp_savegame_write(uint8_t* buf, uint32_t capacity) {
  // Network images keep to the 16-bit length limit even when the caller's buffer is larger.
  const uint32_t cap = std::min<uint32_t>(capacity, 0xFFFF);
  uint32_t pos = 0;
  bool fits = true;
  auto put = [&](const uint8_t* p, uint16_t n) {
    // A piece that would cross the limit is not copied at all. The flag is needed because
    // emit_main stops without reporting why.
    if (pos + n > cap) return fits = false;
    std::memcpy(buf + pos, p, n);
    pos += n;
    return true;
  };
  emit_main(put, false);
  if (!fits) return 0;
  uint8_t head[22];
  // Built without rules, which sets rules_len to 0: the network image never carries the rules
  // text.
  uint16_t h = savegame_extra_head(head, 0);
  if (h == 0) return SAVE_IMAGE_SIZE;
  // Returns 0 when the trailer does not fit, so the caller never gets the length of a partial
  // image, although buf may already hold some of it.
  if (!put(head, h) || !emit_extension(put, false)) return 0;
  return pos;
}
