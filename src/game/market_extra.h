// The market places beyond the game's own ten: film offers 11 to 17 and auction lots 11 and up,
// kept in host arrays (host_mem.h). Clearing them is added behaviour and costs no clock.
#pragma once

// Zeroes film offers first to 17 of the extension, each with its last byte 156 (no film there).
void filmoffers_clear(int first);
// Zeroes the auction lots beyond 10.
void auction_lots_clear();
