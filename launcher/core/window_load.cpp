// The window layer (GTK and WebKit) lives in its own shared object beside the program and is opened
// here, the first time a window opens: every other command starts without those libraries.
#include <dlfcn.h>

#include "core/files.h"
#include "core/window_shell.h"

namespace {
constexpr const char* kWindowLibrary = "launcher-window.so";
using RunFn = void (*)(const ShellOptions*, Result<ShellEnd>*);
}  // namespace

Result<ShellEnd> runShell(const ShellOptions& opt) {
  static RunFn run = nullptr;
  if (!run) {
    const std::string path = joinPath(programDir(), kWindowLibrary);
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) return fail("the window layer does not load (" + std::string(dlerror()) + ")");
    run = reinterpret_cast<RunFn>(dlsym(lib, "zorbel_window_run"));
    if (!run) return fail("the window layer " + path + " has no entry");
  }
  Result<ShellEnd> out = fail("the window layer gave no answer");
  run(&opt, &out);
  return out;
}
