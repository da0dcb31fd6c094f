// The original-screenplays layer: the game's unfinished screenplays (and the series and films they
// belong to) completed by a rule of data, laid over table documents for the editor and taken off
// again before a save, so that a pack never stores what the rule adds.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "content/docs.h"
#include "content/game.h"

namespace content {

struct OrigScripts {
  JsonList screenplays, series, films;  // the entries that are objects
};

// The rule built into the launcher, parsed on first use (its parse error kept).
const Result<OrigScripts>& loadOrigScripts();
// A rule from its JSON text.
Result<OrigScripts> parseOrigScripts(std::string_view text);

// Screenplay id -> the head its record must have for the rule to apply.
using Heads = std::map<int64_t, std::string>;

// FNV-1a (32 bits) over bytes 0-3, 5-7 and 358-434 of a packed screenplay record, 8 hex digits.
std::string spHeadHash(ByteView rec);

struct LayerResult {
  Docs docs;
  std::vector<int64_t> ids;  // the screenplays the rule completed, in rule order
};
// The expected heads: the opened original's records while they are unfinished (no price, no role
// requirement); an entry whose original record is finished never applies.
Heads expectedHeads(const OrigScripts& rule, const Docs& original);
// The rule over the documents; heads null: the entries' own "head".
LayerResult layerWith(const OrigScripts& rule, const Docs& docs, const Heads* heads = nullptr);
Result<LayerResult> layerOrigScripts(const Game& game, const Docs& docs);

struct Layered {
  Docs docs;
  std::vector<int64_t> ids;
  Heads heads;
};
// The game's original documents with the rule laid over them, once per opened game.
const Layered& layered(const Game& game);
inline const std::vector<int64_t>& layeredIds(const Game& game) { return layered(game).ids; }

bool isLayeredTable(std::string_view table);
// One record in its table's canonical member order.
ONode canonicalRecord(const std::string& table, const Json& rec);
ONode layerOrdered(const std::string& table, const ONode& tree, const Json& layeredDoc);
std::map<std::string, ONode> layerSelection(const Game& game, const std::map<std::string, ONode>& tables);
// The records sent by the page with the layer taken off the entries it did not change.
ONode unlayerWith(const OrigScripts& rule, const Heads* heads, const std::string& table, const ONode& records,
                  const Docs& packDocs);

// unlayer one record at a time, for a save that reads its records one by one. It keeps pointers
// into packDocs, which outlives it.
struct Unlayering {
  // rule null: no layer to take off.
  Unlayering(const OrigScripts* rule, const Heads* heads, const std::string& table, const Docs& packDocs);
  Unlayering(const Game& game, const std::string& table, const Docs& packDocs);
  Unlayering(const Unlayering&) = delete;
  Unlayering& operator=(const Unlayering&) = delete;
  // Whether the record was the layer's and is now the pack's own again.
  bool apply(ONode& item) const;

 private:
  std::string table_;
  LayerResult layer_;
  Records plain_, lay_;  // lay_ points into layer_
  bool active_ = false;
};

}  // namespace content
