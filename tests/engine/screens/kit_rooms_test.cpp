// The test game holds every picture the rooms load: each room's background halves (N on the left,
// N - 50 on the right, 160 pixels each), each bank the room loading puts into a slot with the entries
// the screens draw from it, the ending's pictures and the TV family's banks, unpacked from the game's
// own files as the rooms unpack them.
#include <gtest/gtest.h>

#include <vector>

#include "../game/game_fixture.h"
#include "core/host_mem.h"
#include "core/ds_map.h"
#include "rtl/heap.h"
#include "rtl/rtl.h"
#include "app/natives.h"

namespace {

struct room_pictures {
  int room;
  std::vector<int> backgrounds;
  std::vector<int> banks;
};
// As the room loading loads them (the studio by its size 0..2, the dealer by its four poses, the estate
// agent by its four decorations).
const std::vector<room_pictures> kRooms = {
    {1, {104}, {181}},
    {2, {110}, {150, 162, 186}},
    {3, {105}, {182}},
    {4, {101}, {157, 154, 166}},
    {5, {112, 113, 114}, {170, 168, 112, 62, 192, 154, 157}},
    {8, {106}, {188, 189, 190, 191, 187, 150, 155, 157, 154}},
    {9, {103}, {165, 154, 185}},
    {10, {108}, {193, 194, 195, 196, 198}},
    {11, {111}, {156, 154}},
    {12, {109}, {171, 174, 154, 151, 197}},
    {13, {}, {161, 152}},
    {14, {102}, {151, 159, 154}},
    {16, {120, 119, 126, 127, 123, 122, 117, 118, 121}, {}},
    {25, {}, {163, 153}},
    {31, {}, {150, 158, 152, 175}},
    {58, {116}, {182}},
    {62, {}, {160, 157}},
    {63, {}, {167, 172, 168, 169}},
    {64, {124}, {}},
    {65, {}, {150}},
    // The ending's pictures and animation, the TV family's members and the panel.
    {66, {}, {125, 75, 239, 240}},
    {0, {}, {176, 177, 178, 179, 180, 15}},
};

struct KitRooms : ::testing::Test {
  void SetUp() override {
    gfix::setup_game();
    rtl_heap_install();
  }
  void TearDown() override { gfix::teardown_game(); }
  static uint16_t word(uint32_t p, int at) { return host_read16(uint16_t(p >> 16), uint16_t(uint16_t(p) + at)); }
  // Entry k's width in pixels and height from the bank's header k.
  static int width(uint32_t bank, int k) { return 8 * (word(bank, 8 * k - 6) & 0x1FFF); }
  static int height(uint32_t bank, int k) { return word(bank, 8 * k - 4); }
  static void give_back(uint32_t p) { mem_free(uint16_t(p), uint16_t(p >> 16)); }
};

TEST_F(KitRooms, EveryRoomsPicturesLoad) {
  for (const room_pictures& r : kRooms) {
    for (int n : r.backgrounds) {
      for (int half : {n, n - 50}) {
        const uint32_t b = res_load0(uint16_t(half));
        ASSERT_NE(b, 0u) << "room " << r.room << " background " << half;
        EXPECT_GE(word(b, 0), 1) << half;
        // Halves of 160 pixels (the picture maker's rooms try narrower and wider ones).
        EXPECT_GE(width(b, 1), 120) << "room " << r.room << " background " << half;
        EXPECT_LE(width(b, 1), 168) << "room " << r.room << " background " << half;
        EXPECT_GE(height(b, 1), 100) << half;
        give_back(b);
      }
    }
    for (int n : r.banks) {
      const uint32_t b = res_load(uint16_t(n));
      ASSERT_NE(b, 0u) << "room " << r.room << " bank " << n;
      const int count = word(b, 0);
      EXPECT_GE(count, 1) << n;
      for (int k = 1; k <= count; ++k) EXPECT_GT(width(b, k) * height(b, k), 0) << n << " entry " << k;
      give_back(b);
    }
  }
  EXPECT_NE(res_load_raw(42, 0), 0u) << "the shop's raw resource";
}

// Entries that the screens draw past the first: the TV family's members up to 19 and the panel's
// set, bars and frame up to 11; the ending's frames 1..6; the rooms' plain banks the kit's 48.
TEST_F(KitRooms, EntriesTheScreensDraw) {
  const std::vector<std::pair<int, int>> least = {{176, 16}, {177, 15}, {178, 10}, {179, 19}, {180, 14},
                                                  {15, 11},  {240, 6},  {154, 30}, {157, 30}, {159, 30}};
  for (const auto& [n, k] : least) {
    const uint32_t b = res_load(uint16_t(n));
    ASSERT_NE(b, 0u) << n;
    EXPECT_GE(word(b, 0), k) << n;
    give_back(b);
  }
  const uint32_t frames = res_load(240);
  EXPECT_EQ(width(frames, 1), 128);
  EXPECT_EQ(height(frames, 1), 142);
  give_back(frames);
  EXPECT_EQ(dg_byte(ds::tv_child_steps.at(1)), 3);
  EXPECT_EQ(dg_byte(ds::tv_child_steps.at(5)), 7);
  EXPECT_EQ(dg_byte(ds::tv_child_steps.at(17)), 3);
}

// The room scenes draw into the small bitmaps their rooms allocate, unclipped: every picture a scene
// puts there must stay inside (bank, entries, the farthest place drawn, the bitmap's size).
TEST_F(KitRooms, SceneBitmapsHoldTheirPictures) {
  struct fit {
    const char* what;
    int bank, first, last, x, y, w, h;
  };
  const fit fits[] = {
      {"office pile", 181, 8, 8, 11, 2, 40, 16},        {"newsroom ticker", 186, 1, 1, 6, 0, 24, 10},
      {"newsroom boxed", 186, 2, 7, 6, 6, 24, 10},      {"archive clerk", 166, 1, 29, 22, 37, 56, 45},
      {"studio", 192, 1, 17, 41, 49, 80, 83},           {"dealer", 187, 1, 11, 18, 24, 72, 53},
      {"agency desk", 185, 2, 2, 25, 12, 48, 40},       {"agency pile", 185, 3, 3, 24, 28, 48, 40},
      {"agency agent", 185, 4, 9, 25, 21, 48, 40},      {"agency talk", 185, 23, 23, 6, 0, 48, 40},
      {"agency throw", 185, 24, 27, 24, 21, 48, 40},    {"agency flight 1", 185, 10, 17, 2, 0, 24, 12},
      {"agency flight 2", 185, 18, 22, 2, 0, 32, 20},   {"market", 197, 1, 12, 32, 54, 48, 94},
      {"market items", 174, 1, 4, 17, 0, 48, 94},
  };
  for (const fit& f : fits) {
    const uint32_t b = res_load(uint16_t(f.bank));
    ASSERT_NE(b, 0u) << f.what;
    for (int k = f.first; k <= f.last; ++k) {
      EXPECT_LE(f.x + width(b, k), f.w) << f.what << " entry " << k;
      EXPECT_LE(f.y + height(b, k), f.h) << f.what << " entry " << k;
    }
    give_back(b);
  }
  for (int n = 194; n <= 198; ++n) {
    if (n == 197) continue;  // the supermarket's; 197 is not a decoration
    const uint32_t b = res_load(uint16_t(n));
    ASSERT_NE(b, 0u) << n;
    EXPECT_LE(3 + width(b, 2), 32) << "estate decoration " << n;
    EXPECT_LE(1 + height(b, 2), 10) << "estate decoration " << n;
    give_back(b);
  }
}

}  // namespace
