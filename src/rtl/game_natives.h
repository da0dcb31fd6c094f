// The game's memory, resource and timer natives that the runtime's intro, sound loader, LZW loader
// and resource close still call directly. They stand in the game's folder, above this one; each is
// listed in tools/layers_allow_calls.txt until it moves down or goes through a service table, and
// any other call of the game from here fails the build.
#pragma once

#include <cstdint>

uint32_t bitmap_alloc(uint16_t, uint16_t);
uint32_t mem_calloc(uint16_t, uint16_t);
uint16_t mem_free(uint16_t, uint16_t);
uint16_t mem_free_ptr(uint8_t*);
void res_close_all(uint16_t);
uint16_t res_exists(uint16_t, uint16_t);
uint32_t res_load0(uint16_t);
uint32_t res_load_raw(uint16_t, uint16_t);
uint16_t res_read(uint16_t, uint8_t*, uint16_t);
void res_read_part(uint16_t, uint8_t*, uint16_t, uint16_t, uint16_t);
uint16_t res_read_raw(uint16_t, uint8_t*, uint16_t);
uint16_t timer_read();
uint16_t timer_start(uint16_t);
