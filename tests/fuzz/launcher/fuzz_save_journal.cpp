// A group replacement's journal (the settings' and the safes' saves) is read back at the next start:
// any text must settle or fail cleanly, and renames only the files its own replacement staged in
// its folder. "@" in the input stands for that folder, so lines can name real files.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/files.h"

namespace {
std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  static const fs::path base = fs::temp_directory_path() / ("fuzz_save_journal." + std::to_string(::getpid()));
  const fs::path dir = base / "settings", outside = base / "outside";
  std::error_code ec;
  fs::remove_all(base, ec);
  fs::create_directories(dir);
  fs::create_directories(outside);
  std::ofstream(outside / "kept") << "kept";
  std::ofstream(dir / "settings.ini") << "old";
  std::ofstream(dir / "settings.ini.999999999-1.next") << "new";
  std::string text;
  for (size_t i = 0; i < size; i++) {
    char c = char(data[i]);
    if (c == '@') text += dir.string();
    else if (c == '%') text += outside.string();
    else text += c;
  }
  const fs::path journal = dir / ".settings.journal";
  std::ofstream(journal, std::ios::binary).write(text.data(), std::streamsize(text.size()));
  (void)settleFiles(journal.string());
  // Nothing outside the folder is renamed over or away.
  if (slurp(outside / "kept") != "kept") std::abort();
  for (const auto& e : fs::directory_iterator(outside))
    if (e.path().filename() != "kept") std::abort();
  const std::string s = slurp(dir / "settings.ini");
  if (s != "old" && s != "new") std::abort();
  return 0;
}
