// The transmitter answer's record in the test game's slot savegames and a network savegame's
// image: saved with the option on and loaded back to the same state, absent with the option off,
// and a load without it clears.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "../game/game_fixture.h"
#include "ai/ai.h"
#include "core/options.h"
#include "game/savegame.h"
#include "game/saverules.h"
#include "app/natives.h"

namespace {

struct AiImproveSave : ::testing::Test {
  void SetUp() override {
    gfix::setup_game();
    load_refused = save_refused = 0;
    mp_load_buf = nullptr, mp_load_len = 0;
    ai_improve_install();
    ai_improve_opt = 1;
  }
  void TearDown() override {
    // A slot's load took that save's rules; a new game's load puts the start's back for the tests
    // after this one.
    testing::internal::CaptureStderr();
    saverules_apply(SAVE_RES_START, nullptr, 0);
    saverules_after_load();
    testing::internal::GetCapturedStderr();
    ai_improve_load(nullptr, 0);
    ai_improve_opt = 0;
    gfix::teardown_game();
  }
  template <class F>
  static std::string err_of(F&& f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
  }
  // The answer's own lines of a text.
  static std::string improve_lines(const std::string& text) {
    std::string out;
    for (size_t at = 0; (at = text.find("[ai-improve]", at)) != std::string::npos;) {
      const size_t end = text.find('\n', at);
      out += text.substr(at, end - at + 1);
      at = end;
    }
    return out;
  }
  static std::array<uint8_t, 86> state() {
    std::array<uint8_t, 86> r{};
    err_of([&] { ai_improve_save(r.data()); });
    return r;
  }
  // Stations 2 and 3 in the middle of reactions.
  static void react() {
    std::array<uint8_t, 86> r{};
    r[0] = 1, r[1] = 1;
    for (int s = 2; s <= 3; ++s) {
      uint8_t* b = r.data() + 2 + 28 * (s - 1);
      b[0] = uint8_t(1 | (s == 2 ? 2 : 4)), b[1] = s == 2 ? 1 : 0, b[2] = 0x20, b[3] = 0x03;
      for (int k = 4; k < 28; ++k) b[k] = uint8_t(s * 16 + k);
    }
    err_of([&] { ai_improve_load(r.data(), 86); });
  }
};

TEST_F(AiImproveSave, SlotSaveAndLoadKeepTheState) {
  react();
  const auto before = state();
  std::string saved, loaded;
  saved = improve_lines(err_of([] { game_save(210, 0); }));
  ASSERT_EQ(dg_word(ds::save_failed), 0);
  err_of([] { ai_improve_load(nullptr, 0); });
  EXPECT_NE(state(), before);
  loaded = improve_lines(err_of([] { game_load(210, 0); }));
  EXPECT_EQ(state(), before);
  ASSERT_NE(saved, "");
  for (size_t at; (at = loaded.find(" loaded ")) != std::string::npos;) loaded.replace(at, 8, " saved ");
  EXPECT_EQ(loaded, saved);
}

TEST_F(AiImproveSave, OffSavesNoRecordAndALoadWithoutOneClears) {
  const auto empty = state();
  ai_improve_opt = 0;
  game_save(211, 0);
  ASSERT_EQ(dg_word(ds::save_failed), 0);
  const size_t plain = gfix::resource(211).size();
  ai_improve_opt = 1;
  react();
  err_of([] { game_save(212, 0); });
  EXPECT_GE(gfix::resource(212).size(), plain + 86);
  err_of([] { game_load(211, 0); });
  EXPECT_EQ(state(), empty);
}

TEST_F(AiImproveSave, ANetworkSavegamesImageCarriesTheRecord) {
  react();
  const auto before = state();
  err_of([] { game_save(213, 0); });
  const kit::Bytes image = gfix::resource(213);
  err_of([] { ai_improve_load(nullptr, 0); });
  gfix::erase_resource(213);
  // The savegame part of a network savegame, loaded from memory.
  mp_load_buf = image.data(), mp_load_len = uint32_t(image.size());
  err_of([] { game_load(213, 0); });
  mp_load_buf = nullptr, mp_load_len = 0;
  EXPECT_EQ(state(), before);
}

}  // namespace
