// The translated routines against interpreted references of the same behaviour (tests/dos/
// xlat_ref.inc, loaded at the routines' own addresses): from one machine state each runs once in
// the interpreter and once translated; registers, flags, memory and clock cost must agree. A few
// results and costs are also checked against their stated values.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/startup.h"
#include "core/xlat.h"
#include "xlat_refs.h"
#include "stubs/routine_addrs.h"

namespace {

// The environment sits 0x20 paragraphs, or 512 bytes, below the PSP. The abort test that writes
// 200 letters from offset 16 ends at offset 215 and so doesn't reach the PSP.
constexpr uint16_t ENV_SEG = 0x0180, PSP_SEG = 0x01A0;
constexpr uint16_t RET_CS = 0x1234, RET_IP = 0x5678;

// Writes exactly the string's bytes, embedded zeros included, and adds no terminator. Callers that
// need a closing zero or carriage return put it in the string.
void put_bytes(uint16_t seg, uint16_t off, const std::string& s) {
  for (char c : s) wb(seg, off++, uint8_t(c));
}

// Reading ends at the first zero or after 200 characters, so a routine that fails to terminate its
// output gives a failed comparison instead of an endless loop.
std::string c_string(uint16_t seg, uint16_t off) {
  std::string s;
  for (uint8_t c; (c = rb(seg, off)) != 0 && s.size() < 200; ++off) s += char(c);
  return s;
}

// Flag masks: which of the six arithmetic flags a routine's description fixes.
constexpr int CF = 1, PF = 2, AF = 4, ZF = 8, SF = 16, OF = 32, ALL = 63;

// The machine after one run. The time is what the run itself cost, not the absolute clock, and the
// memory is a full copy, because the next run overwrites the original.
struct Outcome {
  cpu_regs r;
  uint64_t t;
  std::vector<uint8_t> mem;
};

// The table-driven tests call SetUp again for each case, so no case sees registers, stack or
// memory left by the one before it.
struct Xlat : ::testing::Test {
  void SetUp() override {
    // The engine is prepared first, because the references and the runtime's variables below are
    // laid into its memory.
    fresh_engine();
    use_native = 0;
    load_xlat_references();
    // The first code segment's words, the data segment, the PSP and the environment.
    ww(LOADSEG, 0x01C7, DGROUP_SEG);
    put_bytes(DGROUP_SEG, 0x003D, "Abnormal program termination\r\n");
    put_bytes(DGROUP_SEG, 0x002F, "Divide error\r\n");
    ww(DGROUP_SEG, ds::rt_psp_seg, PSP_SEG);
    ww(DGROUP_SEG, ds::rt_dos_version, 5);
    ww(DGROUP_SEG, ds::rt_env_seg, ENV_SEG);
    // The explicit length is needed because the text contains zeros. The variable strings take 4 +
    // 9 bytes and a closing zero, 14 in all. A count word of 1 follows, so the program name starts
    // at offset 16. Those are the two numbers stored next.
    put_bytes(ENV_SEG, 0, std::string("A=1\0PATH=C:\\\0\0\1\0C:\\QLM_U.EXE\0", 30));
    ww(DGROUP_SEG, ds::rt_env_len, 14);
    ww(DGROUP_SEG, ds::rt_env_size, 16);
    // The table has one byte per character code, so the blank's mark goes to 0x1853 and the tab's
    // to 0x183C.
    for (int c : {' ', '\t', '\n', '\r'}) wb(DGROUP_SEG, uint16_t(0x1833 + c), 1);
    R = {};
    R.DS = DGROUP_SEG, R.ES = 0x2222, R.SS = 0x9000, R.SP = 0xFF00, R.IF = 1;
    // Every register gets a different value, so a clobbered or swapped one shows up in the
    // comparison. SP starts at 0xFF00, the value the tests expect back once arguments and return
    // address are gone.
    R.AX = 0x1111, R.BX = 0x2121, R.CX = 0x3131, R.DX = 0x4141, R.SI = 0x5151, R.DI = 0x6161, R.BP = 0x7171;
  }
  void TearDown() override {
    native_unplant_all();
    use_native = 1;
  }

