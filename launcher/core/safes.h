// Which safe a game plays from, and one game per safe.
//
// The unchanged game's safe follows the game files: each set of game files (told apart by their
// hash without the save slots, so a safe's own saves never change it) has its own folder
// run/<hash>, made from those files at the first start. A run/ from before, which holds game files
// itself, stays the safe of the files it holds. So choosing another game folder never plays one
// folder's files with another's program, and each folder's saves come back with it.
//
// A pack selection's safe follows the game files the same way: build/mods/<spec>/<hash>, built from
// those files at the first start. A build/mods/<spec> from before, which holds a build itself, stays
// the safe of the game files it was built from.
//
// A build swaps its resource files in as one group through a journal in the folder; whoever reads a
// safe's files first completes a group a kill interrupted (settleSafe), so no reader sees one file
// of the new build beside one of the old.
//
// A game that plays from a safe holds a lock on the safe's file ".playing" (the engine inherits it
// and the system drops it when the engine ends, however it ends); the file names the engine's
// process and the start. Any other start from that safe, from this process or another, is refused.
#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

// The journal of a pack build's group of files, in the build's folder.
inline constexpr const char* kBuildJournal = ".build.journal";

// 16 hex digits naming a game folder's files, "" when the folder lacks SOURCE1.RSC or SOURCE2.RSC.
// Resource files hash as the engine's game-files hash does (save slots 209-219 left out); files that
// cannot be read as resource files hash by their bytes.
std::string gameFilesId(const std::string& folder);
// The unchanged game's safe for the game files in gameDir (see above); <root>/run when the folder
// holds no game files.
std::string runSafeFor(const std::string& gameDir);

// The safe of a pack selection for the game files in gameDir (see above); <root>/build/mods/<spec>
// when the folder holds no game files.
std::string packSafeFor(const std::string& spec, const std::string& gameDir);
// Whether a folder name is a game-files hash (the safes of one selection inside its folder).
bool isFilesId(std::string_view name);
// Completes a pack build a kill interrupted in the folder (under the folder's build lock); nothing
// when there is none.
Status settleSafe(const std::string& folder);
// The build lock of a safe folder: this process's lock of the folder and, between processes, a lock
// on its file ".build.lock", exclusive for a build and shared for readers. Held until unlock or the end.
struct SafeLock {
  std::unique_lock<std::mutex> mu;
  int fd = -1;
  SafeLock() = default;
  SafeLock(SafeLock&& o) noexcept;
  SafeLock& operator=(SafeLock&& o) noexcept;
  SafeLock(const SafeLock&) = delete;
  ~SafeLock();
  void unlock();
};
// Takes it (made with the folder when missing); a lock file that cannot be made leaves this
// process's lock alone.
SafeLock lockSafe(const std::string& folder, bool build);
// The same as settleSafe, and the folder's build lock (shared) is kept while the caller reads or
// writes the safe's files: no build can swap them in meanwhile.
Result<SafeLock> holdSafe(const std::string& folder);

// A game running from a safe.
struct SafePlayer {
  int pid = 0;
  std::int64_t since = 0;  // Unix time of the start
};

// A taken safe: held until the engine that inherits fd ends. The holder either hands fd to the engine
// (spawnProcess's keepFd, or exec) or lets the claim go out of scope.
struct SafeClaim {
  int fd = -1;
  std::string folder;
  SafeClaim() = default;
  SafeClaim(SafeClaim&& o) noexcept;
  SafeClaim& operator=(SafeClaim&& o) noexcept;
  SafeClaim(const SafeClaim&) = delete;
  ~SafeClaim();
  // Names the engine's process in the lock file.
  void note(int pid);
  void release();  // closes this process's copy of the lock
};

// Takes the safe folder (made when missing) for one game. A safe that a game plays from already is
// the keyed error "a game plays from this safe already (since {since}) -- end it first". A lock file
// that cannot be made (a read-only game folder) gives a claim without a lock.
Result<SafeClaim> claimSafe(const std::string& folder);
// A network game's own copy of a safe's files: the first of the folders netCopyFolder(folder, 1 ...
// kNetCopies) that no game plays from, taken as claimSafe takes a safe, with the safe's files copied
// in afresh (under its build lock). So a network engine never holds the safe's own lock: a single
// game and the network engines of several launchers of one checkout play side by side.
inline constexpr int kNetCopies = 16;
std::string netCopyFolder(const std::string& folder, int n);  // <folder>/net-<n>
Result<SafeClaim> claimNetCopy(const std::string& folder);
// The game that plays from the folder now, if any.
std::optional<SafePlayer> safePlaying(const std::string& folder);
// Ends the game that plays from the folder: asked to end, and killed when it still runs after
// a few seconds. Only a process whose command line names the folder is signalled. False when no
// game plays from it.
bool endSafeGame(const std::string& folder);
