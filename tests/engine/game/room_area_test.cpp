// The test game's room frame and tile boxes stay inside the room area. Both are drawn without a
// clip on the 320 x 120 screen bitmap, so a frame entry or a tile taller than its place, or a
// style naming an entry the tile bank lacks, writes past the bitmap into the heap block after it:
// the new-game screen once overwrote the header of bank 150, the heap's free ring read bank bytes
// as pointers and the next allocations zeroed the interrupt table.
#include <string>
#include <vector>

#include "core/far.h"
#include "core/ds_map.h"
#include "res_fixture.h"

namespace {

struct RoomArea : GameRes {};

// The bytes from the end of the screen bitmap's block to the break.
std::vector<uint8_t> after(uint32_t bitmap) {
  const uint32_t from = lin_addr(seg_of(bitmap), off_of(bitmap)) + 8 + 320 * 120;
  const uint32_t brk = dg_far(ds::rt_break);
  const uint32_t to = lin_addr(seg_of(brk), off_of(brk));
  return std::vector<uint8_t>(M + from, M + to);
}

// The heap's blocks from the first to the break: every size reaches the next block exactly.
bool heap_chain_whole() {
  const uint32_t first = dg_far(ds::rt_heap_first), brk = dg_far(ds::rt_break);
  uint32_t at = lin_addr(seg_of(first), off_of(first));
  const uint32_t end = lin_addr(seg_of(brk), off_of(brk));
  while (at < end) {
    const uint32_t size = host_read32(uint16_t(at >> 4), uint16_t(at & 15)) & ~1u;
    if (size == 0 || at + size > end) return false;
    at += size;
  }
  return at == end;
}

TEST_F(RoomArea, FrameAndTileBoxesOfEveryStyleStayInTheScreenBitmap) {
  // As the start-up and the new-game screen lay them out: the frame bank, the screen bitmap, then
  // the room's tile bank right behind it.
  dg_set_far(ds::border_bank, res_load0(4));
  const uint32_t screen = bitmap_alloc(320, 120);
  ASSERT_NE(screen, 0u);
  dg_set_far(ds::screen_bitmap, screen);
  dg_set_far(ds::tile_bank, res_load(150));
  ASSERT_NE(dg_far(ds::tile_bank), 0u);
  const std::vector<uint8_t> before = after(screen);
  ASSERT_TRUE(heap_chain_whole());

  room_draw_border();
  EXPECT_EQ(after(screen), before) << "the room frame";
  for (uint16_t style = 0; style < 8; ++style) {
    ui_tile_box(4, 4, 316, 116, style);
    EXPECT_EQ(after(screen), before) << "tile box style " << style;
  }
  EXPECT_TRUE(heap_chain_whole());
}

}  // namespace
