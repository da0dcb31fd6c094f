// The content editor's server side: the editor data (font, game strings, meta document), table
// documents in the order of the packs' files, and creating, describing, saving and deleting packs.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "content/docs.h"
#include "content/game.h"
#include "content/tables.h"
#include "core/json.h"
#include "core/result.h"

struct Server;

namespace content {

struct EditorData {
  Error err;
  bool ok = false;
  Bytes font;                                                  // TrueType, family "Zorbel"
  std::map<std::string, std::vector<std::string>> strings;    // "de", "en"
  std::string meta;                                            // the meta document's JSON text
};

// The server's editor data, built on the first call.
const EditorData& editorData(Server& s);
// The game strings of one text resource: split at every NUL, code page 437, controls as spaces.
std::vector<std::string> gameStrings(ByteView bytes);
// A page file: from the server's page folder when it has index.html, else the built-in one.
Result<std::string> pageFile(const Server& s, const std::string& name);

using Trees = std::map<std::string, ONode>;

ONode originalTree(const Game& game, const std::string& table);
Result<ONode> orderedTable(const Game& game, const std::string& pack, const std::string& table);
Result<Trees> orderedDocs(const Game& game, const std::string& pack);
struct OrderedSelection {
  Trees tables;
  JsonObject report;
};
Result<OrderedSelection> orderedSelection(const Game& game, const std::string& spec);

// Pack info (name, title, description, changed, protected, complete, from; error).
JsonObject modInfo(const Game& game, const std::string& name, const std::string& dir, const std::string& lang);

Result<JsonObject> createMod(const Game& game, const std::string& name, const std::string& title,
                             const Json& description, const std::string& from, bool complete,
                             const std::string& lang);
Result<JsonObject> deleteMod(const std::string& name);
Result<JsonObject> setModInfo(const Game& game, const std::string& name, const Json* title, const Json& description,
                              const std::string& lang);
// A page's records saved into a pack's table: checked as one document, written through a staged
// file. Only one record of the body is held as a tree at a time, and of all of them only what the
// checks read.
// With ifMatch (a version tableVersion gave when the page loaded the table), a table that changed
// since is not written: kTableChanged. version, when given, gets the table's version after the save.
Result<JsonObject> saveTable(const Game& game, const std::string& pack, const std::string& table,
                             std::string_view body, const std::string& lang, const std::string* ifMatch = nullptr,
                             std::string* version = nullptr);
// The version of a pack's table as stored: a hash of its file ("original" while it has none), so a
// save from an older copy is told apart from one from the current.
Result<std::string> tableVersion(const std::string& pack, const std::string& table);
inline constexpr const char* kTableChanged =
    "\"{table}\" of \"{name}\" was changed elsewhere since it was loaded: load the pack again (your changes stay unsaved)";
// The values of a JSON text (objects, lists, keys, texts, numbers and literals), counted without
// building it; a save's document costs memory by them.
std::size_t jsonValueCount(std::string_view text);
// The most values a saved document of that table can hold.
std::size_t tableValueMax(const TableDef& def);

// A table tree as the answer's JSON text, and a map of trees as an object in table-list order.
std::string treesText(const Trees& t);

}  // namespace content
