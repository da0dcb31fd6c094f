// The interval timer: three counters. Counter 0 drives IRQ 0 through the events' deadline.
#pragma once

#include <cstdint>

extern uint16_t pit_reload[3];
extern uint8_t pit_mode[3];
extern uint8_t pit_access[3];
extern uint8_t pit_flip[3];
extern uint16_t pit_latch[3];
extern uint32_t pit_latched[3];

constexpr double PIT_MHZ = 1.193182;
void pit_reset();
// The period of counter c in emulated microseconds.
double pit_period_us(int c);
uint16_t pit_count_now(int c);
uint8_t pit_read(uint16_t port);
void pit_write(uint16_t port, uint8_t v);
