// Coroutines: each seat runs on its own host stack and switches only at its yield points. The
// world yields at every game frame end, a few hundred times an emulated frame in the building
// view, so the switch must be cheap. On x86-64 it is a few instructions of our own that keep the
// callee-saved registers and the floating-point control words; swapcontext would also save and
// restore the signal mask with a system call each time. Other machines, and builds that ask for a
// shadow stack (which this switch does not keep), use ucontext. Under AddressSanitizer every
// switch is announced, so the checker follows the stacks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/coro.h"

#if defined(__x86_64__) && defined(__ELF__) && !(defined(__CET__) && (__CET__ & 2)) && !defined(ZORBEL_CORO_UCONTEXT)
#define CORO_ASM 1
#else
#include <ucontext.h>
#endif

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

#ifdef CORO_ASM
// coro_switch(from, to): pushes the callee-saved registers and the MXCSR and x87 control words on
// the running stack, stores the stack pointer through `from`, takes `to` as the stack pointer and
// pops the same from there. A new coroutine's stack is laid out as if it had switched away just
// before entering its start routine.
extern "C" void zorbel_coro_switch(void** from, void* to);
asm(R"(
  .text
  .p2align 4
  .globl zorbel_coro_switch
  .hidden zorbel_coro_switch
  .type zorbel_coro_switch, @function
zorbel_coro_switch:
  pushq %rbp
  pushq %rbx
  pushq %r12
  pushq %r13
  pushq %r14
  pushq %r15
  subq $8, %rsp
  stmxcsr (%rsp)
  fnstcw 4(%rsp)
  movq %rsp, (%rdi)
  movq %rsi, %rsp
  ldmxcsr (%rsp)
  fldcw 4(%rsp)
  addq $8, %rsp
  popq %r15
  popq %r14
  popq %r13
  popq %r12
  popq %rbx
  popq %rbp
  ret
  .size zorbel_coro_switch, .-zorbel_coro_switch
)");
#endif

struct coro {
#ifdef CORO_ASM
  void* sp;
#else
  ucontext_t ctx;
#endif
  void (*body)(void*);
  void* arg;
  int done;
  void* stack;
  size_t stack_bytes;
  void* fake_stack;  // the sanitizer's record of this stack while it is switched out
};

namespace {

#ifdef CORO_ASM
void* main_sp = nullptr;
#else
ucontext_t main_ctx;
#endif
coro* current = nullptr;
coro* starting = nullptr;
#ifdef SEAT_ASAN
void* main_fake = nullptr;
const void* main_bottom = nullptr;
size_t main_size = 0;
#endif

[[noreturn]] void out_of_memory() {
  std::fputs("coro: out of memory\n", stderr);
  std::exit(1);
}

// Runs the body of the coroutine being started; returns it, done.
coro* run_body() {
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
  return c;
}

#ifdef CORO_ASM
[[noreturn]] void trampoline() {
  coro* c = run_body();
  zorbel_coro_switch(&c->sp, main_sp);
  std::abort();  // a finished coroutine is never resumed
}

// The first switch into a new coroutine pops the registers and control words laid out here and
// "returns" into the trampoline with the stack aligned as at a function's entry.
void* first_frame(void* stack, size_t bytes) {
  auto top = (reinterpret_cast<uintptr_t>(stack) + bytes) & ~uintptr_t(15);
  auto* w = reinterpret_cast<uint64_t*>(top);
  *--w = 0;  // the trampoline's return address: none
  *--w = reinterpret_cast<uint64_t>(&trampoline);
  for (int i = 0; i < 6; ++i) *--w = 0;  // rbp rbx r12-r15
  uint32_t mxcsr;
  uint16_t fcw;
  asm volatile("stmxcsr %0" : "=m"(mxcsr));
  asm volatile("fnstcw %0" : "=m"(fcw));
  *--w = uint64_t(mxcsr) | uint64_t(fcw) << 32;
  return w;
}
#else
void trampoline() { run_body(); }
#endif

}  // namespace

coro* coro_new(void (*body)(void*), void* arg, size_t stack_bytes) {
  coro* c = static_cast<coro*>(std::calloc(1, sizeof(coro)));
  if (!c) out_of_memory();
  c->stack = std::malloc(stack_bytes);
  if (!c->stack) out_of_memory();
  c->stack_bytes = stack_bytes;
  c->body = body;
  c->arg = arg;
#ifdef CORO_ASM
  c->sp = first_frame(c->stack, stack_bytes);
#else
  if (getcontext(&c->ctx) != 0) out_of_memory();
  c->ctx.uc_stack.ss_sp = c->stack;
  c->ctx.uc_stack.ss_size = stack_bytes;
  c->ctx.uc_link = &main_ctx;
  makecontext(&c->ctx, trampoline, 0);
#endif
  starting = c;
  return c;
}

void coro_resume(coro* c) {
  if (!c || c->done || current) return;
  current = c;
  starting = c;
#ifdef SEAT_ASAN
  __sanitizer_start_switch_fiber(&main_fake, c->stack, c->stack_bytes);
#endif
#ifdef CORO_ASM
  zorbel_coro_switch(&main_sp, c->sp);
#else
  if (swapcontext(&main_ctx, &c->ctx) != 0) {
    std::perror("coro: swapcontext into a coroutine");
    std::exit(1);
  }
#endif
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
#ifdef CORO_ASM
  zorbel_coro_switch(&c->sp, main_sp);
#else
  if (swapcontext(&c->ctx, &main_ctx) != 0) {
    std::perror("coro: swapcontext out of a coroutine");
    std::exit(1);
  }
#endif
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
