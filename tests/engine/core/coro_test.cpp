// The coroutines under the seats: what a suspended body keeps (its locals in registers, its
// floating-point modes, an aligned stack for library calls and exceptions) and the done and resume
// rules. The switch is our own code on some machines, so these catch a register or a stack slot it
// loses.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/seats.h"

namespace {

std::vector<std::string> trace;

// Many values live across each yield: the compiler keeps them in callee-saved registers.
void counting_body(void* arg) {
  const int id = *static_cast<int*>(arg);
  long a = id, b = id * 3, c = id * 7, d = id * 11, e = id * 13, f = id * 17;
  double x = id + 0.5;
  for (int i = 0; i < 3; ++i) {
    trace.push_back(std::to_string(id) + ":" + std::to_string(i));
    coro_yield();
    a += 1, b += 3, c += 7, d += 11, e += 13, f += 17, x *= 2;
  }
  char text[160];
  // A library call with doubles needs an aligned stack; the sums show every register came back.
  std::snprintf(text, sizeof text, "%d sums %ld %ld %ld %ld %ld %ld %.1f", id, a, b, c, d, e, f, x);
  trace.push_back(text);
}

TEST(Coro, TwoBodiesTakeTurnsAndKeepTheirValues) {
  trace.clear();
  int one = 1, two = 2;
  coro* p = coro_new(counting_body, &one, 1 << 16);
  coro* q = coro_new(counting_body, &two, 1 << 16);
  EXPECT_EQ(coro_current(), nullptr);
  for (int round = 0; round < 4; ++round) coro_resume(p), coro_resume(q);
  EXPECT_TRUE(coro_done(p));
  EXPECT_TRUE(coro_done(q));
  EXPECT_EQ(coro_current(), nullptr);
  const std::vector<std::string> want = {"1:0", "2:0", "1:1", "2:1", "1:2", "2:2",
                                         "1 sums 4 12 28 44 52 68 12.0", "2 sums 5 15 35 55 65 85 20.0"};
  EXPECT_EQ(trace, want);
  coro_resume(p);  // a finished body is never entered again
  EXPECT_EQ(trace.size(), want.size());
  coro_free(p);
  coro_free(q);
}

TEST(Coro, YieldOutsideAndResumeInsideAreIgnored) {
  trace.clear();
  coro_yield();  // no coroutine runs: returns at once
  static coro* other = nullptr;
  other = coro_new([](void*) { trace.push_back("other"); }, nullptr, 1 << 16);
  coro* c = coro_new(
      [](void*) {
        EXPECT_NE(coro_current(), nullptr);
        coro_resume(other);  // only the scheduler resumes: nothing happens here
        trace.push_back("inner");
        coro_yield();
        trace.push_back("again");
      },
      nullptr, 1 << 16);
  coro_resume(c);
  EXPECT_EQ(trace, (std::vector<std::string>{"inner"}));
  EXPECT_FALSE(coro_done(c));
  EXPECT_FALSE(coro_done(other));
  coro_resume(c);
  coro_resume(other);
  EXPECT_EQ(trace, (std::vector<std::string>{"inner", "again", "other"}));
  EXPECT_TRUE(coro_done(c));
  EXPECT_TRUE(coro_done(nullptr));
  coro_free(c);
  coro_free(other);
}

TEST(Coro, RoundingModesStayWithTheirSideAndExceptionsWorkInside) {
  trace.clear();
  coro* c = coro_new(
      [](void*) {
        std::fesetround(FE_UPWARD);
        coro_yield();
        trace.push_back(std::fegetround() == FE_UPWARD ? "up kept" : "up lost");
        std::fesetround(FE_TONEAREST);
        try {
          throw std::runtime_error("inside");
        } catch (const std::exception& e) {
          trace.push_back(e.what());
        }
        // Deep calls on the coroutine's own stack.
        static int (*depth)(int) = [](int n) -> int {
          volatile char pad[1024];
          pad[0] = char(n);
          return n ? depth(n - 1) + pad[0] - char(n) + 1 : 0;
        };
        trace.push_back(std::to_string(depth(2000)));
      },
      nullptr, 8 << 20);
  coro_resume(c);
  EXPECT_EQ(std::fegetround(), FE_TONEAREST) << "the coroutine's mode came out with the switch";
  coro_resume(c);
  EXPECT_TRUE(coro_done(c));
  EXPECT_EQ(trace, (std::vector<std::string>{"up kept", "inside", "2000"}));
  coro_free(c);
}

}  // namespace
