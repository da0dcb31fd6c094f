// The text caches: film, series, screenplay and news texts read item by item from the language's
// text banks into fixed slots of the data segment (films also into the extra slots of the
// title-cache fix), found, freed, and filled per room by the four room loaders.
#include <algorithm>
#include <cstring>
#include <vector>

#include "game/data_fixes.h"
#include "game/original_screenplays.h"
#include "game/res.h"
#include "game/natives.h"


// Copies the texts a room needs from a language's bank into numbered slots, and frees them again.
// Each room loader runs its selection inside with_bank, which sets the offset table and resource
// number that read_item uses. The selection passes ids and successive slot numbers to a load_one
// routine; film, series and screenplay items are split into one block per string, a news item
// stays whole. Film and series room loads start at slot 3 and leave 0 to 2 alone, and the free
// routines keep the same division. Loading overwrites pointers without releasing them, so a slot
// must be freed before it is filled again.
uint8_t film_txt_more[FILM_TXT_MORE_N * 12];

namespace {

// A data-segment slot is an id word plus its far pointers, which gives the strides used below: 2
// texts make 10 bytes, 22 make 90, 16 make 66 and a single news text makes 6.
constexpr int kFilmSlots = 49, kSeriesSlots = 15, kScriptSlots = 10, kNewsSlots = 24;

bool title_cache() { return fix_on(FIX_TITLE_CACHE); }

// A cache slot: host bytes of its id word and of its text pointers (far pointer k at text + 4k).
// The host address holds until the next call that may move state; look it up again after one.
struct slot_ref {
  // A null id means that the slot number has no place. Test the reference before using the other
  // members, which read through these pointers unchecked.
  uint8_t* id = nullptr;
  uint8_t* text = nullptr;
  explicit operator bool() const { return id != nullptr; }
  uint16_t id_word() const { return uint16_t(id[0] | id[1] << 8); }
  void set_id(uint16_t v) const { id[0] = uint8_t(v), id[1] = uint8_t(v >> 8); }
  // The bytes are little-endian with the offset in the low word and the segment in the high word,
  // the form in which mem_calloc results are kept here.
  uint32_t ptr(int k) const {
    const uint8_t* p = text + 4 * k;
    return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24;
  }
  void set_ptr(int k, uint32_t v) const {
    for (int b = 0; b < 4; ++b) text[4 * k + b] = uint8_t(v >> 8 * b);
  }
};

slot_ref ds_slot(uint16_t base, uint16_t size, uint16_t slot) {
  uint8_t* p = dg_host(uint16_t(base + size * slot));
  return {p, p + 2};
}

// Film slot numbers 0 to 48 live in the data segment; with title-cache, 49 to 112 are the extra
// slots. Other numbers have no place: nothing is loaded into them or freed there.
slot_ref film_slot(uint16_t slot) {
  if (slot < kFilmSlots) return ds_slot(ds::film_text_cache, 10, slot);
  if (int16_t(slot) >= kFilmSlots && slot < 113 && title_cache()) {
    // An extra slot is 12 bytes, not 10: the id at 0, two bytes unused, the pointers at 4 and 8.
    // Slot 49 is at byte 0 and slot 50 at byte 12.
    uint8_t* p = film_txt_more + 12 * (slot - kFilmSlots);
    return {p, p + 4};
  }
  return {};
}
// An out-of-range number gives an empty reference instead of an address behind the table. The
// loaders rely on this: they may count past the last slot, and the load_one routines then return
// without allocating.
slot_ref series_slot(uint16_t slot) { return slot < kSeriesSlots ? ds_slot(ds::series_text_cache, 90, slot) : slot_ref{}; }
slot_ref script_slot(uint16_t slot) { return slot < kScriptSlots ? ds_slot(ds::script_text_cache, 66, slot) : slot_ref{}; }
slot_ref news_slot(uint16_t slot) { return slot < kNewsSlots ? ds_slot(ds::news_text_cache, 6, slot) : slot_ref{}; }

// Item i of the bank whose offset table the room loader holds: its bytes in a new zeroed block of
// length + 1 (so a news text ends with a zero); 0 for an empty item.
uint32_t read_item(uint16_t i, uint16_t* len_out) {
  // Items are numbered from 1 and item i lies between offsets i - 1 and i, so item 1 uses entries
  // 0 and 1. Equal offsets give length 0, for which a single zero byte is still allocated.
  const uint32_t tab = dg_far(ds::text_bank_offsets);
  const uint16_t from = far_word(tab, uint16_t(2 * (i - 1))), to = far_word(tab, uint16_t(2 * i));
  const uint16_t len = uint16_t(to - from);
  *len_out = len;
  const uint32_t blk = mem_calloc(uint16_t(len + 1), 1);
  res_read_part(dg_word(ds::text_bank_res), far_host(blk), from, len, R.AX);
  return blk;
}

void replace_item(uint32_t* blk, const uint8_t* bytes, uint16_t n) {
  // The old block is freed before the new one is allocated, so bytes must not point into it; the
  // callers pass host buffers.
  mem_free(uint16_t(*blk), uint16_t(*blk >> 16));
  *blk = mem_calloc(uint16_t(n + 1), 1);
  far_memcpy(far_host(*blk), const_cast<uint8_t*>(bytes), n);
}

// Splits the item's Pascal strings into blocks of their own, one text pointer each, and frees the
// item. The slot is looked up again after every allocation.
template <class Slot>
void split_item(uint32_t blk, int strings, Slot slot) {
  // pos stands on a length byte. For the bytes 3 A B C 0 the first string gets a zero-ended block
  // of 4 and pos moves to 4; the length 0 there stores a null pointer and moves pos by one.
  // Exactly `strings` strings are taken.
  uint16_t pos = 0;
  for (int j = 0; j < strings; ++j) {
    loop_charge(44);
    const uint8_t k = host_read8(uint16_t(blk >> 16), uint16_t(blk + pos));
    if (k > 0) {
      const uint32_t s = mem_calloc(uint16_t(k + 1), 1);
      slot().set_ptr(j, s);
      far_memcpy(far_host(s), far_host(far_plus(blk, uint16_t(pos + 1))), k);
      pos = uint16_t(pos + k + 1);
    } else {
      slot().set_ptr(j, 0);
      pos = uint16_t(pos + 1);
    }
  }
  mem_free(uint16_t(blk), uint16_t(blk >> 16));
}

// Releases text pointer k of a slot, zeroing it; 0 when it was null.
uint16_t release(uint8_t* text, int k) { return mem_free_ptr(text + 4 * k); }

}  // namespace

