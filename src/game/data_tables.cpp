// Loading the content tables once at start-up: films, series, screenplays, ads and the news
// content from their resources, the ads' names and slogans and the topic phrases of the language
// into one text pool, and the screenplays whose episodes share one block.
#include <initializer_list>

#include "game/res.h"
#include "game/natives.h"


namespace {

uint16_t language_res(int entry) {
  return dg_word(uint16_t(ds::language_row + 16 * dg_word(ds::text_language) + 2 * entry));
}

// A table larger than its resource allows is read to its capacity only.
void read_table(uint16_t res, uint32_t table, uint16_t capacity) {
  if (res_entry_size(res) > capacity)
    res_read_part(res, far_host(table), 0, capacity, R.AX);
  else
    res_read(res, far_host(table), R.AX);
}

uint32_t ad_field(uint16_t i, uint16_t field) {
  if (i <= 50) return dg_ptr(uint16_t(ds::ads + 24 * i + field));
  return far_make(uint16_t(ds::ADS_EXTRA_LIN >> 4), uint16_t(24 * i - 1224 + field));
}

}  // namespace

void strpool_add(uint16_t len, uint32_t dst) {
  native_prologue_a("strpool_add", 28);
  const uint32_t at = far_plus(dg_far(ds::text_pool), dg_word(ds::text_pool_used));
  const uint16_t pos = dg_word(ds::initdata_pos);
  far_memcpy(far_host(at), far_host(far_plus(dg_far(ds::initdata_buf), pos)), len);
  dg_set_word(ds::initdata_pos, uint16_t(pos + len));
  far_set_far(dst, 0, at);
  dg_set_word(ds::text_pool_used, uint16_t(dg_word(ds::text_pool_used) + len + 1));
}

void script_init_episodes() {
  native_prologue_a("script_init_episodes", 9);
  for (uint16_t s = 1; s <= 50; ++s) {
    loop_charge(49);
    const uint32_t rec = far_plus(dg_far(ds::screenplays_ptr), uint16_t(435 * s));
    if ((far_word(rec, 5) & 5) != 4) continue;
    for (uint16_t k = 1; k <= 9; ++k) {
      loop_charge(21);
      far_memcpy(far_host(far_plus(rec, uint16_t(8 + 35 * k))), far_host(far_plus(rec, 8)), 35);
    }
  }
}

void data_load_tables() {
  native_prologue_a("data_load_tables", 164);
  const uint16_t ad_texts = language_res(5), phrases = language_res(7);
  const uint16_t pool_size = uint16_t(res_exists(phrases, R.AX) + res_exists(ad_texts, R.AX));
  dg_set_far(ds::text_pool, mem_calloc(pool_size, 1));
  disk_access_begin(R.AX);

  read_table(201, dg_far(ds::films_ptr), uint16_t((g_nfilms + 1) * 23));
  read_table(202, dg_far(ds::series_ptr), uint16_t((g_nseries + 1) * 57));
  read_table(203, dg_far(ds::screenplays_ptr), 22185);
  if (int16_t(g_nads) > 50) {
    res_read_part(204, dg_host(ds::ads), 0, 1224, R.AX);
    res_read_part(204, host_addr(uint16_t(ds::ADS_EXTRA_LIN >> 4), 0), 1224, uint16_t((g_nads - 50) * 24), R.AX);
  } else {
    read_table(204, dg_ptr(ds::ads), 1224);
  }
  read_table(205, dg_ptr(ds::news_nodes), 4010);
  read_table(206, dg_ptr(ds::news_topics), 2856);
  read_table(48, dg_ptr(ds::news_templates), 714);

  // Ad names, then slogans: each group a table of lengths (place 0 unread) and the texts behind it.
  dg_set_word(ds::initdata_pos, 0);
  dg_set_far(ds::initdata_buf, mem_calloc(res_exists(ad_texts, R.AX), 1));
  res_read(ad_texts, far_host(dg_far(ds::initdata_buf)), R.AX);
  for (uint16_t field : {uint16_t(0), uint16_t(4)}) {
    const uint16_t base = dg_word(ds::initdata_pos);
    dg_set_word(ds::initdata_pos, uint16_t(base + 2 * g_nads + 2));
    for (int i = 1; i <= int16_t(g_nads); ++i) {
      loop_charge(field == 0 ? 22 : 24);
      const int16_t len = int16_t(far_word(dg_far(ds::initdata_buf), uint16_t(base + 2 * i)));
      if (len != 0) strpool_add(uint16_t(len), ad_field(uint16_t(i), field));
    }
  }
  uint32_t buf = dg_far(ds::initdata_buf);
  mem_free(uint16_t(buf), uint16_t(buf >> 16));

  // Topic phrases: 561 lengths, phrase k of topic t at length 10t + 1 + k, then the texts.
  const uint16_t size = res_exists(phrases, R.AX);
  dg_set_far(ds::initdata_buf, mem_calloc(size, 1));
  dg_set_word(ds::initdata_pos, 0);
  res_read(phrases, far_host(dg_far(ds::initdata_buf)), R.AX);
  dg_set_word(ds::initdata_pos, 1122);
  for (uint16_t t = 1; t <= 50; ++t) {
    loop_charge(38);
    for (uint16_t k = 0; k <= 9; ++k) {
      loop_charge(33);
      const int16_t len = int16_t(far_word(dg_far(ds::initdata_buf), uint16_t(2 * (10 * t + 1 + k))));
      if (len != 0) strpool_add(uint16_t(len), dg_ptr(uint16_t(ds::news_topics + 56 * t + 4 + 4 * k)));
    }
  }
  buf = dg_far(ds::initdata_buf);
  mem_free(uint16_t(buf), uint16_t(buf >> 16));
  disk_access_end(R.AX);
  script_init_episodes();
}
