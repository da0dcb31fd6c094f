// Interpreter speed: emulated instructions per second, unpaced and headless, on a loop of ALU,
// memory, string and call/return code. "items" are interpreted instructions (a repeated string
// instruction counts once); "T_units" adds its iterations, as the clock does.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/clock.h"
#include "core/events.h"
#include "core/interp.h"
#include "core/machine.h"

namespace {

// start: mov cx,2000
// outer: mov ax,bx / add ax,1234h / xor dx,ax / shl dx,1 / adc bx,dx / and ax,0FF0h / cmp ax,bx
//        jb .skip / sub bx,3
// .skip: mov [si],ax / add ax,[si+2] / inc word [di+4] / mov [bp+di+8],dx / call sub1
//        push cx / push si / push di / mov cx,8 / rep movsw / mov cx,4 / mov al,5Ah / rep stosb
//        mov si,40h / lodsw / pop di / pop si / pop cx / loop outer / retf
// sub1:  push bp / mov bp,sp / mov ax,[bp+2] / imul ax,ax,3 / pop bp / ret
const uint8_t workload[] = {
    0xb9, 0xd0, 0x07, 0x89, 0xd8, 0x05, 0x34, 0x12, 0x31, 0xc2, 0xd1, 0xe2, 0x11, 0xd3, 0x25,
    0xf0, 0x0f, 0x39, 0xd8, 0x72, 0x03, 0x83, 0xeb, 0x03, 0x89, 0x04, 0x03, 0x44, 0x02, 0xff,
    0x45, 0x04, 0x89, 0x53, 0x08, 0xe8, 0x19, 0x00, 0x51, 0x56, 0x57, 0xb9, 0x08, 0x00, 0xf3,
    0xa5, 0xb9, 0x04, 0x00, 0xb0, 0x5a, 0xf3, 0xaa, 0xbe, 0x40, 0x00, 0xad, 0x5f, 0x5e, 0x59,
    0xe2, 0xc5, 0xcb, 0x55, 0x89, 0xe5, 0x8b, 0x46, 0x02, 0x6b, 0xc0, 0x03, 0x5d, 0xc3};

constexpr uint16_t CODE = 0x1000, DATA = 0x2000, STACK = 0x3000;

void BM_Interpreter(benchmark::State& state) {
  machine_init();
  hw_reset();
  std::memcpy(M + lin_addr(CODE, 0x100), workload, sizeof workload);
  uint64_t insns = 0, units = 0;
  for (auto _ : state) {
    R.DS = R.ES = DATA;
    R.SS = STACK;
    R.SP = 0xFFF0;
    R.SI = 0x100;
    R.DI = 0x200;
    R.BP = 0x300;
    push16(0xFFFF);  // far return address: the loop ends at the RETF
    push16(0x0000);
    uint64_t i0 = interp_insns, t0 = T;
    interp_call(CODE, 0x100, 1);
    insns += interp_insns - i0;
    units += T - t0;
  }
  state.SetItemsProcessed(int64_t(insns));
  state.counters["insns_per_call"] = double(insns) / double(state.iterations());
  state.counters["T_units"] = benchmark::Counter(double(units), benchmark::Counter::kIsRate);
  state.SetLabel("goal: 2.0x the normal core's net rate (bench/side_by_side.sh), ~50 host insns each");
}
BENCHMARK(BM_Interpreter)->Unit(benchmark::kMillisecond);

}  // namespace
