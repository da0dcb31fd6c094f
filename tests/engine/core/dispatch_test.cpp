// The dispatcher: the linear index, the four executors, the data bracket's counters, traces,
// halts, and a DOS program whose CALLs reach planted natives that call back into it.
#include <gtest/gtest.h>

#include <string>

#include "../devices/fixture.h"
#include "core/program_image.h"
#include "kit.h"
#include "stubs/stub.h"
#include "core/routine_tables.h"
#include "stubs/routine_addrs.h"

namespace {

int ran_a, ran_b;
void native_a() { ++ran_a, R.SP = uint16_t(R.SP + 4); }
void native_b() { ++ran_b, R.SP = uint16_t(R.SP + 4); }

// Code placed in emulated memory at seg:off.
void put_code(uint16_t seg, uint16_t off, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) M[lin_addr(seg, off++)] = b;
}

struct Dispatch : ::testing::Test {
  void SetUp() override {
    fresh_machine();
    clock_init();
    native_unplant_all();
    use_native = 1, trace_calls = 0, exe_code_loaded = 1;
    calls_lifted = calls_interp_program = calls_interp_other = 0;
    ran_a = ran_b = 0;
    R.SS = 0x9000, R.SP = 0xFF00, R.CS = 0x1234, R.IP = 0x5678;
  }
  void TearDown() override {
    native_unplant_all();
    use_native = 1, trace_calls = 0, exe_code_loaded = 1;
  }
  // A far call's frame: return address 1234:5678 on the stack.
  void push_far_return() {
    push16(0x1234);
    push16(0x5678);
  }
};

TEST_F(Dispatch, AnyFormOfALinearAddressInsideTheWindowFindsItsRoutine) {
  native_plant(0x0010, 0x0020, native_a, 1);
  EXPECT_EQ(native_lookup_any(LOADSEG + 0x10, 0x20), native_a);
  EXPECT_EQ(native_lookup_any(LOADSEG + 0x12, 0x0000), native_a);
  EXPECT_EQ(native_lookup_any(LOADSEG, 0x120), native_a);
  EXPECT_EQ(native_lookup_any(LOADSEG + 0x10, 0x21), nullptr);
  EXPECT_TRUE(native_is_stub(LOADSEG + 0x10, 0x20));
  EXPECT_FALSE(native_is_stub(LOADSEG + 0x12, 0x0000));  // not the exact key
  // Outside the window (below the load segment, or 0x50000 bytes above it) nothing is found.
  native_plant(0x5000, 0x0000, native_b, 1);
  EXPECT_EQ(native_lookup_any(LOADSEG + 0x5000, 0), nullptr);
  EXPECT_EQ(native_lookup_any(LOADSEG - 1, 0x000F), nullptr);
  // With --interp native_lookup finds nothing, native_lookup_any still answers.
  use_native = 0;
  EXPECT_EQ(native_lookup(LOADSEG + 0x10, 0x20), nullptr);
  EXPECT_EQ(native_lookup_any(LOADSEG + 0x10, 0x20), native_a);
}

TEST_F(Dispatch, CallAnyRunsNativesWithCsSetAndCountsTranslatedCalls) {
  static uint16_t cs_seen;
  native_plant(0x0010, 0x0020, [] { cs_seen = R.CS, R.SP = uint16_t(R.SP + 4); }, 1);
  native_plant(0x0011, 0x0000, native_b, 0);  // a translated routine
  push_far_return();
  call_far(LOADSEG + 0x10, 0x20);
  EXPECT_EQ(cs_seen, LOADSEG + 0x10);
  EXPECT_EQ(R.CS, 0x1234);
  EXPECT_EQ(R.SP, 0xFF00);
  EXPECT_EQ(calls_lifted, 0u);
  push_far_return();
  call_far(LOADSEG + 0x11, 0);
  EXPECT_EQ(ran_b, 1);
  EXPECT_EQ(calls_lifted, 1u);
  // A stub reached through another form of its address runs with the translated bracket.
  push_far_return();
  call_far(LOADSEG, 0x120);
  EXPECT_EQ(calls_lifted, 2u);
}

