// Network savegames in the launcher: one folder per network game in the saves folder, its nights
// ("tag-NNN.qlmmp") and its "game.json"; the hashes the engine computes the same way; listing,
// renaming, deleting, and the sample game the self-test writes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "content/game_hash.h"
#include "core/json.h"
#include "core/result.h"

namespace mp {

// The game files' hash (content/game_hash.h), which the lobby and the savegames compare.
using content::contentHash;
using content::findFile;
using content::hex16;

// The savegame hash: 16 lowercase hexadecimal digits of the state hash over the bytes.
std::string saveHash(std::string_view bytes);
// A savegame's description object.
Result<Json> saveMeta(std::string_view bytes);
std::string safeID(const Json& v);
Result<std::string> safeFile(const Json& v);
bool isSaveName(std::string_view name);
Json gameInfo(const std::string& path);
double mtime(const std::string& path);
JsonList savesList(const std::string& folder);
Result<std::string> savedGame(const std::string& folder, const Json& game);
Status saveRename(const std::string& folder, const Json& game, const Json& title);
Status saveDelete(const std::string& folder, const Json& game, const Json& file);
// A network savegame's bytes in the engine's layout: the description, a data image holding state
// at its start, and one zeroed record per entry of the description's "humans".
std::string sampleSave(const Json& desc, std::string_view state);
// The self-test's sample game into folder (clearing otherDir when it differs), then the new list.
Result<Json> testSave(const std::string& folder, const std::string& otherDir, const std::string& gameFiles,
                      const Json& request);
// Local "YYYY-MM-DD HH:MM".
std::string nowStamp();

}  // namespace mp
