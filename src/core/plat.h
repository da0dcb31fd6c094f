// Platform hooks: native code's way to the BIOS, mouse and DOS services. While a vector still points
// at the BIOS stub the native service runs directly; once the program hooked it, the interrupt is
// raised with the registers set so that the program's handler sees the call.
#pragma once
#include <cstdint>

int direct(int n);

int plat_video_mode();
void plat_video_set_mode(int mode);
void plat_palette_set(int first, int count, uint8_t* rgb);
int plat_vga_status();
int plat_key_peek(uint16_t* key);
uint16_t plat_key_read();
bool plat_mouse_reset(int* buttons);
int plat_mouse_read(int* x, int* y);
void plat_mouse_set_pos(int x, int y);
void plat_mouse_range_x(int min, int max);
void plat_mouse_range_y(int min, int max);
void plat_mouse_ratio(int h, int v);
uint32_t plat_ticks(int* midnight);
int plat_setblock(uint16_t seg, uint16_t paras, uint16_t* max);
int plat_create(const char* name);
int plat_open(const char* name, int mode);
int plat_close(int h);
int plat_read(int h, uint8_t* buf, int count);
int plat_write(int h, const uint8_t* buf, int count);
int plat_unlink(const char* name);
long plat_lseek(int h, int32_t off, int whence, int* err);
int plat_ioctl_info(int h);
int plat_ioctl(int h, int sub, uint16_t* dx);
int plat_chmod(const char* name, int set, uint16_t* attr);
void plat_set_dta(uint8_t* buf);
int plat_findfirst(const char* pattern);
int plat_findnext();
int plat_dos_version();
uint32_t plat_getvect(int n);
void plat_setvect(int n, uint32_t far_ptr);
[[noreturn]] void plat_exit(int code);

// The picture for the host: 64,000 DAC indices and the 768-byte DAC; 0 in a mode it cannot show.
int plat_screen(uint8_t* pic, uint8_t* pal);
