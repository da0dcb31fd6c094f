// Loading an LZW resource: the kit's packed stream comes back unpacked, the packed copy and the
// dictionary are given back to the heap, and missing blocks never send the output to address 0.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "core/dispatch.h"
#include "bump_heap.h"
#include "kit.h"
#include "packing.h"
#include "rtl/rtl.h"
#include "runtime_fixture.h"
#include "stubs/natives.h"
#include "stubs/stub.h"

namespace {

std::map<uint16_t, kit::Bytes> resources;
int allocs_left;
std::vector<uint32_t> freed;

uint32_t failing_calloc(uint32_t n) { return allocs_left-- == 0 ? 0 : bump_calloc(n); }
void record_free(uint32_t p) { freed.push_back(p); }

// The game's partial resource read and whole-resource load, on the map above.
void read_part_standin() {
  const kit::Bytes& b = resources[stub_word(4, 0)];
  const uint16_t off = stub_word(4, 1), seg = stub_word(4, 2), at = stub_word(4, 3), n = stub_word(4, 4);
  for (uint16_t i = 0; i < n && at + i < b.size(); ++i) wb(seg, uint16_t(off + i), b[at + i]);
  R.SP = uint16_t(R.SP + 4);
}
void load_raw_standin() {
  const kit::Bytes& b = resources[stub_word(4, 0)];
  const uint32_t p = rtl_calloc_fn(uint32_t(b.size()));
  if (p) std::memcpy(M + lin_addr(far_seg(p), far_off(p)), b.data(), b.size());
  R.AX = far_off(p), R.DX = far_seg(p);
  R.SP = uint16_t(R.SP + 4);
}

struct LzwLoad : Runtime {
  void SetUp() override {
    Runtime::SetUp();
    native_unplant_all();
    native_plant(0x385D, 0x03C3, read_part_standin, 1);
    native_plant(0x0D5E, 0x00A0, load_raw_standin, 1);
    rtl_calloc_fn = failing_calloc;
    rtl_free_fn = record_free;
    bump_next = 0x80000;
    allocs_left = 1000;
    freed.clear();
    resources.clear();
    R.SS = 0x5000, R.SP = 0xFF00;
  }
  void TearDown() override {
    native_unplant_all();
    rtl_calloc_fn = nullptr;
    rtl_free_fn = nullptr;
  }
};

TEST_F(LzwLoad, UnpacksAKitStreamAndFreesItsWork) {
  kit::Bytes data(3000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t("zorbel tv "[i % 10] + (i / 700));
  resources[300] = kit::lzw_encode(data, 300);
  const uint64_t entries = clock_entries_n;
  const uint16_t sp = R.SP;
  const uint32_t out = res_load_lzw(300);
  ASSERT_NE(out, 0u);
  EXPECT_EQ(R.AX, far_off(out));
  EXPECT_EQ(R.DX, far_seg(out));
  EXPECT_EQ(R.SP, sp);
  EXPECT_EQ(clock_entries_n, entries + 1);
  EXPECT_EQ(kit::Bytes(M + lin_addr(far_seg(out), 0), M + lin_addr(far_seg(out), 0) + data.size()), data);
  // Output first, then the dictionary, then the packed copy; the last two are given back.
  ASSERT_EQ(freed.size(), 2u);
  EXPECT_GT(freed[0], freed[1]) << "the packed copy, then the dictionary";
  EXPECT_GT(freed[1], out);
}

TEST_F(LzwLoad, MissingBlocksLeaveMemoryAlone) {
  resources[301] = kit::lzw_encode(kit::bytes_of("abcabcabcabc"));
  for (int allowed : {0, 1}) {
    SCOPED_TRACE(allowed);
    allocs_left = allowed;
    const kit::Bytes low(M, M + 0x1000);
    EXPECT_EQ(res_load_lzw(301) != 0, allowed == 1) << "the output block is returned as allocated";
    EXPECT_EQ(kit::Bytes(M, M + 0x1000), low) << "nothing written at address 0";
  }
}

}  // namespace
