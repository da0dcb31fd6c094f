// Content checks: whether a selection of documents can start a new game, which added or changed
// entries lack what the game needs, and the repair of the game's own film 200.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "content/docs.h"
#include "content/tables.h"
#include "core/messages.h"

namespace content {

// Packs (the packer's error as it is), then the new-game check (its problems joined with "; ").
Status checkDocs(const Docs& docs);
std::vector<Msg> newGameProblems(const Docs& docs);
// Whether a film or series record counts among those a new game can hand out (never for the
// other tables): not owned, and marked (or a cultural programme, or series 18-20).
bool freeAtStart(std::string_view table, const Json& rec);
// One message per entry that the documents added or changed and that lacks something.
std::vector<Msg> incomplete(const Docs& docs, const Docs& original);

std::vector<Msg> filmMissing(const Json& rec);
std::vector<Msg> seriesMissing(const Json& rec);
std::vector<Msg> adMissing(const Json& rec);
std::vector<Msg> textsMissing(const Json& rec, const std::string& a, const std::string& b);

struct Need {
  std::string id;    // two needs with the same id are the same item
  Msg m;             // for needs without a kind
  std::string kind;  // "", "quality", "list", "category", "req"
  int n = 0;         // episode or role of a kind need
  bool series = false;
};
std::vector<Need> screenplayMissing(const Json& rec, const Docs& docs);
std::vector<Msg> spCompact(const std::vector<Need>& needs);
std::string numRanges(const std::vector<int>& ascending);

// A repaired copy of the documents and the names of the fixes applied.
std::pair<Docs, std::vector<std::string>> applyDataFixes(const Docs& docs);
bool film200(Docs& docs);

// The news tables' values that the game's news agency cannot play (a node's value above the price
// classes, a successor or a template's start that is no node, a template part naming a topic that
// does not exist or has no phrase), one message each naming table, record and field; what the
// original already held is not held against the documents.
std::vector<Msg> newsProblems(const Docs& docs, const Docs& original);

// "{entry} #{id}, {what}: {problem}": a field of a table's record and what is wrong with it.
Msg fieldProblem(const TableDef& t, int64_t id, const Word& what, Msg problem);
Msg between(int64_t v, int64_t lo, int64_t hi);

// Lenient reading: a missing or non-integer value counts as 0.
int64_t lenientInt(const Json& rec, std::string_view key);

}  // namespace content
