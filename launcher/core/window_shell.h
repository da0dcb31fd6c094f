// The desktop web-view window shell: one native window whose web view shows the launcher's pages,
// answered in-process by a request handler, with the dialogs and window operations the launcher
// uses. window_gtk.cpp implements it on WebKitGTK.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/http.h"
#include "core/result.h"

struct ScreenInfo {
  bool current = false, primary = false;
  int width = 0, height = 0;                  // logical pixels
  int physicalWidth = 0, physicalHeight = 0;  // device pixels
};

// The handle the shell gives to the start handler. Every operation may be called from any thread.
struct Shell {
  virtual ~Shell() = default;
  virtual void quit() = 0;
  virtual void hide() = 0;
  virtual void show() = 0;
  virtual void unminimise() = 0;
  virtual void runScript(const std::string& js) = 0;
  virtual void setSize(int w, int h) = 0;
  virtual void setPosition(int x, int y) = 0;
  virtual bool minimised() = 0;
  virtual bool maximised() = 0;
  virtual bool fullscreen() = 0;
  virtual std::pair<int, int> size() = 0;
  virtual std::pair<int, int> position() = 0;
  virtual Result<std::vector<ScreenInfo>> screens() = 0;
  // The chosen folder, nothing when cancelled.
  virtual Result<std::optional<std::string>> folderDialog(const std::string& startFolder,
                                                          const std::string& title) = 0;
  // The label of the chosen button.
  virtual Result<std::string> questionDialog(const std::string& title, const std::string& message,
                                             const std::vector<std::string>& buttons,
                                             const std::string& defaultButton, const std::string& cancelButton) = 0;
};

struct ShellOptions {
  std::string title;
  int width = 0, height = 0, minWidth = 0, minHeight = 0;
  std::uint8_t bgR = 0, bgG = 0, bgB = 0, bgA = 255;
  bool startMaximised = false;
  bool noContextMenu = true;
  std::string programName;   // the system's name of the program (window class)
  std::string iconPNG;       // window icon; empty: none
  std::string instanceLock;  // single-instance lock name; empty: none
  // Arguments handed to a running instance when this start finds the lock taken.
  std::vector<std::string> forwardArgs;
  // The web view's requests; answered on a worker thread, so the handler may block.
  std::function<HttpResponse(const HttpRequest&)> handler;
  std::function<void()> onLocked;  // this start holds the lock; the window comes next
  std::function<void(Shell&)> onStart;
  std::function<void()> onShutdown;
  std::function<bool()> onBeforeClose;  // true: prevent the close
  std::function<void(std::vector<std::string> args, std::string cwd)> onSecondInstance;
};

// Host name of the pages inside the window ("zorbel://HOST/...").
inline constexpr const char* kWindowScheme = "zorbel";
inline constexpr const char* kWindowHost = "launcher";

enum class ShellEnd { closed, forwarded };
// Runs the window until the application ends, or hands the arguments to the running instance.
Result<ShellEnd> runShell(const ShellOptions& opt);
