// Coroutines on ucontext: each seat runs on its own host stack and switches only at its yield
// points. Under AddressSanitizer every switch is announced, so the checker follows the stacks.
#include <ucontext.h>

#include <cstdio>
#include <cstdlib>

#include "core/seats.h"

#if defined(__SANITIZE_ADDRESS__)
#define SEAT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SEAT_ASAN 1
#endif
#endif
#ifdef SEAT_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

struct coro {
  ucontext_t ctx;
  void (*body)(void*);
  void* arg;
  int done;
  void* stack;
  size_t stack_bytes;
  void* fake_stack;  // the sanitizer's record of this stack while it is switched out
};

namespace {

ucontext_t main_ctx;
coro* current = nullptr;
coro* starting = nullptr;
#ifdef SEAT_ASAN
void* main_fake = nullptr;
const void* main_bottom = nullptr;
size_t main_size = 0;
#endif

void trampoline() {
  coro* c = starting;
#ifdef SEAT_ASAN
  __sanitizer_finish_switch_fiber(nullptr, &main_bottom, &main_size);
#endif
  c->body(c->arg);
  c->done = 1;
  current = nullptr;
#ifdef SEAT_ASAN
  // This stack is finished: nothing of it needs keeping.
  __sanitizer_start_switch_fiber(nullptr, main_bottom, main_size);
#endif
}

[[noreturn]] void out_of_memory() {
  std::fputs("coro: out of memory\n", stderr);
  std::exit(1);
}

}  // namespace

coro* coro_new(void (*body)(void*), void* arg, size_t stack_bytes) {
  coro* c = static_cast<coro*>(std::calloc(1, sizeof(coro)));
  if (!c) out_of_memory();
  c->stack = std::malloc(stack_bytes);
  if (!c->stack) out_of_memory();
  c->stack_bytes = stack_bytes;
  c->body = body;
  c->arg = arg;
  if (getcontext(&c->ctx) != 0) out_of_memory();
  c->ctx.uc_stack.ss_sp = c->stack;
  c->ctx.uc_stack.ss_size = stack_bytes;
  c->ctx.uc_link = &main_ctx;
  starting = c;
  makecontext(&c->ctx, trampoline, 0);
  return c;
}

void coro_resume(coro* c) {
  if (!c || c->done || current) return;
  current = c;
  starting = c;
#ifdef SEAT_ASAN
  __sanitizer_start_switch_fiber(&main_fake, c->stack, c->stack_bytes);
#endif
  if (swapcontext(&main_ctx, &c->ctx) != 0) {
    std::perror("coro: swapcontext into a coroutine");
    std::exit(1);
  }
#ifdef SEAT_ASAN
  __sanitizer_finish_switch_fiber(main_fake, nullptr, nullptr);
#endif
}

void coro_yield() {
  coro* c = current;
  if (!c) return;
  current = nullptr;
#ifdef SEAT_ASAN
  __sanitizer_start_switch_fiber(&c->fake_stack, main_bottom, main_size);
#endif
  if (swapcontext(&c->ctx, &main_ctx) != 0) {
    std::perror("coro: swapcontext out of a coroutine");
    std::exit(1);
  }
#ifdef SEAT_ASAN
  __sanitizer_finish_switch_fiber(c->fake_stack, &main_bottom, &main_size);
#endif
}

int coro_done(const coro* c) { return c ? c->done : 1; }
coro* coro_current() { return current; }

void coro_free(coro* c) {
  if (!c || c == current) return;
  std::free(c->stack);
  std::free(c);
}
