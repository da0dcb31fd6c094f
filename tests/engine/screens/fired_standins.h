// The fired sequence's neighbours as recorders, shared by its tests: the timer counts up, game
// frames press the button every third frame, the transition, TV picture, studio, background, load,
// clock, escape and icon routines note their calls. The present is each test's own.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "core/dispatch.h"
#include "core/host_mem.h"
#include "core/machine.h"
#include "core/ds_map.h"
#include "stubs/stub.h"
#include "stubs/routine_addrs.h"

namespace firedfix {

inline std::vector<std::string> calls;
inline uint16_t ticks = 0;
inline int frames = 0;

inline void note(const std::string& s) { calls.push_back(s); }
inline void reset() { calls.clear(), ticks = 0, frames = 0; }
inline bool called(const std::string& s) { return std::find(calls.begin(), calls.end(), s) != calls.end(); }
inline long count(const std::string& prefix) {
  return std::count_if(calls.begin(), calls.end(), [&](const std::string& s) { return s.starts_with(prefix); });
}
// Where the first call beginning with the prefix stands (calls.size() when none).
inline size_t at(const std::string& prefix) {
  return size_t(std::find_if(calls.begin(), calls.end(), [&](const std::string& s) { return s.starts_with(prefix); }) -
                calls.begin());
}

inline void timer_standin() {
  stub_run<"", 16>(+[]() -> uint16_t { return ++ticks; });
}
inline void frame_standin() {
  stub_run<"", 16>(+[]() -> uint16_t {
    ++frames, note("game_frame");
    dg_set_word(ds::button_word, frames % 3 == 0 ? 1 : 0);
    return 0;
  });
}
inline void transition_standin() {
  stub_run<"ww", 16>(+[](uint16_t a, uint16_t b) -> uint16_t {
    note("transition " + std::to_string(a) + "," + std::to_string(b));
    return 0;
  });
}
// A routine of one word noted as "label word ax AX"; one without arguments as its label.
template <const char* Label>
void word_standin() {
  stub_run<"w", 16>(+[](uint16_t w) -> uint16_t {
    note(std::string(Label) + " " + std::to_string(w) + " ax " + std::to_string(R.AX));
    return 0;
  });
}
template <const char* Label>
void plain_standin() {
  stub_run<"", 16>(+[]() -> uint16_t {
    note(Label);
    return 0;
  });
}
inline constexpr char kTvPicture[] = "tv_show_picture", kGiveBack[] = "studio_give_back",
                      kBackground[] = "room_draw_background", kGameLoad[] = "game_load", kPause[] = "pause",
                      kResume[] = "resume", kEscape[] = "room_escape", kIcons[] = "icons";

inline void plant_standins() {
  struct {
    uint16_t seg, off;
    native_fn fn;
  } const rows[] = {{rt::timer_read.seg, rt::timer_read.off, timer_standin},
                    {rt::game_frame.seg, rt::game_frame.off, frame_standin},
                    {rt::screen_transition.seg, rt::screen_transition.off, transition_standin},
                    {rt::tv_show_picture.seg, rt::tv_show_picture.off, word_standin<kTvPicture>},
                    {rt::studio_give_back.seg, rt::studio_give_back.off, word_standin<kGiveBack>},
                    {rt::room_draw_background.seg, rt::room_draw_background.off, word_standin<kBackground>},
                    {rt::game_load.seg, rt::game_load.off, word_standin<kGameLoad>},
                    {rt::game_clock_pause.seg, rt::game_clock_pause.off, plain_standin<kPause>},
                    {rt::game_clock_resume.seg, rt::game_clock_resume.off, plain_standin<kResume>},
                    {rt::room_escape.seg, rt::room_escape.off, plain_standin<kEscape>},
                    {rt::ui_draw_player_icons.seg, rt::ui_draw_player_icons.off, plain_standin<kIcons>}};
  for (const auto& r : rows) native_plant(r.seg, r.off, r.fn, 1);
}

}  // namespace firedfix
