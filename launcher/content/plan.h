// The estate agent's building plan, drawn from the game's pictures, font and floor records.
#pragma once
#include <filesystem>
#include <functional>
#include <utility>

#include "content/font.h"
#include "content/sprites.h"
#include "content/studios.h"

namespace content {

inline constexpr int kPlanW = 320, kPlanH = 120;
// Where the start savegame (resource 43) keeps the floor records and the studio records.
inline constexpr std::size_t kSaveFloorsAt = 23544, kSaveStudiosAt = 34642, kFloorLen = 122;

// The plan as PNG, kept in the cache under "plan". The font is loaded outside the cache's lock.
Result<Bytes> planPNG(Pictures& pics, ByteView floors, ByteView studios,
                      const std::function<Result<GameFont>()>& font);

// The plan of the cache's own game, its floors and studios taken from the start savegame;
// "no such thing" when that savegame is too short. The font's data segment comes from `from`.
Result<Bytes> planPNG(Pictures& pics, const DataSources& from);

}  // namespace content