  // Runs the routine both ways from the current state (arguments and return address pushed).
  void both(uint16_t rel_seg, uint16_t off, bool far, void (*fn)(), Outcome& ref, Outcome& tr) {
    // The interpreted run goes first. Memory, registers, clock and the block size, which is held
    // outside machine memory, are then put back before the translated run. The machine is left as
    // the translated run made it, and callers of same() read their results from there.
    const uint16_t seg = uint16_t(LOADSEG + rel_seg);
    const std::vector<uint8_t> mem0(M, M + MEM_SIZE);
    const cpu_regs r0 = R;
    const uint64_t t0 = T;
    const uint16_t paras = mem_block_paras;
    // The return address is read before either run, while SP still points at it. A near return
    // keeps the routine's own segment.
    const uint16_t ret_ip = rw(R.SS, R.SP), ret_cs = far ? rw(R.SS, uint16_t(R.SP + 2)) : seg;
    interp_call(seg, off, far);
    ref = {R, T - t0, std::vector<uint8_t>(M, M + MEM_SIZE)};
    std::memcpy(M, mem0.data(), MEM_SIZE);
    R = r0;
    T = t0;
    mem_block_paras = paras;
    // The translated function is called directly, so CS is set by hand before it and CS:IP after
    // it. The later comparison of those two therefore tests where the interpreted run returned to,
    // not the translated one.
    R.CS = seg;
    fn();
    R.CS = ret_cs;
    R.IP = ret_ip;
    tr = {R, T - t0, std::vector<uint8_t>(M, M + MEM_SIZE)};
  }

  // Both runs agree on registers, the flags in the mask, memory (the stack below SP aside) and time.
  void same(const std::string& what, uint16_t rel_seg, uint16_t off, bool far, void (*fn)(), int flags,
            Outcome* out = nullptr) {
    Outcome ref, tr;
    both(rel_seg, off, far, fn, ref, tr);
    const cpu_regs &a = ref.r, &b = tr.r;
    const struct {
      const char* n;
      uint16_t x, y;
    } regs[] = {{"ax", a.AX, b.AX}, {"bx", a.BX, b.BX}, {"cx", a.CX, b.CX}, {"dx", a.DX, b.DX},
                {"si", a.SI, b.SI}, {"di", a.DI, b.DI}, {"bp", a.BP, b.BP}, {"sp", a.SP, b.SP},
                {"es", a.ES, b.ES}, {"cs", a.CS, b.CS}, {"ss", a.SS, b.SS}, {"ds", a.DS, b.DS},
                {"ip", a.IP, b.IP}, {"df", a.DF, b.DF}, {"if", a.IF, b.IF}};
    for (const auto& r : regs) EXPECT_EQ(r.x, r.y) << what << ": " << r.n << " interpreted vs translated";
    const struct {
      int bit;
      const char* n;
      uint8_t x, y;
    } fl[] = {{CF, "CF", a.CF, b.CF}, {PF, "PF", a.pf(), b.pf()}, {AF, "AF", a.af(), b.af()},
              {ZF, "ZF", a.zf(), b.zf()}, {SF, "SF", a.sf(), b.sf()}, {OF, "OF", a.OF, b.OF}};
    // Only flags in the mask are compared. A mask of 0 leaves all six out.
    for (const auto& f : fl)
      if (flags & f.bit) {
        EXPECT_EQ(f.x, f.y) << what << ": " << f.n;
      }
    EXPECT_EQ(ref.t, tr.t) << what << ": clock cost";
    // Bytes between the stack segment's start and the final SP are dead stack, where the two runs
    // may leave different remains. With SS 0x9000 and SP 0xFF00 that is 0x90000 up to, but not
    // including, 0x9FF00. At most four differences outside it are printed.
    const uint32_t lo = uint32_t(a.SS) << 4, hi = lo + a.SP;
    int shown = 0;
    for (uint32_t i = 0; i < MEM_SIZE; ++i)
      if (ref.mem[i] != tr.mem[i] && !(i >= lo && i < hi) && shown++ < 4)
        ADD_FAILURE() << what << ": memory at " << std::hex << i << " interpreted " << int(ref.mem[i])
                      << " translated " << int(tr.mem[i]);
    if (out) *out = tr;
  }

