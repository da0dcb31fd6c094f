// Film 200 of the game's data: its cut-off description and placeholder title as the repaired texts
// that replace them. One copy for the engine's fix and the launcher's content view. Bytes are code
// page 437 (0x81 is u-umlaut, 0x84 a-umlaut).
#pragma once
#include <string_view>

namespace zorbel::film200 {
// The German title that opens the repaired description block (26 bytes).
inline constexpr std::string_view title_de = "Die F\x81rsten der Dunkelheit";
// The one sentence that follows it (78 bytes).
inline constexpr std::string_view sentence_de =
    "Horror von John Carpenter: der Teufel, der Tod und Schlachthof-Atmosph\x84re pur.";
// The English title that takes the place of "xxx" (18 bytes).
inline constexpr std::string_view title_en = "Prince of Darkness";

static_assert(title_de.size() == 26 && sentence_de.size() == 78 && title_en.size() == 18);
}  // namespace zorbel::film200
