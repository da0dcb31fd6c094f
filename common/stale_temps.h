// Both programs replace a file by writing "<file>.<pid>-<n>.new" and renaming it over the file. A
// process killed in between leaves its temporary behind; the next write or start removes those of
// processes that no longer run (a live writer's temporary is left alone).
#pragma once
#include <string>
#include <string_view>

namespace zorbel {
// The temporary name for the n-th replacement of `path` by this process.
std::string temp_name_for(const std::string& path, unsigned long long n);
// Removes "<path>.<pid>-<n><suffix>" files beside `path` whose process is gone; returns how many.
// (".new": a temporary being written; ".old": a pack build's copy of the file it replaces.)
int remove_stale_temps(const std::string& path, std::string_view suffix = ".new");
// Removes every "<name>.<pid>-<n><suffix>" file in the folder whose process is gone, whatever the
// name; returns how many.
int remove_stale_temps_in(const std::string& dir, std::string_view suffix);
// The whole file replaced at once: a temporary of this process's own, flushed to the disk, renamed
// over the file. A kill at any moment leaves the old file or the new one, never a mix. False with
// errno set on a fault (the old file stays, no temporary is left).
bool replace_file(const std::string& path, std::string_view bytes);
}  // namespace zorbel
