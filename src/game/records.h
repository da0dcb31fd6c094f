// Far addresses of the game's 1-based records, wherever each lies: in the data segment, behind the
// data segment's far pointers to the heap tables, or at the fixed linear places of the records
// beyond the game's own counts. Read and write them through host_addr and its accessors.
#pragma once

#include <cstdint>

#include "core/far.h"
#include "core/host_mem.h"
#include "core/ds_map.h"

// Record i of a heap table: the table's far pointer plus size x i, the offset wrapping in its segment.
inline uint32_t rec_heap(uint16_t table_ptr, uint16_t size, uint16_t i) {
  const uint32_t base = dg_far(table_ptr);
  return far_make(uint16_t(base >> 16), uint16_t(base + size * i));
}
inline uint32_t rec_film(uint16_t i) { return rec_heap(ds::films_ptr, sizeof(ds::film_rec), i); }
inline uint32_t rec_series(uint16_t i) { return rec_heap(ds::series_ptr, sizeof(ds::series_rec), i); }
inline uint32_t rec_screenplay(uint16_t i) { return rec_heap(ds::screenplays_ptr, sizeof(ds::screenplay_rec), i); }

// Records 0 up to `own` in the data segment, the later ones from a fixed linear address.
inline uint32_t rec_split(const ds::place& p, uint16_t own, uint32_t extra_lin, uint16_t i) {
  if (i <= own) return far_make(DGROUP_SEG, p.at(i));
  const uint16_t seg = uint16_t(extra_lin >> 4);
  return far_make(seg, uint16_t((extra_lin & 15) + p.width * (i - own - 1)));
}
inline uint32_t rec_ad(uint16_t i) { return rec_split(ds::ads, 50, ds::ADS_EXTRA_LIN, i); }
inline uint32_t rec_ad_offer(uint16_t k) { return rec_split(ds::ad_offer, 10, ds::AD_OFFERS_EXTRA_LIN, k); }
inline uint32_t rec_dealer_offer(uint16_t o) { return rec_split(ds::dealer_offer, 10, ds::DEALER_EXTRA_LIN, o); }
inline uint32_t rec_shelf(uint16_t o) { return rec_split(ds::dealer_shelf, 10, ds::SHELF_EXTRA_LIN, o); }
inline uint32_t rec_lot(uint16_t l) { return rec_split(ds::auction_lot, 10, ds::LOTS_EXTRA_LIN, l); }