TEST_F(Dispatch, InterpretedCallsCountWhereTheyGoAndTheirClockEntries) {
  // A game routine interpreted (every one is, without native dispatch) is listed in the clock entry
  // table, the place after its code is not; 5000h is beyond the program.
  uint16_t seg = 0, off = 0;
  for (uint32_t k = 0; k < routine_catalog_count && seg == 0; ++k) {
    const routine_entry& r = routine_catalog[k];
    if (r.kind == 'g' && r.clock) seg = uint16_t(r.key >> 16), off = uint16_t(r.key);
  }
  ASSERT_NE(seg, 0);
  use_native = 0;
  for (uint32_t k = 0; k < routine_catalog_count; ++k)
    ASSERT_NE(routine_catalog[k].key, uint32_t(seg) << 16 | uint16_t(off + 4));
  put_code(uint16_t(LOADSEG + seg), off, {0xB8, 0x11, 0x11, 0xCB});  // mov ax,1111h; retf
  put_code(uint16_t(LOADSEG + seg), uint16_t(off + 4), {0xCB});
  put_code(0x5000, 0x0000, {0xB8, 0x22, 0x22, 0xCB});
  uint64_t entries = clock_entries_n;
  push_far_return();
  call_far(uint16_t(LOADSEG + seg), off);
  EXPECT_EQ(R.AX, 0x1111);
  EXPECT_EQ(clock_entries_n, entries + 1);
  EXPECT_EQ(calls_interp_program, 1u);
  push16(0x1234), push16(0x5678);
  call_far(uint16_t(LOADSEG + seg), uint16_t(off + 4));
  EXPECT_EQ(clock_entries_n, entries + 1);
  push_far_return();
  call_far(0x5000, 0);
  EXPECT_EQ(R.AX, 0x2222);
  EXPECT_EQ(calls_interp_other, 1u);
  EXPECT_EQ(calls_interp_program, 2u);
  EXPECT_EQ(R.CS, 0x1234);
  EXPECT_EQ(R.IP, 0x5678);
  EXPECT_EQ(R.SP, 0xFF00);

  testing::internal::CaptureStderr();
  engine_stats();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[engine] calls into lifted code 0, into the interpreter: program code 2, other (driver) 1\n"
            "[engine] idle room-loop rounds gone over 0\n");
}

TEST_F(Dispatch, CallsInsideOneInterpretedRunCountEntriesAndFindNativesPlantedLater) {
  // A game routine of the clock entry table, its native hidden behind a planted empty row so that
  // it is interpreted.
  uint16_t seg = 0, off = 0;
  for (uint32_t k = 0; k < routine_catalog_count && seg == 0; ++k) {
    const routine_entry& r = routine_catalog[k];
    if (r.kind == 'g' && r.clock) seg = uint16_t(r.key >> 16), off = uint16_t(r.key);
  }
  ASSERT_NE(seg, 0);
  native_plant(seg, off, nullptr, 0);
  const auto mapped = [](uint16_t s, uint16_t o) {
    const uint32_t lin = lin_addr(s, o), base = uint32_t(LOADSEG) * 16;
    return lin >= base && clock_map_has(lin - base) ? 1u : 0u;
  };
  put_code(uint16_t(LOADSEG + seg), off, {0xCB});  // retf
  put_code(uint16_t(LOADSEG + 0x10), 0x20, {0xCB});
  const uint16_t s = uint16_t(LOADSEG + seg), n = uint16_t(LOADSEG + 0x10);
  put_code(0x2000, 0x0000,
           {0x9A, uint8_t(off), uint8_t(off >> 8), uint8_t(s), uint8_t(s >> 8),  // call far the mapped routine
            0xE8, 0x08, 0x00,                                                   // call 0010h
            0x9A, 0x20, 0x00, uint8_t(n), uint8_t(n >> 8),                      // call far 0010:0020 (rel)
            0xCB});
  put_code(0x2000, 0x0010, {0x40, 0xC3});  // inc ax; ret
  const uint64_t per_run = mapped(0x2000, 0) + 1;
  uint64_t entries = clock_entries_n;
  R.AX = 0;
  push_far_return();
  call_far(0x2000, 0);
  EXPECT_EQ(R.AX, 1);
  EXPECT_EQ(clock_entries_n, entries + per_run + mapped(n, 0x20));
  EXPECT_EQ(ran_a, 0);
  EXPECT_EQ(R.CS, 0x1234);
  EXPECT_EQ(R.IP, 0x5678);
  EXPECT_EQ(R.SP, 0xFF00);
  // Planted after the first run: the second run's call reaches it.
  native_plant(0x0010, 0x0020, native_a, 1);
  entries = clock_entries_n;
  push_far_return();
  call_far(0x2000, 0);
  EXPECT_EQ(ran_a, 1);
  EXPECT_EQ(R.AX, 2);
  EXPECT_EQ(clock_entries_n, entries + per_run);
  EXPECT_EQ(R.SP, 0xFF00);
}

