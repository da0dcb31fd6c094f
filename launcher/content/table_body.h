// The body of a table save read piece by piece: the reader's own answer on the whole text, without
// the tree of the whole. A body of many small values would cost many times its text as one tree;
// read this way, only one record's tree is held at a time.
#pragma once
#include <functional>
#include <optional>
#include <string_view>

#include "core/json.h"

namespace content {

// The members of the body's object that a save reads, as their texts (of a repeated key the last,
// as the reader keeps it). Empty views for members that are not there.
struct TableBody {
  std::optional<std::string_view> records;
  std::string_view unlock, layer;
};

// The body's parts when parseOrdered would read the body (an object), else nothing. Strings,
// numbers and literals are read by the reader itself; the grammar around them and the nesting
// limit are checked here as the reader checks them.
std::optional<TableBody> readTableBody(std::string_view body);
// The truth of a value's text that readTableBody gave.
bool textTruth(std::string_view value);
// The length of the longest element's text in a list's text that readTableBody gave.
size_t largestElement(std::string_view list);
// Each element of a list's text that readTableBody gave, read into a tree of its own, in order;
// false when an element cannot be read (never for a body readTableBody took).
bool eachElement(std::string_view list, const std::function<void(ONode&)>& each);

}  // namespace content
