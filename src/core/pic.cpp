#include "core/pic.h"

uint8_t pic_irr, pic_isr, pic_mask = 0xB8;
int irq_pending;

void pic_reset() {
  pic_irr = pic_isr = 0;
  pic_mask = 0xB8;
  irq_pending = 0;
}

// The first line in service stops the scan; the first requested, unmasked line before it wins.
static int pic_find() {
  for (int line = 0; line < 8; ++line) {
    uint8_t bit = uint8_t(1u << line);
    if (pic_isr & bit) return -1;
    if ((pic_irr & bit) && !(pic_mask & bit)) return line;
  }
  return -1;
}

void pic_update() { irq_pending = pic_find() >= 0; }

void pic_raise(int line) {
  pic_irr = uint8_t(pic_irr | (1u << (line & 31)));
  pic_update();
}

int pic_ack() {
  int line = pic_find();
  if (line < 0) return -1;
  pic_irr = uint8_t(pic_irr & ~(1u << line));
  pic_isr = uint8_t(pic_isr | (1u << line));
  pic_update();
  return 8 + line;
}

uint8_t pic_read(uint16_t port) { return port == 0x20 ? pic_irr : pic_mask; }

void pic_write(uint16_t port, uint8_t v) {
  if (port == 0x21) {
    pic_mask = v;
    pic_update();
    return;
  }
  if ((v & 0xE0) == 0x20) {  // non-specific end of interrupt
    if (pic_isr) pic_isr = uint8_t(pic_isr & (pic_isr - 1));
    pic_update();
  }
}
