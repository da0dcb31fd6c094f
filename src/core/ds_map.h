// The one map of the game's data segment (DGROUP, 42,800 bytes at paragraph 0x3B84): every named
// place with its offset and width, and the layout of the records that live in it or behind its far
// pointers. Native code, savegames, seat switches and state hashes all work on these same bytes, so
// nothing here may move.
//
// How to use it:
// - A place is a ds::place_w<width of one entry> {offset, entries, index of the first entry}. It
//   converts to its offset, so `dg_word(ds::game_day)` reads the word; the accessors take a place
//   only at its own width (dg_word a 2-byte place, dg_far a 4-byte one), and a place the game reads
//   at two widths has a second name for the other one (..._low). `ds::news_inbox.at(i)` is the
//   offset of entry i (entries counted from the table's own base, so 1-based tables take 1 for their
//   first record); `end()` is the offset just past the last entry.
// - A record's layout is a packed struct (ds::film_rec ...); name a field with
//   `REC_FIELD(ds::film_rec, genre)`, a ds::field_w<width of one entry> that takes its width from the
//   field's type, and hand it to the accessors: `far_byte(rec, REC_FIELD(ds::film_rec, genre))` for a
//   record behind a far pointer, `dg_word(REC_FIELD(ds::studio_rec, end_day).of(base))` for one in
//   the data segment. An accessor of another width does not compile; a field the game reads at a
//   second width has a second name beside its record (film_flags_word). `.at(i)` is entry i of an
//   array field. Never cast host memory to these structs: offsets wrap inside their segment and a
//   record may straddle the timer window.
// - Where another part of the engine knows a place by another name, that name is an alias below
//   (a second `constexpr auto` naming the same place, so it keeps its width), never a second number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "game_image.h"

