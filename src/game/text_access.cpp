// Programme texts for the screens: titles, descriptions, episode texts and role names looked up
// in the text caches that the room loaders filled. An uncached text is the null pointer.
#include "game/res.h"
#include "game/natives.h"


namespace {

uint32_t text_at(uint16_t base, uint16_t size, uint16_t slot, uint16_t k) {
  return dg_far(uint16_t(base + size * slot + 2 + 4 * k));
}

// Slot 0 first without a charge, then slots 1 up to the last; the word right after the table
// (position `slots`) is compared too, and a match there counts as not found.
int find_slot(uint16_t base, uint16_t size, uint16_t slots, uint16_t id) {
  if (dg_word(base) == id) return 0;
  for (uint16_t pass = 1; pass <= slots + 1; ++pass) {
    loop_charge(13);
    if (pass == slots + 1) break;
    if (dg_word(uint16_t(base + size * pass)) == id) return pass < slots ? pass : -1;
  }
  return -1;
}

uint32_t film_text(uint16_t film, uint16_t k) {
  const int s = find_slot(ds::film_text_cache, 10, 49, film);
  return s >= 0 ? text_at(ds::film_text_cache, 10, uint16_t(s), k) : film_txt_more_text(film, k);
}

uint32_t series_text(uint16_t series, uint16_t k) {
  const int s = find_slot(ds::series_text_cache, 90, 15, series);
  return s >= 0 ? text_at(ds::series_text_cache, 90, uint16_t(s), k) : 0;
}

// The game searches the screenplay slots without an end; here the search ends after the last
// slot with the null pointer.
uint32_t script_text(uint16_t index, uint16_t k) {
  for (uint16_t s = 0; s < 10; ++s) {
    if (dg_word(uint16_t(ds::script_text_cache + 66 * s)) == index) return text_at(ds::script_text_cache, 66, s, k);
    loop_charge(11);
  }
  return 0;
}

}  // namespace

uint32_t movie_title(uint16_t film) {
  native_prologue_a("movie_title", 26);
  return film_text(film, 0);
}
uint32_t movie_description(uint16_t film) {
  native_prologue_a("movie_description", 26);
  return film_text(film, 1);
}
uint32_t series_title(uint16_t series) {
  native_prologue_a("series_title", 26);
  return series_text(series, 0);
}
uint32_t series_description(uint16_t series) {
  native_prologue_a("series_description", 26);
  return series_text(series, 1);
}
uint32_t series_episode_title(uint16_t series, uint16_t e) {
  native_prologue_a("series_episode_title", 31);
  return series_text(series, uint16_t(1 + e));
}
uint32_t series_episode_description(uint16_t series, uint16_t e) {
  native_prologue_a("series_episode_description", 31);
  return series_text(series, uint16_t(11 + e));
}
uint32_t script_title(uint16_t index) {
  native_prologue_a("script_title", 21);
  return script_text(index, 0);
}
uint32_t script_role_name(uint16_t index, uint16_t role) {
  native_prologue_a("script_role_name", 25);
  return script_text(index, uint16_t(1 + role));
}
