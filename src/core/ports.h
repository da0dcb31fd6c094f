// The emulated I/O port space.
//
// How devices use it: a device outside this file (AdLib, ...) registers its ports once at init:
//     port_set_handler(0x388, adlib_read_fn, adlib_write_fn);
// Handlers get the port number. Everything else (PIC, PIT, keyboard, port 61h and the VGA
// registers below) is served here. Ports nobody serves read FFh and drop writes.
// Every byte access counts one port access for the clock (clock.h).
#pragma once

#include <cstdint>

using port_in_fn = uint8_t (*)(uint16_t port);
using port_out_fn = void (*)(uint16_t port, uint8_t value);
void port_set_handler(uint16_t port, port_in_fn in, port_out_fn out);

uint8_t port_in8(uint16_t port);
void port_out8(uint16_t port, uint8_t v);
uint16_t port_in16(uint16_t port);
void port_out16(uint16_t port, uint16_t v);

// VGA registers (their meaning for planar memory and the video BIOS is the VGA's and BIOS's).
extern uint8_t vga_seq[8], seq_idx;
extern uint8_t vga_gc[16], gc_idx;
extern uint8_t vga_crtc[32], crtc_idx;
extern uint8_t vga_attr[32], vga_attr_idx, vga_attr_flip;
extern uint8_t vga_dac[768];
extern uint8_t dac_widx, dac_wsub, dac_ridx, dac_rsub;
extern int vga_mode;
extern uint8_t port61, kbd_port60;
extern uint32_t difftest_port_seq;

// Input status of ports 3BAh/3DAh, with its 2-unit cost, without counting a port access.
uint8_t vga_status_read();

extern uint32_t port_hist_out[65536], port_hist_in[65536];
void port_report();
