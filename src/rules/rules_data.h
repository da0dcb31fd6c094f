// Small accessors the rules share: fields of the content records and of the station records, read
// and written through the far-pointer accessors so that offsets wrap as the game's own do.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/far.h"
#include "core/host_mem.h"
#include "core/ds_map.h"
#include "game/records.h"

namespace rules {


inline int16_t today() { return dg_s16(ds::game_day); }
inline uint16_t local_station() { return dg_word(ds::current_player); }

// Player record fields of station p.
template <uint16_t W>
inline ds::field_w<W> player_field(int p, ds::field_w<W> field) { return {uint16_t(ds::player_record.at(p) + field.off)}; }
inline bool out_of_play(int p) { return dg_byte(player_field(p, REC_FIELD(ds::player_rec, out_of_play))) != 0; }
inline int32_t cash(int p) { return dg_s32(player_field(p, REC_FIELD(ds::player_rec, cash))); }
inline void set_cash(int p, int32_t v) { dg_set_dword(player_field(p, REC_FIELD(ds::player_rec, cash)), v); }

// Films and series: a field of record i.
inline uint8_t film_byte(uint16_t i, ds::field_at<1> f) { return far_byte(rec_film(i), f); }
inline void film_set_byte(uint16_t i, ds::field_at<1> f, uint8_t v) { far_set_byte(rec_film(i), f, v); }
inline uint8_t series_byte(uint16_t i, ds::field_at<1> f) { return far_byte(rec_series(i), f); }
inline void series_set_byte(uint16_t i, ds::field_at<1> f, uint8_t v) { far_set_byte(rec_series(i), f, v); }
// Episode k (1..10) of a series: quality +3k, topicality +3k+1, flags +3k+2.
inline uint16_t episode_field(int k, int f) { return uint16_t(3 * k + f); }

// 16-bit and 32-bit arithmetic as the game does it: wrapping, signed.
inline int32_t mul32(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

}  // namespace rules
