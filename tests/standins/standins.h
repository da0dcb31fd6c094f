// Stand-ins for game routines that this build has no native for yet, for test engines and tests
// only: the shipped engine never carries them. Each is planted only where the build has no
// routine of its own, so a landed native always wins.
//
// - bitmap_put: the source bitmap into the destination at x/8 units and row y.
// - the room loop's and the rooms' neighbours, doing the least their callers rely on: game_frame
//   lets one frame pass, takes the mouse buttons as the frame's click and reaches no door;
//   bld_update_frame, the figures' step (fig_think) and game_frame put the own figure at its
//   target; door_check_entry opens every door; drawing and the rest only take time.
#pragma once

#include <cstdint>
#include <span>

void standins_plant();
// A stand-in that only takes the time of a call; its result reads as 0.
void standins_charge_only();
// The routines the room loop and the rooms reach, by name and address (segment relative to the
// load segment): the quiet stand-ins' list, and what tests plant recorders at.
struct standin_routine {
  const char* name;
  uint16_t seg, off;
};
std::span<const standin_routine> standins_room_routines();
// The test engine's probe around the intro: after it, "[standins] intro left N blocks in use".
void standins_plant_intro_probe();
// The number of far-heap blocks in use, walked from the heap's first block to the break.
int standins_blocks_in_use();
// The stand-in game: the game's own main routine and room loop with a stand-in frame that runs
// the seat's requests, takes the seat's mouse into its own places, moves a shared counter and a
// random draw while the world may move, marks the seat's screen and ends the seat's turn; every
// 700 frames the day word goes on and the night's network savegame is written. --new-game with
// --mp-load starts from a network savegame (the engine's own load at start). The seats' other
// calls, and the panel, only take time.
void standins_plant_game();
