// The far heap: block headers, addresses and clock charges of allocation and free sequences, the
// split and whole-block rules, merging, the break growing, shrinking and failing, and the zeroing
// allocators.
#include "core/dos.h"
#include "rtl/heap.h"
#include "rtl/rtl.h"
#include "runtime_fixture.h"
#include "app/natives.h"

namespace {

constexpr uint16_t kPsp = 0x01A0;

uint32_t fp(uint16_t seg, uint16_t off) { return far_make(seg, off); }

struct Heap : Runtime {
  void SetUp() override {
    Runtime::SetUp();
    dos_init(".", "QLM_U.EXE");
    rtl_heap_install();
    // As the start-up leaves them: the break right above the stack, the DOS block not yet sized.
    heap_as_started(0x5000, fp(0xA000, 0));
  }
  void TearDown() override { seat_cur = 0; }
};

struct Header {
  uint32_t size, below;
};
Header header(uint32_t block) { return {far_far(block), far_far(far_plus(block, 4))}; }

TEST_F(Heap, AllocationAndFreeSequence) {
  enum Op { MALLOC, FREE };
  struct Step {
    Op op;
    uint32_t arg;       // size, or the pointer to free
    uint32_t result;    // DX:AX, or AX
    uint64_t t;
    uint32_t brk;       // the break afterwards
  } steps[] = {
      // The first block at the break; the DOS block is sized to the break's 1 KB unit.
      {MALLOC, 10, fp(0x5000, 8), 213, fp(0x5002, 0)},
      {MALLOC, 100, fp(0x5002, 8), 195, fp(0x5009, 0)},
      {MALLOC, 1, fp(0x5009, 8), 195, fp(0x500A, 0)},
      // An inner block goes into the ring.
      {FREE, fp(0x5002, 8), 1, 206, fp(0x500A, 0)},
      // 112 free bytes, 48 asked: split, the used part at the free block's high end.
      {MALLOC, 40, fp(0x5006, 8), 163, fp(0x500A, 0)},
      // 64 free bytes, 32 asked: less than 48 would remain, handed out whole.
      {MALLOC, 20, fp(0x5002, 8), 110, fp(0x500A, 0)},
      // Top blocks go back to the break.
      {FREE, fp(0x5009, 8), 0, 241, fp(0x5009, 0)},
      {FREE, fp(0x5006, 8), 0, 241, fp(0x5006, 0)},
      {FREE, fp(0x5002, 8), 0, 241, fp(0x5002, 0)},
      // The only block: the heap is empty again and the break back at its start.
      {FREE, fp(0x5000, 8), 0, 243, fp(0x5000, 0)},
  };
  int i = 0;
  for (const Step& s : steps) {
    uint32_t got = 0;
    const uint64_t t = cost([&] {
      got = s.op == MALLOC ? rtl_malloc(uint16_t(s.arg)) : rtl_free(off_of(s.arg), seg_of(s.arg));
    });
    EXPECT_EQ(got, s.result) << "step " << i;
    EXPECT_EQ(t, s.t) << "step " << i;
    EXPECT_EQ(dg_far(ds::rt_break), s.brk) << "step " << i;
    if (s.op == MALLOC) {
      EXPECT_EQ(uint32_t(R.DX) << 16 | R.AX, s.result) << "step " << i;
    }
    if (i == 5) {
      // Headers after the split and the whole hand-out.
      EXPECT_EQ(header(fp(0x5002, 0)).size, 65u);
      EXPECT_EQ(header(fp(0x5002, 0)).below, fp(0x5000, 0));
      EXPECT_EQ(header(fp(0x5006, 0)).size, 49u);
      EXPECT_EQ(header(fp(0x5006, 0)).below, fp(0x5002, 0));
      EXPECT_EQ(header(fp(0x5009, 0)).size, 17u);
      EXPECT_EQ(header(fp(0x5009, 0)).below, fp(0x5006, 0));
      EXPECT_EQ(dg_far(ds::heap_free_rover), 0u);
      EXPECT_EQ(dg_far(ds::heap_top_block), fp(0x5009, 0));
    }
    ++i;
  }
  EXPECT_EQ(dg_far(ds::heap_first_block), 0u);
  EXPECT_EQ(dg_far(ds::heap_top_block), 0u);
  EXPECT_EQ(dg_word(ds::rt_dos_block_kb), 314);
  EXPECT_EQ(mem_block_paras, 314 * 64);
}

TEST_F(Heap, BlockRoutinesCountClockEntries) {
  rtl_malloc(10);
  const uint32_t mid = rtl_malloc(10);
  rtl_malloc(10);
  const uint64_t n = clock_entries_n;
  rtl_free(off_of(mid), seg_of(mid));
  // free, farfree, the inner free and the ring insert.
  EXPECT_EQ(clock_entries_n - n, 4u);
}

TEST_F(Heap, FreeingBetweenTwoFreeNeighboursLeavesOneBlock) {
  rtl_malloc(10);  // 5000, stays
  const uint32_t a = rtl_malloc(10), b = rtl_malloc(10), c = rtl_malloc(10);
  rtl_malloc(10);  // 5008, keeps c inner
  rtl_free(off_of(a), seg_of(a));
  rtl_free(off_of(c), seg_of(c));
  const uint32_t A = fp(0x5002, 0), C = fp(0x5006, 0);
  // The second free block is linked in right after the rover.
  EXPECT_EQ(dg_far(ds::heap_free_rover), A);
  EXPECT_EQ(far_far(far_plus(A, 12)), C);
  EXPECT_EQ(far_far(far_plus(C, 12)), A);
  EXPECT_EQ(far_far(far_plus(A, 8)), C);
  const uint64_t t = cost([&] { EXPECT_EQ(rtl_free(off_of(b), seg_of(b)), 0); });
  EXPECT_EQ(t, 287u);
  EXPECT_EQ(header(A).size, 96u);
  EXPECT_EQ(header(fp(0x5008, 0)).below, A);
  EXPECT_EQ(dg_far(ds::heap_free_rover), A);
  EXPECT_EQ(far_far(far_plus(A, 8)), A);
  EXPECT_EQ(far_far(far_plus(A, 12)), A);
  // The joined block serves a request of its whole size.
  EXPECT_EQ(rtl_malloc(70), fp(0x5002, 8));
  EXPECT_EQ(dg_far(ds::heap_free_rover), 0u);
}

TEST_F(Heap, SplitOrWholeByWhatWouldRemain) {
  struct {
    uint16_t n;
    uint32_t result;
    uint32_t free_size;  // of the free block at 5002 afterwards (0: taken)
  } cases[] = {
      {41, fp(0x5005, 8), 48},   // s = 64: exactly s + 48 free, split
      {57, fp(0x5002, 8), 0},    // s = 80: s + 32 free, whole
      {100, fp(0x5002, 8), 0},   // s = 112: exact fit
      {105, fp(0x500A, 8), 112}, // s = 128: too big, a new block at the top
  };
  for (auto& c : cases) {
    SetUp();
    rtl_malloc(10);
    const uint32_t a = rtl_malloc(89);  // 112 bytes at 5002
    rtl_malloc(1);                       // 5009
    rtl_free(off_of(a), seg_of(a));
    EXPECT_EQ(rtl_malloc(c.n), c.result) << c.n;
    const uint32_t size = header(fp(0x5002, 0)).size;
    EXPECT_EQ(c.free_size ? size : size & 1, c.free_size ? c.free_size : 1u) << c.n;
  }
}

TEST_F(Heap, BlockSizeRounding) {
  struct {
    uint32_t n, s;
  } cases[] = {{1, 16}, {8, 16}, {9, 32}, {24, 32}, {25, 48}, {70000, 70016}};
  for (auto& c : cases) {
    SetUp();
    EXPECT_EQ(rtl_farmalloc(c.n), fp(0x5000, 8));
    EXPECT_EQ(header(fp(0x5000, 0)).size, c.s + 1) << c.n;
    EXPECT_EQ(fp_lin(dg_far(ds::rt_break)), 0x50000 + c.s) << c.n;
  }
  SetUp();
  const uint64_t t = cost([] { EXPECT_EQ(rtl_malloc(0), 0u); });
  EXPECT_EQ(t, 7u + 12 + 4);
}

TEST_F(Heap, BreakMovesTheDosBlockOnlyAcrossItsUnits) {
  struct {
    uint32_t b;
    uint16_t ax;
    uint64_t t;
    uint16_t kb;
  } cases[] = {
      {fp(0x4FFF, 0), 0xFFFF, 7 + 16 + 1 + 4, 0},          // below the heap's start
      {fp(0xA000, 1), 0xFFFF, 7 + 16 + 6 + 17 + 1 + 4, 0},  // past its end
      {fp(0x5000, 0x10), 0, 7 + 16 + 6 + 16 + 4 + 53 + 6, 314},
      {fp(0x501F, 0x0F), 0, 7 + 16 + 6 + 16 + 4 + 23 + 6, 314},  // the same unit: no DOS call
      {fp(0x5020, 0), 0, 7 + 16 + 6 + 16 + 4 + 53 + 6, 315},
      {fp(0x5000, 0), 0, 7 + 17 + 6 + 16 + 4 + 53 + 6, 314},     // and back
  };
  for (auto& c : cases) {
    R.DX = 0x1234;
    const uint64_t t = cost([&] { EXPECT_EQ(rtl_brk(c.b), c.ax) << std::hex << c.b; });
    EXPECT_EQ(t, c.t) << std::hex << c.b;
    EXPECT_EQ(dg_word(ds::rt_dos_block_kb), c.kb) << std::hex << c.b;
    EXPECT_EQ(R.DX, 0x1234);
    if (c.ax == 0) {
      EXPECT_EQ(dg_far(ds::rt_break), c.b);
    }
    EXPECT_EQ(dg_word(ds::rt_errno), 0);
  }
  EXPECT_EQ(mem_block_paras, 314 * 64);
}

TEST_F(Heap, BreakLimitedByTheHeapEnd) {
  dg_set_far(ds::rt_heap_end, fp(0x5010, 0));
  const uint64_t t = cost([] { EXPECT_EQ(rtl_brk(fp(0x500F, 0)), 0); });
  EXPECT_EQ(t, 7u + 16 + 6 + 16 + 4 + 26 + 6 + 23 + 6);
  EXPECT_EQ(mem_block_paras, 0x5010 - kPsp);
  EXPECT_EQ(dg_word(ds::rt_dos_block_kb), (0x5010 - kPsp) >> 6);
  // Past the end the allocation fails before any DOS call, and nothing changes.
  const uint64_t t2 = cost([] { EXPECT_EQ(rtl_malloc(300), 0u); });
  EXPECT_EQ(t2, 7u + 19 + 5 + 37 + (8 + 14 + 7 + 16 + 6 + 16 + 7) + 6 + 4);
  EXPECT_EQ(dg_far(ds::heap_first_block), 0u);
  EXPECT_EQ(dg_far(ds::rt_break), fp(0x500F, 0));
}

TEST_F(Heap, DosRefusalShrinksTheHeapEnd) {
  dg_set_far(ds::rt_heap_end, fp(0xB000, 0));
  R.DX = 0x1234;
  const uint64_t t = cost([] { EXPECT_EQ(rtl_brk(fp(0xA100, 0)), 0xFFFF); });
  EXPECT_EQ(t, 7u + 16 + 6 + 16 + 4 + (24 + 6 + 4 + 20 + 22) + 6);
  EXPECT_EQ(dg_word(ds::rt_errno), 8);
  EXPECT_EQ(dg_word(ds::rt_dos_error), 8);
  EXPECT_EQ(dg_far(ds::rt_heap_end), fp(0xA000, 0));
  EXPECT_EQ(dg_far(ds::rt_break), fp(0x5000, 0));
  EXPECT_EQ(R.CF, 0);
  EXPECT_EQ(R.zf(), 1);
  // Later growth past it fails early.
  EXPECT_EQ(rtl_sbrk(0x60000), 0xFFFFFFFFu);
  EXPECT_EQ(rtl_sbrk(0x100), fp(0x5000, 0));
}

TEST_F(Heap, SeatBreakMovesWithoutDos) {
  dg_set_far(ds::rt_heap_start, fp(0xB000, 0));
  dg_set_far(ds::rt_break, fp(0xB000, 0));
  dg_set_far(ds::rt_heap_end, fp(0xE800, 0));
  seat_cur = 1;
  seat_heap_peak[1] = 0;
  const uint16_t paras = mem_block_paras;
  const uint64_t t = cost([] { EXPECT_EQ(rtl_brk(fp(0xB100, 0)), 0); });
  EXPECT_EQ(t, 7u + 16 + 6 + 16 + 4 + 6);
  EXPECT_EQ(seat_heap_peak[1], 0x1000u);
  EXPECT_EQ(rtl_brk(fp(0xB080, 0)), 0);
  EXPECT_EQ(seat_heap_peak[1], 0x1000u);
  EXPECT_EQ(dg_far(ds::rt_break), fp(0xB080, 0));
  EXPECT_EQ(mem_block_paras, paras);
  EXPECT_EQ(dg_word(ds::rt_dos_block_kb), 0);
}

TEST_F(Heap, CallocZeroesOrRefuses) {
  std::memset(M + 0x50000, 0xEE, 0x200);
  uint64_t t = cost([] { EXPECT_EQ(rtl_calloc(256, 256), 0u); });
  EXPECT_EQ(t, 8u + 13 + 14 + 6);
  EXPECT_EQ(dg_far(ds::heap_first_block), 0u);
  t = cost([] { EXPECT_EQ(rtl_calloc(3, 10), fp(0x5000, 8)); });
  EXPECT_EQ(t, 8u + 13 + 9 + 7 + 202 + 18 + (11 + 2 + 15 + 1 + 4) + 1 + 6);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(M[0x50008 + i], 0) << i;
  EXPECT_EQ(M[0x50008 + 30], 0xEE);  // the block's rounding is not cleared
  EXPECT_EQ(R.CX, 0);
  EXPECT_EQ(R.BX, 8);
  EXPECT_EQ(R.ES, 0x5000);
  // The decoders' hook is this heap.
  const uint32_t p = rtl_calloc_fn(100);
  EXPECT_EQ(p, fp(0x5003, 8));
  rtl_free_fn(p);
  EXPECT_EQ(dg_far(ds::heap_top_block), fp(0x5000, 0));
}

TEST_F(Heap, FarCallocZeroesInPieces) {
  std::memset(M + 0x50000, 0xEE, 0x11200);
  const uint64_t t = cost([] { EXPECT_EQ(rtl_farcalloc(70000, 1), fp(0x5000, 8)); });
  EXPECT_EQ(t, 9u + 14 + 5 + 202 + 13 + (11 + 32018 + 6 + 30) + (12 + 3018 + 6 + 30) + 7);
  for (uint32_t i = 0; i < 70000; ++i) ASSERT_EQ(M[0x50008 + i], 0) << i;
  EXPECT_EQ(M[0x50008 + 70000], 0xEE);
  EXPECT_EQ(R.CX, 0x7804);
  // A failed allocation zeroes nothing.
  dg_set_far(ds::rt_heap_end, fp(0x6200, 0));
  EXPECT_EQ(rtl_farcalloc(2, 0x10000), 0u);
}

TEST_F(Heap, MemoryFillPaths) {
  struct {
    uint16_t off, count;
    uint64_t t;
  } cases[] = {
      {1, 0, 16}, {0, 0, 18}, {1, 5, 23}, {0, 5, 21}, {0xFFFE, 4, 20},
  };
  for (auto& c : cases) {
    std::memset(M + 0x60000, 0xEE, 0x10000);
    const uint64_t t = cost([&] { rtl_setmem(fp(0x6000, c.off), c.count); });
    EXPECT_EQ(t, c.t) << c.off << " " << c.count;
    for (uint32_t i = 0; i < 8; ++i) {
      const uint16_t at = uint16_t(c.off - 2 + i);
      const bool inside = uint16_t(at - c.off) < c.count;
      EXPECT_EQ(M[0x60000 + at], inside ? 0 : 0xEE) << c.off << " " << c.count << " " << at;
    }
    EXPECT_EQ(R.ES, 0x6000);
    EXPECT_EQ(R.CX, 0);
    EXPECT_EQ(R.DF, 0);
  }
}

TEST_F(Heap, StubsTakeTheGamesArguments) {
  R.SS = 0x2000, R.SP = 0x0FFC;
  ww(0x2000, 0x1000, 10);
  f_38C6_000A();  // malloc
  EXPECT_EQ(R.DX, 0x5000);
  EXPECT_EQ(R.AX, 8);
  EXPECT_EQ(R.SP, 0x1000);
  R.SP = 0x0FFC;
  ww(0x2000, 0x1000, 8), ww(0x2000, 0x1002, 0x5000);
  f_3985_000D();  // free (offset, segment)
  EXPECT_EQ(dg_far(ds::heap_first_block), 0u);
}

}  // namespace