TEST_F(Dispatch, TraceCallsPrintsOneLinePerDispatchedCall) {
  put_code(0x2000, 0x0000, {0xCB});
  native_plant(0x0010, 0x0020, native_a, 1);
  trace_calls = 1;
  T = 77;
  testing::internal::CaptureStderr();
  push_far_return();
  call_far(0x2000, 0);
  push_far_return();
  call_far(LOADSEG + 0x10, 0x20);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.substr(0, err.find('\n') + 1), "callf 2000:0000 (rel 1E50) sp=FEFC T=77\n");
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
  EXPECT_NE(err.find("callf 01C0:0020 (rel 0010) sp=FEFC"), std::string::npos) << err;
}

TEST_F(Dispatch, TryNativeTakesTheCallOrCountsTheInterpretedEntry) {
  native_plant(0x0010, 0x0020, native_a, 1);
  push_far_return();
  EXPECT_EQ(try_native(LOADSEG + 0x10, 0x20, 0x1234, 0x5678, 1), 1);
  EXPECT_EQ(ran_a, 1);
  EXPECT_EQ(R.CS, 0x1234);
  EXPECT_EQ(R.IP, 0x5678);
  EXPECT_EQ(R.SP, 0xFF00);
  use_native = 0;
  uint64_t entries = clock_entries_n;
  EXPECT_EQ(try_native(LOADSEG + 0x10, 0x20, 0x1234, 0x5678, 1), 0);
  EXPECT_EQ(try_native(LOADSEG + rt::hotkey_handler.seg, rt::hotkey_handler.off, 0x1234, 0x5678, 1), 0);
  EXPECT_EQ(clock_entries_n, entries + 1);
  EXPECT_EQ(ran_a, 1);
}

TEST_F(Dispatch, BiosSegmentCallsRunTheBiosStub) {
  // F000:1216 is the stub of INT 16h, the keyboard's: function 0 takes the waiting key.
  bios_key_push(0x1E61);
  R.AX = 0x0000;
  push16(get_flags());
  push_far_return();
  call_far(0xF000, 0x1216);
  EXPECT_EQ(R.AX, 0x1E61) << "the keyboard service ran";
  EXPECT_FALSE(bios_key_available());
  EXPECT_EQ(R.CS, 0x1234);
  EXPECT_EQ(R.IP, 0x5678);
  EXPECT_EQ(R.SP, 0xFF00);
}

TEST_F(Dispatch, DoIntCallFarAddrAndComputedReturn) {
  // INT 60h handler at 2000:0010: AX = 6060h, IRET.
  put_code(0x2000, 0x0010, {0xB8, 0x60, 0x60, 0xCF});
  M[0x180] = 0x10, M[0x181] = 0x00, M[0x182] = 0x00, M[0x183] = 0x20;
  R.IF = 1;
  do_int(0x60);
  EXPECT_EQ(R.AX, 0x6060);
  EXPECT_EQ(R.SP, 0xFF00);
  EXPECT_EQ(R.IF, 1);

  // Far routine: DX:AX = arg0 * arg1 (push bp; mov bp,sp; mov ax,[bp+6]; mul word [bp+8]; pop bp; retf).
  put_code(0x2000, 0x0100, {0x55, 0x89, 0xE5, 0x8B, 0x46, 0x06, 0xF7, 0x66, 0x08, 0x5D, 0xCB});
  EXPECT_EQ(call_far_addr(0x20000100u, 2, 0x1234, 0x0100), 0x00123400u);
  EXPECT_EQ(R.SP, 0xFF00);

  // computed_ret: the address on the stack is dispatched; far, then near with the given segment.
  put_code(0x2000, 0x0200, {0xB8, 0x02, 0x02, 0xCB});
  put_code(0x2000, 0x0300, {0xB8, 0x03, 0x03, 0xC3});
  push16(0x1234), push16(0xFFFF);  // where the dispatched routine returns
  push16(0x2000), push16(0x0200);
  computed_ret(1, 0);
  EXPECT_EQ(R.AX, 0x0202);
  push16(0xFFFF);
  push16(0x0300);
  R.CS = 0x2000;
  computed_ret(0, 0x2000);
  EXPECT_EQ(R.AX, 0x0303);
}

