#include "game_files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "regular_file.h"

namespace zorbel {

namespace {

// What every start reads before its first screen, whatever the language and whether it begins with
// the intro, the setup screen or a new game: without one of them the game would stop at once and ask
// for a disk. 43 is the start of a new game.
constexpr int kStartNeeds[] = {2, 3, 43, 98, 99, 208, 299};

std::string num(std::uint64_t v) { return std::to_string(v); }

}  // namespace

std::span<const int> rsc_start_needs() { return kStartNeeds; }

std::string rsc_dir_fault(std::string_view name, std::span<const std::uint8_t> head, std::uint64_t size) {
  const std::string file(name);
  if (size < kRscDirBytes || head.size() < kRscDirBytes)
    return file + " is incomplete: " + num(size) + (size == 1 ? " byte" : " bytes") +
           ", shorter than its directory of " + num(kRscDirBytes) + " bytes";
  const RscDir d = *rsc_dir(head);
  struct Span {
    std::uint64_t from, to;
    int n;
  };
  std::vector<Span> used;
  for (int n = 0; n < kRscEntries; ++n) {
    const RscEntry e = d[std::size_t(n)];
    // An entry of no length reads nothing, and the game takes it for an absent one.
    if (e.offset == 0 || e.length == 0) continue;
    const std::uint64_t end = std::uint64_t(e.offset) + e.length;
    if (e.offset < kRscDirBytes)
      return file + " is damaged: resource " + num(std::uint64_t(n)) + " starts at byte " + num(e.offset) +
             ", inside the directory";
    // A save whose write was cut short leaves its entry past the end: the save/load screen refuses
    // that slot, and the rest of the game still plays, so it does not refuse the whole folder.
    if (end > size && n >= kRscSaveFirst && n <= kRscSaveLast) continue;
    if (end > size)
      return file + " is incomplete: resource " + num(std::uint64_t(n)) + " runs to byte " + num(end) +
             ", past the file's end at byte " + num(size);
    used.push_back({e.offset, end, n});
  }
  // Two entries that share bytes: a save written through one would change the other. The same
  // bytes named twice, whole, are only one resource under two numbers.
  std::sort(used.begin(), used.end(), [](const Span& a, const Span& b) {
    return a.from != b.from ? a.from < b.from : a.to < b.to;
  });
  for (std::size_t i = 1; i < used.size(); ++i) {
    const Span& a = used[i - 1];
    const Span& b = used[i];
    if (b.from < a.to && !(b.from == a.from && b.to == a.to)) {
      int lo = std::min(a.n, b.n), hi = std::max(a.n, b.n);
      return file + " is damaged: resources " + num(std::uint64_t(lo)) + " and " + num(std::uint64_t(hi)) +
             " overlap at byte " + num(b.from);
    }
  }
  return {};
}

namespace {

std::string rsc_file_refusal(const std::string& name, const RegularFile& f) {
  if (f.refusal == RegularFile::cannot_open) return name + " cannot be read: " + std::strerror(f.error);
  if (f.refusal == RegularFile::not_regular) return name + " is not a regular file";
  return name + " is too large: " + num(f.size) + " bytes, more than the " + num(kRscFileMax) +
         " a resource file can have";
}

// One resource file's directory checked; the directory is added to dirs when it is sound. A FIFO,
// a device or a file beyond what the game's 32-bit (signed) file positions reach is refused here,
// before anything waits on it, reads it to its end or divides by its size.
std::string file_fault(const std::filesystem::path& p, std::vector<RscDir>& dirs) {
  const std::string name = p.filename().string();
  RegularFile f = open_regular_file(p.string(), kRscFileMax);
  if (f.fd < 0) return rsc_file_refusal(name, f);
  const std::uint64_t size = f.size;
  std::array<std::uint8_t, kRscDirBytes> head{};
  std::size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::read(f.fd, head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += std::size_t(n);
  }
  ::close(f.fd);
  if (got < kRscDirBytes && size >= kRscDirBytes) return name + " cannot be read";
  if (std::string fault = rsc_dir_fault(name, std::span(head.data(), got), size); !fault.empty()) return fault;
  dirs.push_back(*rsc_dir(head));
  return {};
}

// The game merges the files as rsc_where does and takes an entry of no length for an absent one.
std::string start_needs_fault(std::span<const RscDir> dirs) {
  for (int n : kStartNeeds)
    if (int w = rsc_where(dirs, n); w < 0 || dirs[std::size_t(w)][std::size_t(n)].length == 0)
      return std::string(kRscSources[0]) + " is incomplete: resource " + num(std::uint64_t(n)) +
             ", which the game reads at its start, is in none of the game's resource files";
  return {};
}

std::string missing(std::string_view n) { return std::string(n) + " is missing from the game folder"; }

// Found as the engine's DOS finds them: the name in any letter case.
bool same_name(std::string_view have, std::string_view n) {
  return have.size() == n.size() && std::equal(have.begin(), have.end(), n.begin(), [](char a, char b) {
           return (a >= 'a' && a <= 'z' ? char(a - 32) : a) == b;
         });
}

}  // namespace

std::string game_files_fault(const std::filesystem::path& dir, bool need_game) {
  std::vector<RscDir> dirs;
  std::vector<std::string> names;
  for (const auto& p : rsc_files_in(dir)) {
    names.push_back(p.filename().string());
    if (std::string f = file_fault(p, dirs); !f.empty()) return f;
  }
  if (!need_game) return {};
  for (auto n : kRscSources)
    if (std::none_of(names.begin(), names.end(), [&](const std::string& have) { return same_name(have, n); })) {
      // Not among the resource files, yet there: a FIFO, a device or a link to one.
      std::error_code ec;
      for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
           it.increment(ec))
        if (same_name(it->path().filename().string(), n)) return it->path().filename().string() + " is not a regular file";
      return missing(n);
    }
  return start_needs_fault(dirs);
}

std::string game_sources_fault(const std::filesystem::path& dir) {
  std::vector<RscDir> dirs;
  for (auto n : kRscSources) {
    const std::filesystem::path p = dir / std::string(n);
    std::error_code ec;
    // A link to nothing is missing; a FIFO or a device there is refused by name in file_fault.
    if (!std::filesystem::exists(p, ec)) return missing(n);
    if (std::string f = file_fault(p, dirs); !f.empty()) return f;
  }
  return start_needs_fault(dirs);
}

}  // namespace zorbel