// ---- loading one item ----

void txt_news_cache_load_one(uint16_t slot, uint16_t node) {
  // The slot comes first here, while the film, series and screenplay versions take the id first.
  native_prologue_a("txt_news_cache_load_one", 81);
  if (!news_slot(slot)) return;
  news_slot(slot).set_id(node);
  const uint32_t tab = dg_far(ds::text_bank_offsets);
  // Equal offsets mean an empty text. The slot keeps the id with a null pointer and nothing is
  // allocated.
  if (far_word(tab, uint16_t(2 * (node - 1))) == far_word(tab, uint16_t(2 * node))) {
    news_slot(slot).set_ptr(0, 0);
    return;
  }
  uint16_t len;
  const uint32_t blk = read_item(node, &len);
  news_slot(slot).set_ptr(0, blk);
}

void txt_film_cache_load_one(uint16_t film, uint16_t slot) {
  native_prologue_a("txt_film_cache_load_one", 71);
  if (!film_slot(slot)) return;
  film_slot(slot).set_id(film);
  uint16_t len;
  uint32_t blk = read_item(film, &len);
  // Film 200 may get a replacement item of at most 160 bytes. The item is copied to host memory
  // for the check, and a result of 0 keeps the bank's text. This has to come before split_item,
  // which frees the block.
  if (film == 200) {
    static uint8_t fixed[160];
    std::vector<uint8_t> item(len);
    for (uint16_t i = 0; i < len; ++i) item[i] = host_read8(uint16_t(blk >> 16), uint16_t(blk + i));
    const uint16_t n = fix_film200_text(item.data(), len, fixed, sizeof fixed);
    if (n > 0) replace_item(&blk, fixed, n);
  }
  split_item(blk, 2, [slot] { return film_slot(slot); });
}

