// The fixes that repair the game's data instead of its code (film-200, live-aid, video-connection),
// each applied only while its switch is on, and the case-corner fix's test of a case place.
#pragma once
#include <cstdint>

#include "core/fixes.h"

// Set while this process has repaired the live-aid or video-connection record, so that switching
// the fix off puts the game's data back.
extern int live_aid_applied;
extern int video_conn_applied;
// g_nfilms, the number of films of the game's data (film 164 must exist for live-aid), is in host_mem.h.

bool case_slot_ok(int16_t slot, int16_t n);
uint16_t fix_film200_text(const uint8_t* src, uint16_t len, uint8_t* dst, uint16_t cap);
bool fix_film200_record();
bool fix_live_aid_record();
bool fix_video_conn_record();
void fix_data_records_sync();
