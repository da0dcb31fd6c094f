// On-screen notices: up to two lines over the top of the picture for a few seconds, drawn with a
// 6 x 12 Latin-1 font into a texture of their own; the game's screen is untouched.
#pragma once
#include <cstdint>

extern const uint8_t notice_font[256][12];
extern char notice_text[2][100];
extern uint64_t notice_until_ns;

void host_notice(const char* text, double seconds);
void host_notice_quiet(const char* text, double seconds);
// Keeps the current notice up for at least that long; a quit, key or button press ends the wait.
void host_notice_hold(double seconds);
// Another seat set the game speed (games with human seats).
void mp_notice_speed(int speed, const char* player);
// The band of the notice as ARGB (320 x rows); returns the rows, 0 when no notice shows.
int notice_band(uint32_t* px);
void draw_notice();
// Gives the texture back before its renderer goes (tests that make renderers of their own).
void notice_release();
// Installs the notice hooks into the window layer (the engine's installer runs it).
void notice_install();