void txt_series_cache_load_one(uint16_t series, uint16_t slot) {
  native_prologue_a("txt_series_cache_load_one", 66);
  if (!series_slot(slot)) return;
  series_slot(slot).set_id(series);
  uint16_t len;
  const uint32_t blk = read_item(series, &len);
  // The 22 strings are the series title and description, then ten episode titles and ten episode
  // descriptions. The accessors count episodes from 1: episode 1 has its title at pointer 2 and
  // its description at 12.
  split_item(blk, 22, [slot] { return series_slot(slot); });
}

void txt_script_cache_load_one(uint16_t index, uint16_t slot) {
  native_prologue_a("txt_script_cache_load_one", 71);
  if (!script_slot(slot)) return;
  script_slot(slot).set_id(index);
  uint16_t len;
  uint32_t blk = read_item(index, &len);
  // The original screenplays' own texts where the game's are empty: 16 texts of at most 255 bytes more.
  if (origscripts_active()) {
    std::vector<uint8_t> item(len), own(len + 16 * 256);
    for (uint16_t i = 0; i < len; ++i) item[i] = host_read8(uint16_t(blk >> 16), uint16_t(blk + i));
    // The cap keeps the new length, and the extra byte replace_item allocates for it, within 16
    // bits.
    const uint16_t cap = uint16_t(std::min<size_t>(own.size(), 0xFFF0));
    if (const uint16_t n = origscripts_texts(index, item.data(), len, own.data(), cap)) replace_item(&blk, own.data(), n);
  }
  split_item(blk, 16, [slot] { return script_slot(slot); });
}

// ---- finding ----

uint16_t txt_film_cache_find(uint16_t film) {
  native_prologue_a("txt_film_cache_find", 15);
  for (uint16_t s = 0; s < kFilmSlots; ++s) {
    if (film_slot(s).id_word() == film) return 0xFFFF;
    loop_charge(13);
  }
  // Id 0 marks a free extra slot, so it must not be reported as a cached film.
  if (film == 0 || !title_cache()) return 0;
  for (int e = 0; e < FILM_TXT_MORE_N; ++e)
    if (uint16_t(film_txt_more[12 * e] | film_txt_more[12 * e + 1] << 8) == film) return 0xFFFF;
  return 0;
}

uint16_t txt_series_cache_find(uint16_t series) {
  native_prologue_a("txt_series_cache_find", 15);
  for (uint16_t s = 0; s < kSeriesSlots; ++s) {
    if (series_slot(s).id_word() == series) return 0xFFFF;
    loop_charge(13);
  }
  return 0;
}

// The fallback of the film text lookup when the 49 data-segment slots have no match. which = 0
// gives the pointer at byte 4, any other value the one at byte 8; the null pointer means not
// cached.
uint32_t film_txt_more_text(uint16_t film, uint16_t which) {
  if (film == 0 || !title_cache()) return 0;
  for (int e = 0; e < FILM_TXT_MORE_N; ++e) {
    const uint8_t* p = film_txt_more + 12 * e;
    if (uint16_t(p[0] | p[1] << 8) != film) continue;
    p += 4 + 4 * (which != 0);
    return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24;
  }
  return 0;
}

// ---- freeing ----

void txt_film_cache_free_one(uint16_t slot) {
  native_prologue_a("txt_film_cache_free_one", 44);
  if (!film_slot(slot)) return;
  // The zero id makes the slot count as free in the search of load kind 100. The slot is looked up
  // anew around each release, because a host address may be stale after one.
  film_slot(slot).set_id(0);
  for (int k = 0; k < 2; ++k)
    if (film_slot(slot).ptr(k) != 0) release(film_slot(slot).text, k);
}

