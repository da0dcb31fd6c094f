/*
 * Keeps the launcher's state on disk only: loadState parses the file afresh on each call, and
 * encodeState builds the text that replaces it. changeState joins the two under one mutex, so two
 * threads cannot start from the same old state and lose a change.
 */
#include "core/state.h"

#include <mutex>

#include "core/files.h"
#include "core/json.h"
#include "core/settings.h"

namespace {
std::mutex stateMu;
}

std::string statePath() { return joinPath(settingsDir(), "launcher.json"); }

LauncherState loadState() {
  LauncherState s;
  JsonObject o = readJSONObj(statePath());
  if (auto it = o.find("game"); it != o.end() && it->second.str()) s.game = *it->second.str();
  if (auto it = o.find("window"); it != o.end() && it->second.isObject()) {
    const Json& w = it->second;
    WindowPlace p;
    auto num = [&](const char* k, std::int64_t& to) {
      // A missing or non-integer member keeps its default: "width": "800" is a string, so width
      // stays 0.
      if (const Json* v = w.get(k); v && v->integer()) to = *v->integer();
    };
    num("x", p.x);
    num("y", p.y);
    num("width", p.width);
    num("height", p.height);
    if (const Json* m = w.get("maximised"); m && m->boolean()) p.maximised = *m->boolean();
    s.window = p;
  }
  return s;
}

std::string encodeState(const LauncherState& s) {
  std::string out = "{";
  // Decides the comma and the closing line; an empty state gives "{}".
  bool any = false;
  if (!s.game.empty()) {
    out += "\n \"game\": ";
    goString(out, s.game, true);
    any = true;
  }
  if (s.window) {
    const WindowPlace& w = *s.window;
    if (any) out += ',';
    out += "\n \"window\": {\n  \"x\": " + std::to_string(w.x) + ",\n  \"y\": " + std::to_string(w.y) +
           ",\n  \"width\": " + std::to_string(w.width) + ",\n  \"height\": " + std::to_string(w.height);
    if (w.maximised) out += ",\n  \"maximised\": true";
    out += "\n }";
    any = true;
  }
  out += any ? "\n}\n" : "}\n";
  return out;
}

// The callback runs with the lock held and must not call changeState again.
Status changeState(const std::function<void(LauncherState&)>& change) {
  std::lock_guard g(stateMu);
  LauncherState s = loadState();
  change(s);
  if (auto m = mkdirAll(settingsDir()); !m) return m;
  return replaceFile(statePath(), encodeState(s));
}
