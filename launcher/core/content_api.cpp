/*
 * Forwards core's calls to the functions stored in one process-wide table. setAppServices replaces
 * the whole table without a lock, so it has to run before other threads use it. Each wrapper tests
 * its entry first, because calling an empty std::function throws; what it gives for an empty entry
 * depends on its return type.
 */
#include "core/content_api.h"

#include <cstdio>

#include "core/files.h"

namespace {

AppServices& table() {
  // Built on the first call, so the table is ready even if another source's static set-up asks for
  // it.
  static AppServices s;
  return s;
}

// For services that return a Result or Status; the others fall back to an empty value, false or
// doing nothing, which a caller cannot tell from a real answer of that kind.
Error missing() { return Error::plain("not available in this build"); }

}  // namespace

void setAppServices(AppServices services) { table() = std::move(services); }
const AppServices& appServices() { return table(); }

Result<std::shared_ptr<const Game>> openGame(const std::string& folder) {
  if (!table().openGame) return fail(missing());
  return table().openGame(folder);
}

Status readGameResources(const Game& g) {
  if (!table().readGameResources) return fail(missing());
  return table().readGameResources(g);
}

Result<std::string> buildMod(const Game& g, const std::string& spec) {
  if (!table().buildMod) return fail(missing());
  return table().buildMod(g, spec);
}

Result<std::string> modDir(const std::string& name) {
  if (!table().modDir) return fail(missing());
  return table().modDir(name);
}

std::string modsDir() { return table().modsDir ? table().modsDir() : std::string(); }

std::vector<int> packBuildResources() {
  return table().packBuildResources ? table().packBuildResources() : std::vector<int>();
}

Result<std::string> buildPackFolder(const std::string& gameDir, const std::string& spec) {
  if (!table().buildPackFolder) return fail(missing());
  return table().buildPackFolder(gameDir, spec);
}

void kiStop() {
  if (table().kiStop) table().kiStop();
}

void kiLeftovers() {
  if (table().kiLeftovers) table().kiLeftovers();
}

bool kiRunning() { return table().kiRunning && table().kiRunning(); }

bool kiKnownSet(const std::string& path) { return table().kiKnownSet && table().kiKnownSet(path); }

std::string iconPNG(const void* resources, int size, int variant) {
  return table().iconPNG ? table().iconPNG(resources, size, variant) : std::string();
}

void mpLeave(Server& s) {
  if (table().mpLeave) table().mpLeave(s);
}

namespace {
// Commands return an exit status, so an empty entry is reported on stderr and gives 2.
int command(const std::function<int(const Args&)>& fn, const char* name, const Args& args) {
  if (fn) return fn(args);
  consoleWrite(stderr, std::string("launcher: ") + name + " is not available in this build\n");
  return 2;
}
}  // namespace

int buildCommand(const Args& args) { return command(table().buildCommand, "build", args); }
int iconsCommand(const Args& args) { return command(table().iconsCommand, "icons", args); }
int serveCommand(const Args& args) { return command(table().serveCommand, "serve", args); }
