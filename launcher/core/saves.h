// Safes and tapes: a safe is a folder of game resource files (the unchanged game's "run" or a built
// pack selection), a tape one of its ten save slots (resources 210-219, names in 209).
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "rsc_reader.h"
#include "save_image.h"

inline constexpr std::size_t kSaveImage = zorbel::kSaveImageBytes;

struct RscFiles {
  std::vector<std::string> names;
  std::vector<int> files;  // open descriptors
  std::vector<std::int64_t> sizes;
  std::vector<zorbel::RscDir> idx;

  RscFiles() = default;
  RscFiles(const RscFiles&) = delete;
  RscFiles(RscFiles&& o) noexcept;
  ~RscFiles() { close(); }
  void close();
  // The last file that has resource n, or -1.
  int last(int n) const;
};

struct SaveSlot {
  int slot = 0;
  std::string name;
  bool saved = false;
  bool damaged = false;  // named, but its image cannot be loaded
  std::int64_t offset = 0;
  int day = 0;
  std::string clock;
  int station = 0;
  std::string manager;
  std::int64_t money = 0;
  std::optional<std::map<std::string, std::string>> rules;
};

std::string safeFolder(const std::string& spec);
std::pair<std::string, bool> safeDir(const std::string& spec);
Status checkSpec(const std::string& spec);
std::string clockText(std::uint32_t clock);
std::string cString(std::string_view bytes);
Result<std::vector<std::string>> rscNames(const std::string& folder);
Result<RscFiles> openRscFilesMode(const std::string& folder, bool write);
Result<std::vector<SaveSlot>> readSafe(const std::string& folder);
std::optional<std::map<std::string, std::string>> saveRules(std::string_view trailer);
std::map<std::string, std::string> tapeRules(const std::map<std::string, std::string>& rules);
int newestSave(const std::vector<SaveSlot>& slots);
Result<Json> safeDoc(const std::string& spec);
Json otherSafes();
Status deleteTape(const std::string& folder, int slot);
Status deleteSafe(const std::string& spec);
Status safeTestSave(const std::string& folder, int slot, const std::string& name, int day, const std::string& rules);
