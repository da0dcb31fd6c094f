// Packs: pack folders and selections, the combination of a selection over the original tables with
// renumbering and conflicts, and building a selection into a game folder.
#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "content/game.h"
#include "core/files.h"
#include "core/json.h"

namespace content {

std::string modsDir();  // ZORBEL_MODS when set, else "mods" under the launcher root
// The pack's folder; "a mod name is 1-40 letters, digits, - or _" when the name breaks the rule.
Result<std::string> modDir(const std::string& name);
bool validModName(std::string_view name);
// The most of a mod.json read: room for what a pack handed on may carry (6 MB of data) and for a
// description of any JSON value a request of 1 MiB carried, written indented.
inline constexpr std::size_t kModJsonMax = std::size_t(8) << 20;
// "{file}: lies outside the mods folder".
Error outsideMods(const std::string& path);
// A file of a pack: only where it really lies in the mods folder (links followed), a regular file of
// at most maxBytes (see readFile).
Result<std::string> readPackFile(const std::string& path, std::size_t maxBytes = kFileReadMax);
Result<Json> readPackJSON(const std::string& path, std::size_t maxBytes = kFileReadMax);
bool isDir(const std::string& path);
// "mod.json" (an empty object when missing).
Result<JsonObject> modMeta(const std::string& name);
Result<Json> modTable(const Game& game, const std::string& name, const std::string& table);
Json withOriginal(const Json& doc, const Json& original);
Result<Docs> modDocs(const Game& game, const std::string& name);
// A copy of an ordered document keeping only the records that differ from the original's.
ONode ownEntries(ONode doc, const Json& original);
// Which of the records differ from the original's (those a pack that is not complete keeps).
std::vector<bool> ownRecords(const NodeList<ONode>& items, const Json& original);
// One record of those: original is the original's records (null when it has none to read).
bool ownRecord(const ONode& item, const Records* original);
Result<std::set<std::string>> packContents(const std::string& name, std::set<std::string>& seen);
Result<std::vector<std::string>> packNames(const std::string& spec);

struct Pack {
  std::string name;
  Docs docs;
};
// Where an entry of the combination came from: the pack's index in the selection and its own id.
using Sources = std::map<std::string, std::map<int64_t, std::pair<int, int64_t>>>;
struct Combined {
  Docs docs;
  JsonObject report;  // "packs" and "conflicts"
  Sources sources;
};
Result<Combined> combineFrom(const Docs& original, const std::vector<Pack>& packs);

struct Selection {
  Docs docs;
  JsonObject report;
};
Result<Selection> packsDocs(const Game& game, const std::string& spec);

// Builds the selection into its safe for the game's files, packSafeFor (from the files there when
// present, keeping their save slots), and returns that folder.
Result<std::string> buildMod(const Game& game, const std::string& spec);
// The resource numbers a build writes over the game's.
std::vector<int> packBuildResources();
// Writes the documents into copies of the source files in the folder. Both files are made in full
// beside their targets and then swapped in, so the folder never holds one new and one old file.
Status buildDocs(const Game& game, const Docs& docs, const std::vector<std::string>& sources,
                 const std::string& folder);

// Makes a pack folder whole: its files written into a temporary folder of the mods folder (held
// under that folder's lock, so two writers of one pack never share it) and renamed into place.
Status writePackFolder(const std::string& name, const std::map<std::string, std::string>& files);

}  // namespace content
