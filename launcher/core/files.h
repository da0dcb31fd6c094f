// File and path helpers shared by the launcher: atomic replacement, per-folder locks, copies,
// the launcher root and the console.
#pragma once
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

// ---- Paths ----

// Lexical cleaning: no "." or ".." parts (where they can go), no doubled or trailing "/";
// the empty path is ".".
std::string cleanPath(std::string_view p);
std::string joinPath(std::string_view a, std::string_view b);
std::string dirName(std::string_view p);   // cleaned folder part ("." when none)
std::string baseName(std::string_view p);  // last element
bool isAbsPath(std::string_view p);
// base joined with path and cleaned; an absolute path is only cleaned.
std::string resolve(std::string_view base, std::string_view path);
// The path relative to base when it lies below it (or is it: "."), else empty.
std::string relPath(std::string_view base, std::string_view path);

// ---- The launcher root ----

// The folder every launcher part works in (found once from the program's own path: the root's
// build folder holds the programs in "bin"). Absolute.
const std::string& launcherRoot();
// Tests set a root of their own before anything asks for it.
void setLauncherRoot(std::string root);
// The folder of the launcher program itself, where the engine and the other programs lie.
const std::string& programDir();
void setProgramDir(std::string dir);
// A path below the root.
inline std::string rootPath(std::string_view rel) { return joinPath(launcherRoot(), rel); }
// The path relative to the root when it lies below it, else unchanged.
std::string rel(std::string_view path);
// Finds the root from the program's path (see launcher_main); an error when there is no path.
Result<std::string> findProgram();
std::string rootOfProgram(std::string_view programPath);

// ---- Files ----

bool pathExists(const std::string& p);   // follows links
bool isDirectory(const std::string& p);  // follows links
bool isRegularFile(const std::string& p);
// Where the path really lies below the folder, links followed on both: its real path relative to the
// folder's real path; empty when it lies elsewhere, is the folder itself or either cannot be resolved.
// (".." or a link in a name never leads out of a folder checked so.)
std::string realPlaceIn(const std::string& path, const std::string& folder);
// The names of a folder's entries, sorted (none when it cannot be read).
std::vector<std::string> namesIn(const std::string& folder);
// The most a file is read of, by its kind. A file of a user's or a pack's folder is read only when
// it is a regular file within its kind's bound; anything else is refused with a message naming it.
inline constexpr std::size_t kSmallFileMax = std::size_t(1) << 20;  // settings, journals, small records
inline constexpr std::size_t kFileReadMax = std::size_t(64) << 20;  // tables, resource files, logs, saves
Result<std::string> readFile(const std::string& path, std::size_t maxBytes = kFileReadMax);
// Creates the folder and its parents (mode before the process's mask).
Status mkdirAll(const std::string& dir, unsigned mode = 0777);
// Removes a file or a folder with everything in it; a missing path is no error.
Status removeAll(const std::string& path);
// Copies a file; the copy gets the permission bits of the original.
Status copyFile(const std::string& from, const std::string& to);

// Replaces the file whole: a new file "%s.%d-%d.new" (path, process id, counter from 1) written,
// flushed to the disk and renamed over the path. On any fault the old file stays and no
// temporary file is left behind.
Status replaceFile(const std::string& path, std::string_view bytes);

// replaceFile in steps, for a text made piece by piece: the temporary is written as the pieces
// come and renamed over the path only by commit(). One that goes without a commit is removed and
// the old file stays. A write fault is kept and given by commit(), so a caller may finish its own
// checks first.
struct StagedFile {
  static Result<StagedFile> open(const std::string& path);
  StagedFile(StagedFile&& o) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  ~StagedFile();
  void write(std::string_view bytes);
  // Flushed to the disk, closed and renamed over the path.
  Status commit();

 private:
  StagedFile() = default;
  std::string path_, tmp_;
  int fd_ = -1;
  int err_ = 0;
  const char* op_ = "write";
};

// Replaces several files of one folder together. Each new file is staged beside its path
// ("%s.%d-%d.next") and flushed to the disk; then the journal (a file of its own in that folder)
// names the staged files and their paths, the renames run and the journal goes. A kill before the
// journal is written leaves the old files; one after it leaves the journal, which the next
// replacement or settleFiles carries out: the files are all old or all new, never a mix.
// The caller keeps other writers of these files out (a lock of its own).
Status replaceFiles(const std::string& journal, const std::vector<std::pair<std::string, std::string_view>>& files);
// Carries out a replacement that a kill interrupted (see replaceFiles); nothing when there is none.
Status settleFiles(const std::string& journal);

// A process-wide lock per folder (the cleaned, lower-cased path); blocks until taken.
// The lock is released when the returned object goes or by its unlock().
std::unique_lock<std::mutex> lockDir(const std::string& folder);

// Both game resource files are in the folder.
bool hasGameFiles(const std::string& folder);
// Where the engine takes the game's data image from in a game folder: the game program "QLM_U.EXE",
// else a data image file "qlm_data.bin" (either name in any letter case); empty when neither is there.
std::string dataImageIn(const std::string& folder);

// ---- Console ----

// Writes the text with a single write (lines from several threads do not mix); faults ignored.
void consoleWrite(std::FILE* stream, std::string_view text);
