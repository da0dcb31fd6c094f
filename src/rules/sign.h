// The project's sign: with any fix selection the first picture of the bank of resource 16 is
// repainted with the project's name in pixel letters, so a game with fixes shows that it is one.
#pragma once
#include <cstdint>

// The loaded bank of resource 16 at the far pointer bank; nothing without a fix selection, under the
// differential tester, or when its first picture is not 48 x 11 pixels (or 88 x 6).
void tarvisk_sign(uint32_t bank);
// The game start's hook: the bank that resource 16 was loaded into.
void tarvisk_sign_loaded();
