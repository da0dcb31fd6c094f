// The model run: ONNX Runtime is loaded at run time (no header, no link), one environment, one
// session and one CPU memory description serve every picture and are released before the colour
// reduction. Only the API table slots below are used; each returns a status, null for success.
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ki_make.h"

namespace {

using Status = void*;
using GetErrorMessageFn = const char* (*)(const void*);
using CreateEnvFn = Status (*)(int, const char*, void**);
using CreateSessionFn = Status (*)(const void*, const char*, const void*, void**);
using RunFn = Status (*)(void*, const void*, const char* const*, const void* const*, size_t, const char* const*, size_t, void**);
using CreateSessionOptionsFn = Status (*)(void**);
using SetIntFn = Status (*)(void*, int);
using CreateTensorFn = Status (*)(const void*, void*, size_t, const int64_t*, size_t, int, void**);
using GetDataFn = Status (*)(void*, void**);
using GetCountFn = Status (*)(const void*, size_t*);
using GetDimsFn = Status (*)(const void*, int64_t*, size_t);
using GetShapeFn = Status (*)(const void*, void**);
using CreateCpuMemoryInfoFn = Status (*)(int, int, void**);
using ReleaseFn = void (*)(void*);
using AppendProviderFn = Status (*)(void*, const char*, const char* const*, const char* const*, size_t);

// Slots of the API table.
enum : int {
  // The table is read as a plain array of pointers, so these numbers are positions in the
  // runtime's own struct. A wrong number would call another function through the wrong signature,
  // with nothing to catch it.
  kGetErrorMessage = 2,
  kCreateEnv = 3,
  kCreateSession = 7,
  kRun = 9,
  kCreateSessionOptions = 10,
  kSetGraphOptimizationLevel = 23,
  kSetIntraOpNumThreads = 24,
  kCreateTensorWithData = 49,
  kGetTensorMutableData = 51,
  kGetDimensionsCount = 61,
  kGetDimensions = 62,
  kGetTensorTypeAndShape = 65,
  kCreateCpuMemoryInfo = 69,
  kReleaseEnv = 92,
  kReleaseStatus = 93,
  kReleaseMemoryInfo = 94,
  kReleaseSession = 95,
  kReleaseValue = 96,
  kReleaseTensorTypeAndShapeInfo = 99,
  kReleaseSessionOptions = 100,
  kAppendExecutionProvider = 216,
};

constexpr uint32_t kApiWanted = 31;
constexpr uint32_t kApiOldest = 12;  // the oldest table with every slot above

// Mirrors the start of the library's own base struct, so the two pointers must keep this order.
struct ApiBase {
  const void* (*GetApi)(uint32_t);
  const char* (*GetVersionString)();
};

// Set by ort_load and used by the calls below. The API table belongs to the library; the
// environment, session and memory description are released in ort_release.
void* const* ort = nullptr;
void* ort_env = nullptr;
void* ort_sess = nullptr;
void* ort_mem = nullptr;

// The caller names the signature, and nothing checks that it fits the slot; take the pair from the
// type list and the slot list together.
template <class F>
F fn(int slot) {
  return reinterpret_cast<F>(ort[slot]);
}

// The status's text, the status released; null for success.
std::string take_error(Status s) {
  // The text belongs to the status, so it is copied before the status is released. Callers test
  // for null first.
  std::string why = fn<GetErrorMessageFn>(kGetErrorMessage)(s);
  fn<ReleaseFn>(kReleaseStatus)(s);
  return why;
}

void check(Status s, const char* what) {
  if (!s) return;
  const std::string why = take_error(s);
  std::fflush(stdout);
  std::fprintf(stderr, "--make-ki: ONNX Runtime, %s: %s\n", what, why.c_str());
  std::exit(1);
}

// The caller owns the returned options and releases them once the session exists. A thread count
// of 0 leaves the runtime's own choice in place.
void* make_options() {
  void* opts = nullptr;
  check(fn<CreateSessionOptionsFn>(kCreateSessionOptions)(&opts), "options");
  if (ki_opt.threads >= 1) check(fn<SetIntFn>(kSetIntraOpNumThreads)(opts, ki_opt.threads), "threads");
  check(fn<SetIntFn>(kSetGraphOptimizationLevel)(opts, 99), "optimization");
  return opts;
}

}  // namespace