void txt_film_cache_free(uint16_t selector) {
  native_prologue_a("txt_film_cache_free", 21);
  // A non-zero selector frees slots 0 to 2. Zero frees the room's part from 3 up, including the
  // extra slots when they are in use.
  const uint16_t first = selector != 0 ? 0 : 3, end = selector != 0 ? 3 : kFilmSlots;
  for (uint16_t s = first; s < end; ++s) {
    loop_charge(7);
    txt_film_cache_free_one(s);
  }
  if (selector != 0 || !title_cache()) return;
  for (int e = 0; e < FILM_TXT_MORE_N; ++e) {
    // Extra slots that hold neither an id nor a text are passed over, so the free routine's
    // prologue does not run for them.
    const slot_ref r = film_slot(uint16_t(kFilmSlots + e));
    if (r.id_word() != 0 || r.ptr(0) != 0 || r.ptr(1) != 0) txt_film_cache_free_one(uint16_t(kFilmSlots + e));
  }
}

void txt_series_cache_free_one(uint16_t slot) {
  native_prologue_a("txt_series_cache_free_one", 27);
  if (!series_slot(slot)) return;
  series_slot(slot).set_id(0);
  for (int k = 0; k < 22; ++k) {
    loop_charge(13);
    if (series_slot(slot).ptr(k) != 0) release(series_slot(slot).text, k);
  }
}

uint16_t txt_series_cache_free(uint16_t selector) {
  native_prologue_a("txt_series_cache_free", 21);
  uint16_t s = selector != 0 ? 0 : 3;
  const uint16_t end = selector != 0 ? 3 : kSeriesSlots;
  // The charge comes before the end test, so a run over 3 slots is charged 4 times. The return
  // value is the end of the range, 3 or 15.
  for (;; ++s) {
    loop_charge(7);
    if (s >= end) break;
    txt_series_cache_free_one(s);
  }
  return s;
}

// Releases the 16 texts but leaves the id word in place, unlike the film and series versions. The
// result is that of the last pointer alone: 0 when text 15 was null, whatever happened to the
// others.
uint16_t txt_script_cache_free_one(uint16_t slot) {
  native_prologue_a("txt_script_cache_free_one", 19);
  uint16_t r = 0;
  if (!script_slot(slot)) return r;
  for (int k = 0; k < 16; ++k) {
    loop_charge(13);
    r = script_slot(slot).ptr(k) != 0 ? release(script_slot(slot).text, k) : 0;
  }
  return r;
}

uint16_t txt_script_cache_free_all(uint16_t) {
  native_prologue_a("txt_script_cache_free_all", 8);
  uint16_t r = 0;
  for (uint16_t s = 0; s < kScriptSlots; ++s) {
    loop_charge(6);
    r = txt_script_cache_free_one(s);
  }
  return r;
}

// The ids stay here too, and the result comes from the last slot only.
uint16_t txt_news_cache_free(uint16_t) {
  native_prologue_a("txt_news_cache_free", 8);
  uint16_t r = 0;
  for (uint16_t s = 0; s < kNewsSlots; ++s) {
    loop_charge(25);
    r = news_slot(s).ptr(0) != 0 ? release(news_slot(s).text, 0) : 0;
  }
  return r;
}

// ---- the room loaders ----