  // The segment is pushed first, so the offset lies at SP as a far return expects. Arguments must
  // already be on the stack.
  void push_far_return() {
    push16(RET_CS);
    push16(RET_IP);
  }
  // Pushes from last to first, so the list reads in order of rising address and its first word
  // ends up next to the return address.
  void push_words(std::initializer_list<uint16_t> words) {
    std::vector<uint16_t> w(words);
    for (auto it = w.rbegin(); it != w.rend(); ++it) push16(*it);
  }
};

// Quotients are cut towards zero, so -7/2 gives -3. 0x50000/3 gives 0x1AAAA, which needs both
// result words, and 0x7FFFFFFF divided by -65536 gives -32767, or 0xFFFF8001.
TEST_F(Xlat, DivisionBothEntriesAndPaths) {
  struct {
    uint32_t n, d;
    bool is_signed;
    uint32_t q;
  } cases[] = {
      {uint32_t(-7), 2, true, uint32_t(-3)},   {7, uint32_t(-2), true, uint32_t(-3)},
      {uint32_t(-100), uint32_t(-7), true, 14}, {0xFFFFFFFF, 0x10, false, 0x0FFFFFFF},
      {100, 7, false, 14},                      {0x00050000, 3, false, 0x0001AAAA},
      {0x12345678, 0x00010001, false, 0x1234},  {0xFFFFFFFF, 0x80000001, false, 1},
      {0x7FFFFFFF, 0xFFFF0000, true, 0xFFFF8001},   {5, 0x10000, true, 0},
  };
  for (const auto& c : cases) {
    SetUp();
    push_words({uint16_t(c.n), uint16_t(c.n >> 16), uint16_t(c.d), uint16_t(c.d >> 16)});
    push_far_return();
    Outcome tr;
    const std::string what = std::to_string(c.n) + "/" + std::to_string(c.d);
    same(what, 0, c.is_signed ? 0x042B : 0x042F, true, c.is_signed ? f_0000_042B : f_0000_042F, ALL, &tr);
    EXPECT_EQ(uint32_t(tr.r.DX) << 16 | tr.r.AX, c.q) << what;
    EXPECT_EQ(tr.r.SP, 0xFF00) << what << ": the routine removes its 8 argument bytes";
    // The test looks at the divisor as passed, so a negative one such as -2 (0xFFFFFFFE) counts as
    // having a high word. The bound adds up to 253 units, 224 of them for the 32 passes.
    if (c.d >> 16) {
      EXPECT_GE(tr.t, 2u + 11 + 2 + 5 + 32 * 7 + 3 + 2 + 4) << what << ": the 32-pass path";
    }
  }
}

TEST_F(Xlat, ShiftsLeft) {
  struct {
    uint16_t off;
    uint32_t v;
    uint8_t n;
    uint32_t r;
  } cases[] = {
      {0x050A, 1, 31, 0x80000000}, {0x050A, 1, 32, 0}, {0x050A, 0x12345678, 0, 0x12345678},
      {0x050A, 0x12345678, 4, 0x23456780}, {0x050A, 0x1234, 16, 0x12340000}, {0x050A, 0xFFFF, 20, 0xFFF00000},
      {0x04CE, 1, 31, 0x80000000}, {0x04CE, 0xC0000001, 1, 0x80000002}, {0x04CE, 7, 0, 7},
      {0x04CE, 7, 32, 0}, {0x04CE, 7, 33, 0},
  };
  for (const auto& c : cases) {
    SetUp();
    // CH holds 0x55, so a routine that took its count from all of CX instead of CL would give a
    // wrong result.
    R.AX = uint16_t(c.v), R.DX = uint16_t(c.v >> 16), R.CX = 0x5500 | c.n;
    push_far_return();
    Outcome tr;
    const std::string what = std::to_string(c.off) + ": " + std::to_string(c.v) + "<<" + std::to_string(c.n);
    same(what, 0, c.off, true, c.off == 0x050A ? f_0000_050A : f_0000_04CE, ALL, &tr);
    EXPECT_EQ(uint32_t(tr.r.DX) << 16 | tr.r.AX, c.r) << what;
    if (c.off == 0x04CE) {
      // The cost grows by 5 units per bit: 10 for one bit, 165 for 32. A count above 32 skips the
      // loop and costs 5.
      EXPECT_EQ(tr.t, c.n > 32 ? 5u : 5u * c.n + 5) << what;
    }
  }
}

TEST_F(Xlat, BlockCopyAndFills) {
  for (uint16_t n : {0, 1, 4, 5}) {
    SetUp();
    put_bytes(0x5000, 0x0011, "abcdefgh");
    R.CX = n;
    push_words({0x0011, 0x5000, 0x0103, 0x6000});
    push_far_return();
    Outcome tr;
    same("copy " + std::to_string(n), 0, 0x0529, true, f_0000_0529, ALL, &tr);
    // The zero that ends the string read back comes from the fresh memory behind the copy, so one
    // byte too many would also fail here.
    EXPECT_EQ(c_string(0x6000, 0x0103), std::string("abcdefgh").substr(0, n));
    // Whole words are counted first, then the odd byte: 5 bytes cost 17 + 2 + 1 = 20.
    EXPECT_EQ(tr.t, 17u + n / 2 + (n & 1)) << "copy of " << n << " bytes";
  }
  // Odd and even starts are paired with odd and even counts, and a count of 0 must write nothing.
  struct {
    uint16_t dst, count;
  } fills[] = {{0x0101, 0}, {0x0101, 5}, {0x0100, 4}, {0x0100, 3}, {0x0101, 1}};
  for (const auto& c : fills) {
    for (bool with_pointer : {false, true}) {
      SetUp();
      const std::string what = "fill " + std::to_string(c.dst) + " x" + std::to_string(c.count);
      // The two entries take value and count in opposite order. The one that returns a pointer has
      // the value (0x2A, '*') first.
      if (with_pointer)
        push_words({c.dst, 0x6000, 0x2A, c.count});
      else
        push_words({c.dst, 0x6000, c.count, 0x2A});
      push_far_return();
      Outcome tr;
      same(what, 0x3976, with_pointer ? 0x0027 : 0x0001, true, with_pointer ? f_3976_0027 : f_3976_0001, ALL, &tr);
      EXPECT_EQ(c_string(0x6000, c.dst), std::string(c.count, '*')) << what;
      if (with_pointer) {
        EXPECT_EQ(uint32_t(tr.r.DX) << 16 | tr.r.AX, 0x6000u << 16 | c.dst) << what;
      }
    }
  }
}

TEST_F(Xlat, NumbersToTextAndBack) {
  // The letter is the digit for ten and decides the case: from 'A', digit 30 of 0x12345678 in base
  // 36 is 'U'. Radices 1 and 37 give an empty text. So does 0x0102, whose low byte alone would be
  // a valid 2, so the whole word has to be checked.
  struct {
    uint32_t v;
    uint16_t radix;
    bool is_signed;
    char letter;
    const char* text;
  } to_text[] = {
      {0xFFFFFFFF, 10, true, 'a', "-1"},      {0xFFFFFFFF, 16, false, 'a', "ffffffff"},
      {0, 10, false, 'a', "0"},               {0x12345678, 36, false, 'A', "51U7I0"},
      {0x7FFF, 2, true, 'a', "111111111111111"}, {123, 1, false, 'a', ""},
      {123, 37, false, 'a', ""},              {123, 0x0102, false, 'a', ""},
  };
  for (const auto& c : to_text) {
    SetUp();
    push_words({uint16_t(c.letter), uint16_t(c.is_signed), c.radix, 0x0010, 0x6000, uint16_t(c.v), uint16_t(c.v >> 16)});
    push_far_return();
    Outcome tr;
    same(std::string("worker ") + c.text, rt::f_3962_0001.seg, rt::f_3962_0001.off, true, f_3962_0001, 0, &tr);
    EXPECT_EQ(c_string(0x6000, 0x0010), c.text);
    // The buffer's address comes back in DX:AX even when the radix is refused.
    EXPECT_EQ(uint32_t(tr.r.DX) << 16 | tr.r.AX, 0x60000010u);
  }
  struct {
    uint32_t v;
    uint16_t radix;
    const char* text;
  } unsigned_text[] = {{0xFFFFFFFF, 10, "4294967295"}, {255, 16, "ff"}, {9, 1, ""}};
  for (const auto& c : unsigned_text) {
    SetUp();
    // Unlike the worker above, this entry takes the value first, then the buffer, then the radix.
    push_words({uint16_t(c.v), uint16_t(c.v >> 16), 0x0020, 0x6000, c.radix});
    push_far_return();
    same(std::string("unsigned ") + c.text, rt::f_3962_00B2.seg, rt::f_3962_00B2.off, true, f_3962_00B2, 0);
    EXPECT_EQ(c_string(0x6000, 0x0020), c.text);
  }
  // Conversion stops at the first non-digit and keeps the low 32 bits: 4294967296 becomes 0, and
  // 123456789012 becomes 0xBE991A14. A sign must touch its digits, so "- 1" gives 0.
  struct {
    const char* text;
    uint32_t v;
  } from_text[] = {{"  -12x", 0xFFFFFFF4}, {"70000", 0x11170}, {"abc", 0},        {"+5", 5},
                   {"\t 4294967296", 0},  {"- 1", 0},          {"123456789012", 0xBE991A14}, {"", 0}};
  for (const auto& c : from_text) {
    SetUp();
    put_bytes(0x6000, 0x0040, std::string(c.text) + '\0');
    push_words({0x0040, 0x6000});
    push_far_return();
    Outcome tr;
    same(std::string("text '") + c.text + "'", rt::f_39B9_0001.seg, rt::f_39B9_0001.off, true, f_39B9_0001, 0, &tr);
    EXPECT_EQ(uint32_t(tr.r.DX) << 16 | tr.r.AX, c.v) << c.text;
  }
}

TEST_F(Xlat, BreakAndDosBlock) {
  // rt_dos_block_kb 40 (the block ends 40 KB above the PSP), heap end below the video memory.
  auto setup = [&](uint16_t break_seg, uint16_t heap_end_seg) {
    SetUp();
    ww(DGROUP_SEG, ds::rt_dos_block_kb, 40);
    ww(DGROUP_SEG, ds::rt_heap_end, 0x1234);
    ww(DGROUP_SEG, uint16_t(ds::rt_heap_end + 2), heap_end_seg);
    push_words({0x0008, break_seg});
    push16(0x4444);  // near return
  };
  struct {
    const char* what;
    // A kilobyte is 64 paragraphs. The first case asks for segment 0x01A0 + 2560 - 2 = 0x0B9E,
    // just under the end of the 40 KB block, and the next two ask for 0x1A9E, beyond it.
    uint16_t break_seg, heap_end;
    uint16_t ax;
  } cases[] = {
      {"inside the current size", uint16_t(PSP_SEG + 40 * 64 - 2), 0x9000, 1},
      {"grows", uint16_t(PSP_SEG + 100 * 64 - 2), 0x9000, 1},
      {"limited by the heap end", uint16_t(PSP_SEG + 100 * 64 - 2), 0x1000, 1},
      {"refused", 0x9FF0, 0xB000, 0},
  };
  for (const auto& c : cases) {
    setup(c.break_seg, c.heap_end);
    Outcome tr;
    same(c.what, rt::f_38F7_000A.seg, rt::f_38F7_000A.off, false, f_38F7_000A, 0, &tr);
    EXPECT_EQ(tr.r.AX, c.ax) << c.what;
    EXPECT_EQ(tr.r.SP, 0xFF00) << c.what;
    // The break is checked only on success, where it must be exactly the requested pointer.
    if (c.ax) {
      EXPECT_EQ(dg_far(ds::rt_break), uint32_t(c.break_seg) << 16 | 0x0008) << c.what;
    }
  }
  setup(uint16_t(PSP_SEG + 40 * 64 - 2), 0x9000);
  Outcome tr;
  same("unchanged cost", rt::f_38F7_000A.seg, rt::f_38F7_000A.off, false, f_38F7_000A, 0, &tr);
  EXPECT_EQ(tr.t, 23u);
  // The resize on its own: success, too large (the mapper keeps the DOS error), not the PSP's block.
  struct {
    // The 40544 is the room from the PSP to segment 0xA000: 40960 - 416 paragraphs. Errors 8 and 9
    // are the DOS codes for too little memory and a bad block address. AX isn't checked for the
    // latter.
    uint16_t seg, paras, ax, error;
  } resize[] = {{PSP_SEG, 100, 0xFFFF, 0}, {PSP_SEG, 50000, 40544, 8}, {0x2000, 10, 0, 9}};
  for (const auto& c : resize) {
    SetUp();
    push_words({c.seg, c.paras});
    push_far_return();
    Outcome tr2;
    same("resize " + std::to_string(c.paras), rt::f_390C_000C.seg, rt::f_390C_000C.off, true, f_390C_000C, ALL, &tr2);
    if (c.error != 9) {
      EXPECT_EQ(tr2.r.AX, c.ax);
    }
    EXPECT_EQ(rw(DGROUP_SEG, 0x0094), c.error);
  }
}

TEST_F(Xlat, StartUpPieces) {
  push16(0x4444);
  same("save vectors", 0, 0x012F, false, f_0000_012F, ALL);
  // Interrupt 0 now points at the program's divide-error handler.
  SetUp();
  push16(0x4444);
  // Agreement between two runs doesn't show that the result is right, so the routine runs once
  // more alone and its vector is compared with fixed values.
  f_0000_012F();
  EXPECT_EQ(rw(0, 0), 0x0125);
  EXPECT_EQ(rw(0, 2), LOADSEG);
  EXPECT_EQ(R.AX, 0x2500);

  SetUp();
  put_bytes(DGROUP_SEG, 0x0200, "hello");
  R.CX = 5, R.DX = 0x0200;
  push16(0x4444);
  same("write to standard error", 0, 0x01A7, false, f_0000_01A7, ALL);

  // The environ array, over the stand-in allocator's pointer.
  SetUp();
  ww(LOADSEG + 0x38C6, 0, 0x0010);
  ww(LOADSEG + 0x38C6, 2, 0x5000);
  push_far_return();
  same("environ", 0, 0x02CF, true, f_0000_02CF, ALL);
  EXPECT_EQ(dg_far(ds::rt_environ), 0x50000010u);
  f_0000_02CF();
  // Each entry is a far pointer. "A=1" starts at offset 0 of the environment and PATH at 4, after
  // the first string's four bytes. A null pointer closes the array.
  EXPECT_EQ(rw(0x5000, 0x0010), 0);
  EXPECT_EQ(rw(0x5000, 0x0012), ENV_SEG);
  EXPECT_EQ(rw(0x5000, 0x0014), 4);
  EXPECT_EQ(rw(0x5000, 0x0018), 0);
  EXPECT_EQ(rw(0x5000, 0x001A), 0);
}

// Each case is a single step with AX, the remaining count in CX and the tail at DS:SI preset. No
// results are stated here, so only agreement with the reference is tested. A count of 1 makes the
// backslash the last character, with nothing after it to look at.
TEST_F(Xlat, CommandTailScannerStep) {
  struct {
    const char* what;
    uint16_t ax, cx;
    const char* tail;
  } cases[] = {
      {"end of tail", 0x0000, 0, "x"},          {"store and end", 0x4141, 0, "x"},
      {"store a zero", 0x4100, 3, "abc"},       {"ordinary", 0x0000, 3, "abc"},
      {"quote", 0x0061, 2, "\"x"},              {"backslash quote", 0x0000, 3, "\\\"x"},
      {"backslash other", 0x0000, 3, "\\x"},    {"backslash last", 0x0000, 1, "\\"},
  };
  for (const auto& c : cases) {
    SetUp();
    put_bytes(PSP_SEG, 0x0081, c.tail);
    R.DS = PSP_SEG, R.SI = 0x0081, R.ES = 0x9000, R.DI = 0x8000, R.AX = c.ax, R.CX = c.cx, R.BX = 1, R.DX = 3;
    push16(0x0246);
    same(c.what, 0, 0x025F, false, f_0000_025F, ALL);
  }
}

TEST_F(Xlat, ArgumentVector) {
  struct {
    const char* tail;
    int dos;
    // The program name isn't listed, so the expected count is one higher. Quotes split words as
    // blanks do, and an empty pair gives no argument.
    std::vector<std::string> args;
  } cases[] = {
      {"", 5, {}},
      {" ab\"c d\"e", 5, {"ab", "c d", "e"}},
      {"\"\"", 5, {}},
      {"  x \t y", 5, {"x", "y"}},
      {" a\\\"b", 5, {"a\"b"}},
      {" a\\b", 5, {"a\\b"}},
      {" one", 2, {"one"}},
  };
  for (const auto& c : cases) {
    SetUp();
    wb(PSP_SEG, 0x80, uint8_t(std::strlen(c.tail)));
    put_bytes(PSP_SEG, 0x81, std::string(c.tail) + '\r');
    ww(DGROUP_SEG, ds::rt_dos_version, uint16_t(c.dos));
    push_far_return();
    Outcome tr;
    same(std::string("tail '") + c.tail + "'", 0, 0x01D1, true, f_0000_01D1, ALL, &tr);
    std::memcpy(M, tr.mem.data(), MEM_SIZE);
    const uint16_t argc = rw(DGROUP_SEG, ds::rt_argc);
    ASSERT_EQ(argc, c.args.size() + 1) << c.tail;
    const uint16_t argv = rw(DGROUP_SEG, ds::rt_argv), ss = rw(DGROUP_SEG, uint16_t(ds::rt_argv + 2));
    // The array and its strings stay on the stack after the return, so SP ends at the array
    // instead of its old value. Being above SP, they are also part of the memory comparison.
    EXPECT_EQ(argv, tr.r.SP);
    EXPECT_EQ(c_string(rw(ss, uint16_t(argv + 2)), rw(ss, argv)), c.dos > 2 ? "C:\\QLM_U.EXE" : "");
    for (size_t i = 0; i < c.args.size(); ++i)
      EXPECT_EQ(c_string(ss, rw(ss, uint16_t(argv + 4 * (i + 1)))), c.args[i]) << c.tail;
    // The null entry follows the last argument: for "x" and "y" the count is 3 and it lies at argv
    // + 12.
    EXPECT_EQ(rw(ss, uint16_t(argv + 4 * argc)), 0);
    EXPECT_EQ(tr.r.DS, DGROUP_SEG);
  }
}

// The abort paths end the program: the message on standard error, then DOS exit status 3.
TEST_F(Xlat, AbortsEndTheProgramWithStatus3) {
  auto abort_setup = [&] {
    ww(DGROUP_SEG, ds::rt_hook_exit, 0x01A6);  // the exit hook: the runtime's empty one
    use_native = 1;
    // The return address goes on last, so a case with arguments must push them before calling
    // this.
    push_far_return();
  };
  EXPECT_EXIT(
      {
        // A program name without its zero within 127 bytes.
        for (uint16_t i = 0; i < 200; ++i) wb(ENV_SEG, uint16_t(16 + i), 'N');
        abort_setup();
        f_0000_01D1();
      },
      ::testing::ExitedWithCode(3), "Abnormal program termination");
  EXPECT_EXIT(
      {
        // No room on the stack for the strings.
        R.SP = 0x0010;
        abort_setup();
        f_0000_01D1();
      },
      ::testing::ExitedWithCode(3), "Abnormal program termination");
  EXPECT_EXIT(
      {
        // The allocator gives a null pointer for the environ array.
        abort_setup();
        f_0000_02CF();
      },
      ::testing::ExitedWithCode(3), "Abnormal program termination");
  EXPECT_EXIT(
      {
        // Division by zero reaches the program's divide-error handler through INT 0.
        ww(0, 0, 0x0125);
        ww(0, 2, LOADSEG);
        push_words({1, 0, 0, 0});
        abort_setup();
        f_0000_042F();
      },
      ::testing::ExitedWithCode(3), "Divide error");
}

// A return that finds more words on the stack than at the entry dispatches the word on top.
TEST_F(Xlat, ReturnWithMoreWordsDispatchesTheTop) {
  // A lambda without captures can reach only static variables, and the planted routine has to be
  // one. The counter is cleared by hand because it outlives the test body.
  static int ran;
  ran = 0;
  native_plant(0x0002, 0x0000, [] { ++ran, R.SP = uint16_t(R.SP + 2); }, 0);
  use_native = 1;
  push16(0x4444);
  // This SP points at the caller's near return address. With one more word pushed, xlat_leave
  // takes that word as the target, and the planted routine then removes the 0x4444, ending at sp0
  // + 2.
  const uint16_t sp0 = R.SP;
  push16(0x0020);  // near: offset 0020h of the first code segment, which is 0002:0000
  xlat_leave(sp0, 0, 0, 0x0000);
  // The dispatched routine returned through the caller's own return address.
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(R.SP, uint16_t(sp0 + 2));
  // Equal stacks just return.
  R.SP = sp0;
  xlat_leave(sp0, 0, 0, 0x0000);
  EXPECT_EQ(R.SP, uint16_t(sp0 + 2));
  EXPECT_EQ(ran, 1);
}

}  // namespace
