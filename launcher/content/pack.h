// Packing table documents back into the game's resources: record and text resources, the studios'
// bytes and the start savegame, with every value and limit checked.
#pragma once
#include <map>
#include <optional>
#include <string_view>

#include "content/docs.h"
#include "core/messages.h"

namespace content {

// Resource number -> bytes: the record resources, both text resources of each table with texts,
// and the studios' 208 bytes under kStudiosKey.
using Packed = std::map<int, Bytes>;
inline constexpr int kStudiosKey = -1;

Result<Packed> buildTables(const Docs& docs);
Result<Bytes> packRecord(const TableDef& t, int64_t id, const Json& rec);
// Writes an integer of the type's range at `at`; else the problem.
std::optional<Msg> putField(uint8_t* at, const FieldType& type, const Json& value);
// Code page 437 bytes of one text (maxLen 0: no limit), or the entry's problem.
Result<Bytes> encodeText(const TableDef& t, int64_t id, int slot, std::string_view lang, const Json& value,
                         size_t maxLen);
Word textLabel(const TableDef& t, int slot, std::string_view lang);
Status buildTexts(const TableDef& t, const Json& doc, const Records& recs, int n, Packed& out);
Status saveTooLarge(const Packed& p);
// A copy of the start savegame with the packed films, series, screenplays and ads written in.
Bytes patchStartSave(ByteView startSave, const Packed& p);

// "{entry} #{id}, {what}: {problem}"
Error entryProblem(const TableDef& t, int64_t id, Arg what, Msg problem);
// An error as a message value (keyed, joined, or its plain text).
Arg errorArg(const Error& e);

}  // namespace content
