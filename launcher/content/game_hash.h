// The game files' hash of a folder and its text form.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace content {

// 16 lowercase hexadecimal digits, zero-padded.
std::string hex16(std::uint64_t h);
// The folder's entry whose name equals name ignoring case (the first in name order), or "".
std::string findFile(const std::string& folder, std::string_view name);
// The game files hash of a folder's SOURCE1.RSC and SOURCE2.RSC (any letter case); found is false
// when one is missing, unreadable or names bytes past its end.
std::pair<std::uint64_t, bool> contentHash(const std::string& folder);

}  // namespace content