void ort_load() {
  // The library: --ki-ort first, then the system's own names. A named library that cannot be
  // opened ends the run; one without the entry point lets the search go on.
  const ApiBase* (*get_base)() = nullptr;
  std::string candidates[3];
  int n = 0;
  if (!ki_opt.ort.empty()) candidates[n++] = ki_opt.ort;
  candidates[n++] = "libonnxruntime.so";
  candidates[n++] = "libonnxruntime.so.1";
  for (int i = 0; i < n && !get_base; ++i) {
    // The handle is never closed, because the API table points into the loaded library for the
    // rest of the run.
    void* h = dlopen(candidates[i].c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      // Index 0 is the named library only when one was given; without a name it is the first
      // system name, whose failure just moves the search on.
      if (i == 0 && !ki_opt.ort.empty()) {
        const char* why = dlerror();
        ki_die("no ONNX Runtime library (%s)", why ? why : candidates[i].c_str());
      }
      continue;
    }
    get_base = reinterpret_cast<const ApiBase* (*)()>(dlsym(h, "OrtGetApiBase"));
  }
  if (!get_base) ki_die("no ONNX Runtime library (%s)", "--ki-ort LIBRARY");
  const ApiBase* base = get_base();
  // GetApi gives null for a version the library does not know. A library that stops at 20 is asked
  // for 31, 30 and so on down to 20; below 12 the search gives up.
  uint32_t v = kApiWanted;
  const void* api = base ? base->GetApi(v) : nullptr;
  // A library older than the one the maker was written for still serves when it offers every slot.
  while (!api && base && v > kApiOldest) api = base->GetApi(--v);
  if (!api) ki_die("the ONNX Runtime library is older than %s", "1.12");
  if (v != kApiWanted) std::fprintf(stderr, "[ki] ONNX Runtime %s offers API %u of %u\n", base->GetVersionString(), v, kApiWanted);
  ort = static_cast<void* const*>(api);

  check(fn<CreateEnvFn>(kCreateEnv)(2, "tarvisk", &ort_env), "environment");
  void* opts = make_options();
  if (ki_opt.gpu) {
    const char* keys[3] = {"ModelFormat", "MLComputeUnits", "ModelCacheDirectory"};
    const char* vals[3] = {"MLProgram", "ALL", ki_opt.cache.c_str()};
    // The cache directory is the last pair, so a count of 2 hides it when no cache was given. A
    // refusal is not fatal: the options then simply lack the provider and the session runs on the
    // CPU.
    const Status s = fn<AppendProviderFn>(kAppendExecutionProvider)(opts, "CoreML", keys, vals, ki_opt.cache.empty() ? 2 : 3);
    if (s) std::fprintf(stderr, "[ki] CoreML: %s -- the CPU instead\n", take_error(s).c_str());
    else std::fprintf(stderr, "[ki] CoreML\n");
  }
  Status s = fn<CreateSessionFn>(kCreateSession)(ort_env, ki_opt.model.c_str(), opts, &ort_sess);
  fn<ReleaseFn>(kReleaseSessionOptions)(opts);
  // The provider can be accepted and the session still fail, so a GPU run gets a second try with
  // fresh options that never saw the provider. take_error releases the first status before s is
  // overwritten; the second one goes to check.
  if (s && ki_opt.gpu) {
    std::fprintf(stderr, "[ki] CoreML: %s -- the CPU instead\n", take_error(s).c_str());
    opts = make_options();
    s = fn<CreateSessionFn>(kCreateSession)(ort_env, ki_opt.model.c_str(), opts, &ort_sess);
    fn<ReleaseFn>(kReleaseSessionOptions)(opts);
  }
  check(s, ki_opt.model.c_str());
  check(fn<CreateCpuMemoryInfoFn>(kCreateCpuMemoryInfo)(1, 0, &ort_mem), "memory");
}

