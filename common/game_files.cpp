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
// for a disk (the fonts, palettes, panel and building pictures, walking figures, the population map),
// or read nothing where it expects its tables (208 the init data, 201-206 and 48 the content tables,
// 43 the start of a new game).
constexpr int kStartNeeds[] = {1,   2,   3,   4,   5,   6,   7,   9,   10,  11,  12, 13,  14,
                               15,  16,  17,  18,  19,  20,  21,  43,  48,  98,  99, 164, 201,
                               202, 203, 204, 205, 206, 208, 220, 236, 237, 238, 299};
// And those of each language: its game texts, ad texts and topic phrases (German, English).
constexpr int kLanguageNeeds[2][3] = {{199, 46, 44}, {253, 249, 247}};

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
    if (e.offset == 0) continue;
    // An entry of no length reads nothing, and the game takes it for an absent one; one that points
    // past the file's end is a directory written wrong, not a resource left out.
    if (e.length == 0) {
      if (e.offset > size && (n < kRscSaveFirst || n > kRscSaveLast))
        return file + " is damaged: resource " + num(std::uint64_t(n)) + " starts at byte " + num(e.offset) +
               ", past the file's end at byte " + num(size);
      continue;
    }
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
  std::sort(used.begin(), used.end(),
            [](const Span& a, const Span& b) { return a.from != b.from ? a.from < b.from : a.to < b.to; });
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

// A resource file's directory: its first bytes, cut at the file's end. A FIFO, a device or a file
// beyond what the game's 32-bit (signed) file positions reach is refused before anything waits on
// it, reads it to its end or divides by its size.
struct RscHead {
  std::string refusal;
  std::array<std::uint8_t, kRscDirBytes> head{};
  std::size_t got = 0;
  std::uint64_t size = 0;
};

RscHead read_rsc_head(const std::filesystem::path& p) {
  RscHead h;
  RegularFile f = open_regular_file(p.string(), kRscFileMax);
  if (f.fd < 0) {
    h.refusal = rsc_file_refusal(p.filename().string(), f);
    return h;
  }
  h.size = f.size;
  while (h.got < h.head.size()) {
    const ssize_t n = ::read(f.fd, h.head.data() + h.got, h.head.size() - h.got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    h.got += std::size_t(n);
  }
  ::close(f.fd);
  return h;
}

// One resource file's directory checked; the directory is added to dirs when it is sound.
std::string file_fault(const std::filesystem::path& p, std::vector<RscDir>& dirs) {
  const std::string name = p.filename().string();
  const RscHead h = read_rsc_head(p);
  if (!h.refusal.empty()) return h.refusal;
  if (h.got < kRscDirBytes && h.size >= kRscDirBytes) return name + " cannot be read";
  if (std::string fault = rsc_dir_fault(name, std::span(h.head.data(), h.got), h.size); !fault.empty())
    return fault;
  dirs.push_back(*rsc_dir(h.head));
  return {};
}

std::string missing(std::string_view n) { return std::string(n) + " is missing from the game folder"; }

// Found as the engine's DOS finds them: the name in any letter case.
bool same_name(std::string_view have, std::string_view n) {
  return have.size() == n.size() && std::equal(have.begin(), have.end(), n.begin(), [](char a, char b) {
           return (a >= 'a' && a <= 'z' ? char(a - 32) : a) == b;
         });
}

// The game merges the files as rsc_where does and takes an entry of no length for an absent one;
// then the two files' order.
std::string start_needs_fault(std::span<const RscDir> dirs, std::span<const std::string> names,
                              char language) {
  auto need = [&](int n) {
    return rsc_resource_fault(dirs, names, n, ", which the game reads at its start,").why;
  };
  for (int n : kStartNeeds)
    if (std::string f = need(n); !f.empty()) return f;
  for (int l = 0; l < 2; ++l)
    if (language == 0 || language == "de"[l])
      for (int n : kLanguageNeeds[l])
        if (std::string f = need(n); !f.empty()) return f;
  return rsc_swap_fault(dirs, names);
}

}  // namespace