namespace {

uint16_t cur_player() { return dg_word(ds::current_player); }
// Each language has a row of 16 bytes, eight resource numbers. The loaders use entry 2 for films,
// 3 for series, 4 for screenplays and 6 for news.
uint16_t language_res(int entry) {
  return dg_word(uint16_t(ds::language_row + 16 * dg_word(ds::text_language) + 2 * entry));
}

// The loaders' common frame: the bracket, the bank's offset table for the run, the kind's list.
template <class Body>
uint16_t with_bank(uint16_t ax, uint16_t count, uint16_t size, int row_entry, Body body) {
  disk_access_begin(ax);
  // count * size is the table's length in bytes. n items need n + 1 offsets, since the last item
  // ends at the extra one: films pass 2 * n + 2 bytes, screenplays 51 words for 50 items, news 802
  // bytes for 400.
  const uint32_t tab = mem_calloc(count, size);
  dg_set_far(ds::text_bank_offsets, tab);
  const uint16_t res = language_res(row_entry);
  dg_set_word(ds::text_bank_res, res);
  res_read_part(res, far_host(tab), 0, uint16_t(count * size), R.AX);
  body();
  // The table lives only as long as the body. ds::text_bank_offsets is not reset, so no item may
  // be loaded after this point until another run sets it.
  mem_free(uint16_t(tab), uint16_t(tab >> 16));
  return disk_access_end(R.AX);
}

// A screenplay record is 435 bytes. Bit 0 of byte 5 tells whether the target is a series, and the
// word at 6 is its number, already without the 1000 that series ids carry in other lists.
uint16_t screenplay_target(uint16_t index, bool* series) {
  const uint32_t rec = far_plus(dg_far(ds::screenplays_ptr), uint16_t(435 * index));
  *series = (far_word(rec, 5) & 1) != 0;
  return far_word(rec, 6);
}

// Each player has 108 bytes of lists, and a list takes 8 bytes, so it holds four ids. Player 1,
// list 2, i = 1 is at 108 + 16 + 2 = 126.
uint16_t library_id(uint16_t p, int list, int i) { return dg_word(uint16_t(ds::library_lists + 108 * p + 8 * list + 2 * i)); }
int library_count(uint16_t p, int list) {
  return int8_t(dg_host(uint16_t(ds::library_lists.at(p) + REC_FIELD(ds::library_rec, count) + list))[0]);
}
// Offers count from 1. Numbers up to 10 are in the data segment; 11 and above are in the extra
// array, which starts again at 0, so offer 12 is at byte 8.
uint16_t offer_id(int o) {
  if (o <= 10) return dg_word(uint16_t(ds::dealer_offer + 8 * o));
  return uint16_t(g_dealer_extra[8 * (o - 11)] | g_dealer_extra[8 * (o - 11) + 1] << 8);
}
// The same division as for offers, with 9-byte records: lot 12 is at byte 9 of the extra array.
uint16_t lot_id(int i) {
  if (i <= 10) return dg_word(uint16_t(ds::auction_lot + 9 * i));
  return uint16_t(g_lots_extra[9 * (i - 11)] | g_lots_extra[9 * (i - 11) + 1] << 8);
}
uint16_t script_list_entry(uint16_t p, int k) { return dg_word(uint16_t(ds::script_list + 50 * p + 5 * k)); }
uint16_t shopping_entry(uint16_t p, int i) { return dg_word(uint16_t(ds::shopping_list + 75 * p + 15 * i)); }
uint16_t schedule_id(uint16_t base, uint16_t p, int h) { return dg_word(uint16_t(base + 90 * p + 2 * h)); }
uint16_t clock_hour_now() { return uint16_t(game_call(rt::clock_hour)); }

// The film or series targets of a list of screenplays, each pass charged.
template <class Load>
void screenplay_targets(int n, uint16_t (*entry)(uint16_t, int), uint16_t p, uint32_t charge, bool want_series,
                        Load load) {
  // The charge applies to every entry, including those of the other kind. The film and series
  // loaders walk the same lists and each picks its own half through want_series.
  for (int k = 0; k < n; ++k) {
    loop_charge(charge);
    bool series;
    const uint16_t t = screenplay_target(entry(p, k), &series);
    if (series == want_series) load(t);
  }
}
// The offers are the same for all players, hence the unused first argument. i counts from 0 but
// the records from 1, so i = 0 reads byte 9.
uint16_t script_offer_entry(uint16_t, int i) { return dg_word(uint16_t(ds::script_offer + 9 * (i + 1))); }

}  // namespace