// The planes for R, G and B follow one another, each s*w by s*h. For a 10 x 5 picture at s = 8, a
// row is 80 floats, a plane 3200, and the result 40 x 20 pixels. Any s other than 4 is handled as
// 8, so the caller must have checked it.
void ort_convert(const float* outp, int s, int w, int h, uint8_t* rgb) {
  const size_t W = size_t(4) * size_t(w), H = size_t(4) * size_t(h);
  const size_t OW = size_t(s) * size_t(w), plane = OW * size_t(s) * size_t(h);
  auto clamp01 = [](float v) { return std::min(std::max(v, 0.0f), 1.0f); };
  for (size_t y = 0; y < H; ++y)
    for (size_t x = 0; x < W; ++x)
      for (size_t c = 0; c < 3; ++c) {
        const float* pl = outp + c * plane;
        float v;
        if (s == 4) {
          v = clamp01(pl[y * OW + x]);
        } else {
          // At 8 times the size, each result pixel is the mean of a 2 x 2 block. Samples are
          // clamped before averaging: 1.4, 0, 0, 0 gives 0.25 and byte 64, where the raw mean 0.35
          // would give 89.
          const size_t oy = 2 * y, ox = 2 * x;
          v = (clamp01(pl[oy * OW + ox]) + clamp01(pl[oy * OW + ox + 1]) + clamp01(pl[(oy + 1) * OW + ox]) +
               clamp01(pl[(oy + 1) * OW + ox + 1])) /
              4.0f;
        }
        // Rounds to nearest. The clamping keeps v at most 1, so the largest value is floor(255.5)
        // = 255 and fits the byte.
        rgb[(y * W + x) * 3 + c] = uint8_t(std::floor(v * 255.0f + 0.5f));
      }
}

// Needs the session and memory description from ort_load. Returns a buffer of 4w x 4h RGB bytes
// that the caller owns.
uint8_t* ort_run(const uint8_t* rgb, int w, int h) {
  const size_t n = size_t(w) * size_t(h);
  auto* in = static_cast<float*>(ki_xmalloc(n * 3 * sizeof(float)));
  for (size_t i = 0; i < n; ++i)
    for (size_t c = 0; c < 3; ++c) in[c * n + i] = float(rgb[i * 3 + c]) / 255.0f;
  const int64_t shape[4] = {1, 3, h, w};
  void* input = nullptr;
  // The tensor wraps the buffer without copying it, so in must stay alive until the input value
  // has been released.
  check(fn<CreateTensorFn>(kCreateTensorWithData)(ort_mem, in, n * 3 * sizeof(float), shape, 4, 1, &input), "input");
  const char* in_name = "input";
  const char* out_name = "output";
  // A null output asks the runtime to allocate the result; data then points inside it, so the
  // conversion has to come before its release.
  void* output = nullptr;
  check(fn<RunFn>(kRun)(ort_sess, nullptr, &in_name, &input, 1, &out_name, 1, &output), "run");
  void* data = nullptr;
  check(fn<GetDataFn>(kGetTensorMutableData)(output, &data), "output");
  void* info = nullptr;
  check(fn<GetShapeFn>(kGetTensorTypeAndShape)(output, &info), "output shape");
  size_t rank = 0;
  check(fn<GetCountFn>(kGetDimensionsCount)(info, &rank), "output shape");
  int64_t dims[4] = {0, 0, 0, 0};
  // dims has room for four numbers, so another rank is not read at all and fails the test below.
  if (rank == 4) check(fn<GetDimsFn>(kGetDimensions)(info, dims, 4), "output shape");
  fn<ReleaseFn>(kReleaseTensorTypeAndShapeInfo)(info);
  int s = 0;
  // For an input 100 wide and 60 high, the output must have 3 channels and be 240 x 400 or 480 x
  // 800 (height first). Anything else leaves s at 0 and ends the run.
  for (int k : {4, 8})
    if (rank == 4 && dims[1] == 3 && dims[2] == int64_t(k) * h && dims[3] == int64_t(k) * w) s = k;
  if (!s) ki_die("the model's output is not 4 or 8 times its input (%s)", "an ESRGAN model?");
  auto* out = static_cast<uint8_t*>(ki_xmalloc(n * 16 * 3));
  ort_convert(static_cast<const float*>(data), s, w, h, out);
  fn<ReleaseFn>(kReleaseValue)(output);
  fn<ReleaseFn>(kReleaseValue)(input);
  std::free(in);
  return out;
}

// Does nothing when no library was loaded. The session goes before the environment it was created
// in.
void ort_release() {
  if (!ort) return;
  fn<ReleaseFn>(kReleaseSession)(ort_sess);
  fn<ReleaseFn>(kReleaseMemoryInfo)(ort_mem);
  fn<ReleaseFn>(kReleaseEnv)(ort_env);
  ort_sess = ort_mem = ort_env = nullptr;
}
