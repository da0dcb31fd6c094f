// The production-time fix's texts and hours (the fix decides whether callers ask).
#pragma once
#include <cstdint>

// The current hour counted 17..40: hours 0..16 count as 24..40.
uint16_t prodtime_hour_now();
