// Loading the content tables once at start-up: films, series, screenplays, ads and the news
// content from their resources, the ads' names and slogans and the topic phrases of the language
// into one text pool, and the screenplays whose episodes share one block.
#include <initializer_list>

#include "game/res.h"
#include "stubs/natives.h"

using namespace gres;

namespace {

uint16_t language_res(int entry) {
  return dg_word(uint16_t(LANGUAGE_ROW + 16 * dg_word(TEXT_LANGUAGE) + 2 * entry));
}

// A table larger than its resource allows is read to its capacity only.
void read_table(uint16_t res, uint32_t table, uint16_t capacity) {
  if (res_entry_size(res) > capacity)
    res_read_part(res, far_host(table), 0, capacity, R.AX);
  else
    res_read(res, far_host(table), R.AX);
}

uint32_t ad_field(uint16_t i, uint16_t field) {
  if (i <= 50) return dg_ptr(uint16_t(ADS + 24 * i + field));
  return far_make(uint16_t(ds::ADS_EXTRA_LIN >> 4), uint16_t(24 * i - 1224 + field));
}

}  // namespace

void strpool_add(uint16_t len, uint32_t dst) {
  native_prologue_a("strpool_add", 28);
  const uint32_t at = far_plus(dg_far(TEXT_POOL), dg_word(TEXT_POOL_USED));
  const uint16_t pos = dg_word(INITDATA_POS);
  far_memcpy(far_host(at), far_host(far_plus(dg_far(INITDATA_BUF), pos)), len);
  dg_set_word(INITDATA_POS, uint16_t(pos + len));
  far_set_far(dst, 0, at);
  dg_set_word(TEXT_POOL_USED, uint16_t(dg_word(TEXT_POOL_USED) + len + 1));
}

void script_init_episodes() {
  native_prologue_a("script_init_episodes", 9);
  for (uint16_t s = 1; s <= 50; ++s) {
    loop_charge(49);
    const uint32_t rec = far_plus(dg_far(SCREENPLAYS), uint16_t(435 * s));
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
  dg_set_far(TEXT_POOL, mem_calloc(pool_size, 1));
  disk_access_begin(R.AX);

  read_table(201, dg_far(FILMS), uint16_t((g_nfilms + 1) * 23));
  read_table(202, dg_far(SERIES), uint16_t((g_nseries + 1) * 57));
  read_table(203, dg_far(SCREENPLAYS), 22185);
  if (int16_t(g_nads) > 50) {
    res_read_part(204, dg_host(ADS), 0, 1224, R.AX);
    res_read_part(204, host_addr(uint16_t(ds::ADS_EXTRA_LIN >> 4), 0), 1224, uint16_t((g_nads - 50) * 24), R.AX);
  } else {
    read_table(204, dg_ptr(ADS), 1224);
  }
  read_table(205, dg_ptr(NEWS_NODES), 4010);
  read_table(206, dg_ptr(NEWS_TOPICS), 2856);
  read_table(48, dg_ptr(NEWS_TEMPLATES), 714);

  // Ad names, then slogans: each group a table of lengths (place 0 unread) and the texts behind it.
  dg_set_word(INITDATA_POS, 0);
  dg_set_far(INITDATA_BUF, mem_calloc(res_exists(ad_texts, R.AX), 1));
  res_read(ad_texts, far_host(dg_far(INITDATA_BUF)), R.AX);
  for (uint16_t field : {uint16_t(0), uint16_t(4)}) {
    const uint16_t base = dg_word(INITDATA_POS);
    dg_set_word(INITDATA_POS, uint16_t(base + 2 * g_nads + 2));
    for (int i = 1; i <= int16_t(g_nads); ++i) {
      loop_charge(field == 0 ? 22 : 24);
      const int16_t len = int16_t(far_word(dg_far(INITDATA_BUF), uint16_t(base + 2 * i)));
      if (len != 0) strpool_add(uint16_t(len), ad_field(uint16_t(i), field));
    }
  }
  uint32_t buf = dg_far(INITDATA_BUF);
  mem_free(uint16_t(buf), uint16_t(buf >> 16));

  // Topic phrases: 561 lengths, phrase k of topic t at length 10t + 1 + k, then the texts.
  const uint16_t size = res_exists(phrases, R.AX);
  dg_set_far(INITDATA_BUF, mem_calloc(size, 1));
  dg_set_word(INITDATA_POS, 0);
  res_read(phrases, far_host(dg_far(INITDATA_BUF)), R.AX);
  dg_set_word(INITDATA_POS, 1122);
  for (uint16_t t = 1; t <= 50; ++t) {
    loop_charge(38);
    for (uint16_t k = 0; k <= 9; ++k) {
      loop_charge(33);
      const int16_t len = int16_t(far_word(dg_far(INITDATA_BUF), uint16_t(2 * (10 * t + 1 + k))));
      if (len != 0) strpool_add(uint16_t(len), dg_ptr(uint16_t(NEWS_TOPICS + 56 * t + 4 + 4 * k)));
    }
  }
  buf = dg_far(INITDATA_BUF);
  mem_free(uint16_t(buf), uint16_t(buf >> 16));
  disk_access_end(R.AX);
  script_init_episodes();
}
