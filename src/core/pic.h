// The interrupt controller: one 8259, vector base 8, no slave. Devices raise a line with
// pic_raise(n); delivery happens at the next poll point (irq_poll in events.h).
#pragma once

#include <cstdint>

extern uint8_t pic_irr, pic_isr, pic_mask;
extern int irq_pending;

void pic_reset();  // all clear, mask B8h
void pic_raise(int line);
void pic_update();
int pic_ack();  // vector 8 + line, or -1
void pic_write(uint16_t port, uint8_t v);
uint8_t pic_read(uint16_t port);
