// Files linked into a program at build time (see zorbel_embed in cmake/ZorbelHelpers.cmake).
#pragma once
#include <span>
#include <string_view>

// Use at namespace scope, where extern "C" is allowed. ZORBEL_EMBEDDED(font) defines font() for
// bytes and font_text() for characters, both viewing the same linked data without a copy. The
// length is the distance between the two symbols, with end one past the last byte; no terminating
// NUL is promised, so keep the size.
#define ZORBEL_EMBEDDED(sym)                                                                          \
  extern "C" const unsigned char zorbel_embed_##sym##_begin[];                                        \
  extern "C" const unsigned char zorbel_embed_##sym##_end[];                                          \
  inline std::span<const unsigned char> sym() {                                                       \
    return {zorbel_embed_##sym##_begin, static_cast<size_t>(zorbel_embed_##sym##_end - zorbel_embed_##sym##_begin)}; \
  }                                                                                                   \
  inline std::string_view sym##_text() {                                                              \
    return {reinterpret_cast<const char*>(zorbel_embed_##sym##_begin),                                \
            static_cast<size_t>(zorbel_embed_##sym##_end - zorbel_embed_##sym##_begin)};              \
  }
