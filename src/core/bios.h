// The emulated BIOS: vector table and stubs at F000h, data area, video, keyboard and ticks.
#pragma once
#include <cstdint>

struct state_block;

extern uint16_t kb_ring[16];
extern int kb_head, kb_tail;
extern int bios_trace;

void bios_init(uint8_t* mem);
void bios_dispatch(uint8_t n);
void bios_stub_iret(uint8_t n);

void bios_video_set_mode(int mode);
int bios_video_mode();
void bios_dac_set(int first, int count, const uint8_t* rgb);

bool bios_key_available();
void bios_key_push(uint16_t key);
uint16_t bios_key_read();
int bios_key_peek(uint16_t* key);

uint32_t bios_ticks(int* midnight);
void bios_input_clear();

void int10();
void int16();
void int1a();
int bios_state_blocks(state_block* out);