uint16_t txt_film_cache_load(uint16_t kind, uint16_t arg, uint16_t ax) {
  native_prologue_a("txt_film_cache_load", 178);
  return with_bank(ax, uint16_t(2 * g_nfilms + 2), 1, 2, [&] {
    uint16_t slot = 3;
    // The slot number rises even when film_slot has no place for it; such a film is left out
    // without an error.
    auto load = [&](uint16_t id) { txt_film_cache_load_one(id, slot++); };
    // Films and series share lists: 1 to 999 are films and 1001 to 1999 are series. An empty entry
    // (0) and 1000 are neither.
    auto is_film = [](uint16_t id) { return id >= 1 && id <= 999; };
    const uint16_t p = cur_player();
    auto case_films = [&](uint32_t charge) {
      for (int i = 0; i < dg_s16(ds::case_count); ++i) {
        loop_charge(charge);
        const uint16_t id = dg_word(uint16_t(ds::case_items + 2 * i));
        if (int16_t(id) < 1000) load(id);
      }
    };
    auto library = [&](uint16_t owner) {
      // Lists 1 to 10 hold films. List 11 holds series and is read by the series loader.
      for (int l = 1; l <= 10; ++l) {
        loop_charge(40);
        for (int i = 0; i < library_count(owner, l); ++i) {
          loop_charge(35);
          load(library_id(owner, l, i));
        }
      }
    };
    auto schedules = [&](uint16_t base) {
      for (uint16_t pl = 1; pl <= 3; ++pl) {
        loop_charge(36);
        for (int h = 1; h <= 7; ++h) {
          loop_charge(31);
          const uint16_t id = schedule_id(base, pl, h);
          // The same film can be scheduled several times or be cached from before, so it is loaded
          // only when no slot has it.
          if (is_film(id) && txt_film_cache_find(id) == 0) load(id);
        }
      }
    };
    switch (kind) {
      case 0:
        txt_film_cache_load_one(arg, 0);
        break;
      case 4:
        // The case belongs to the current player, so it is added only when that player's own
        // library is shown.
        if (arg == p && dg_s16(ds::case_count) > 0) case_films(17);
        library(arg);
        break;
      case 5: {
        const uint16_t studio = uint16_t(ds::studios + 16 * arg);
        // The screenplay list is loaded only when the studio's byte 3 names the current player.
        // The screenplay in the studio's first word is loaded for everyone, with 0 meaning none.
        if (int16_t(p) == int8_t(dg_host(uint16_t(studio + 3))[0]))
          screenplay_targets(dg_s16(uint16_t(ds::script_list_count + 2 * p)), script_list_entry, p, 52, false, load);
        if (const uint16_t d = dg_word(studio); d != 0) {
          bool series;
          const uint16_t t = screenplay_target(d, &series);
          if (!series) load(t);
        }
        break;
      }
      case 8:
        case_films(17);
        for (int o = 1; o <= int16_t(g_nfilmoffers); ++o) {
          loop_charge(35);
          if (is_film(offer_id(o))) load(offer_id(o));
        }
        for (int i = 1; i <= int16_t(g_nlots); ++i) {
          loop_charge(35);
          // Without the extra slots a long lot list stops once slot 48 is used. The test comes
          // after the charge, so the pass that stops is charged as well.
          if (g_nlots > 10 && !title_cache() && slot > 48) break;
          if (is_film(lot_id(i))) load(lot_id(i));
        }
        break;
      case 9:
        screenplay_targets(dg_s16(uint16_t(ds::script_list_count + 2 * p)), script_list_entry, p, 52, false, load);
        for (int i = 0; i < 5; ++i) {
          loop_charge(50);
          const uint16_t d = script_offer_entry(p, i);
          // Starting with true makes an empty offer count as not a film, so nothing is loaded for
          // it.
          bool series = true;
          const uint16_t t = d != 0 ? screenplay_target(d, &series) : 0;
          if (d != 0 && !series) load(t);
        }
        break;
      case 12:
        screenplay_targets(dg_s16(uint16_t(ds::shopping_list_count + 2 * p)), shopping_entry, p, 43, false, load);
        break;
      case 31:
        library(arg);
        // Only the hours up to the present one are read, so later programmes of the day get no
        // text here.
        for (int h = 1; h <= int16_t(clock_hour_now()); ++h) {
          loop_charge(32);
          const uint16_t id = schedule_id(ds::day_schedule, arg, h);
          if (is_film(id) && txt_film_cache_find(id) == 0) load(id);
        }
        break;
      case 99:
      case 100:
        // Kind 99 fills from slot 3, while kind 100 adds to what is already loaded. Only the first
        // free slot is searched for; the ones after it are taken in turn without a look at their
        // ids.
        if (kind == 100) {
          // The first free slot from 3; slot 3 is looked at without a charge.
          for (;;) {
            // Without title-cache the game looks on past the cache; the segment's end bounds it.
            if ((slot >= 113 && title_cache()) || slot >= 6553) break;
            // film_slot gives no address here, so the word is read straight from the data segment.
            // If the search ends at 49 or above, the loads that follow find no slot and do
            // nothing. The bound 6553 keeps 10 * slot within 16 bits, at most 65530.
            if (slot >= kFilmSlots && !title_cache()) {
              if (dg_word(uint16_t(ds::film_text_cache + 10 * slot)) == 0) break;
            } else if (film_slot(slot).id_word() == 0) {
              break;
            }
            loop_charge(10);
            slot += 1;
          }
        }
        // On day 1 there is no schedule of the day before to read.
        if (dg_s16(ds::game_day) > 1) schedules(ds::day_schedule_yesterday);
        schedules(ds::day_schedule);
        break;
      default:
        break;
    }
  });
}

