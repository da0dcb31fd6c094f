// The sound host: with several seats in one process, the heard seat's music comes from a private
// copy of the music driver, run once per frame (and for the heard seat's output, load-song and play
// calls) on a saved-and-restored copy of the whole machine, its AdLib writes going to the seat chip.
// Only the driver's own memory region (kept in sh_drv between runs), sh_pit, sh_next_irq and the
// seat chip change; the world's memory, hardware state, registers and clock stay as they were.
#pragma once
#include <cstdint>

constexpr uint32_t SH_DRV_BYTES = 5492;  // the driver buffer the sound set-up allocates

extern int sh_on;
extern uint8_t sh_drv[SH_DRV_BYTES];
extern uint16_t sh_pit;
extern uint64_t sh_next_irq;

// The frame event's call (installed into runtime_hooks by sound_host_install).
void seat_sound_frame();
// Installs the frame event's call and the sound interface's host (the engine's installer runs it).
void sound_host_install();
// 1 when the host runs (started now or before), 0 when it cannot start.
int sh_start();
// One run of the copy: the due timer interrupts, then the driver function behind the slot at
// offset `slot` of the interface segment with `count` argument words (slot 0: interrupts only).
void sh_run(uint16_t slot, int count, const uint16_t* words);
// Back to the state before the first start (tests).
void sh_reset();
