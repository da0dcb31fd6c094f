// The game program's start-up and exit in native code, on the test game's data image: the argument
// vector, the environment scan, the stack, then main through its stub and the exit path to the DOS
// exit line with main's status.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "../devices/fixture.h"
#include "app/engine_main.h"
#include "core/host_mem.h"
#include "core/options.h"
#include "core/program_image.h"
#include "core/startup.h"
#include "rtl/rtl.h"
#include "rtl/snd.h"
#include "kit.h"
#include "stubs/stub.h"
#include "stubs/routine_addrs.h"

namespace {

// A tail as DOS leaves it in the PSP: length byte, text, carriage return.
void set_tail(const std::string& t) {
  M[0x1A80] = uint8_t(t.size());
  std::memcpy(M + 0x1A81, t.data(), t.size());
  M[0x1A81 + t.size()] = '\r';
}

std::string far_string(uint32_t p) {
  std::string s;
  for (uint16_t o = uint16_t(p); rb(uint16_t(p >> 16), o); ++o) s += char(rb(uint16_t(p >> 16), o));
  return s;
}

struct Startup : ::testing::Test {
  void SetUp() override {
    fresh_machine();
    clock_init();
    native_unplant_all();
    state_drop();
    dos_init(".", "QLM_U.EXE");
  }
  void TearDown() override { native_unplant_all(); }
};

TEST_F(Startup, ArgumentVectorFromTheTail) {
  struct {
    const char* tail;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {" d", {"d"}},
      {" ab\"c d\"e", {"ab", "c d", "e"}},
      {"\"\"", {}},
      {"  x \t y", {"x", "y"}},
      {" a\\\"b", {"a\"b"}},
      {" a\\b", {"a\\b"}},
  };
  for (auto& c : cases) {
    set_tail(c.tail);
    dg_set_word(ds::rt_psp_seg, 0x01A0);  // PSP
    dg_set_word(ds::rt_env_seg, 0x0180);  // environment
    dg_set_word(ds::rt_env_len, 10);      // "PATH=C:\" and its end
    dg_set_word(ds::rt_dos_version, 5);       // DOS 5
    R.DS = DGROUP_SEG, R.SS = 0x8000, R.SP = 0x1000;
    push16(LOADSEG), push16(0x00D8);
    c0_setargv();
    const uint16_t argc = dg_word(ds::rt_argc);
    ASSERT_EQ(argc, c.args.size() + 1) << c.tail;
    const uint32_t argv = dg_far(ds::rt_argv);
    EXPECT_EQ(argv, uint32_t(R.SS) << 16 | R.SP);
    EXPECT_EQ(far_string(host_read32(uint16_t(argv >> 16), uint16_t(argv))), "C:\\QLM_U.EXE");
    for (size_t i = 0; i < c.args.size(); ++i)
      EXPECT_EQ(far_string(host_read32(uint16_t(argv >> 16), uint16_t(argv + 4 * (i + 1)))), c.args[i]) << c.tail;
    EXPECT_EQ(host_read32(uint16_t(argv >> 16), uint16_t(argv + 4 * argc)), 0u);
    EXPECT_EQ(R.DS, DGROUP_SEG);
  }
}

// The whole run in a child: the test game's data image, a stand-in for the game's main and for
// the far heap's allocator, and the exit path's stand-ins.
uint16_t main_status = 7;
void (*before_main)() = nullptr;

void standin_malloc() {
  static uint16_t next = 0x9000;
  const uint16_t size = stub_word(4, 0);
  R.DX = next, R.AX = 0;
  next = uint16_t(next + (size + 15) / 16);
  R.SP = uint16_t(R.SP + 4);
}

void test_exit_fn() {
  std::fprintf(stderr, "[test] exit function\n");
  R.SP = uint16_t(R.SP + 4);
}

void standin_main() {
  const uint16_t argc = stub_word(4, 0);
  const uint32_t argv = stub_word(4, 1) | uint32_t(stub_word(4, 2)) << 16;
  const uint32_t env = stub_word(4, 3) | uint32_t(stub_word(4, 4)) << 16;
  std::string a1 = argc > 1 ? far_string(host_read32(uint16_t(argv >> 16), uint16_t(argv + 4))) : "";
  std::fprintf(stderr, "[test] main argc=%u arg1=%s env0=%s fpu=%d stack=%u sp=%04X ret=%04X:%04X\n", argc,
               a1.c_str(), far_string(host_read32(uint16_t(env >> 16), uint16_t(env))).c_str(), dg_s16(ds::rt_fpu),
               dg_word(ds::rt_stack_size), uint16_t(R.SP + 14), rw(R.SS, uint16_t(R.SP + 2)), rw(R.SS, R.SP));
  // The game's main moves its data segment to the host and registers its exit functions.
  state_activate();
  const uint32_t fns[] = {0x3A090001, 0x380D000D, 0x38F10000, 0x37A80376, uint32_t(LOADSEG + 0x3000) << 16 | 0x10};
  for (int i = 0; i < 5; ++i) dg_set_far(ds::rt_exit_table.at(i), fns[i]);
  dg_set_word(ds::rt_exit_count, 5);
  R.AX = main_status;
  R.SP = uint16_t(R.SP + 4);
}

void timer_stop_standin() {
  std::fprintf(stderr, "[test] timer stop\n");
  R.SP = uint16_t(R.SP + 4);
}
void video_restore_standin() {
  std::fprintf(stderr, "[test] video restore\n");
  R.SP = uint16_t(R.SP + 4);
}

void run_test_game(const std::string& dir) {
  game_dir = dir;
  dos_init(dir.c_str(), "QLM_U.EXE");
  dos_set_args("d");
  if (before_main) before_main();
  builtin_image.data = nullptr;
  if (builtin_image_fetch() != 0) std::exit(90);
  engine_install();  // the engine's start installs its hooks before the image loads
  load_builtin(builtin_image);
  native_plant(rt::game_main.seg, rt::game_main.off, standin_main, 1);
  native_plant(rt::rtl_malloc.seg, rt::rtl_malloc.off, standin_malloc, 1);
  native_plant(0x3000, 0x0010, test_exit_fn, 1);
  native_plant(rt::timer_stop.seg, rt::timer_stop.off, timer_stop_standin, 1);
  native_plant(rt::rtl_video_restore.seg, rt::rtl_video_restore.off, video_restore_standin, 1);
  rtl_exit_standins();
  native_entry_point();
  std::exit(91);
}

struct TestGameRun : Startup {
  kit::TempDir dir{"startup"};
  kit::TestGame game = kit::build_test_game();
  void write() { ASSERT_TRUE(kit::write_test_game(game, dir.path)); }
};

TEST_F(TestGameRun, StartsMainAndExitsWithItsStatus) {
  write();
  main_status = 7;
  // Exit functions last registered first (the test's own, the sound module's, video, timer, the
  // keyboard module's), then the DOS exit with main's status.
  EXPECT_EXIT(run_test_game(dir.path.string()), ::testing::ExitedWithCode(7),
              "\\[test\\] main argc=2 arg1=d env0=PATH=C:\\\\ fpu=0 stack=4096 sp=0FF2 ret=01B0:0107\n"
              "\\[test\\] exit function\n\\[test\\] video restore\n\\[test\\] timer stop\n"
              "\n\\[DOS\\] program exit code 7 at T=[0-9]+\n");
}

TEST_F(TestGameRun, SmallStackIsRaisedAndTheCoprocessorSwitchIsRead) {
  game.data.set_u16(0x1820, 256);
  write();
  main_status = 0x102;  // only the low byte reaches the engine's status
  before_main = [] {
    // An environment with 87=Y first: the scan counts it, the start-up hook clears it again.
    const char env[] = "87=Y\0PATH=C:\\\0\0\1\0C:\\QLM_U.EXE";
    std::memcpy(M + 0x1800, env, sizeof env);
    native_plant(rt::c0_hook_fpu_clear.seg, rt::c0_hook_fpu_clear.off, [] {
      std::fprintf(stderr, "[test] hook fpu=%d\n", dg_s16(ds::rt_fpu));
      c0_hook_fpu_clear();
      R.SP = uint16_t(R.SP + 4);
    }, 1);
  };
  EXPECT_EXIT(run_test_game(dir.path.string()), ::testing::ExitedWithCode(2),
              "\\[test\\] hook fpu=1\n(.|\n)*env0=87=Y fpu=0 stack=512 sp=01F2 (.|\n)*program exit code 2 at T=");
  before_main = nullptr;
}

TEST_F(TestGameRun, DivideErrorEndsWithStatusThree) {
  write();
  before_main = nullptr;
  EXPECT_EXIT(
      {
        game_dir = dir.path.string();
        dos_init(game_dir.c_str(), "QLM_U.EXE");
        builtin_image_fetch();
        engine_install();
        load_builtin(builtin_image);
        native_plant(rt::game_main.seg, rt::game_main.off, [] { divide_error(); }, 1);
        native_plant(rt::rtl_malloc.seg, rt::rtl_malloc.off, standin_malloc, 1);
        rtl_exit_standins();
        native_entry_point();
      },
      ::testing::ExitedWithCode(3), "Divide error\r\n\n\\[DOS\\] program exit code 3 at T=");
}

}  // namespace
