// The check of a game folder's resource files that both programs run before they use them: the
// engine before its first write into them (the savegame tidy) and before the game reads a resource
// it would otherwise wait for without end; the launcher when a folder is chosen. Its answer is one
// sentence that names the file and what is wrong, or empty when the files are sound.
#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "rsc_reader.h"

namespace zorbel {

// The resources the game reads on its way to its first screen; a folder without one of them can
// never start.
std::span<const int> rsc_start_needs();

// What is wrong with one resource file, from its directory (the file's first bytes, cut at
// kRscDirBytes or at the file's end) and its size: the file cut inside its directory, an entry that
// starts inside the directory or runs past the end, two entries that share bytes.
std::string rsc_dir_fault(std::string_view name, std::span<const std::uint8_t> head, std::uint64_t size);

// Every resource file of the folder checked as above, then the game's own two files, the resources
// the game reads at its start (with language 'd' or 'e' those of that language, else of both) and
// the two files' order. With need_game false only the files that are there are checked (a folder
// that runs some other program).
std::string game_files_fault(const std::filesystem::path& dir, bool need_game = true, char language = 0);

// What keeps the game from reading a resource: a file whose entry for it is empty (damaged, which no
// other disk mends), or no file holds it (missing); the sentence that says so.
struct RscFault {
  enum Kind { none, damaged, missing };
  Kind kind = none;
  std::string why;  // "" with none
};

// What keeps the game from reading resource n out of these directories (in folder order, with their
// files' names). why follows "resource n" in the sentence.
RscFault rsc_resource_fault(std::span<const RscDir> dirs, std::span<const std::string> names, int n,
                            std::string_view why);
// The same for the resource files of a folder as they are now.
RscFault rsc_resource_fault(const std::filesystem::path& dir, int n);
// The name of the folder's resource file that holds resource n, "" when none does.
std::string rsc_file_of(const std::filesystem::path& dir, int n);

// A sentence when SOURCE1.RSC and SOURCE2.RSC look swapped: the second holds more of the game's
// resources (savegames not counted) than the first.
std::string rsc_swap_fault(std::span<const RscDir> dirs, std::span<const std::string> names);

// The game's own two files alone, checked as above: all the launcher copies and reads of a game
// folder, so another resource file there is no fault of the folder for it.
std::string game_sources_fault(const std::filesystem::path& dir);

}  // namespace zorbel
