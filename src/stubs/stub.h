// The native entry stub template: the one piece of code behind every generated f_SSSS_OOOO.
//
// A stub is entered by the dispatcher right after a far call (SS:SP at the return offset, the
// argument words from SS:SP+4 on), reads the words its parameter code consumes, calls its native
// once, stores the result and removes the return address:
//     void f_0054_0CDA() { stub_run<"www", 0>(initdata_read); }
// Parameter letters: w word, l two words as one u32 (low first), p two words (offset, segment)
// through host_addr, a AX at entry (last), x a word read and not passed. Result 0 leaves AX and
// DX as the native left them, 16 stores AX, 32 stores DX:AX. Base and Pop give the other frames
// (a near routine that pops its own arguments reads from SP+2 and drops 2 + their bytes).
// Stubs charge no time: the native's prologue does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "core/host_mem.h"
#include "core/machine.h"

// One argument byte at SS:off, read as native code reads emulated memory; in the planar VGA
// window the read goes through the VGA and loads its latches.
inline uint8_t stub_byte(uint16_t off) {
  uint8_t* h = host_addr_at(R.SS, off);
  uintptr_t at = reinterpret_cast<uintptr_t>(h), m = reinterpret_cast<uintptr_t>(M);
  if (at - m < MEM_SIZE) {
    uint32_t lin = uint32_t(at - m);
    return in_vga_window(lin) ? vga_read8(lin) : M[lin];
  }
  return *h;
}

// Argument word i of a frame whose words start at SS:SP+base; offsets wrap in the stack segment.
inline uint16_t stub_word(int base, int i) {
  uint16_t off = uint16_t(R.SP + base + 2 * i);
  uint8_t lo = stub_byte(off);
  uint8_t hi = stub_byte(uint16_t(off + 1));
  return uint16_t(lo | hi << 8);
}

template <size_t N>
struct stub_code {
  char s[N];
  constexpr stub_code(const char (&v)[N]) {
    for (size_t i = 0; i < N; ++i) s[i] = v[i];
  }
  static constexpr size_t len = N - 1;
  // Native parameters: every letter but x.
  constexpr size_t passed() const {
    size_t n = 0;
    for (size_t i = 0; i < len; ++i) n += s[i] != 'x';
    return n;
  }
  // Position in the code of native parameter k.
  constexpr size_t letter_of(size_t k) const {
    for (size_t i = 0; i < len; ++i)
      if (s[i] != 'x' && k-- == 0) return i;
    return len;
  }
  // Argument words consumed before position i.
  constexpr int word_at(size_t i) const {
    int w = 0;
    for (size_t j = 0; j < i; ++j) w += s[j] == 'w' || s[j] == 'x' ? 1 : s[j] == 'l' || s[j] == 'p' ? 2 : 0;
    return w;
  }
};

template <char L, int Base>
inline auto stub_param(int word, uint16_t ax) {
  static_assert(L == 'w' || L == 'l' || L == 'p' || L == 'a', "parameter letters are w, l, p, a, x");
  if constexpr (L == 'w') {
    return stub_word(Base, word);
  } else if constexpr (L == 'l') {
    uint16_t lo = stub_word(Base, word);
    return uint32_t(lo | uint32_t(stub_word(Base, word + 1)) << 16);
  } else if constexpr (L == 'p') {
    uint16_t off = stub_word(Base, word);
    return host_addr(stub_word(Base, word + 1), off);
  } else {
    (void)word;
    return ax;
  }
}

template <stub_code C, int Result, int Base = 4, int Pop = 4, class F>
inline void stub_run(F* native) {
  static_assert(Result == 0 || Result == 16 || Result == 32, "results are 0, 16 or 32 bits");
  const uint16_t ax = R.AX;
  [&]<size_t... I>(std::index_sequence<I...>) {
    ((C.s[I] == 'x' ? (void)stub_word(Base, C.word_at(I)) : (void)0), ...);
  }(std::make_index_sequence<C.len>());
  [&]<size_t... K>(std::index_sequence<K...>) {
    if constexpr (Result == 0) {
      native(stub_param<C.s[C.letter_of(K)], Base>(C.word_at(C.letter_of(K)), ax)...);
    } else {
      uint32_t v = uint32_t(native(stub_param<C.s[C.letter_of(K)], Base>(C.word_at(C.letter_of(K)), ax)...));
      R.AX = uint16_t(v);
      if constexpr (Result == 32) R.DX = uint16_t(v >> 16);
    }
  }(std::make_index_sequence<C.passed()>());
  // SP as the native left it: it may have run emulated code or let another seat run.
  R.SP = uint16_t(R.SP + Pop);
}

// The variadic form: the template's far pointer, then the address SS:(SP + 8) of the first
// variable argument, which the native reads itself as far as its template asks.
inline void stub_run_variadic(uint32_t (*native)(uint32_t, uint16_t, uint16_t)) {
  uint16_t lo = stub_word(4, 0);
  uint32_t fmt = lo | uint32_t(stub_word(4, 1)) << 16;
  uint32_t v = native(fmt, R.SS, uint16_t(R.SP + 8));
  R.AX = uint16_t(v);
  R.DX = uint16_t(v >> 16);
  R.SP = uint16_t(R.SP + 4);
}
