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
#include "stubs/natives.h"

namespace {

int allocs_left;
std::vector<uint32_t> freed;

uint32_t failing_calloc(uint32_t n) { return allocs_left-- == 0 ? 0 : rtl_calloc(uint16_t(n), 1); }
void record_free(uint32_t p) {
  freed.push_back(p);
  rtl_free(off_of(p), seg_of(p));
}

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
    rtl_calloc_fn = failing_calloc;
    rtl_free_fn = record_free;
    allocs_left = 1000;
    freed.clear();
    R.SS = 0x5000, R.SP = 0xFF00;
  }
  void TearDown() override {
    close_dos_files();
    rtl_heap_install();
  }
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
  const uint16_t sp = R.SP;
  const uint32_t out = res_load_lzw(300);
  ASSERT_NE(out, 0u);
  EXPECT_EQ(R.AX, off_of(out));
  EXPECT_EQ(R.DX, seg_of(out));
  EXPECT_EQ(R.SP, sp);
  EXPECT_EQ(kit::Bytes(M + lin(out), M + lin(out) + data.size()), data);
  // Output first, then the dictionary, then the packed copy; the last two are given back.
  ASSERT_EQ(freed.size(), 2u);
  EXPECT_GT(lin(freed[0]), lin(freed[1])) << "the packed copy, then the dictionary";
  EXPECT_GT(lin(freed[1]), lin(out));
}

TEST_F(LzwLoad, MissingBlocksLeaveMemoryAlone) {
  rsc.set(301, kit::lzw_encode(kit::bytes_of("abcabcabcabc")));
  open();
  for (int allowed : {0, 1}) {
    SCOPED_TRACE(allowed);
    allocs_left = allowed;
    const kit::Bytes low(M, M + 0x1000);
    EXPECT_EQ(res_load_lzw(301) != 0, allowed == 1) << "the output block is returned as allocated";
    EXPECT_EQ(kit::Bytes(M, M + 0x1000), low) << "nothing written at address 0";
  }
}

}  // namespace
