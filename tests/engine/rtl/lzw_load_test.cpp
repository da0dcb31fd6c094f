// Loading an LZW resource: the kit's packed stream comes back unpacked, the packed copy and the
// dictionary are given back to the heap, and missing blocks never send the output to address 0.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/dos.h"
#include "core/ds_map.h"
#include "kit.h"
#include "packing.h"
#include "rtl/heap.h"
#include "rtl/rtl.h"
#include "runtime_fixture.h"
#include "app/natives.h"

namespace {

uint32_t lin(uint32_t p) { return lin_addr(seg_of(p), off_of(p)); }

void close_dos_files() {
  for (int h = 5; h < 64; ++h) dos_close(h);
}

// The resources in a resource file of their own, read through the game's resource table on the
// runtime's far heap.
struct LzwLoad : Runtime {
  std::unique_ptr<kit::TempDir> dir;
  kit::Rsc rsc;
  void SetUp() override {
    Runtime::SetUp();
    heap_as_started(0x6000, far_make(0x9000, 0));
    rtl_heap_install();
    R.SS = 0x5000, R.SP = 0xFF00;
  }
  void TearDown() override { close_dos_files(); }
  // Writes the resources and opens them: the table's block and the directory buffer come and go
  // before the loads.
  void open() {
    close_dos_files();
    dir = std::make_unique<kit::TempDir>("lzwload");
    ASSERT_TRUE(kit::write_file(dir->path / "SOURCE1.RSC", rsc.image()));
    dos_init(dir->path.c_str(), "QLM_U.EXE");
    res_init_2(uint32_t(DGROUP_SEG) << 16 | ds::disk_words.off);
    rtl_res_open_all();
  }
};

TEST_F(LzwLoad, UnpacksAKitStreamAndFreesItsWork) {
  kit::Bytes data(3000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t("zorbel tv "[i % 10] + (i / 700));
  rsc.set(300, kit::lzw_encode(data, 300));
  open();
  const uint32_t brk = dg_far(ds::rt_break), rover = dg_far(ds::heap_free_rover);
  const uint16_t sp = R.SP;
  const uint32_t out = res_load_lzw(300);
  ASSERT_NE(out, 0u);
  EXPECT_EQ(R.AX, off_of(out));
  EXPECT_EQ(R.DX, seg_of(out));
  EXPECT_EQ(R.SP, sp);
  EXPECT_EQ(kit::Bytes(M + lin(out), M + lin(out) + data.size()), data);
  // The output is the first block taken from the break; the dictionary and the packed copy, taken
  // after it, went back: the break stands right behind the output's block and no block is free.
  EXPECT_EQ(lin(out), lin(brk) + 8);
  EXPECT_EQ(lin(dg_far(ds::heap_top_block)), lin(brk));
  EXPECT_EQ(lin(dg_far(ds::rt_break)), lin(brk) + ((data.size() + 23) & ~15u));
  EXPECT_EQ(dg_far(ds::heap_free_rover), rover);
}

// A heap that ends a few bytes past its break: with no room for the output, or room for the
// output only, the load gets what the heap can give and writes nowhere else. (The resource query
// takes a block of its own and gives it back; without room for that one the game reads through the
// null pointer, which is its own behaviour, so every case leaves room for it.)
TEST_F(LzwLoad, MissingBlocksLeaveMemoryAlone) {
  kit::Bytes text;
  for (int i = 0; i < 10000; ++i) text.insert(text.end(), {'a', 'b', 'c'});  // a block of 30,016 bytes
  rsc.set(301, kit::lzw_encode(text));
  open();
  ASSERT_EQ(dg_far(ds::heap_free_rover), 0u) << "no free block to take instead of the break";
  const uint32_t brk = dg_far(ds::rt_break);
  struct Case {
    uint16_t room;  // bytes between the break and the heap's end (the dictionary's block: 8,208)
    bool out;       // the output block is given
  } cases[] = {{16384, false}, {30016 + 6000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    dg_set_far(ds::rt_break, brk);
    dg_set_far(ds::rt_heap_end, far_plus(brk, c.room));
    const kit::Bytes low(M, M + 0x1000);
    const uint32_t out = res_load_lzw(301);
    EXPECT_EQ(out != 0, c.out) << "the output block is returned as allocated";
    EXPECT_EQ(kit::Bytes(M, M + 0x1000), low) << "nothing written at address 0";
    if (out) rtl_farfree(out);
    EXPECT_EQ(lin(dg_far(ds::rt_break)), lin(brk)) << "every block given back";
  }
}

}  // namespace
