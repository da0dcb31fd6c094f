// The main module's start-up reads: the init data of resource 208 into fixed blocks of the data
// segment, the 430 game texts of the language with the default manager names, and the first text
// of the status line.
#include <cstring>

#include "game/market_extra.h"
#include "game/res.h"
#include "game/natives.h"


namespace {

// Resource 208 in reading order: bytes and where they go in the data segment.
struct init_block {
  uint16_t bytes, dest;
};
// There are no offsets here: each block starts where the one before it ended, so order and sizes
// must match the resource. The sizes add up to 6084 bytes, within the 6800-byte buffer.
constexpr init_block kInitBlocks[11] = {
    {8, ds::news_hour_factor},       {208, ds::studios},           {92, ds::player_record},
    {1344, ds::actor_pool.at(1)},    {384, ds::initdata_block_6235}, {96, ds::initdata_block_268e},
    {1848, ds::transmitter_slot},    {88, ds::present_table},      {180, ds::figures},
    {1708, ds::floors},              {128, ds::genre_hour_table},
};

}  // namespace

// Copies n bytes from the buffer at the cursor to seg:off and moves the cursor on by n, so reads
// of 8 and then 208 bytes leave it at 216. The buffer and a zero cursor must be set up first.
void initdata_read(uint16_t off, uint16_t seg, uint16_t n) {
  native_prologue_a("initdata_read", 16);
  const uint16_t pos = dg_word(ds::initdata_pos);
  far_memcpy(host_addr(seg, off), far_host(far_plus(dg_far(ds::initdata_buf), pos)), n);
  dg_set_word(ds::initdata_pos, uint16_t(pos + n));
}

void game_load_init_data(uint16_t ax) {
  native_prologue_a("game_load_init_data", 243);
  disk_access_begin(ax);
  dg_set_far(ds::initdata_buf, mem_calloc(6800, 1));
  dg_set_word(ds::initdata_pos, 0);
  res_read(208, far_host(dg_far(ds::initdata_buf)), R.AX);
  for (const init_block& b : kInitBlocks) initdata_read(b.dest, DGROUP_SEG, b.bytes);
  const uint32_t buf = dg_far(ds::initdata_buf);
  mem_free(uint16_t(buf), uint16_t(buf >> 16));

  // Rows are 16 bytes apart, so language 2 takes its resource number from language_row + 32.
  const uint16_t r = dg_word(uint16_t(ds::language_row + 16 * dg_word(ds::text_language)));
  // The result of res_exists serves as the buffer size.
  dg_set_far(ds::game_texts_buf, mem_calloc(res_exists(r, R.AX), 1));
  const uint32_t texts = dg_far(ds::game_texts_buf);
  res_read(r, far_host(texts), R.AX);
  uint16_t s = 0;
  // The texts lie back to back with a zero byte after each, so a first text of 5 letters puts the
  // second at offset 6, and an empty text still takes one byte.
  for (uint16_t i = 0; i < 430; ++i) {
    loop_charge(20);
    const uint32_t t = far_plus(texts, s);
    dg_set_far(uint16_t(ds::game_texts + 4 * i), t);
    s = uint16_t(s + rtl_strlen_w(uint16_t(t), uint16_t(t >> 16)) + 1);
  }
  disk_access_end(R.AX);

  static const struct {
    uint16_t text, bytes, long_text;
  } names[3] = {{63, 7, 71}, {67, 6, 76}, {69, 10, 145}};
  for (int p = 1; p <= 3; ++p) {
    const uint16_t rec = uint16_t(ds::player_record + 23 * p);
    // This has to follow the init blocks, because the 92-byte player_record block would overwrite
    // the pointers stored here.
    dg_set_far(rec, mem_calloc(41, 1));
    const auto& n = names[p - 1];
    far_memcpy(far_host(dg_far(rec)), far_host(dg_far(uint16_t(ds::game_texts + 4 * n.text))), n.bytes);
    // This pointer leads into the text buffer itself, not to a copy, so that buffer must outlive
    // its use.
    dg_set_far(uint16_t(rec + 4), dg_far(uint16_t(ds::game_texts + 4 * n.long_text)));
  }

  mem_zero(dg_ptr(ds::ad_offer), 77);
  std::memset(g_ad_offers_extra, 0, sizeof g_ad_offers_extra);
  filmoffers_clear(11);
  auction_lots_clear();
  mem_zero(dg_ptr(ds::contract_slot), 280);
  mem_zero(dg_ptr(ds::contract_count), 8);
  mem_zero(dg_ptr(ds::news_text_cache), 144);
  mem_zero(dg_ptr(ds::film_text_cache), 490);
  std::memset(film_txt_more, 0, sizeof film_txt_more);
  mem_zero(dg_ptr(ds::series_text_cache), 1350);
  mem_zero(dg_ptr(ds::script_text_cache), 660);
  dg_set_word(ds::game_speed, 30);
}

void clock_show_start() {
  native_prologue_a("clock_show_start", 23);
  const uint32_t copy = text_dup(246);
  game_call(rt::ui_status_text, uint16_t(copy), uint16_t(copy >> 16), 180);
  mem_free(uint16_t(copy), uint16_t(copy >> 16));
}
