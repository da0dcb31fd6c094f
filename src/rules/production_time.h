// The production-time fix's texts and hours (the fix decides whether callers ask): the day word of
// a production's end, the end text shown when a production starts, and the door text of a studio
// the running seat's figure was refused at.
#pragma once
#include <cstdint>

struct text_cursor;

// The current hour counted 17..40: hours 0..16 count as 24..40.
uint16_t prodtime_hour_now();
// The day word of studio b's done day into dst (32 bytes): "today", "tomorrow", ... in the text
// language.
void day_word(char* dst, uint16_t b);
// The end text of studio b's production into the 1000-byte message buffer at the far pointer buf.
void prodtime_end_text(uint32_t buf, uint16_t b);
// Remembers, for the running seat, the studio behind the door figure f was refused at.
void prodtime_door_check(uint16_t f);
// The door overlay's text (1000 bytes at the far pointer buf) for the remembered studio.
void prodtime_door_text(uint32_t buf);
// "door_studio %u %u %u\n": the three seats' remembered studios.
void prodtime_state(text_cursor* t);
// Forgets the remembered studios (tests).
void prodtime_reset();

namespace rooms {
// The rooms' way to the end text above (far text, studio), installed with the rules' options; null:
// the game's text stays.
inline void (*prodtime_end_text)(uint32_t text, uint16_t studio) = nullptr;
}  // namespace rooms
