// The estate agent's building plan, drawn from the game's pictures, font and floor records.
#pragma once
#include <filesystem>
#include <functional>
#include <utility>

#include "content/font.h"
#include "content/sprites.h"

namespace content {

inline constexpr int kPlanW = 320, kPlanH = 120;
// Start savegame (resource 43): floor records and studio records.
inline constexpr std::size_t kSaveFloorsAt = 23544, kFloorsLen = 1708, kFloorLen = 122;
inline constexpr std::size_t kSaveStudiosAt = 34642, kStudiosLen = 208;

// A door's place on the plan: floors 1-7 in the right half from the bottom up, 8-13 in the left.
std::pair<int, int> doorPlace(int floor, int xcode);

// The plan as PNG, kept in the cache under "plan". The font is loaded outside the cache's lock.
Result<Bytes> planPNG(Pictures& pics, ByteView floors, ByteView studios,
                      const std::function<Result<GameFont>()>& font);

// The plan of the cache's own game, its floors and studios taken from the start savegame;
// "no such thing" when that savegame is too short. The font comes from `root` (see dataSegment).
Result<Bytes> planPNG(Pictures& pics, const std::filesystem::path& root);

}  // namespace content
