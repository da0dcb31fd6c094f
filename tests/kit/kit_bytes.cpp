/*
 * Turns text into bytes, stores and loads little-endian integers at byte offsets, reads and writes
 * whole files, and keeps a temporary folder for an object's lifetime. The 32-bit helpers go
 * through the 16-bit ones, low half first. The writers throw on a bad offset, but the readers
 * index unchecked, so callers must know the length.
 */
#include <cstdlib>
#include <fstream>
#include <cerrno>
#include <system_error>

#include "kit.h"

namespace kit {

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

void put_u16(Bytes& b, size_t at, uint16_t v) {
  b.at(at) = static_cast<uint8_t>(v);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
void put_u32(Bytes& b, size_t at, uint32_t v) {
  put_u16(b, at, static_cast<uint16_t>(v));
  put_u16(b, at + 2, static_cast<uint16_t>(v >> 16));
}
uint16_t get_u16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
uint32_t get_u32(std::span<const uint8_t> b, size_t at) {
  return get_u16(b, at) | (static_cast<uint32_t>(get_u16(b, at + 2)) << 16);
}

Bytes read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  // A file that can't be opened gives the same result as an empty one.
  if (!f) return {};
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool write_file(const std::filesystem::path& p, std::span<const uint8_t> b) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(f.flush());
}

TempDir::TempDir(std::string_view tag) {
  // mkdtemp makes a fresh folder only this process owns, so runs side by side never share one.
  std::string name = (std::filesystem::temp_directory_path() / (std::string(tag) + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so name holds the real path afterwards.
  if (!::mkdtemp(name.data()))
    throw std::filesystem::filesystem_error("mkdtemp", name, std::error_code(errno, std::generic_category()));
  path = name;
}
TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path, ec);
}

}  // namespace kit
