// What the AI picture sets' downloads unpack (a gzip stream from the network): any bytes must give
// the unpacked file of at most the size the table expects, or an error that leaves nothing behind.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "content/ki.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("fuzz_ki_unpack." + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  if (size < 1) return 0;
  const std::int64_t expected = std::int64_t(data[0]) << 10;  // up to 255 KiB
  const fs::path archive = dir / "download.gz", dest = dir / "lib.so";
  std::ofstream(archive, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
  std::error_code ec;
  fs::remove(dest, ec);
  auto st = content::kiUnpack(archive.string(), dest.string(), expected);
  if (st && std::int64_t(fs::file_size(dest)) > expected) std::abort();
  if (!st && (fs::exists(dest) || fs::exists(dest.string() + ".part"))) std::abort();
  return 0;
}