uint16_t txt_series_cache_load(uint16_t kind, uint16_t arg, uint16_t ax) {
  native_prologue_a("txt_series_cache_load", 165);
  return with_bank(ax, uint16_t(2 * g_nseries + 2), 1, 3, [&] {
    uint16_t slot = 3;
    auto load = [&](uint16_t id) { txt_series_cache_load_one(id, slot++); };
    auto is_series = [](uint16_t id) { return id >= 1001 && id <= 1999; };
    const uint16_t p = cur_player();
    auto case_series = [&] {
      for (int i = 0; i < dg_s16(ds::case_count); ++i) {
        loop_charge(19);
        const uint16_t id = dg_word(uint16_t(ds::case_items + 2 * i));
        if (int16_t(id) > 1000) load(uint16_t(id - 1000));
      }
    };
    auto list11 = [&](uint16_t owner) {
      for (int i = 0; i < library_count(owner, 11); ++i) {
        loop_charge(29);
        load(library_id(owner, 11, i));
      }
    };
    auto schedules = [&](uint16_t base) {
      for (uint16_t pl = 1; pl <= 3; ++pl) {
        loop_charge(42);
        for (int h = 1; h <= 7; ++h) {
          loop_charge(37);
          const uint16_t id = schedule_id(base, pl, h);
          // Series are cached under their number without the 1000, so it is taken off both for the
          // search and for the load. The slot test skips the load once all 15 slots are used.
          if (is_series(id) && txt_series_cache_find(uint16_t(id - 1000)) == 0 && slot < kSeriesSlots)
            load(uint16_t(id - 1000));
        }
      }
    };
    switch (kind) {
      case 0:
        txt_series_cache_load_one(arg, 0);
        break;
      case 4:
        if (arg == p && dg_s16(ds::case_count) > 0) case_series();
        list11(arg);
        break;
      case 5: {
        const uint16_t studio = uint16_t(ds::studios + 16 * arg);
        if (int16_t(p) == int8_t(dg_host(uint16_t(studio + 3))[0]))
          screenplay_targets(dg_s16(uint16_t(ds::script_list_count + 2 * p)), script_list_entry, p, 42, true, load);
        if (const uint16_t d = dg_word(studio); d != 0) {
          bool series;
          const uint16_t t = screenplay_target(d, &series);
          if (series) load(t);
        }
        break;
      }
      case 8:
        case_series();
        for (int o = 1; o <= int16_t(g_nfilmoffers); ++o) {
          loop_charge(25);
          // With more than 10 offers the loop ends when slot 14 is filled, again after the charge
          // for that pass.
          if (g_nfilmoffers > 10 && slot > 14) break;
          if (is_series(offer_id(o))) load(uint16_t(offer_id(o) - 1000));
        }
        for (int i = 1; i <= int16_t(g_nlots); ++i) {
          loop_charge(25);
          // Offers and lots share the slots, so a long list of either kind turns the stop on.
          if ((g_nlots > 10 || g_nfilmoffers > 10) && slot > 14) break;
          if (is_series(lot_id(i))) load(uint16_t(lot_id(i) - 1000));
        }
        break;
      case 9:
        screenplay_targets(dg_s16(uint16_t(ds::script_list_count + 2 * p)), script_list_entry, p, 42, true, load);
        for (int i = 0; i < 5; ++i) {
          loop_charge(38);
          const uint16_t d = script_offer_entry(p, i);
          // The reverse default of the film loader: an empty offer must not count as a series.
          bool series = false;
          const uint16_t t = d != 0 ? screenplay_target(d, &series) : 0;
          if (d != 0 && series) load(t);
        }
        break;
      case 12:
        screenplay_targets(dg_s16(uint16_t(ds::shopping_list_count + 2 * p)), shopping_entry, p, 43, true, load);
        break;
      case 31:
        list11(arg);
        for (int h = 1; h <= int16_t(clock_hour_now()); ++h) {
          loop_charge(36);
          const uint16_t id = schedule_id(ds::day_schedule, arg, h);
          if (is_series(id) && txt_series_cache_find(uint16_t(id - 1000)) == 0) load(uint16_t(id - 1000));
        }
        break;
      case 99:
      case 100:
        if (kind == 100)
          while (slot < kSeriesSlots && series_slot(slot).id_word() != 0) {
            loop_charge(10);
            slot += 1;
          }
        if (dg_s16(ds::game_day) > 1) schedules(ds::day_schedule_yesterday);
        schedules(ds::day_schedule);
        break;
      default:
        break;
    }
  });
}

