// Coroutines on host stacks of their own: the seats run the game in them (game/seats.h).
#pragma once

#include <cstddef>

struct coro;
coro* coro_new(void (*body)(void*), void* arg, size_t stack_bytes);
void coro_resume(coro* c);
void coro_yield();
int coro_done(const coro* c);
coro* coro_current();
// Frees a coroutine that is not running (tests; the seats keep theirs for the run).
void coro_free(coro* c);
