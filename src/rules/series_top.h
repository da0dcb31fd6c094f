// The series topicality bar (an option): the series card shows, as the film card does, how topical
// its episodes still are, in two more layout rows.
#pragma once
#include <cstdint>

// The option is on and the differential tester does not run.
bool series_top_on();
// The bar of the series record at the far pointer s: 40 x topicality / quality over its episodes
// up to the first missing one; 40 without episodes.
uint16_t series_top_bar(uint32_t s);
// The game's 48-byte card layout at the far pointer layout extended by the rows "161" and "251"
// after its first 10, 11 or 12 rows (by the episode text's lines); the row count into *rows. The
// result is a host window over the engine's buffer: the caller releases it (host_handle_release).
uint32_t series_top_layout(uint32_t layout, int16_t lines, int16_t* rows);
// The tooltip window buffer's size: the game's ask, or 17288 with the option on.
uint16_t series_top_window_buf(uint16_t asked);