namespace ds {

// `place` and the font's places are in common/game_image.h: the launcher reads them too.
constexpr uint16_t DGROUP_PARA = game_image::DATA_SEG;
constexpr uint32_t DGROUP_BYTES = game_image::DATA_BYTES;

// A field of a record: its offset (in the record, or once placed with .of(base) in the data
// segment) and, in its type, the width of one entry. It converts to its offset, so arithmetic on
// it stays as it was; the accessors take it only at their own width.
template <uint16_t W>
struct field_w {
  uint16_t off;
  constexpr operator uint16_t() const { return off; }
  // Entry i of an array field.
  constexpr field_w at(int i) const { return {uint16_t(off + W * i)}; }
  // The field of the record that starts at base, wrapping in the segment as the game's offsets do.
  template <class B>
    requires std::is_integral_v<B>
  constexpr field_w of(B base) const {
    return {uint16_t(base + off)};
  }
};

// What an accessor of width W takes for a field: a field of that width, or an offset worked out at
// run time. A field of another width stops the build on the line of the access.
template <uint16_t W>
struct field_at {
  uint16_t off;
  constexpr field_at(uint16_t o) : off(o) {}
  template <uint16_t P>
  constexpr field_at(const field_w<P>& f) : off(f.off) {
    static_assert(P == W, "field_width_is_not_the_accessors: this field has another width in its record in src/core/ds_map.h");
  }
};

// The width of one entry of a record's field (an array field's element).
template <class T>
constexpr uint16_t field_width = uint16_t(sizeof(std::remove_all_extents_t<std::remove_cvref_t<T>>));

// Field f of record type T, its width taken from the field's declared type.
#define REC_FIELD(T, f) \
  (::ds::field_w<::ds::field_width<decltype(std::declval<T&>().f)>>{uint16_t(offsetof(T, f))})

#pragma pack(push, 1)

// ---- content records ----

struct film_rec {
  uint8_t genre;  // 1..10; 7 live
  int8_t quality;
  int8_t wear_rate;
  int8_t topicality;
  int8_t blocks;
  uint8_t owner;   // 0 market, 1..3 station, 4..10 seller code of an auction lot
  uint8_t flags;   // bits 0-4 TV family, bit 5 on the market, bit 6 auction pool
  uint8_t flags2;  // bit 1 scheduled, bit 2 airs once, bit 3 age-rated
  int32_t price;
  uint16_t jingle;
  uint8_t byte14;
  uint16_t live_day;
  uint16_t live_slot;
  uint8_t card[4];
};
static_assert(sizeof(film_rec) == 23);
// The game reads some one-byte fields together with the byte after them as one word: the market
// flag is set in flags as a word (flags2 written back as it was), and the planner tests flags2's
// bits in the word that runs into the price.
constexpr field_w<2> film_flags_word{offsetof(film_rec, flags)};
constexpr field_w<2> film_flags2_word{offsetof(film_rec, flags2)};

struct series_episode {
  int8_t quality;
  int8_t topicality;
  uint8_t flags;  // bit 0: the episode exists
};
struct series_rec {
  series_episode episode[11];  // [0] holds no episode; episodes 1..10
  uint8_t genre;               // 1..5; 10 + genre as a genre code
  uint8_t episodes;
  int8_t blocks;
  uint8_t owner;
  uint8_t flags;
  uint8_t flags2;
  int32_t price;
  int32_t episode_price;
  uint16_t jingle;
  uint16_t next_episode;  // 1-based; 0 reads as 1
  int8_t wear_rate;
  uint8_t byte52;
  uint8_t critics;
  uint8_t press;
  uint8_t bytes55[2];
};
static_assert(sizeof(series_rec) == 57 && offsetof(series_rec, genre) == 33 &&
              offsetof(series_rec, next_episode) == 49);
constexpr field_w<2> series_flags_word{offsetof(series_rec, flags)};  // flags and flags2, as film_flags_word

struct shopping_item {
  uint8_t kind;  // 0 none, 1..15 a role, 16 and up a bought item
  uint8_t weight;
  uint8_t value;
};
// Item j (1..10) of an episode's shopping list at +3j + 1.
struct episode_block {
  int8_t quality;
  uint8_t byte1;
  uint8_t duration;  // blocks; also the production cost multiplier
  uint8_t byte3;
  shopping_item item[10];
  uint8_t byte34;
};
constexpr size_t episode_cost_multiplier = offsetof(episode_block, duration);
struct screenplay_rec {
  int32_t price;
  uint8_t state;  // 0 free, 4 offered, 99 done
  uint8_t flags;  // bit 0 series target, bit 1 agency pool, bit 2 one shared episode block
  uint16_t target;
  episode_block block[10];
  uint16_t duration_hours;  // 0 reads as 10
  uint8_t role_req[15][4];
  uint8_t role_category[15];
};
static_assert(sizeof(episode_block) == 35 && offsetof(episode_block, item) == 4);
static_assert(sizeof(screenplay_rec) == 435 && offsetof(screenplay_rec, duration_hours) == 358 &&
              offsetof(screenplay_rec, role_req) == 360 && offsetof(screenplay_rec, role_category) == 420);

struct ad_rec {
  uint32_t name;    // far pointer into text_pool, set at load
  uint32_t slogan;  // far pointer into text_pool, set at load
  uint8_t days;
  uint8_t spots;
  uint8_t min_audience_class;  // 1..10
  uint8_t target_group;
  int8_t genre_rule[3];
  uint8_t holder;  // 0 free, 1..3 station, 4 on offer
  int32_t fee;
  int32_t penalty;
};
static_assert(sizeof(ad_rec) == 24 && offsetof(ad_rec, holder) == 15);

struct news_node_rec {
  uint16_t successors[4];  // 0 none here, 9999 the story ends
  int8_t value;
  int8_t delay_hours;
};
static_assert(sizeof(news_node_rec) == 10);

struct news_topic_rec {
  uint8_t bytes0[4];
  uint32_t phrase[10];  // far pointers into text_pool
  uint8_t byte44;
  int8_t phrase_value[10];  // 0: phrase k does not exist
  uint8_t byte55;
};
static_assert(sizeof(news_topic_rec) == 56 && offsetof(news_topic_rec, phrase_value) == 45);

struct news_template_rec {
  int16_t part[5];
  int16_t start_node;  // lowered by 1,000 while in use
  uint8_t byte12;
  int8_t category;
};
static_assert(sizeof(news_template_rec) == 14);

// ---- station records ----

struct player_rec {
  uint32_t name;         // far pointer to a 41-byte block
  uint32_t second_name;  // far pointer to a game text
  int32_t cash;
  int16_t vizar_points;
  uint8_t bytes14[2];
  uint8_t subscription[4];  // per news category; 1..3 charged
  uint8_t out_of_play;
  int16_t image;
};
static_assert(sizeof(player_rec) == 23 && offsetof(player_rec, out_of_play) == 20 &&
              offsetof(player_rec, image) == 21);

struct budget_plan_rec {
  int32_t account[7];  // +8 auction bids, +16 studio take-overs
  uint8_t share[7];
  uint8_t bytes35[9];
  int32_t history[3];
  uint8_t bytes56[4];
};
static_assert(sizeof(budget_plan_rec) == 60 && offsetof(budget_plan_rec, history) == 44);

struct transmitter_rec {
  int32_t price;
  int32_t reach;  // 0: the place is empty
  uint16_t x;
  uint16_t y;
  int16_t day_status;  // 1 bought today, 2 sold today
};
static_assert(sizeof(transmitter_rec) == 14);

// Three rows of 15 words; slot t at row + 2t, slots 1..7 today, 8..14 tomorrow.
struct day_schedule_rec {
  int16_t programme[15];  // 9999 continues, 0 empty
  int16_t episode[15];
  int16_t ad[15];  // ad id, + 1000 / 2000 / 3000 after the hour's evaluation
};
static_assert(sizeof(day_schedule_rec) == 90 && offsetof(day_schedule_rec, ad) == 60);

struct contract_rec {
  uint16_t ad;
  uint8_t bytes2[2];
  uint8_t spots_aired;
  int16_t deadline;
};
static_assert(sizeof(contract_rec) == 7);

struct ad_plan_rec {
  uint8_t want_today, want_tomorrow, booked_today, booked_tomorrow, booked_total;
  uint8_t byte5;
  uint8_t flags;
};
static_assert(sizeof(ad_plan_rec) == 7);

struct library_rec {
  int16_t list[12][4];  // list g = film genre g (1..10), 11 series numbers
  int8_t count[12];
};
static_assert(sizeof(library_rec) == 108 && offsetof(library_rec, count) == 96);

struct script_carried_rec {
  uint16_t screenplay;
  uint8_t scenes;
  uint16_t episode;
};
static_assert(sizeof(script_carried_rec) == 5);

struct shopping_list_rec {
  uint16_t screenplay;
  uint16_t episode;  // 1-based
  uint8_t items[11];
};
static_assert(sizeof(shopping_list_rec) == 15);

struct money_ledger_rec {
  int32_t start_cash;
  int32_t category[20];
};
static_assert(sizeof(money_ledger_rec) == 84);

struct player_message_rec {
  uint16_t text;
  int32_t arg[5];
  uint16_t day;
  uint16_t hour;
};
static_assert(sizeof(player_message_rec) == 26);

struct auction_lot_rec {
  int16_t programme;
  int32_t bid;
  int8_t bidder;  // 0 none, 1..3 station, b - 100 a pending own mark
  uint8_t filled;
  int8_t nights;
};
static_assert(sizeof(auction_lot_rec) == 9);

struct ad_offer_rec {
  uint16_t ad;
  uint8_t byte2;
  uint8_t byte3;
  uint8_t bytes4[3];
};
static_assert(sizeof(ad_offer_rec) == 7);

struct script_offer_rec {
  uint16_t screenplay;
  uint8_t byte2;
  uint8_t byte3;
  int32_t price;
  uint8_t scenes;
};
static_assert(sizeof(script_offer_rec) == 9);

struct dealer_offer_rec {
  uint16_t programme;
  int32_t price;
  uint8_t byte6;
  int8_t days_left;  // negative: expired
};
static_assert(sizeof(dealer_offer_rec) == 8);

struct shelf_place_rec {
  uint16_t x0, y0, x1, y1;
};
static_assert(sizeof(shelf_place_rec) == 8);

// ---- news and the building ----

struct news_part {
  uint16_t topic;
  uint16_t phrase;  // 1..10
};
struct news_item_rec {
  uint16_t node;
  news_part part[5];
  int16_t value;
  uint16_t hour;
  uint16_t day;
  int8_t category;
  uint8_t price_class;  // 0..5
};
static_assert(sizeof(news_item_rec) == 30 && offsetof(news_item_rec, value) == 22);

struct news_story_rec {
  uint16_t templ;
  uint16_t last_templ;
  uint16_t node;
  uint16_t phrase[5];
  uint8_t bytes16[2];
  int16_t countdown;
  int8_t kind;
};
static_assert(sizeof(news_story_rec) == 21 && offsetof(news_story_rec, countdown) == 18);

struct studio_rec {
  uint16_t screenplay;
  uint8_t size;
  int8_t renter;  // 1..3; -1 none
  int8_t episode;
  int8_t lists_made;
  int32_t rent;
  uint16_t end_day;
  int16_t end_hour;
  uint8_t running;
  uint8_t after;  // 0 nothing, 0xFF give back, else the station waiting to rent
};
static_assert(sizeof(studio_rec) == 16);

// Ten door places k, one byte each per field. The fields another subsystem reads beyond ours
// (y offset, open flag, label width, lines, icon, wall style) are named after its use; this
// subsystem only keeps them.
struct floor_rec {
  uint8_t door_x[10];  // screen x = code - 56
  uint8_t door_y[10];
  uint8_t door_kind[10];  // 0 no more doors
  uint8_t room[10];
  uint8_t sign[10];
  uint8_t label[10];
  uint8_t open[10];
  uint8_t owner[10];
  uint8_t label_width[10];  // 12 for a rented studio
  uint8_t label_lines[10];  // 2 for a rented studio
  uint8_t label_icon[10];
  uint8_t studio[10];
  uint16_t wall_style;
};
static_assert(sizeof(floor_rec) == 122 && offsetof(floor_rec, studio) == 110);

struct figure_rec {
  int16_t x;
  int16_t floor;
  int16_t target_x;
  int16_t target_floor;
  int16_t back_x;
  int16_t word10;
  int16_t day_mark;
  int16_t state;         // 1 walking to the boss, 3 at the room board
  int16_t walking;       // 0 arrived
  int16_t target_door;   // 2 the boss's door, -1 none, -2 the room board
  int16_t word20;
  int16_t elevator;
  int16_t word24;
  int16_t sprite_set;    // 2 or 4
  int16_t word28;
};
static_assert(sizeof(figure_rec) == 30 && offsetof(figure_rec, sprite_set) == 26 &&
              offsetof(figure_rec, target_door) == 18);
// Other subsystems read +26 as the figure's step or controller and +20/+22/+24 as door slot, lift
// phase and kind: one field, one offset.
constexpr auto figure_step = REC_FIELD(figure_rec, sprite_set);
constexpr auto figure_controller = REC_FIELD(figure_rec, sprite_set);
constexpr auto figure_door_slot = REC_FIELD(figure_rec, word20);
constexpr auto figure_lift_phase = REC_FIELD(figure_rec, elevator);
constexpr auto figure_kind = REC_FIELD(figure_rec, word24);
// figures and the elevator (screens/figures.cpp): the record's other words.
constexpr auto figure_pending_x = REC_FIELD(figure_rec, back_x);    // where to walk on arrival, 0 none
constexpr auto figure_phase = REC_FIELD(figure_rec, day_mark);      // -1 left, 1 right, 0 standing, 2.. turns
constexpr auto figure_action = REC_FIELD(figure_rec, walking);      // 0 choose, 1 on the way, 2/3 door
constexpr auto figure_door_flag = REC_FIELD(figure_rec, word28);    // 1 while at the goal door

#pragma pack(pop)

// ---- far pointers to the heap tables and the ads beyond 50 ----

constexpr uint32_t ADS_EXTRA_LIN = 0xE8000;      // ad i > 50 at + 24 (i - 51)
constexpr uint32_t AD_OFFERS_EXTRA_LIN = 0xEE000;  // slot k > 10 at + 7 (k - 11)
constexpr uint32_t DEALER_EXTRA_LIN = 0xEE100;     // offer o > 10 at + 8 (o - 11)
constexpr uint32_t SHELF_EXTRA_LIN = 0xEE200;      // offer o > 10 at + 8 (o - 11)
constexpr uint32_t LOTS_EXTRA_LIN = 0xEE300;       // lot l > 10 at + 9 (l - 11)

// ---- the map, by offset ----

constexpr place_w<4> trend_table{0x94, 4};
constexpr place_w<4> ad_class_min_audience{0xA8, 10};
constexpr place_w<1> computer_stations{0xF2, 2};
constexpr place_w<4> bld_pictures{0xF4};
constexpr place_w<4> figure_sprites{0xF8};
constexpr place_w<4> bld_pictures_2{0xFC};
constexpr place_w<4> room_slots{0x100, 10};
constexpr place_w<4> window_buffer{0x124};
constexpr place_w<2> elevator_subfloor{0x128};
constexpr place_w<2> elevator_stops{0x12A};
constexpr place_w<2> day_end_active{0x12C};
constexpr place_w<8> dealer_shelf{0x32E, 10, 1};
constexpr place_w<64> quaddle_shapes{0x35C, 7, 1};  // + 64 piece + 16 rotation + 4 column + row
constexpr place_w<2> clip_rect{0x386, 5};
constexpr place_w<4> drag_image{0x390};
constexpr place_w<2> drag_size{0x394, 2};
constexpr place_w<2> drag_grab{0x398, 2};
constexpr place_w<2> text_language{0x55C};
constexpr place_w<16> language_row{0x55E, 2};
constexpr place_w<2> escape_keep_room{0x57E};
constexpr place_w<2> cpu_money_stars{0x580};
constexpr place_w<2> status_minute_shown{0x59C};
constexpr place_w<2> room_minute_seen{0x59E};
constexpr place_w<4> tv_picture_cache{0x5A0, 4};
constexpr place_w<2> tv_picture_last{0x5B0};
constexpr place_w<1> tvfam_watchers{0x5B2, 5};
constexpr place_w<12> hotspot_table{0x638, 145};
constexpr place_w<2> disk_idle{0xD04};
constexpr place_w<2> res_open_count{0xD06};
constexpr place_w<2> clock_running{0xD08};
constexpr place_w<2> pause_depth{0xD0A};
constexpr place_w<2> clock_secs{0xD0C};
constexpr place_w<2> figure_slot_set{0xD0E, 6};
constexpr place_w<4> fmt_unknown_marker{0xD1C};  // written by the formatter for an unknown letter
constexpr place_w<2> fmt_sign_int{0xD21};        // "-"
constexpr place_w<2> fmt_sign_long{0xD23};       // "-"
constexpr place_w<1> text_empty{0xD25};          // ""
constexpr place_w<2> quaddle_frames{0xD26};
constexpr place_w<2> bld_camera_shown{0xD28};
constexpr place_w<1> quaddle_points{0xD2B, 7, 1};  // + piece 1..7: 10, 8, 8, 6, 6, 6, 4
constexpr place_w<2> quaddle_prev_x{0xD33};
constexpr place_w<2> tooltip_code{0xE82};
constexpr place_w<2> bld_pictures_set{0x117E};  // 2 after the third broadcast hour (bld_pictures from bank 1), else 1
constexpr place_w<2> initdata_pos{0x11E4};
constexpr place_w<2> text_pool_used{0x11E6};
constexpr place_w<1> news_class_limits{0x11E8, 6};
constexpr place_w<1> news_class_limits_2{0x11EE, 6};
constexpr place_w<4> coverage_stamp_mask{0x11F4, 16};
constexpr place_w<2> population_per_class{0x1274, 4};
constexpr place_w<4> tx_price_steps{0x128C, 4};
constexpr place_w<2> news_price_table{0x129C, 6};
constexpr place_w<2> agency_min_image{0x12AA, 3};  // subscription genre j at + 2(j - 1)
constexpr place_w<2> rudar_image_bonus{0x12AE, 4, 1};  // category c at + 2c
constexpr place_w<2> trendy_aired_by{0x12D4};
constexpr place_w<9> script_offer{0x196A, 5, 1};
constexpr place_w<7> ad_offer{0x19A0, 10, 1};
constexpr place_w<8> dealer_offer{0x19ED, 10, 1};
constexpr place_w<50> script_list{0x1A45, 4};  // station p at + 50p, entry k at + 5k
constexpr place_w<9> auction_lot{0x1B0D, 10, 1};
constexpr place_w<70> contract_slot{0x1B70, 4};  // station p at + 70p, slot i at + 7i
constexpr place_w<30> programme_share_yesterday{0x1C88, 4};
constexpr place_w<30> programme_share_day{0x1C96, 4};  // + 30p + 2h
constexpr place_w<1> news_hour_factor{0x1D00, 8};      // + hour
constexpr place_w<462> transmitter_slot{0x1D09, 4};    // station p at + 462p, place s at + 14s
constexpr place_w<2> case_items{0x2483, 10};
constexpr place_w<2> onair_value{0x24A1, 4};
constexpr place_w<4> films_ptr{0x24A9};
constexpr place_w<10> hour_audience{0x24AD, 4};
constexpr place_w<4> series_ptr{0x2646};
constexpr place_w<1> broadcast_phase{0x2730};
constexpr place_w<10> news_nodes{0x2731, 401};
constexpr place_w<30> news_agency_list{0x36DB, 20};
constexpr place_w<90> day_schedule_yesterday{0x3939, 4};
constexpr place_w<14> news_templates{0x3AA1, 51};
constexpr place_w<120> news_slots{0x3D6B, 4};  // station p at + 120p, slot s at + 30s
constexpr place_w<1> news_value{0x3F4B, 4};
constexpr place_w<24> ads{0x3F4F, 51};
constexpr place_w<90> day_schedule{0x4417, 4};
constexpr place_w<600> news_inbox{0x457F, 4};  // station p at + 600p, item i at + 30i
constexpr place_w<77> ad_plan{0x4EDF, 4};      // station p at + 77p, row i at + 7i
constexpr place_w<192> actor_pool{0x4F53, 6, 1};  // category c at + 192c, actor k at + 12k
constexpr place_w<12> actor_offers{0x5493, 15, 1};  // the day's offers, 1..15
constexpr place_w<8> hour_rank_table{0x5553, 4};
constexpr place_w<8> hour_rank_yesterday{0x5573, 4};
constexpr place_w<56> news_topics{0x5593, 51};
constexpr place_w<4> text_bank_offsets{0x60BB};
constexpr place_w<26> player_message{0x60BF, 5};
constexpr place_w<2> frame_stamp{0x6141};
constexpr place_w<4> clock_acc{0x6143};
constexpr place_w<16> studio_item_prices{0x6145};  // + 16u + 4o
constexpr place_w<30> news_carried{0x6147};
constexpr place_w<16> studios{0x6165, 13};
constexpr place_w<10> film_text_cache{0x63E5, 49};
constexpr place_w<90> series_text_cache{0x65CF, 15};
constexpr place_w<66> script_text_cache{0x6B15, 10};
constexpr place_w<32> viewers_week_avg{0x6DA9, 4};
constexpr place_w<60> budget_plan{0x6E29, 4};
constexpr place_w<108> library_lists{0x6F19, 4};
constexpr place_w<21> news_stories{0x70C9, 7};
constexpr place_w<4> screenplays_ptr{0x715C};
constexpr place_w<8> genre_hour_table{0x7160, 16};  // + 8 genre + h
constexpr place_w<2> game_day{0x71E4};
constexpr place_w<1> onair_genre{0x71E6, 4};
constexpr place_w<2> game_hour{0x71EA};
constexpr place_w<2> game_minute{0x71EC};
constexpr place_w<2> game_second{0x71EE};
constexpr place_w<1> day_byte{0x71F0};
constexpr place_w<84> money_ledger{0x71F1};
constexpr place_w<1> msg_count{0x7247};
constexpr place_w<2> news_agency_count{0x7248};
constexpr place_w<8> present_table{0x724A};  // + 8n
constexpr place_w<2> game_speed{0x72A2};
constexpr place_w<2> clock_ticks{0x72A4};
constexpr place_w<2> news_inbox_count{0x72A6, 4};
constexpr place_w<4> pause_clock_save{0x72AE};
constexpr place_w<6> news_text_cache{0x72BA, 24};
constexpr place_w<2> case_count{0x734A};
constexpr place_w<75> shopping_list{0x734C, 4};  // station p at + 75p, list i at + 15i
constexpr place_w<2> shopping_list_count{0x7480, 4};
constexpr place_w<2> award_counter{0x7490};
constexpr place_w<84> money_ledger_yesterday{0x7492};
constexpr place_w<1> present_carried{0x74E6, 4};
constexpr place_w<32> programme_viewers_day{0x74EA, 4};  // + 32p + 4h
constexpr place_w<2> script_list_count{0x7672, 4};
constexpr place_w<2> clock_last_hour{0x767A};
constexpr place_w<2> contract_count{0x76A8, 4};
constexpr place_w<32> news_viewers_day{0x76B0, 4};
constexpr place_w<6> known_trends{0x78A8, 2};
constexpr place_w<32> programme_viewers_yesterday{0x78BE, 4};
constexpr place_w<32> news_viewers_yesterday{0x793E, 4};
constexpr place_w<4> panel_bank{0x79C2};
constexpr place_w<2> planner_day_offset{0x79C6};
constexpr place_w<2> located_place{0x79C8};
constexpr place_w<2> located_list{0x79CA};
constexpr place_w<1> located_list_low{located_list.off};  // its low byte, stored into a byte table
constexpr place_w<2> shown_station{0x79CC};
constexpr place_w<1> shown_station_low{shown_station.off};
constexpr place_w<2> status_window_dirty{0x79CE};
constexpr place_w<2> cursor_mode{0x79D2};
constexpr place_w<2> archive_series_shown{0x79D4};
constexpr place_w<2> planner_selection{0x79D6};
constexpr place_w<2> current_studio{0x79DE};
constexpr place_w<2> building_message{0x79EA};
constexpr place_w<2> mouse_bounds{0x79EC, 4};
constexpr place_w<2> tv_switch_frames{0x79F4};
constexpr place_w<2> tv_switch_mode{0x79F6};
// seat state image (core/seat_game.cpp): the starts of per-seat blocks without another name
constexpr place_w<1> seat_block_05e6{0x05E6};
constexpr place_w<1> seat_block_0d68{0x0D68};
constexpr place_w<1> seat_block_0daf{0x0DAF};
constexpr place_w<1> seat_block_0e2b{0x0E2B};
constexpr place_w<1> seat_block_0e69{0x0E69};
constexpr place_w<1> seat_block_0f7b{0x0F7B};
constexpr place_w<1> seat_block_1118{0x1118};
constexpr place_w<1> seat_block_12e8{0x12E8};
constexpr place_w<1> seat_block_1492{0x1492};
constexpr place_w<2> boss_dialog_step{0x7A8E};  // the boss dialog's step
constexpr place_w<2> quaddle_enabled{0x7A9E};  // the falling-blocks game may start
constexpr place_w<2> glyph_shift{0x8F3A};  // text drawing: x mod 8
constexpr place_w<1> seat_block_8f5e{0x8F5E};
constexpr place_w<2> popup_handle{0x8FE0};  // the popup's handle
constexpr place_w<1> seat_block_906c{0x906C};
// network savegame (core/mpsave.cpp): the starts of a human's private blocks without a name yet
constexpr place_w<2> audience_chart_day{0x79F8, 3};  // 0 yesterday, 1 today, 2 the last seven days
constexpr place_w<2> planner_chart_kind{0x7A6E};     // 0 audience chart, else the image chart
constexpr place_w<4> human_state_dword{0x7AFE};      // a player's own double word, kept per human
// seat requests (core/seat_rules.cpp)
constexpr place_w<2> caught_by{0x7A16};       // the station whose room the player was caught in
constexpr place_w<4> bounty{0x7AE2};          // what the next catch costs
constexpr place_w<4> bounty_paid{0x7AF2};     // what the last catch cost
constexpr place_w<2> bld_camera_floor{0x8A5C};  // the floor the building view's camera shows
constexpr place_w<1> status_time_template{0x05B7, 10};  // "#02d:#02d": the status line's time
constexpr place_w<2> tv_channel{0x79FE};
constexpr place_w<2> boss_empty_programmes{0x7A02};
constexpr place_w<2> boss_empty_ads{0x7A04};
constexpr place_w<2> rudar_boss_note{0x7A06};
constexpr place_w<2> boss_dialog_state{0x7A0E};
constexpr place_w<2> tv_switch{0x7A10};
constexpr place_w<2> music_switch{0x7A12};
constexpr place_w<2> onair_topicality{0x7A14};
constexpr place_w<2> office_paper_pile{0x7A24};
constexpr place_w<2> dealer_pose{0x7A26};
constexpr place_w<2> bld_full_redraw{0x7A2C};
constexpr place_w<2> estate_wealth{0x7A2E};
constexpr place_w<2> tvfam_switch{0x7A30};
constexpr place_w<2> boss_talk_state{0x7A32};
constexpr place_w<2> figure_look_alt{0x7A34};
constexpr place_w<2> room_owner{0x7A36};
constexpr place_w<2> room_anim_flag{0x7A38};
constexpr place_w<2> present_view_only{0x7A44};
constexpr place_w<2> mouse_motion{0x7A48, 2};
constexpr place_w<2> mouse_buttons{0x7A4C};
constexpr place_w<2> elevator_speed{0x7A4E};
constexpr place_w<2> anim_rate{0x7A50};
constexpr place_w<2> estate_decor{0x7A52};
constexpr place_w<2> fired_station{0x7A54};
constexpr place_w<2> npc_event_kind{0x7A5C};
constexpr place_w<2> raid_target{0x7A5E};
constexpr place_w<2> tv_titles_stale{0x7A60};
constexpr place_w<2> npc_event_state{0x7A68};
constexpr place_w<2> newsroom_scroll{0x7A70};
constexpr place_w<2> newsroom_category{0x7A72};
constexpr place_w<2> quaddle_state{0x7A74};
constexpr place_w<2> quaddle_score{0x7A76};
constexpr place_w<2> quaddle_piece{0x7A78};
constexpr place_w<2> quaddle_next{0x7A7A};
constexpr place_w<2> quaddle_rot{0x7A7C};
constexpr place_w<2> quaddle_interval{0x7A7E};
constexpr place_w<2> quaddle_lines{0x7A80};
constexpr place_w<2> quaddle_cmd{0x7A82};
constexpr place_w<2> quaddle_best{0x7A84};
constexpr place_w<2> bit_word{0x7A86};
constexpr place_w<2> raid_state{0x7A88};
constexpr place_w<2> bld_entering{0x7A8A};
constexpr place_w<2> roomboard_entry_time{0x7A8C};
constexpr place_w<2> clock_paused{0x7A92};
constexpr place_w<2> difficulty{0x7A94};
constexpr place_w<2> newsroom_warn{0x7A96};
constexpr place_w<2> save_failed{0x7A98};
constexpr place_w<2> pause_request{0x7A9A};
constexpr place_w<4> credit{0x7ADE};
constexpr place_w<2> own_figure{0x7B12};
constexpr place_w<2> frame_click{0x7B14};
constexpr place_w<2> cursor_drawn_x{0x7B26};
constexpr place_w<4> lot_marker_bank{0x7B32};
constexpr place_w<2> cursor_drawn_y{0x7B36};
constexpr place_w<30> figures{0x7B42, 6};
constexpr place_w<2> cursor_x{0x7BF6};
constexpr place_w<2> cursor_y{0x7BF8};
constexpr place_w<4> tv_family_room{0x7BFC};
constexpr place_w<6> packed_banks{0x7C00, 3};
constexpr place_w<2> game_state{0x7C78};
constexpr place_w<4> population_map{0x7C7E};
constexpr place_w<122> floors{0x7C82, 14};
constexpr place_w<16> tvfam_member{0x832E, 5};
constexpr place_w<4> res16_bank{0x837E};
constexpr place_w<4> font0_bank{0x8386};
constexpr place_w<2> figure_size_b{0x838A};  // second term of a figure picture's size
constexpr place_w<2> current_room{0x838C};
constexpr place_w<2> figure_size_a{0x838E};  // first term of a figure picture's size
constexpr place_w<4> game_texts{0x8390, 430};
constexpr place_w<2> room_stack{0x8A48, 12};
constexpr place_w<8> door_index{0x8A58, 13, 1};  // from 0x8A60: floor f at + 8f, slot at + 2
constexpr place_w<4> text_pool{0x8AC8};
constexpr place_w<2> cursor_show_count{0x8ACC};
constexpr place_w<1> quaddle_well{0x8AD4, 200};  // + column + 10 row
constexpr place_w<2> room_mode{0x8BA4};
constexpr place_w<2> current_player{0x8BA8};
constexpr place_w<4> coverage_map{0x8BAA};
constexpr place_w<4> game_texts_buf{0x8BAE};
constexpr place_w<4> slot_names{0x8BB2, 10};
constexpr place_w<2> elevator_floor{0x8BDA};
constexpr place_w<23> player_record{0x8BDC, 4};
constexpr place_w<2> bld_camera{0x8C4E};
constexpr place_w<4> tvfam_sprite_area{0x8C50};
constexpr place_w<2> elevator_queue_count{0x8C54};
constexpr place_w<2> tvfam_new_programme{0x8C5A};
constexpr place_w<2> bld_scenery_dirty{0x8C6A};
constexpr place_w<2> elevator_queue{0x8C6C, 6};
constexpr place_w<2> res_present_list{0x8C7C, 601};  // count, then the present resource numbers
constexpr place_w<4> background_tmp{0x8E7E};
constexpr place_w<4> screen_bitmap{0x8E82};
constexpr place_w<4> status_strip_bg{0x8E86};
constexpr place_w<4> status_window_bitmap{0x8E8A};
constexpr place_w<2> room_stack_depth{0x8E8E};
constexpr place_w<4> cursor_buf_new{0x8E90};
constexpr place_w<4> cursor_sprites{0x8E94, 5};
constexpr place_w<4> status_strip{0x8EA8};
constexpr place_w<4> rand_base{0x8EAC};
constexpr place_w<2> rand_base_low{rand_base.off};  // the low word: what seeds the generator
constexpr place_w<2> disk_words{0x8EB0, 2};  // set to 1 and 0 at start; the second names the drive
constexpr place_w<4> panel_bitmap{0x8ED2};
constexpr place_w<4> cursor_buf_work{0x8ED6};
constexpr place_w<4> view_bitmap{0x8EDA};
constexpr place_w<4> cursor_buf_old{0x8EDE};
constexpr place_w<4> popup_slots{0x8EE2, 5};
constexpr place_w<2> text_bank_res{0x8EF8};
constexpr place_w<2> hotspot_id{0x8F03};  // a word: ids stay below 128, so its high byte is 0
constexpr place_w<1> hotspot_id_low{hotspot_id.off};  // the byte the hotspot writers store
constexpr place_w<4> current_player_record{0x8F19};
constexpr place_w<2> drag_pos_x{0x8F1E};
constexpr place_w<2> drag_pos_y{0x8F20};
constexpr place_w<2> cursor_shape_stack{0x8F22, 5};
constexpr place_w<2> quaddle_pos_x{0x8F2C};
constexpr place_w<2> quaddle_pos_y{0x8F2E};
constexpr place_w<2> quaddle_prev_y{0x8F30};
constexpr place_w<2> quaddle_prev_piece{0x8F32};
constexpr place_w<2> quaddle_prev_rot{0x8F34};
constexpr place_w<4> atlas_ptr{0x8F4E};
constexpr place_w<4> initdata_buf{0x8FB0};
constexpr place_w<2> image_delta{0x8FB4, 4};
constexpr place_w<4> save_buffer{0x8FCA};
constexpr place_w<2> save_pos{0x8FCE};
constexpr place_w<2> save_mode{0x8FD0};
constexpr place_w<2> ui_box_stack{0x9008, 5};
constexpr place_w<1> timer_window{0x902C, 32};  // always in emulated memory
constexpr place_w<2> timer_ticks{0x9034};
constexpr place_w<4> res_index{0xA686};
constexpr place_w<2> res_open_flag{0xA68A};
constexpr place_w<2> res_file_count{0xA68C};
constexpr place_w<2> res_handles{0xA68E, 2};
// The screen primitives: room frame bank (picture 4), atlas target and the atlas presets.
constexpr place_w<4> border_bank{0x8B9C};
constexpr place_w<2> atlas_preset_x{0x8F44};
constexpr place_w<2> atlas_preset_y{0x8F46};
constexpr place_w<2> atlas_preset_ofs{0x8F48};
constexpr place_w<4> atlas_target{0x8F4A};
// Text: 0 the game font (step 8), 1 the room's small font (step 7), else the small font, step 0.
constexpr place_w<2> font_selector{0x8BA6};
// Frames and popups: the two frame glyph sets (style 1, every other style), the glyph record the
// frame painter fills (glyph, shift, target, column, y), the frame's target and set, the tile-box
// styles' first entries, and the popup slots' places beside their save pointers (popup_slots).
constexpr place_w<4> frame_glyphs_1{0x7B0A};
constexpr place_w<4> frame_glyphs{0x7B0E};
constexpr place_w<2> frame_glyph_rec{0x8F36, 7};
constexpr place_w<4> frame_target{0x8F52};
constexpr place_w<4> frame_set{0x8F56};
constexpr place_w<1> tile_box_styles{0x1330, 8};
constexpr place_w<2> popup_x{0x7B28, 5};
constexpr place_w<2> popup_y{0x7B38, 5};
constexpr place_w<2> popup_w{0x8C3A, 5};
constexpr place_w<2> popup_h{0x8C44, 5};
constexpr place_w<2> popup_flag{0x8C60, 5};
constexpr place_w<4> popup_last_slot{0x7ACE};
// Cursor, drag image and panel: the count cursor_hide leaves (s32), the arrow-sized buffers parked
// during a drag (save-under, composition, third), the arrow keys' last direction and step, the
// panel's background and tile banks (panel_bank holds its sprites).
constexpr place_w<4> cursor_hide_count{0x7AC2};
constexpr place_w<4> cursor_bufs_parked{0x7B18, 3};
constexpr place_w<2> key_last_dir{0xD38};
constexpr place_w<2> key_step{0xD3A};
constexpr place_w<4> panel_bg_bank{0x8C78};
constexpr place_w<4> panel_tile_bank{0x79BE};
// Boxes and status lines: the money line's template ("#_6l") and the word that holds the status
// strip off the display.
constexpr place_w<1> money_template{0x1346, 5};
constexpr place_w<2> status_hold{0x7A6C};
constexpr place_w<1> blank_text{0x145C, 2};  // " ": the viewers line before the evening and at night
// Room clicks and dialogs (src/rooms): the box stack's count; the disk prompt's drawn and saved
// screens; the language prompt's saved screen (160 x 40 bitmaps).
constexpr place_w<2> ui_box_count{0x14F0};
constexpr place_w<4> disk_prompt_bitmap{0x8FFC};
constexpr place_w<4> disk_prompt_saved{0x9000};
constexpr place_w<4> lang_prompt_saved{0x9004};
constexpr place_w<2> event_pending{0x7A3A, 4};  // + 2p: station p has an event text in its office
// The falling-blocks screen: its popup's handle and the templates of lines, level, score and best.
constexpr place_w<2> quaddle_popup{0x8FFA};
constexpr place_w<5> quaddle_number_tpl{0x153D, 4};  // "#04d", "#_4d", "#04d", "#04d"
// Status windows: the titles of the programme on air, the texts and templates of the channel status,
// and the tooltip window's place and size that the status bands and text window share.
constexpr place_w<1> programme_title{0x777C, 150};
constexpr place_w<1> episode_title{0x7812, 150};
constexpr place_w<1> status_part_film{0x10AE, 2};      // " "
constexpr place_w<1> status_film_tpl{0x10B0, 8};       // "#s~#s#s"
constexpr place_w<1> status_part_series{0x10B8, 2};    // " "
constexpr place_w<1> status_series_tpl{0x10BA, 14};    // "#s~#s~#d.#s#s"
constexpr place_w<1> status_unknown_spots{0x10C8, 4};  // "???"
constexpr place_w<1> status_viewers_tpl{0x10CC, 28};   // "**** #5s ***** (#_2d%) ****"
constexpr place_w<1> status_viewers_tpl_small{0x10E8, 27};  // "**** #6s **** (#_2d%) ****"
constexpr place_w<2> tooltip_row{0x8F66};   // also the start hour of the programme on air
constexpr place_w<2> tooltip_item{0x8F9E};  // also its film or series number
constexpr place_w<2> tooltip_x{0x8F68};
constexpr place_w<2> tooltip_y{0x8F6A};
constexpr place_w<2> tooltip_lines{0x8FA6};
constexpr place_w<2> tooltip_width{0x8FAA};
// Tooltips (screens/tooltip.cpp): the shown tooltip's place, room and room mode, the cursor at the
// last map tooltip, the layout strings of the text tooltips, the window's text slots and layout,
// and what the hit test hands to the cards.
constexpr place_w<2> tooltip_shown_x{0xE84};
constexpr place_w<2> tooltip_shown_y{0xE86};
constexpr place_w<2> tooltip_room{0xE88};
constexpr place_w<2> tooltip_room_mode{0xE8A};
constexpr place_w<2> tooltip_map_cursor{0xE8C, 2};
constexpr place_w<1> tooltip_layout_day{0xE90, 4};     // "-01"
constexpr place_w<1> tooltip_layout_door{0xE94, 28};   // "107 --- 1-- --- 1-- --- 1--"
constexpr place_w<1> tooltip_layout_vizar{0xEB0, 12};  // "303 1-- 1--"
constexpr place_w<1> tooltip_layout_agency{0xEBC, 8};  // "302 2--"
constexpr place_w<2> tooltip_door_pos{0x8F5A, 2};
constexpr place_w<4> tooltip_viewers{0x8F5E};
constexpr place_w<2> tooltip_viewers_low{tooltip_viewers.off};  // the low word, as the card texts print it
constexpr place_w<4> tooltip_share{0x8F62};
constexpr place_w<2> tooltip_share_low{tooltip_share.off};
constexpr place_w<4> tooltip_text{0x8F6C, 7};
constexpr place_w<4> tooltip_layout{0x8F88};
constexpr place_w<2> tooltip_hour{0x8F8C};
constexpr place_w<2> tooltip_episode{0x8F8E};  // also the item card's frame choice
constexpr place_w<2> tooltip_hour_prev{0x8F90};
constexpr place_w<2> tooltip_episode_prev{0x8F92};
constexpr place_w<2> tooltip_script{0x8F96, 2};
constexpr place_w<2> tooltip_cursor_hidden{0x8F9A};
constexpr place_w<2> tooltip_erase{0x8F9C};
constexpr place_w<2> tooltip_index{0x8FA0};
constexpr place_w<2> tooltip_sel{0x8FA8};
// Tooltip cards (screens/cards.cpp): the genre of a result card, and the constant texts the cards
// format or point to: blanks, empty texts, price templates, "(---)" marks and layout strings.
constexpr place_w<2> tooltip_genre{0x8F94};
constexpr place_w<1> card_blank_series{0xECC, 2};       // " "
constexpr place_w<1> card_series_price{0xF2E, 5};       // "$ #l"
constexpr place_w<1> card_site_layout{0xF33, 16};       // "204 1-- 2-- 1--"
constexpr place_w<1> card_slot_layout{0xF43, 16};       // "204 1-- 2-- 1--"
constexpr place_w<1> card_ad_layout{0xF7B, 44};         // "311 223 2-- 2-- 133 1-- 2-- 141 203 2-- 2--"
constexpr place_w<1> card_blank_script{0xFA7, 2};       // " "
constexpr place_w<1> card_script_price{0xFC9, 5};       // "$ #l"
constexpr place_w<1> card_mark_parts{0xFCE, 6};         // "(---)"
constexpr place_w<1> card_empty_film{0xFE0, 1};         // ""
constexpr place_w<1> card_mark_film{0xFE1, 6};          // "(---)"
constexpr place_w<1> card_mark_series{0xFE7, 6};        // "(---)"
constexpr place_w<1> card_actor_layout{0x1063, 28};     // "107 1-- 1-- 1-- 1-- 1-- 1--"
constexpr place_w<1> card_blank_audience{0x1103, 2};    // " "
constexpr place_w<1> card_empty_genre{0x110A, 1};       // ""
constexpr place_w<1> card_blank_year{0x1112, 2};        // " "
constexpr place_w<1> card_blank_counter{0x1114, 2};     // " "
constexpr place_w<1> card_blank_live{0x1116, 2};        // " "
// The gift catalogue's price template (screens/studio.cpp).
constexpr place_w<1> gift_price_tpl{0x1478, 5};  // "#_6l"
// The statistics chart (screens/chart.cpp): its number templates.
constexpr place_w<1> chart_pct_tpl{0x147D, 4};         // "#d%"
constexpr place_w<1> chart_label_tpl{0x1481, 5};       // "#_3d"
constexpr place_w<1> chart_label_pct_tpl{0x1486, 6};   // "#_3d%"
constexpr place_w<1> chart_hour_tpl{0x148C, 5};        // "#02d"
// The production shop's card (screens/shop.cpp): its templates.
constexpr place_w<1> shop_actor_tpl{0x145E, 20};  // "$ #l~#32f~#32f~#32f"
constexpr place_w<1> shop_name_tpl{0x1472, 3};    // "#s"
constexpr place_w<1> shop_price_tpl{0x1475, 3};   // "#l"
// Room decorations (screens/decor.cpp): the screenplays on the agency's table and the tables of the
// office's paper pile and the estate agent's wealth.
constexpr place_w<2> agency_script_x{0x7A1A, 5};     // x of place i, 0 or below: none shown
constexpr place_w<4> paper_pile_places{0xDAF, 31};   // {x, y}
constexpr place_w<6> paper_small_pile{0xE2B, 5};     // {dx, dy, entry}
constexpr place_w<2> wealth_stack_rows{0xE49, 4};    // {x, y} bytes
constexpr place_w<2> wealth_columns{0xE51, 8};       // {x, y} bytes
constexpr place_w<2> wealth_picture_places{0xE61, 4};  // {x, y} bytes by level
// Room animations (screens/anim.cpp): the scene's counters, the agency's flying screenplays and the
// scenes' position tables; the ending's frame table (screens/ending.cpp).
constexpr place_w<2> anim_step{0xD3C};
constexpr place_w<2> anim_aux{0xD3E};              // a random picture or a repeat count
constexpr place_w<2> archive_anim_mark{0xD40};
constexpr place_w<2> news_picture{0xD42};          // the newsroom's last random picture, -1 none
constexpr place_w<4> flight_saved_1{0xD44};        // 24 x 12 of screen under the first flight
constexpr place_w<2> flight_pos_1{0xD48, 2};       // x, y
constexpr place_w<4> flight_saved_2{0xD4C};        // 32 x 20 under the second
constexpr place_w<2> flight_pos_2{0xD50, 2};
constexpr place_w<4> flight_saved_3{0xD54};        // only ever freed
constexpr place_w<3> studio_box_steps{0xD5C, 4};   // {entry, x, y} bytes
constexpr place_w<2> market_pack_places{0xD68, 3};   // {x, y} bytes
constexpr place_w<2> market_walk_places{0xD6E, 7};   // {x, y} bytes
constexpr place_w<2> estate_anim_places{0xD7C, 4};   // {x, y} bytes by wealth level
constexpr place_w<3> agency_throw_steps{0xD84, 8};   // {entry, x, y} bytes
constexpr place_w<2> anim_div_count{0xD9C};
constexpr place_w<4> ending_frames{0xE69, 6};        // {frame, entry, x, y} bytes
// The TV family (screens/tvfam.cpp): the switch's state (0 off, 1 switching off, 2 on, 3 on) and
// its covering bar pairs, member 4's picture by step in state 2, and the word that holds the display.
constexpr auto tv_switch_state = tv_switch_mode;
constexpr auto tv_switch_step = tv_switch_frames;
constexpr place_w<1> tv_child_steps{0xD9D, 17, 1};  // steps 1..17 (0xD9E..0xDAE)
constexpr auto tvfam_hold = status_hold;
// The shop for shopping-list items: the list shown, its category, the first actor and list place.
constexpr place_w<2> shop_list{0x79E0};
constexpr place_w<2> shop_category{0x79E2};
constexpr place_w<2> shop_actor_first{0x79E4};
constexpr place_w<2> shop_place_first{0x79E6};
// Room screens (screens/planner.cpp): the popup slots the planner's archive and contract popups keep
// between their open and close.
constexpr place_w<2> archive_popup_slot{0x8FD2};
constexpr place_w<2> contract_popup_slot{0x8FD8};
constexpr place_w<2> case_popup_slot{0x8FD4};
// The carried case's rectangle of each kind 1..7: signed cells x0, y0, x1, y1.
constexpr place_w<4> case_rects{0x12E4, 7, 1};  // kind k at + 4k
constexpr place_w<2> series_popup_slot{0x8FD6};
constexpr place_w<2> news_slots_popup_slot{0x8FDA};
constexpr place_w<2> news_inbox_popup_slot{0x8FDC};
constexpr place_w<2> auction_popup_slot{0x8FDE};
// The newsroom: the agencies' picture x (agencies 1..3), the category styles of the slots (categories
// 1..6 at + c) and of the inbox (1..3 at + c), and the news templates' default part order.
constexpr place_w<1> agency_picture_x{0x1337, 3, 1};
constexpr place_w<1> news_slot_styles{0x133A, 6, 1};
constexpr place_w<1> news_inbox_styles{0x133D, 3, 1};
constexpr place_w<1> news_part_order{0x1341, 5};

// Rules and economy (src/rules): live counters and the places of the rules beside them.
constexpr place_w<2> live29_counter{0x7A42};   // repetitions of live film 29 left
constexpr place_w<2> live187_counter{0x7A9C};  // repetitions of live film 187 left
constexpr auto programme_rating = onair_value;  // + 2p: the hour's programme rating of station p
// The audience model: two more copies of the class values, each read by its own routine, and the
// covered population west (word columns 0..10) and east (10..20) after each coverage build.
constexpr place_w<2> population_per_class_2{0x127C, 4};
constexpr place_w<2> population_per_class_3{0x1284, 4};
constexpr place_w<4> half_sum_west{0x7AD2};
constexpr place_w<4> half_sum_east{0x7AD6};
// The hourly ranking's scratch words beside image_delta: each station's comparison value (+ 2p;
// -1 out of play, -2 placed) and the stations in first, middle and last place.
constexpr place_w<2> rank_value{0x8FBC, 4};
constexpr place_w<2> rank_place{0x8FC4, 3};
static_assert(image_delta.end() == rank_value.off && rank_value.end() == rank_place.off);
// Doors: the bounty on the intruder of each station (+ 4p; doubles with each catch, at most
// 200000; the word at + 0 is the seats' catch notice's), the last catch (station and amount), the day event's door and floor, the master key bits.
constexpr place_w<4> intruder_bounty{0x7AE2, 3, 1};
constexpr place_w<2> caught_station{0x7A16};
constexpr auto ai_door_station = caught_station;  // the computer players' door-message station
constexpr place_w<4> caught_amount{0x7AF2};
constexpr place_w<2> event_door{0x7A64};
constexpr place_w<2> event_floor{0x7A66};
constexpr auto event_stage = npc_event_state;
constexpr auto master_key_bits = bit_word;
static_assert(credit.end() == intruder_bounty.off && intruder_bounty.end() == caught_amount.off);
// Amounts in millions: the templates "#d,#d" (tenths) and "#d,#+02d" (hundredths).
constexpr place_w<1> millions_tenths{0x12C4, 6};
constexpr place_w<1> millions_hundredths{0x12CA, 9};
static_assert(agency_min_image.end() == rudar_image_bonus.at(1) && millions_tenths.end() == millions_hundredths.off &&
              millions_hundredths.end() <= trendy_aired_by.off);
static_assert(population_per_class.end() == population_per_class_2.off &&
              population_per_class_2.end() == population_per_class_3.off &&
              population_per_class_3.end() == tx_price_steps.off);

// Rules events (src/rules/auction.cpp, award.cpp, events.cpp, studios.cpp): the office letters
// (+ 2p; + 0 doubles as the elevator's served figure), the day event's state words (+ 2 kind, kinds
// 1..3; + 0 is the fired station) and what the bomb leaves behind.
constexpr place_w<2> office_letter{0x7A3A, 4};
constexpr place_w<2> elevator_served_figure{office_letter.at(0)};
constexpr place_w<2> event_state_word{0x7A54, 4};
constexpr place_w<2> destroyed_target{0x7A6A};  // 72 room 19 destroyed, 73 room 18, else 0
// The update ends a kind through the planner's word table: + 2t for the destroyed target t.
constexpr auto destroyed_kind_base = planner_day_offset;
constexpr auto rudar_winner = rudar_boss_note;
constexpr place_w<8> gift_price{0x724C};  // s32 price of Vizar gift g at + 8g
static_assert(office_letter.end() == live29_counter.off && fired_station.off == event_state_word.off &&
              destroyed_kind_base.off + 2 * 72 == event_state_word.at(1));

// Game main and the room loop: the start-up's banks and buffers, and the frame's throttle words.
constexpr place_w<2> start_flag_7a28{0x7A28};  // 1 at start; no reader known here
constexpr place_w<2> start_word_8e7c{0x8E7C};  // 2 at start; no reader known here
constexpr place_w<4> palette_buf{0x8AD0};      // a palette between its load and the DAC
constexpr place_w<4> band_end_bank{0x8C5C};    // picture 2; its headers feed the cursor shapes and frame glyphs
constexpr place_w<4> band_tile_bank{0x8BA0};   // picture 7
constexpr place_w<4> res6_bank{0x8C56};
constexpr place_w<4> res13_bank{0x8382};
constexpr place_w<4> res9_bank{0x8C78};
constexpr place_w<4> res10_bank{0x79BE};
constexpr place_w<2> figure_stride{0x8ACE};
constexpr place_w<2> room_change_word{0x7A18};  // cleared at every room change; no reader known here
constexpr place_w<2> boss_dialog_step_2{0x7A90};
constexpr place_w<2> cursor_shape_depth{0xD2A};
constexpr place_w<2> entry_mark{0xD35};  // "[" and its zero: the text entry's cursor
constexpr auto tvfam_fill = tvfam_new_programme;  // the TV family's sprite area: next free offset

// Places the savegame keeps whole; the computer stations' working state among them.
constexpr place_w<2> saved_word_f0{0xF0};  // no reader known; kept as the game keeps it
constexpr place_w<2> vizar_miss_count{0x2441};  // nights in a row without the Vizar film
constexpr place_w<16> tx_scan{0x2443, 4};       // transmitter scan record of station p
constexpr place_w<1> ai_state{0x24E5, 45};      // computer slots' goals and counters
constexpr place_w<77> ai_purchase_plan{0x2512, 4};  // station p at + 77p, record k at + 11k
constexpr place_w<3> ai_production{0x264A, 4};      // studio, count and state of station p's production
constexpr place_w<1> ai_contract_unbooked{0x15ED};  // 1 when a contract found nothing to book
constexpr place_w<1> ai_fill_key_wait{0x15EC};      // computer players' schedule: above 0 waits for a key
constexpr place_w<4> saved_block_71e0{0x71E0};
// Filled from the init data resource with the places around them; no reader known here.
constexpr place_w<96> initdata_block_268e{0x268E};
constexpr place_w<384> initdata_block_6235{0x6235};
constexpr place_w<1> ai_budget_slot{0x7245, 2};      // history entry of computer slot k
constexpr place_w<2> ai_last_planned{0x72B2, 4};
constexpr place_w<8> saved_block_7478{0x7478};
constexpr place_w<2> rudar_state{0x7488, 5};         // category word, then the points of station p at + 2p
constexpr place_w<66> ai_bid_list{0x756A, 4};        // station p at + 66p, entry k of 6 bytes at + 6k
constexpr place_w<2> ai_bid_count{0x7730, 4};
constexpr place_w<6> ai_contract_needs{0x7764, 4};   // allowed genres u16, average minimum audience s32
constexpr place_w<1> odd_length_count{0x78B4, 8};    // + p today, + 4 + p tomorrow
constexpr place_w<1> vizar_present_flag{0x78BC, 2};  // per computer slot
constexpr place_w<4> satellite_viewers{0x7AB6, 20};
// Computer players (ai/): the fields of ai_state by slot i (0, 1) or station p, the budget's base
// shares (accounts 1..6) and the catch flag of the arrival test.
constexpr place_w<1> ai_goal{0x24E5, 2};            // signed byte; -1 after the day change
constexpr place_w<2> ai_goals{ai_goal.off};           // both computer players' goals at once
constexpr place_w<2> ai_step_count{0x24E7, 2};
constexpr place_w<2> ai_rebuild_count{0x24EB, 2};
constexpr place_w<2> ai_wait_start{0x24EF, 2};      // game seconds; 0 no wait running
constexpr place_w<2> ai_visit_goal5{0x24F3, 2};     // signed byte at + 2i
constexpr place_w<2> ai_visit_goal6{0x24F4, 2};     // signed byte at + 2i
constexpr place_w<2> ai_rating_audience{0x24F7, 4};  // yesterday's, station p at + 2p
constexpr place_w<2> ai_rating_quality{0x24FF, 4};
constexpr place_w<1> ai_acting_slot{0x2507};
constexpr place_w<1> ai_arrived{0x2508, 2};
constexpr place_w<1> ai_tx_flag{0x250A, 4};         // station p at + p
constexpr place_w<1> ai_scripts_quality{0x250E, 4};  // station p at + p
static_assert(ai_goal.off == ai_state.off && ai_scripts_quality.end() == ai_state.end());
constexpr place_w<1> ai_base_share{0x15EE, 6, 1};   // signed bytes 0x15EF.. for accounts 1..6
constexpr place_w<2> ai_catching{0x15F5};            // a catch throws the human out of the rooms
constexpr place_w<1> ai_bid_share{0x15F7, 4, 1};   // signed per cent, draws 1..4 from 0x15F8
static_assert(ai_base_share.end() == ai_catching.off && ai_catching.end() == ai_bid_share.at(0));
constexpr place_w<2> ai_news_threshold{0x15FC, 4};  // by image rank 0..3
static_assert(ai_bid_share.end() == ai_news_threshold.off);

// The LZW decoder's work variables.
constexpr place_w<1> lzw_unwind{0x906B, 160};   // a code's string, unwound back to front
constexpr place_w<1> lzw_last{0x910B};
constexpr place_w<4> lzw_dict{0x9110};
constexpr place_w<2> lzw_unwind_pos{0x9118};
constexpr place_w<2> lzw_code{0x911C};
constexpr place_w<2> lzw_width{0xA128};         // bits of a code
constexpr place_w<2> lzw_left{0xA12A};
constexpr place_w<4> lzw_out{0xA12C};
constexpr place_w<4> lzw_in{0xA230};
constexpr place_w<2> lzw_prev{0xA434};

// The Huffman bank unpacker's work variables.
constexpr place_w<4> huff_last_pix{0xA438};     // far pointer to the last pixel written
constexpr place_w<2> huff_new_pic{0xA43C};
constexpr place_w<4> huff_zero_children{0xA43E};  // the 0-children array, less 514
constexpr place_w<2> huff_done_pix{0xA442};
constexpr place_w<2> huff_total_lo{0xA444};
constexpr place_w<2> huff_height{0xA446};
constexpr place_w<2> huff_bits_left{0xA448};
constexpr place_w<2> huff_roots{0xA44A, 256};   // tree root per pixel value
constexpr place_w<2> huff_width{0xA64A};
constexpr place_w<2> huff_row{0xA64C};
constexpr place_w<2> huff_zeroed{0xA64E};
constexpr place_w<2> huff_first_leaf{0xA650};
constexpr place_w<4> huff_pix_left{0xA652};
constexpr place_w<2> huff_index{0xA656};
constexpr place_w<2> huff_node_limit{0xA658};
constexpr place_w<2> huff_cur{0xA65A};
constexpr place_w<4> huff_bank{0xA65C};
constexpr place_w<2> huff_units{0xA660};
constexpr place_w<2> huff_count{0xA662};
constexpr place_w<4> huff_base{0xA664};
constexpr place_w<4> huff_zero_alloc{0xA668};
constexpr place_w<2> huff_pic_off{0xA66C};
constexpr place_w<4> huff_packed{0xA66E};
constexpr place_w<2> huff_col{0xA672};
constexpr place_w<4> huff_one_alloc{0xA674};
constexpr place_w<2> huff_next_node{0xA678};
constexpr place_w<4> huff_one_children{0xA67E};  // the 1-children array, less 514
constexpr place_w<2> huff_fallback{0xA682};
constexpr place_w<2> huff_pic{0xA684};

// Places of the game program's runtime inside the same segment.
constexpr place_w<1> rt_divide_message{0x2F, 14};
constexpr place_w<1> rt_abort_message{0x3D, 30};
constexpr place_w<4> rt_cleanup_ptrs{0x1814, 3};
constexpr place_w<2> rt_stack_size{0x1820};
constexpr place_w<4> rt_heap_first{0x1824};
constexpr place_w<4> rt_heap_last{0x1828};
constexpr place_w<4> rt_rand_seed{0x1960};
constexpr place_w<2> rt_hook_offsets{0x1964, 3};
// The compiler runtime's own variables.
constexpr place_w<4> rt_saved_vectors{0x005B, 4};  // interrupts 0, 4, 5 and 6 as DOS had them
constexpr place_w<2> rt_argc{0x006B};
constexpr place_w<4> rt_argv{0x006D};
constexpr place_w<4> rt_environ{0x0071};
constexpr place_w<2> rt_env_len{0x0075};       // bytes of the environment block
constexpr place_w<2> rt_env_seg{0x0077};
constexpr place_w<2> rt_env_size{0x0079};      // bytes of the environment's pointer array
constexpr place_w<2> rt_psp_seg{0x007B};       // segment of the program's DOS block
constexpr place_w<2> rt_dos_version{0x007D};
constexpr place_w<2> rt_errno{0x007F};         // error number of the last failed call
constexpr place_w<2> rt_fpu{0x0081};
constexpr place_w<4> rt_start_ticks{0x0083};   // the BIOS tick count at start
constexpr place_w<4> rt_heap_start{0x0087};    // lowest break
constexpr place_w<4> rt_break{0x008B};         // the current break
constexpr place_w<4> rt_heap_end{0x008F};      // highest break; its segment bounds the DOS block
constexpr place_w<2> rt_mouse_delta{0x16A4, 2};
constexpr place_w<1> rt_saved_video_mode{0x16AC};
constexpr place_w<1> rt_key_table{0x16AE, 258};
constexpr place_w<1> rt_rsc_pattern{0x17B2, 6};
constexpr place_w<2> rt_dos_error{0x17B8};
constexpr place_w<1> rt_error_map{0x17BA, 89};  // error number for each DOS error code
constexpr place_w<2> rt_exit_count{0x1822};
constexpr place_w<1> rt_bss{0x196A, 36280};  // zeroed at start; the game's own places from here
constexpr place_w<4> rt_heap_rover{0x182C};     // entry into the ring of free blocks
constexpr place_w<2> rt_dos_block_kb{0x1830};
constexpr place_w<1> rt_char_class{0x1832, 257};
constexpr place_w<2> rt_file_flags{0x1934, 20};
constexpr place_w<2> rt_default_mode{0x195C};
constexpr place_w<2> rt_perm_mask{0x195E};
constexpr place_w<4> rt_exit_table{0xA6A2, 32};
constexpr place_w<2> screen_segment{0x16A8};
constexpr place_w<2> sound_mode{0x1604};  // 1: room music plays (an FM device and the intro exist)
constexpr place_w<2> song_loaded{0x1606};
constexpr place_w<2> song_requested{0x1608};
constexpr place_w<2> music_room_seen{0x160A};
// Far pointers of the sound module: driver, song, detection module, and the three buffers as allocated.
constexpr place_w<4> snd_driver{0x9014};
constexpr place_w<4> snd_song{0x9018};
constexpr place_w<4> snd_detect{0x901C};
constexpr place_w<4> snd_buffers{0x9020, 3};
constexpr place_w<4> snd_song_block{snd_buffers.at(0)};
constexpr place_w<4> snd_driver_block{snd_buffers.at(1)};
constexpr place_w<4> snd_detect_block{snd_buffers.at(2)};
// The intro player: its banks, streams and scene table, and the state of the running scene.
constexpr place_w<4> intro_bank{0x160C};             // the scene's background bank
constexpr place_w<4> intro_streams{0x1610, 3};       // frame streams 1..3 at(0..2); the first also the title bitmap
constexpr place_w<2> intro_stop{0x161C};             // a key or button ended the intro
constexpr place_w<8> intro_scenes{0x1616, 14, 1};    // rows at(1..14) from 0x161E: background, streams 1..3
constexpr place_w<2> intro_next_stream{0x168E};      // 1..3
constexpr place_w<2> intro_cycles{0x904C};
constexpr place_w<2> intro_y{0x904E};                // of the scene picture on the screen
constexpr place_w<2> intro_done{0x9050};
constexpr place_w<2> intro_scene{0x9052};
constexpr place_w<2> intro_step{0x9054};             // of the running stream; 0 none
constexpr place_w<4> intro_bitmap{0x9056};           // the 208 x 144 scene bitmap
constexpr place_w<4> intro_stream_start{0x905A};
constexpr place_w<2> intro_hold{0x905E};             // 1001 and up holds the picture
constexpr place_w<2> intro_ticks_per_step{0x9060};
constexpr place_w<4> intro_stream_pos{0x9062};       // advanced by each delta
constexpr place_w<2> intro_streams_per_cycle{0x9066};

// The day cycle: the status line's time template and the Rudar day counter.
constexpr auto rudar_day_counter = award_counter;
constexpr auto rudar_category = rudar_state;       // at(0); station p's points at(p)
constexpr place_w<4> studio_item_levels{0x2652, 32};  // + 4 kind + item: the bought items' levels
constexpr place_w<2> withdraw_list_init{0x12D6, 4};   // four zero words: the hour's withdraw list at start
constexpr place_w<1> actor_not_set{0x12DE, 10};       // "<not set>"

// ---- aliases: other names for the same places ----

constexpr auto world_idle = day_end_active;
constexpr auto day_change_flag = day_end_active;
constexpr auto font_tables = font_glyph_index;
constexpr auto door_message = building_message;  // the result of the door checks
constexpr auto door_reached = building_message;
constexpr auto ai_trend_genres = known_trends;
constexpr auto studio_index = current_studio;
constexpr auto options_switch = tvfam_switch;
constexpr auto programme_value = onair_topicality;
constexpr auto present_mode = present_view_only;
constexpr auto button_word = frame_click;
constexpr auto tooltip_refresh = status_window_dirty;
constexpr auto tooltip_visible = room_change_word;
constexpr place_w<2> chart_station{audience_chart_day.at(1)};  // the station of the planner's statistics
constexpr auto estate_wealth_level = estate_decor;  // 0..3 from the wealth
constexpr place_w<2> chart_mode{audience_chart_day.at(0)};    // 0 yesterday, 1 today, 2 seven days
constexpr place_w<2> chart_scale{audience_chart_day.at(2)};   // millions per 15 pixels of bar
constexpr auto news_rating = news_value;
constexpr auto genre_hour_ceiling = genre_hour_table;
constexpr auto news_hour_weight = news_hour_factor;
constexpr auto res_index_ptr = res_index;
constexpr auto archive_genre_shown = located_list;
constexpr auto seed_word = rand_base;
constexpr auto heap_first_block = rt_heap_first;
constexpr place_w<2> rt_hook_start{0x1964};   // rt_hook_offsets 0..2: start, exit, tick-count hooks
constexpr place_w<2> rt_hook_exit{0x1966};
constexpr place_w<2> rt_hook_ticks{0x1968};
constexpr auto heap_top_block = rt_heap_last;
constexpr auto heap_free_rover = rt_heap_rover;
constexpr auto rt_video_seg = screen_segment;
constexpr auto message_count = msg_count;
constexpr auto fired_player = fired_station;
constexpr auto arrow_save = cursor_buf_old;
constexpr place_w<4> arrow_picture{0x8E98};  // cursor shape 1 of cursor_sprites
constexpr auto transmitter_slots = transmitter_slot;
constexpr auto hourly_broadcast = hour_audience;
constexpr place_w<4> actor_text_bank{0x110};  // room slot 4 while a room shows actors
// The planner's clicks (rooms/planner.cpp, rooms/options.cpp): the contract index of the ad in hand,
// the drag texts of an ad taken from the schedule, from the contracts and displaced by a drop
// ("#*13s" each), and the Control-Center's switch bitmap.
constexpr place_w<2> planner_contract{0x79D8};
constexpr place_w<1> planner_ad_tpl{0x5C2, 6};
constexpr place_w<1> planner_contract_tpl{0x5C8, 6};
constexpr place_w<1> planner_ad_swap_tpl{0x5CE, 6};
constexpr auto options_switch_bitmap = actor_text_bank;
// The message queue and the finance report (rooms/messages.cpp): the title line of a produced
// programme ("#s #s #s"), the report's amount lines ("#_8l $" each, lines joined by '~') and the
// ledger it shows (1 today, 0 yesterday).
constexpr place_w<1> msg_title_tpl{0x155D, 9};
constexpr place_w<1> finance_lines_tpl{0x1566, 63};
constexpr place_w<1> finance_expenses_tpl{0x15A5, 7};
constexpr place_w<1> finance_income_lines_tpl{0x15AC, 21};
constexpr place_w<1> finance_income_tpl{0x15C1, 7};
constexpr place_w<1> finance_start_tpl{0x15C8, 7};
constexpr place_w<1> finance_balance_tpl{0x15CF, 21};
constexpr place_w<1> finance_end_tpl{0x15E4, 7};
constexpr auto finance_day = chart_mode;
// The archive (rooms/library.cpp): the item under the cursor during a drag, 1 while the genre
// counts are open, the counts shown for lists 1..11 and their template ("#v #s" lines), the case
// place a programme was taken from.
constexpr place_w<2> drag_item{0x8F09};
constexpr place_w<2> genre_counts_open{0x79D0};
constexpr place_w<2> genre_counts{0x8FE2, 11, 1};
constexpr place_w<1> genre_count_tpl{0x14FB, 66};
constexpr auto genre_count_popup = popup_handle;
constexpr auto case_pick_index = shown_station;
constexpr place_w<4> map_atlas{0x104};        // room slot 1 in the map's room
constexpr auto roomboard_carried_floor = shown_station;
constexpr auto roomboard_carried_door = located_list;
// The room's second picture bank doubles as the planner's frame bank.
constexpr place_w<4> border_bank_alt{room_slots.at(1)};
constexpr place_w<4> font1_bank{room_slots.at(2)};  // the room's third picture bank
constexpr place_w<4> tile_bank{room_slots.at(0)};   // the room's first picture bank: tile boxes
// The offer shelves: the saved shelf background (ad agency, screenplay agency, archive), the
// dealer's two 72 x 53 bitmaps of the area at (16, 18), and the dealer's saved shelf.
constexpr place_w<4> shelf_bg{room_slots.at(4)};
constexpr place_w<4> dealer_area_saved{room_slots.at(5)};
constexpr place_w<4> dealer_area_copy{room_slots.at(6)};
constexpr place_w<4> dealer_shelf_bg{room_slots.at(7)};

// building view (screens/building.cpp): its own places, and its names for places named above.
constexpr place_w<2> bld_top_floor{0x8A5C};          // floor of the view bitmap's top band (s16)
constexpr place_w<2> bld_last_top{0x11A4};           // bld_top_floor of the last render
constexpr place_w<2> bld_scenery_camera{0x11A6};     // camera of the last side-scenery draw (s16)
constexpr place_w<2> bld_drawing_floors{0x7A46};     // 1 while the floors are being drawn
constexpr place_w<3> door_kind_table{0x117D, 12, 1};  // kind 1..12 from 0x1180: entry, width, height
constexpr place_w<3> floor_number_tpl{0x11C6};       // "#d"
constexpr place_w<2> bld_bomb_timer{0x7A62};         // s16; 1000 and more: the explosion
constexpr place_w<2> bld_bomb_door{0x7A64};
constexpr place_w<2> bld_bomb_floor{0x7A66};
constexpr place_w<4> building_bank{0x8BA0};          // resource 7: sky, edges, floor line, walls, cabin
constexpr place_w<4> door_bank{0x8C56};              // resource 6: doors, decorations, elevator doors
constexpr place_w<4> sign_bank{0x8382};              // resource 13: logos, signs, sides, explosion
constexpr place_w<2> camera_scratch{0x8FAE};         // the riding figure's height
constexpr auto bld_redraw = bld_scenery_dirty;
constexpr auto bld_start_overlay = bld_full_redraw;
constexpr auto bld_light = bld_pictures_set;      // 1 day pictures, 2 night pictures
constexpr auto bld_view_bitmap = view_bitmap;
constexpr auto side_scenery_bank = bld_pictures;  // resource 5 by day, 14 by night
constexpr auto roof_bank = bld_pictures_2;        // resource 12
constexpr auto ground_bank = lot_marker_bank;     // resource 11
constexpr auto banner_bank = res16_bank;          // resource 16
constexpr auto game_phase = day_end_active;       // 2 while the new-game setup is shown

// figures and the elevator (screens/figures.cpp).
constexpr place_w<2> elevator_served{0x7A3A};        // the figure let into the cabin this frame, -1 none
constexpr auto figure_scratch = camera_scratch;   // the steps' scratch word
constexpr place_w<2> figure_scratch_2{0x8FAC};       // the animation's state, the greetings' phases

// The room board and the estate agent (rooms/roomboard.cpp, rooms/estate.cpp): the carried label's
// floor (its door and the displaced label's floor are roomboard_carried_*), the displaced label's
// door, the slot last examined, the studio clicked on the plan and the wealth level's base.
constexpr auto board_carry_floor = located_place;
constexpr auto board_displaced_door = archive_series_shown;
constexpr auto board_slot_a = camera_scratch;
constexpr auto board_slot_b = figure_scratch_2;
constexpr place_w<2> estate_studio{0x8F15};
constexpr place_w<4> wealth_base{0x7ADA};  // s32
// The save/load screen (rooms/saveload.cpp): the clock's template after a load, the TV family's
// pending redraw.
constexpr place_w<1> saveload_time_tpl{0x5DA, 10};  // "#02d:#02d"
constexpr auto tvfam_busy = tv_switch_mode;
// The ad agency (rooms/adagency.cpp): the dragged contract's ad id.
constexpr place_w<2> drag_ad{0x8EFC};
// The newsroom (rooms/newsroom.cpp): the dragged card's state and its box styles and templates.
constexpr place_w<2> news_card_unpaid{0x8EFA};  // 1 while a card from the inbox is in hand, unpaid
constexpr place_w<1> news_card_kind{0x603, 3, 1};    // the agency's box style: 22, 21, 24
constexpr place_w<1> news_card_tpl{0x613, 6};        // "#*51s"
constexpr place_w<1> news_card_line_tpl{0x619, 31};  // "*** #02d:00 #_5s ** $ #_5d ***"
// The boss's room and the new-game setup (rooms/boss.cpp, rooms/newgame.cpp): how room 3 starts, the
// speech's step, the dialog's state and answer, the answers per state and their texts, the quit and
// remark flags, the text shown and whether the answer box is closed, the speech's and Vizar's
// templates, the stations' name-field styles.
constexpr auto boss_entry_mode = boss_talk_state;    // 1 the boss speaks, 2 the dialog
constexpr auto boss_speech_state = boss_dialog_state;  // the day-start speech's step, 0..4
constexpr auto boss_talk = boss_dialog_step;           // signed: 0..5, -1 last reply shown, -2 over
constexpr auto boss_answer = boss_dialog_step_2;       // 1..count
constexpr auto fire_station = fired_station;
constexpr auto boss_credit = credit;                   // s32
constexpr place_w<2> boss_answer_counts{0x5E8, 5, 1};     // state d at 0x5E8 + 2d: 3, 2, 3, 3, 3
constexpr place_w<2> boss_quit_flag{0x5E8};
constexpr place_w<2> boss_remark_made{0x5E6};
constexpr place_w<6> boss_answer_table{0x1492, 15};       // {state, answer, text}; a state 0 row ends it
constexpr place_w<2> boss_last_text{0x14EC};
constexpr place_w<2> boss_answers_closed{0x14EE};
constexpr place_w<1> boss_pieces_tpl{0x607, 7};           // "#s#s#s"
constexpr place_w<1> boss_pair_tpl{0x60E, 5};             // "#s#s"
constexpr place_w<1> vizar_greeting_tpl{0x1551, 10};      // "#s #s, #s"
constexpr place_w<1> station_styles{0x14F1, 3, 1};        // station p at 0x14F1 + p: 4, 7, 5
// The supermarket and Vizar (rooms/presents.cpp): the dragged present, n or n + 100 while bought in
// this visit.
constexpr place_w<2> drag_present{0x8F0B};
// The transmitter map, the film dealer and the screenplay rooms (rooms/txmap.cpp, rooms/dealer.cpp,
// rooms/scripts.cpp): the station drawn and the slot selected, the computer players' offers and the
// sale dialog's popup; the dragged programme, screenplay and its episode or scene count, and the
// screenplay a studio swap hands to the cursor.
constexpr auto tx_shown = shown_station;
constexpr auto tx_selected = located_place;
constexpr place_w<4> tx_offers{0x8F0D, 2};  // s32, -1 no offer
constexpr place_w<2> tx_sale_popup{0x9012};
constexpr auto cursor_bounds = mouse_bounds;
// drag_item (the archive's block above): + 10000 while taken from the shelf in this visit.
constexpr auto drag_script = drag_present;
constexpr place_w<2> drag_aux{0x8F05};
constexpr place_w<2> swap_script{0x8F17};
constexpr place_w<2> swap_episode{0x8F07};
constexpr auto shopping_list_selected = shop_list;
// The shop's dragged value (an actor's index in the pool or a thing's level) and its copy.
constexpr auto shop_drag_value = drag_present;
constexpr auto shop_picked = planner_selection;
constexpr place_w<1> estimate_tpl{0x5D4, 6};      // "#s~#s"
constexpr place_w<1> shop_list_number_tpl{0x14F5, 3};    // "#d"
constexpr place_w<1> shop_list_selected_tpl{0x14F8, 3};  // "#d"

// building overlays and the fired sequence (screens/overlays.cpp, screens/fired.cpp).
constexpr place_w<1> label_tpl_office{0x11C9, 6};    // "#s #s": sign and manager name
constexpr place_w<1> label_tpl_room{0x11CF, 7};      // "#s #s ": sign and station's second name
constexpr place_w<1> label_tpl_studio{0x11D6, 7};    // "#s #s ": studio text and second name
constexpr place_w<1> fired_blank_1{0x11DD, 3};       // "  "
constexpr place_w<1> fired_blank_2{0x11E0, 3};       // "  "
constexpr place_w<10> fired_path_table{0x11A8, 3};   // station p at(p - 1): five {threshold x, step}
constexpr auto fired_tiles = map_atlas;           // resource 28 while the sequence runs
constexpr place_w<4> fired_sign{room_slots.at(2)};              // resource 29
constexpr place_w<4> fired_frames{room_slots.at(3)};            // resource 24 + p: the fired manager's eight frames
constexpr auto fired_end_pictures = actor_text_bank;  // resource 30 (the current player only)
constexpr place_w<4> fired_spare{room_slots.at(5)};             // a 296 x 61 bitmap (the current player only)

// ---- the records abut as the game lays them out ----

static_assert(dealer_shelf.end() == clip_rect.off && clip_rect.end() == drag_image.off);
static_assert(drag_grab.end() == quaddle_shapes.at(1));
static_assert(quaddle_shapes.end() == text_language.off);
static_assert(script_offer.end() == ad_offer.off && ad_offer.end() == dealer_offer.off);
static_assert(dealer_offer.end() == script_list.off && script_list.end() == auction_lot.off);
static_assert(auction_lot.end() == contract_slot.off && contract_slot.end() == programme_share_yesterday.off);
// Each station's 30-byte row holds yesterday's shares at +2h and today's at +14 + 2h.
static_assert(programme_share_yesterday.end() == news_hour_factor.off);
static_assert(quaddle_points.end() == quaddle_prev_x.off);
static_assert(news_nodes.end() == news_agency_list.off);
static_assert(news_agency_list.end() == 0x3933);
static_assert(day_schedule_yesterday.end() == news_templates.off && news_templates.end() == news_slots.off);
static_assert(news_slots.end() == news_value.off && news_value.end() == ads.off);
static_assert(ads.end() == day_schedule.off && day_schedule.end() == news_inbox.off);
static_assert(news_inbox.end() == ad_plan.off && ad_plan.end() == actor_pool.at(1));
static_assert(hour_rank_table.end() == hour_rank_yesterday.off && hour_rank_yesterday.end() == news_topics.off);
static_assert(news_topics.end() == text_bank_offsets.off && text_bank_offsets.end() == player_message.off);
static_assert(player_message.end() == frame_stamp.off && frame_stamp.end() == clock_acc.off);
static_assert(clock_acc.end() == news_carried.off && news_carried.end() == studios.off);
static_assert(film_text_cache.end() == series_text_cache.off && series_text_cache.end() == script_text_cache.off);
static_assert(script_text_cache.end() == viewers_week_avg.off && viewers_week_avg.end() == budget_plan.off);
static_assert(budget_plan.end() == library_lists.off && library_lists.end() == news_stories.off);
static_assert(news_stories.end() == screenplays_ptr.off && screenplays_ptr.end() == genre_hour_table.off);
static_assert(money_ledger.end() < msg_count.off);
static_assert(news_agency_count.end() == present_table.off);
static_assert(money_ledger_yesterday.end() == present_carried.off && present_carried.end() == programme_viewers_day.off);
static_assert(figures.end() == cursor_x.off);
static_assert(floors.end() == tvfam_member.off && tvfam_member.end() == res16_bank.off);
static_assert(game_texts.end() == room_stack.off && room_stack.end() == door_index.at(1));
static_assert(door_index.end() == text_pool.off);
static_assert(player_record.end() <= bld_camera.off);
static_assert(timer_ticks.off >= timer_window.off && timer_ticks.end() <= timer_window.end());
static_assert(vizar_miss_count.end() == tx_scan.off && tx_scan.end() == case_items.off);
static_assert(ai_state.end() == ai_purchase_plan.off && series_ptr.end() == ai_production.off);
static_assert(actor_pool.end() == actor_offers.off && actor_offers.end() == hour_rank_table.off);
static_assert(saved_block_71e0.end() == game_day.off && studios.end() == initdata_block_6235.off);
static_assert(ai_budget_slot.end() == msg_count.off && saved_block_7478.end() == shopping_list_count.off);
static_assert(rudar_state.end() == money_ledger_yesterday.off && ai_bid_list.end() == script_list_count.off);
static_assert(odd_length_count.end() == vizar_present_flag.off &&
              vizar_present_flag.end() == programme_viewers_yesterday.off);
// Record sizes and the places that hold them agree.
static_assert(ads.width == sizeof(ad_rec) && news_nodes.width == sizeof(news_node_rec));
static_assert(news_topics.width == sizeof(news_topic_rec) && news_templates.width == sizeof(news_template_rec));
static_assert(player_record.width == sizeof(player_rec) && budget_plan.width == sizeof(budget_plan_rec));
static_assert(transmitter_slot.width == 33 * sizeof(transmitter_rec));
static_assert(day_schedule.width == sizeof(day_schedule_rec) && contract_slot.width == 10 * sizeof(contract_rec));
static_assert(ad_plan.width == 11 * sizeof(ad_plan_rec) && library_lists.width == sizeof(library_rec));
static_assert(script_list.width == 10 * sizeof(script_carried_rec));
static_assert(shopping_list.width == 5 * sizeof(shopping_list_rec) && money_ledger.width == sizeof(money_ledger_rec));
static_assert(player_message.width == sizeof(player_message_rec) && auction_lot.width == sizeof(auction_lot_rec));
static_assert(ad_offer.width == sizeof(ad_offer_rec) && script_offer.width == sizeof(script_offer_rec));
static_assert(dealer_offer.width == sizeof(dealer_offer_rec) && dealer_shelf.width == sizeof(shelf_place_rec));
static_assert(news_agency_list.width == sizeof(news_item_rec) && news_inbox.width == 20 * sizeof(news_item_rec));
static_assert(news_slots.width == 4 * sizeof(news_item_rec) && news_carried.width == sizeof(news_item_rec));
static_assert(news_stories.width == sizeof(news_story_rec) && studios.width == sizeof(studio_rec));
static_assert(floors.width == sizeof(floor_rec) && figures.width == sizeof(figure_rec));
static_assert(res_handles.end() <= DGROUP_BYTES);
static_assert(window_buffer.off == room_slots.at(9) && actor_text_bank.off == room_slots.at(4) &&
              map_atlas.off == room_slots.at(1));
static_assert(snd_buffers.end() == timer_window.off);
static_assert(rt_hook_start.off == rt_hook_offsets.at(0) && rt_hook_exit.off == rt_hook_offsets.at(1) &&
              rt_hook_ticks.off == rt_hook_offsets.at(2) && rt_hook_offsets.end() == rt_bss.off);
static_assert(rt_bss.off == script_offer.off && rt_bss.end() <= DGROUP_BYTES);
static_assert(lzw_unwind.end() == lzw_last.off && huff_roots.end() == huff_width.off &&
              huff_pic.end() == res_index.off);
static_assert(anim_div_count.end() == tv_child_steps.at(1) && tv_child_steps.end() == paper_pile_places.off);
// The loader relocates the segment words of the runtime's three clean-up pointers.
static_assert(game_image::DATA_RELOCS[0] == rt_cleanup_ptrs.at(0) + 2u &&
              game_image::DATA_RELOCS[1] == rt_cleanup_ptrs.at(1) + 2u &&
              game_image::DATA_RELOCS[2] == rt_cleanup_ptrs.at(2) + 2u);
static_assert(rt_saved_vectors.end() == rt_argc.off && rt_start_ticks.end() == rt_heap_start.off);

}  // namespace ds
