// Table documents: the export of the content tables into JSON documents and the reading of a
// document's records.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "content/rsc.h"
#include "content/tables.h"
#include "core/json.h"
#include "core/result.h"

namespace content {

// Table name -> table document.
using Docs = JsonObject;

// The eight tables of the resources as documents; the first error fails the export.
Result<Docs> exportTables(const Resources& res);
Result<Json> exportTable(const Resources& res, const TableDef& t);

// One record's fields and "unknown" (no "id", no "text").
JsonObject unpackRecord(const TableDef& t, ByteView rec);

// A document's records checked and indexed by id.
struct Records {
  std::map<int64_t, const Json*> byId;  // a later record of the same id wins
  std::vector<const Json*> list;        // in document order
};
Result<Records> records(const Json& doc);

// Whether the record's "text" holds something in any language.
bool hasText(const Json& rec);

// Lower-case hex and its reverse (pairs of digits in either case; nullopt otherwise).
std::string toHex(ByteView b);
std::optional<Bytes> fromHex(std::string_view h);

// The integer of an object member, or nullopt.
std::optional<int64_t> intOf(const Json& obj, std::string_view key);

// The canonical tree of a table document and the field names that order it.
std::vector<std::string> fieldNames(const TableDef& t);
ONode canonicalDoc(const std::string& table, const Json& doc);

}  // namespace content
