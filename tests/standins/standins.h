// Stand-ins for game routines that this build has no native for yet, for test engines and tests
// only: the shipped engine never carries them. Each is planted only where the build has no
// routine of its own, so a landed native always wins.
//
// - bitmap_put: the source bitmap into the destination at x/8 units and row y.
// - screen_wipe: the bitmap's region onto the screen in one step.
// - game_main: what the game's start does around the intro: video, keyboard and mouse set-up,
//   the palette (resource 1), the resource files, the sound set-up and the intro between its music's
//   start and stop; then it prints how many far-heap blocks the intro left in use
//   ("[standins] intro left N blocks in use") and idles until the script quits.
#pragma once

void standins_plant();
// The number of far-heap blocks in use, walked from the heap's first block to the break.
int standins_blocks_in_use();