uint16_t txt_script_cache_load(uint16_t kind, uint16_t arg, uint16_t ax) {
  native_prologue_a("txt_script_cache_load", 88);
  return with_bank(ax, 51, 2, 4, [&] {
    // Screenplays have no reserved slots, so loading starts at 0.
    uint16_t slot = 0;
    const uint16_t p = cur_player();
    auto list = [&](int n, uint16_t (*entry)(uint16_t, int)) {
      for (int k = 0; k < n; ++k) {
        loop_charge(24);
        // Numbers from 10 on have no slot. Since this runs in list order, the later screenplays
        // are the ones left out.
        txt_script_cache_load_one(entry(p, k), slot++);
      }
    };
    switch (kind) {
      case 5:
        if (dg_word(ds::room_owner) == p && dg_s16(uint16_t(ds::script_list_count + 2 * p)) > 0)
          list(dg_s16(uint16_t(ds::script_list_count + 2 * p)), script_list_entry);
        if (const uint16_t d = dg_word(uint16_t(ds::studios + 16 * arg)); d != 0) txt_script_cache_load_one(d, slot++);
        break;
      case 9:
        // Screenplay 34 is loaded before the lists, so it has slot 0 and cannot be crowded out.
        txt_script_cache_load_one(34, slot++);
        list(dg_s16(uint16_t(ds::script_list_count + 2 * p)), script_list_entry);
        for (int i = 0; i < 5; ++i) {
          loop_charge(21);
          if (const uint16_t d = script_offer_entry(p, i); d != 0) txt_script_cache_load_one(d, slot++);
        }
        break;
      case 12:
        list(dg_s16(uint16_t(ds::shopping_list_count + 2 * p)), shopping_entry);
        break;
      default:
        break;
    }
  });
}

uint16_t txt_news_cache_load(uint16_t player, uint16_t ax) {
  native_prologue_a("txt_news_cache_load", 58);
  return with_bank(ax, 802, 1, 6, [&] {
    uint16_t slot = 0;
    // The inbox comes first and takes one slot per entry, followed by the three news slots and the
    // carried item. When the inbox is long, those later ones are the first to find no slot.
    for (int i = 0; i < dg_s16(uint16_t(ds::news_inbox_count + 2 * player)); ++i) {
      loop_charge(24);
      txt_news_cache_load_one(slot++, dg_word(uint16_t(ds::news_inbox + 600 * player + 30 * i)));
    }
    for (int s = 1; s <= 3; ++s) {
      loop_charge(25);
      // Node 0 is an empty place and uses up no slot.
      if (const uint16_t node = dg_word(uint16_t(ds::news_slots + 120 * player + 30 * s)); node != 0)
        txt_news_cache_load_one(slot++, node);
    }
    if (dg_s16(ds::current_room) == 2 && dg_s16(ds::room_mode) == 2) txt_news_cache_load_one(slot++, dg_word(ds::news_carried.at(0)));
    // The slots not filled get a null pointer, so the free routine finds nothing to release in
    // them. Their ids are left as they were, so an id alone does not show that a text is loaded.
    for (; slot < kNewsSlots; ++slot) {
      loop_charge(12);
      news_slot(slot).set_ptr(0, 0);
    }
  });
}
