// The sound interface's no-driver, reset and unlink routines and ptr_align_para against their interpreted
// references (tests/dos/snd_ref.asm) in the differential tester.
#include <gtest/gtest.h>

#include <string>

#include "kit.h"

#include "core/difftest.h"
#include "core/stackchk.h"
#include "rtl/snd.h"
#include "app/natives.h"
#include "xlat_refs.h"

namespace {

constexpr uint16_t IFACE = 0x371E, SOUND = 0x35F8;

struct SndDifftest : ::testing::Test {
  void SetUp() override {
    difftest_fixture_on();
    load_references("snd_ref.exe");
    snd_code_init(0);
    R = {};
    R.DS = DGROUP_SEG, R.SS = 0x9000, R.SP = 0xFF00, R.IF = 1, R.CS = 0x1234, R.IP = 0x5678;
  }
  void TearDown() override { difftest_fixture_off(); }
  static std::string test_call(uint16_t rel_seg, uint16_t off, native_fn fn, int far_call) {
    testing::internal::CaptureStderr();
    difftest_call(uint16_t(LOADSEG + rel_seg), off, fn, far_call);
    return testing::internal::GetCapturedStderr();
  }
  // A linked-looking segment: the linked byte set and every slot somewhere else.
  static void mess_slots() {
    wb(SND_SEG, SND_LINKED, 1);
    for (int k = 0; k < SND_SLOT_COUNT; ++k) {
      ww(SND_SEG, uint16_t(snd_slot_off(k) + 1), uint16_t(0x100 + 2 * k));
      ww(SND_SEG, uint16_t(snd_slot_off(k) + 3), 0x8000);
    }
  }
};

TEST_F(SndDifftest, NativesMatchTheirReferences) {
  push16(R.CS), push16(R.IP);
  EXPECT_EQ(test_call(IFACE, SND_NO_DRIVER, f_371E_00C4, 1), "");

  SetUp();
  mess_slots();
  R.BX = 0x4321;
  push16(R.IP);
  EXPECT_EQ(test_call(IFACE, SND_RESET, f_371E_00C9, 0), "");

  // Unlink with the kit's driver linked: its shutdown runs interpreted both ways (the tester puts
  // the machine back afterwards).
  SetUp();
  const kit::Bytes drv = kit::snd_driver_module();
  for (size_t i = 0; i < drv.size(); ++i) wb(0x8000, uint16_t(i), drv[i]);
  ASSERT_EQ(rtl_snd_drv_link_w(0, 0x8000, 0x388, 0, 50, 0), 0);
  R.SP = 0xFF00;
  push16(R.CS), push16(R.IP);
  EXPECT_EQ(test_call(IFACE, SND_UNLINK, f_371E_0164, 1), "");
  EXPECT_EQ(n_tests, 1);

  // Link: a driver, a second driver over it, a module without the signature, a refused init, a
  // pointer off a paragraph.
  struct Case {
    const char* name;
    uint16_t off, seg, port;
  };
  const Case cases[] = {{"driver", 0, 0x8000, 0x388},   {"over a linked one", 0, 0x8000, 0x388},
                        {"not a driver", 0, 0x7000, 0x388}, {"init refuses", 0, 0x8000, 0x220},
                        {"offset 0008h", 8, 0x8000, 0x388}, {"offset 0010h", 0x10, 0x7FFF, 0x388}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (size_t i = 0; i < drv.size(); ++i) wb(0x8000, uint16_t(i), drv[i]);
    if (std::string(c.name) == "over a linked one") {
      ASSERT_EQ(rtl_snd_drv_link_w(0, 0x8000, 0x388, 0, 50, 0), 0);
    }
    R.SP = 0xFF00, R.BX = 0x1111, R.CX = 0x2222;
    for (uint16_t w : {uint16_t(0), uint16_t(50), uint16_t(0), c.port, c.seg, c.off}) push16(w);
    push16(R.CS), push16(R.IP);
    EXPECT_EQ(test_call(IFACE, SND_LINK, f_371E_00E5, 1), "");
    EXPECT_EQ(n_tests, 1);
    EXPECT_EQ(n_fail, 0);
  }

  for (uint16_t off : {0x0008, 0x0010, 0xFFFF}) {
    SetUp();
    push16(0x1234), push16(off), push16(R.CS), push16(R.IP);
    EXPECT_EQ(test_call(SOUND, 0x0636, f_35F8_0636, 1), "") << off;
  }
  EXPECT_EQ(n_fail, 0);
}

TEST_F(SndDifftest, ABrokenResetGivesDiff) {
  // Forgets the linked byte.
  native_plant(IFACE, SND_RESET, [] {
    const uint8_t linked = rb(SND_SEG, SND_LINKED);
    f_371E_00C9();
    wb(SND_SEG, SND_LINKED, linked);
  }, 1);
  mess_slots();
  push16(R.IP);
  const std::string out = test_call(IFACE, SND_RESET, native_lookup_any(uint16_t(LOADSEG + IFACE), SND_RESET), 0);
  EXPECT_NE(out.find("DIFF f_371E_00C9: mem 38D42 native=01 interp=00"), std::string::npos) << out;
  EXPECT_EQ(n_fail, 1);
}

}  // namespace