std::string game_files_fault(const std::filesystem::path& dir, bool need_game, char language) {
  std::vector<RscDir> dirs;
  std::vector<std::string> names;
  for (const auto& p : rsc_files_in(dir)) {
    names.push_back(p.filename().string());
    if (std::string f = file_fault(p, dirs); !f.empty()) return f;
  }
  if (!need_game) return {};
  for (auto n : kRscSources)
    if (std::none_of(names.begin(), names.end(),
                     [&](const std::string& have) { return same_name(have, n); })) {
      // Not among the resource files, yet there: a FIFO, a device or a link to one.
      std::error_code ec;
      for (auto it = std::filesystem::directory_iterator(dir, ec);
           !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        if (same_name(it->path().filename().string(), n))
          return it->path().filename().string() + " is not a regular file";
      return missing(n);
    }
  return start_needs_fault(dirs, names, language);
}

std::string game_sources_fault(const std::filesystem::path& dir) {
  std::vector<RscDir> dirs;
  std::vector<std::string> names;
  for (auto n : kRscSources) {
    const std::filesystem::path p = dir / std::string(n);
    std::error_code ec;
    // A link to nothing is missing; a FIFO or a device there is refused by name in file_fault.
    if (!std::filesystem::exists(p, ec)) return missing(n);
    names.emplace_back(n);
    if (std::string f = file_fault(p, dirs); !f.empty()) return f;
  }
  return start_needs_fault(dirs, names, 0);
}

RscFault rsc_resource_fault(std::span<const RscDir> dirs, std::span<const std::string> names, int n,
                            std::string_view why) {
  const int w = n >= 0 && n < kRscEntries ? rsc_where(dirs, n) : -1;
  const std::string what = "resource " + num(std::uint64_t(n)) + std::string(why);
  if (w >= 0 && dirs[std::size_t(w)][std::size_t(n)].length != 0) return {};
  // The file whose entry hides the others' is the one to mend.
  if (w >= 0 && std::size_t(w) < names.size())
    return {RscFault::damaged, names[std::size_t(w)] + " is damaged: " + what + " is empty"};
  std::string all;
  for (const auto& f : names) all += (all.empty() ? "" : ", ") + f;
  return {RscFault::missing, what + " is in none of the game's resource files (" + all + ")"};
}

namespace {

// The directories of a folder's resource files as they are now, with the files' names.
void folder_dirs(const std::filesystem::path& dir, std::vector<RscDir>& dirs,
                 std::vector<std::string>& names) {
  for (const auto& p : rsc_files_in(dir)) {
    const RscHead h = read_rsc_head(p);
    names.push_back(p.filename().string());
    dirs.push_back(*rsc_dir(h.head));
  }
}

}  // namespace

RscFault rsc_resource_fault(const std::filesystem::path& dir, int n) {
  std::vector<RscDir> dirs;
  std::vector<std::string> names;
  folder_dirs(dir, dirs, names);
  return rsc_resource_fault(dirs, names, n, "");
}

std::string rsc_file_of(const std::filesystem::path& dir, int n) {
  std::vector<RscDir> dirs;
  std::vector<std::string> names;
  folder_dirs(dir, dirs, names);
  const int w = n >= 0 && n < kRscEntries ? rsc_where(dirs, n) : -1;
  return w < 0 ? std::string() : names[std::size_t(w)];
}

std::string rsc_swap_fault(std::span<const RscDir> dirs, std::span<const std::string> names) {
  // The game appends its saves to the first file, which holds the game; the second adds a few
  // resources to it. The other way round the start's save tidy would move the savegames into the
  // small file and the game would play the first file's resources over the second's.
  int at[2] = {-1, -1};
  for (std::size_t i = 0; i < names.size() && i < dirs.size(); ++i)
    for (int k = 0; k < 2; ++k)
      if (same_name(names[i], kRscSources[k])) at[k] = int(i);
  if (at[0] < 0 || at[1] < 0) return {};
  auto count = [&](int i) {
    int c = 0;
    for (int n = 0; n < kRscEntries; ++n)
      c += (n < kRscSaveFirst || n > kRscSaveLast) && dirs[std::size_t(i)][std::size_t(n)].offset != 0;
    return c;
  };
  const int one = count(at[0]), two = count(at[1]);
  if (two <= one) return {};
  return names[std::size_t(at[0])] + " and " + names[std::size_t(at[1])] +
         " look swapped: " + names[std::size_t(at[1])] + " holds " + num(std::uint64_t(two)) +
         " of the game's resources, " + names[std::size_t(at[0])] + " only " + num(std::uint64_t(one));
}

}  // namespace zorbel
