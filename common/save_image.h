// The few places of a savegame image (the 37,605 bytes every save begins with) that both programs
// read, and the check that tells an image the game wrote from a damaged one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace zorbel {

inline constexpr std::size_t kSaveImageBytes = 37605;
// The animation rate (a divisor of the game's clock) and the player's station (1 to 3).
inline constexpr std::size_t kSaveAnimRateAt = 25435, kSaveStationAt = 35510;

inline std::uint16_t save_word(std::span<const std::uint8_t> img, std::size_t at) {
  return at + 2 <= img.size() ? std::uint16_t(img[at] | img[at + 1] << 8) : 0;
}

// Whether an image can be one the game wrote: its station is at most 3 and its animation rate, which
// the game sets at its start and divides by, is not 0. A slot overwritten with zeros fails; loading
// it would divide by zero at the clock's start.
inline bool save_values_plausible(std::uint16_t station, std::uint16_t anim_rate) {
  return station <= 3 && anim_rate != 0;
}
inline bool save_image_plausible(std::span<const std::uint8_t> img) {
  return img.size() >= kSaveImageBytes &&
         save_values_plausible(save_word(img, kSaveStationAt), save_word(img, kSaveAnimRateAt));
}

}  // namespace zorbel
