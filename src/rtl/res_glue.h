// The resource table's entries and the seat scheduler's questions about disk work (rtl/res_table.cpp,
// rtl/res_glue.cpp). The natives themselves are declared in rtl/natives.h.
#pragma once
#include <cstdint>

// The resource table's entry n: DOS handle, size (0 = absent), offset in its file.
uint16_t res_entry_handle(uint16_t n);
uint16_t res_entry_size(uint16_t n);
uint32_t res_entry_offset(uint16_t n);

// The seat scheduler's questions (no prologue, no charge).
bool seat_disk_busy_now();
bool seat_res_busy();
