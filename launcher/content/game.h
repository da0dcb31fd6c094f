// Opening the original game folder into its record (core/game.h).
#pragma once
#include <memory>
#include <string>

#include "content/docs.h"
#include "core/game.h"

namespace content {

static_assert(std::is_same_v<Docs, JsonObject> && std::is_same_v<Bytes, std::vector<std::uint8_t>>,
              "the game record's tables and floors are content's documents and bytes");

// Opens a game folder; "%s not found (--game DIR: the directory with the original game files)",
// "the start savegame is too short", or the reader's and the export's errors.
Result<std::shared_ptr<const Game>> openGame(const std::string& folder);

}  // namespace content
