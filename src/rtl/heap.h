// The game's far heap: blocks, the free ring, allocation, and the break inside the program's DOS
// block. Allocation addresses and header bytes are part of the game state, so every path does
// what the game's own routines did, at their cost.
//
// Blocks (in emulated memory, sizes multiples of 16): u32 size with bit 0 = in use, far pointer to
// the block physically below (not written for the first block), data at +8; a free block keeps the
// ring's previous and next free block at +8 and +12. The heap runs from ds::heap_first_block to
// ds::heap_top_block; the top block's successor is the break.
//
// How others use it: rtl_malloc / rtl_calloc / rtl_free (or the far forms) directly, as the game
// calls them; the decoders reach them through rtl_calloc_fn / rtl_free_fn, installed at start.
#pragma once
#include <cstdint>

// Allocation (far pointers as segment << 16 | offset; 0 on failure).
uint32_t rtl_malloc(uint16_t n);
uint32_t rtl_farmalloc(uint32_t n);
uint32_t rtl_calloc(uint16_t count, uint16_t size);
uint32_t rtl_farcalloc(uint32_t count, uint32_t size);
uint16_t rtl_free(uint16_t off, uint16_t seg);
uint16_t rtl_farfree(uint32_t p);

// The break: 0 or -1 / the old break or -1.
uint16_t rtl_brk(uint32_t b);
uint32_t rtl_sbrk(uint32_t increment);
// Moves the break to b, resizing the DOS block outside seats; 1 on success, 0 on failure.
uint16_t rtl_brk_set(uint32_t b);
// Zero-fills count bytes from p (offset wrapping).
void rtl_setmem(uint32_t p, uint16_t count);

// The internal block routines.
uint32_t heap_allocate_partial_block(uint32_t free_block, uint32_t size);
uint32_t heap_create_block(uint32_t size);
uint32_t heap_create_first_block(uint32_t size);
void heap_insert_free_block(uint32_t block);
uint16_t heap_join_free_blocks(uint32_t lower, uint32_t upper);
uint16_t heap_free_last_block();
uint16_t heap_free_inner_block(uint32_t block);
uint32_t rtl_pull_free_block(uint32_t block);

// Points rtl_calloc_fn / rtl_free_fn at this heap (one of the engine start's installers).
void rtl_heap_install();
