// Planar VGA memory: the four planes behind the A0000h window in the 16-colour modes.
#pragma once
#include <cstdint>

struct state_block;

// vga_planar and the window's read and write entries (vga_read8, vga_write8) are the machine's;
// vga_install and switching planar mode on point those entries here.
extern uint8_t vga_planes[4 * 65536];
extern uint8_t latch[4];

// Points the machine's window entries at the planes (one of the engine start's installers; switching
// planar mode on does it too).
void vga_install();
// Switching on resets planes and the registers the planar path uses.
void vga_set_planar(int on);
uint8_t vga_plane_read8(uint32_t lin);
void vga_plane_write8(uint32_t lin, uint8_t v);
// 320x200 DAC indices from the planes, by the CRTC start and offset and the attribute palette.
void vga_render_planar(uint8_t* out);
int vga_state_blocks(state_block* out);
int vga_seat_blocks(state_block* out);