TEST_F(Dispatch, HaltsDumpTheRegistersAndEndWithStatusThree) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto halt_with_registers = [] {
    R.AX = 0xABCD, R.CS = LOADSEG + 5, R.CF = 1;
    cpu_halt("test %d", 42);
  };
  auto call_null = [] {
    push16(0x01B3), push16(0x0042);
    call_far(0, 0);
  };
  auto start_without_code = [] {
    exe_code_loaded = 0, trace_calls = 1;
    call_far(LOADSEG + 0x10, 0x0000);
  };
  EXPECT_EXIT(halt_with_registers(), ::testing::ExitedWithCode(3),
              "\n\\*\\*\\* HALT: test 42\n\\[halt\\] T=[0-9]+ AX=ABCD BX=0000 .* SP=FF00\n  CS=01B5\\(rel 0005\\) "
              "IP=5678 .* C1 Z0");
  EXPECT_EXIT(call_null(), ::testing::ExitedWithCode(3), "HALT: far call to 0000:0000 from 01B3:0042 \\(rel 0003\\)");
  EXPECT_EXIT(start_without_code(), ::testing::ExitedWithCode(3),
              "callf 01C0:0000 \\(rel 0010\\).*\n\n\\*\\*\\* HALT: the original's machine code at 01C0:0000 "
              "\\(rel 0010\\) is not in this build: run with --exe QLM_U.EXE\n\\[halt\\] T=");
  // Outside the program's code range, driver code is simply interpreted even then.
  exe_code_loaded = 0;
  put_code(0x3B84 + 0x1000, 0, {0xCB});
  push_far_return();
  call_far(0x3B84 + 0x1000, 0);
  EXPECT_EQ(calls_interp_other, 1u);
}

// --- a DOS program calling planted natives ---

uint16_t n_add(uint16_t a, uint16_t b) { return uint16_t(a + b); }
uint16_t n_sub(uint16_t a, uint16_t b) { return uint16_t(a - b); }
uint16_t n_call_far(uint16_t off, uint16_t a, uint16_t b) {
  return uint16_t(call_far_addr(uint32_t(R.CS) << 16 | off, 2, a, b) + 1);
}
uint16_t n_call_near(uint16_t off, uint16_t x) {
  push16(x);
  push16(0xFFFF);
  call_near(R.CS, off);
  R.SP = uint16_t(R.SP + 2);
  return R.AX;
}
uint16_t n_bad() { return 0xBAD1; }
uint32_t n_double(uint32_t v) { return v * 2; }

void run_natives_program(const std::string& dir) {
  fresh_machine();
  dos_init(dir.c_str(), "NATIVES.EXE");
  load_exe((std::string(ZORBEL_TESTS_BINARY_DIR) + "/natives.exe").c_str());
  interp_init_polls(image_bytes);
  native_unplant_all();
  native_plant(0, 0x0100, [] { stub_run<"ww", 16, 2, 2>(n_add); }, 1);
  native_plant(0, 0x0110, [] { stub_run<"ww", 16>(n_sub); }, 1);
  native_plant(0, 0x0120, [] { stub_run<"www", 16>(n_call_far); }, 1);
  native_plant(0, 0x0130, [] { stub_run<"", 16>(n_bad); }, 1);
  native_plant(0, 0x0140, [] { stub_run<"ww", 16>(n_call_near); }, 1);
  native_plant(0, 0x0150, [] { stub_run<"l", 32>(n_double); }, 1);
  use_native = 1;
  // The program's own start-up code, interpreted from its entry (the native start-up would call
  // the game's main instead).
  interp_run_forever();
}

TEST(DispatchProgram, InterpretedCallsReachPlantedNativesThatCallBack) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  kit::TempDir dir("natives");
  EXPECT_EXIT(run_natives_program(dir.path.string()), ::testing::ExitedWithCode(0),
              "natives ok[^\n]*\n(.|\n)*\\[DOS\\] program exit code 0 at T=");
}

}  // namespace
