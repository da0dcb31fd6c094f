// The window shell on GTK 3 and WebKitGTK: the web view's requests come in through our own URI
// scheme and are answered by the launcher's handler on worker threads. Built as its own shared
// object, which the launcher opens only when a window opens (core/window_load.cpp): the commands
// without a window never load GTK or WebKit.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "core/window_shell.h"

namespace {

// Runs a GTK window around a web view and lets other threads drive it. runShellGtk takes the
// instance lock or hands its arguments to the holder, then builds the window, starts the thread
// that accepts later starts, and stays in gtk_main until the loop is quit. A page request is read
// on the main thread, answered by the handler on a thread of its own and finished on the main
// thread again. Calls on the shell pass through onMain, which relies on this flag: it is true from
// just before onStart until gtk_main returns, so that no caller waits for a loop that is gone.
std::atomic<bool> loopRunning{false};

// Runs fn on the GTK main thread and waits for its result; when the main loop has ended, returns
// the fallback without running it.
template <class T, class F>
T onMain(F fn, T fallback) {
  // The thread that runs the loop must call fn directly: if it queued the call and waited, nobody
  // would be left to run it.
  if (g_main_context_is_owner(g_main_context_default())) return fn();
  if (!loopRunning) return fallback;
  // Shared by the waiting caller and the queued task, because the caller may give up first; the
  // task then still writes into a live object.
  struct Call {
    explicit Call(F f) : fn(std::move(f)) {}
    F fn;
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    std::optional<T> out;
  };
  auto call = std::make_shared<Call>(std::move(fn));
  // A gpointer cannot carry a shared_ptr, so the task gets a heap copy of it. The destroy callback
  // passed below frees that copy once GLib drops the source.
  auto* keep = new std::shared_ptr<Call>(call);
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto c = *static_cast<std::shared_ptr<Call>*>(data);
        // fn runs without the mutex, since a dialog may keep it busy for minutes and the waiter
        // needs the mutex to wake up and look at loopRunning.
        T v = c->fn();
        std::lock_guard lk(c->mu);
        c->out = std::move(v);
        c->done = true;
        c->cv.notify_all();
        return G_SOURCE_REMOVE;
      },
      keep, [](gpointer data) { delete static_cast<std::shared_ptr<Call>*>(data); });
  std::unique_lock lk(call->mu);
  // done is tested before the first wait, so a task that finished earlier is not missed. The 200
  // ms limit is there for a loop that ends without running the task: no notify comes then, and the
  // caller returns the fallback at the next wake-up.
  while (!call->done) {
    call->cv.wait_for(lk, std::chrono::milliseconds(200));
    if (!call->done && !loopRunning) return fallback;
  }
  return std::move(*call->out);
}

// The bool exists only because onMain needs a value to return; callers cannot tell whether fn ran.
// Lambdas given here should capture strings by value, as a queued one can outlive the call that
// made it.
template <class F>
void onMainVoid(F fn) {
  onMain<bool>([fn]() mutable {
    fn();
    return true;
  }, false);
}

struct GtkShell : Shell {
  GtkWindow* win = nullptr;
  WebKitWebView* view = nullptr;

  void quit() override {
    onMainVoid([] {
      // gtk_main_quit is valid only inside a running gtk_main, so a quit at level 0 does nothing.
      // This path does not ask onBeforeClose, which hangs on the window's delete-event.
      if (gtk_main_level() > 0) gtk_main_quit();
    });
  }
  void hide() override { onMainVoid([this] { gtk_widget_hide(GTK_WIDGET(win)); }); }
  void show() override {
    onMainVoid([this] {
      gtk_widget_show(GTK_WIDGET(win));
      gtk_window_present(win);
      if (GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(win))) gdk_window_raise(gw);
    });
  }
  void unminimise() override { onMainVoid([this] { gtk_window_deiconify(win); }); }
  void runScript(const std::string& js) override {
    onMainVoid([this, js] {
      // Returns once the script is handed to the web view, not when it has run; with no callback
      // given, its result and its errors are dropped.
      webkit_web_view_evaluate_javascript(view, js.c_str(), gssize(js.size()), nullptr, nullptr, nullptr, nullptr,
                                          nullptr);
    });
  }
  void setSize(int w, int h) override { onMainVoid([this, w, h] { gtk_window_resize(win, w, h); }); }
  void setPosition(int x, int y) override { onMainVoid([this, x, y] { gtk_window_move(win, x, y); }); }
  // Gives 0 when the window has no GdkWindow yet or the loop is not running, so minimised,
  // maximised and fullscreen all answer false then.
  GdkWindowState stateBits() {
    return onMain<GdkWindowState>(
        [this] {
          GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(win));
          return gw ? gdk_window_get_state(gw) : GdkWindowState(0);
        },
        GdkWindowState(0));
  }
  bool minimised() override { return stateBits() & GDK_WINDOW_STATE_ICONIFIED; }
  bool maximised() override { return stateBits() & GDK_WINDOW_STATE_MAXIMIZED; }
  bool fullscreen() override { return stateBits() & GDK_WINDOW_STATE_FULLSCREEN; }
  std::pair<int, int> size() override {
    return onMain<std::pair<int, int>>(
        [this] {
          int w = 0, h = 0;
          gtk_window_get_size(win, &w, &h);
          return std::pair{w, h};
        },
        {0, 0});
  }
  std::pair<int, int> position() override {
    return onMain<std::pair<int, int>>(
        [this] {
          int x = 0, y = 0;
          gtk_window_get_position(win, &x, &y);
          return std::pair{x, y};
        },
        {0, 0});
  }
  Result<std::vector<ScreenInfo>> screens() override {
    return onMain<Result<std::vector<ScreenInfo>>>(
        [this]() -> Result<std::vector<ScreenInfo>> {
          GdkDisplay* d = gtk_widget_get_display(GTK_WIDGET(win));
          if (!d) return fail("no display");
          GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(win));
          // cur and prim may be null, for instance when the display names no primary monitor; no
          // entry is marked current or primary in that case.
          GdkMonitor* cur = gw ? gdk_display_get_monitor_at_window(d, gw) : nullptr;
          GdkMonitor* prim = gdk_display_get_primary_monitor(d);
          std::vector<ScreenInfo> out;
          for (int i = 0, n = gdk_display_get_n_monitors(d); i < n; i++) {
            GdkMonitor* m = gdk_display_get_monitor(d, i);
            GdkRectangle r;
            gdk_monitor_get_geometry(m, &r);
            int sc = gdk_monitor_get_scale_factor(m);
            // GDK gives the geometry in logical pixels, and the last two numbers are device
            // pixels: 1920x1080 at scale 2 adds 3840x2160.
            out.push_back({m == cur, m == prim, r.width, r.height, r.width * sc, r.height * sc});
          }
          return out;
        },
        fail("the window is closed"));
  }
  // There are three outcomes: a path when a folder was chosen, an empty optional when the user
  // cancelled, and a failure when the loop is not running.
  Result<std::optional<std::string>> folderDialog(const std::string& start, const std::string& title) override {
    using R = Result<std::optional<std::string>>;
    return onMain<R>(
        [this, start, title]() -> R {
          GtkWidget* dlg = gtk_file_chooser_dialog_new(title.c_str(), win, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                       "_Cancel", GTK_RESPONSE_CANCEL, "_Open",
                                                       GTK_RESPONSE_ACCEPT, nullptr);
          if (!start.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dlg), start.c_str());
          int rc = gtk_dialog_run(GTK_DIALOG(dlg));
          std::optional<std::string> out;
          if (rc == GTK_RESPONSE_ACCEPT) {
            if (char* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dlg))) {
              out = std::string(f);
              g_free(f);
            }
          }
          // Must come after the file name is read, because that is asked of the dialog itself.
          gtk_widget_destroy(dlg);
          return out;
        },
        fail("the window is closed"));
  }
  Result<std::string> questionDialog(const std::string& title, const std::string& message,
                                     const std::vector<std::string>& buttons, const std::string& def,
                                     const std::string& cancel) override {
    return onMain<Result<std::string>>(
        [=, this]() -> Result<std::string> {
          // The message goes in through "%s", so a percent sign in it is shown as it is and not
          // taken as a format.
          GtkWidget* dlg = gtk_message_dialog_new(win, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                                                  message.c_str());
          gtk_window_set_title(GTK_WINDOW(dlg), title.c_str());
          for (size_t i = 0; i < buttons.size(); i++) {
            // Response ids start at 1, as GTK's own responses, such as closing the dialog, are
            // negative. With two buttons the second has id 2, and rc 2 gives buttons[1] below; any
            // rc outside 1 to 2 gives cancel.
            gtk_dialog_add_button(GTK_DIALOG(dlg), buttons[i].c_str(), int(i) + 1);
            // The default is found by its label: when no label equals def none is set, and with
            // equal labels the last one wins.
            if (buttons[i] == def) gtk_dialog_set_default_response(GTK_DIALOG(dlg), int(i) + 1);
          }
          int rc = gtk_dialog_run(GTK_DIALOG(dlg));
          gtk_widget_destroy(dlg);
          if (rc >= 1 && size_t(rc) <= buttons.size()) return buttons[size_t(rc) - 1];
          return cancel;
        },
        fail("the window is closed"));
  }
};

// ---- single instance: an abstract Unix socket named after the lock; the holder accepts the
// arguments of later starts (same user only). ----

std::string readAll(int fd) {
  // Reads until the peer shuts its writing side. A read error ends it too, and what came so far is
  // returned. The limit is tested after each block, so the result can pass 1 MiB by up to 4096
  // bytes.
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, size_t(n));
    if (out.size() > (1 << 20)) break;
  }
  return out;
}

// The name is cut so that it fits behind the leading NUL; names that differ only after the cut
// share one lock. An abstract name is exactly the bytes that len covers, so bind and connect must
// both take their length from here: "abc" gives the offset of sun_path plus 1 plus 3.
sockaddr_un lockAddress(const std::string& name, socklen_t& len) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::string n = name.substr(0, sizeof(a.sun_path) - 2);
  std::memcpy(a.sun_path + 1, n.data(), n.size());  // leading NUL: the abstract namespace
  len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + n.size());
  return a;
}

// Hands the arguments to the holder of the lock; true when it took them.
bool forward(const std::string& name, const std::vector<std::string>& args) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  socklen_t len;
  sockaddr_un a = lockAddress(name, len);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), len) != 0) {
    close(fd);
    return false;
  }
  // The message is the working directory and then the arguments, each ended by a NUL, so empty
  // arguments survive. If the directory cannot be read, its place stays as an empty first part.
  std::string msg;
  std::error_code ec;
  msg += std::filesystem::current_path(ec).string();
  msg += '\0';
  for (const auto& s : args) {
    msg += s;
    msg += '\0';
  }
  size_t off = 0;
  while (off < msg.size()) {
    ssize_t n = write(fd, msg.data() + off, msg.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    off += size_t(n);
  }
  // The holder reads to the end of the stream before it answers. Without this half-close both
  // sides would wait for each other.
  shutdown(fd, SHUT_WR);
  std::string ack = readAll(fd);
  close(fd);
  // A holder that refuses the connection closes it without "ok", which counts as not taken.
  return off == msg.size() && ack == "ok";
}

// Handed to WebKit as a bare pointer with no destroy callback, so it and the options it points to
// must last as long as requests can arrive.
struct SchemeCtx {
  const ShellOptions* opt;
};

// Must run on the main thread, as it calls into WebKit. The body is copied into the GBytes, so r
// may die on return, and the three unrefs give up only this function's own references.
void finishRequest(WebKitURISchemeRequest* request, HttpResponse r) {
  GBytes* bytes = g_bytes_new(r.body.data(), r.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, gint64(r.body.size()));
  webkit_uri_scheme_response_set_status(resp, guint(r.status), nullptr);
  if (const std::string* ct = r.header("Content-Type")) webkit_uri_scheme_response_set_content_type(resp, ct->c_str());
  SoupMessageHeaders* hs = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [k, v] : r.headers) soup_message_headers_append(hs, k.c_str(), v.c_str());
  webkit_uri_scheme_response_set_http_headers(resp, hs);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, resp);
  g_object_unref(resp);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
  const ShellOptions* opt = static_cast<SchemeCtx*>(data)->opt;
  HttpRequest req;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  req.method = method ? method : "GET";
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // The ENCODED flag keeps percent escapes, so the handler sees the target as the page sent it: a
  // path of /a%20b with the query q=1 becomes "/a%20b?q=1". A URI that does not parse is treated
  // as "/" with an empty host.
  GUri* u = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
  std::string host;
  if (u) {
    const char* p = g_uri_get_path(u);
    const char* q = g_uri_get_query(u);
    req.target = (p && *p) ? p : "/";
    if (q) req.target += std::string("?") + q;
    host = g_uri_get_host(u) ? g_uri_get_host(u) : "";
    g_uri_unref(u);
  } else {
    req.target = "/";
  }
  // The host comes from the URI, and a Host header of the request is skipped below, so the handler
  // finds exactly one.
  req.headers.emplace_back("Host", host);
  if (SoupMessageHeaders* hs = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, hs);
    const char *name, *value;
    while (soup_message_headers_iter_next(&it, &name, &value))
      if (g_ascii_strcasecmp(name, "Host") != 0) req.headers.emplace_back(name, value);
  }
  if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
    char buf[16384];
    gssize n;
    while ((n = g_input_stream_read(body, buf, sizeof buf, nullptr, nullptr)) > 0) req.body.append(buf, size_t(n));
    g_object_unref(body);
  }
  // Keeps the request alive while the worker runs; the callback that finishes it gives this
  // reference back.
  g_object_ref(request);
  // The handler must not run on the main thread: the window would freeze while it works. On its
  // own thread it may also call the shell, as the loop is free to serve onMain.
  std::thread([opt, request, req = std::move(req)] {
    HttpResponse r = opt->handler(req);
    auto* pending = new std::pair<WebKitURISchemeRequest*, HttpResponse>(request, std::move(r));
    g_main_context_invoke(
        nullptr,
        [](gpointer d) -> gboolean {
          auto* p = static_cast<std::pair<WebKitURISchemeRequest*, HttpResponse>*>(d);
          finishRequest(p->first, std::move(p->second));
          if (p->second.afterSend) p->second.afterSend();
          g_object_unref(p->first);
          delete p;
          return G_SOURCE_REMOVE;
        },
        pending);
  }).detach();
}

Result<ShellEnd> runShellGtk(const ShellOptions& opt) {
  int lockFd = -1;
  // An empty lock name skips the socket altogether, and any number of windows may then run side by
  // side.
  if (!opt.instanceLock.empty()) {
    lockFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (lockFd < 0) return fail(Error::system("socket", errno));
    socklen_t len;
    sockaddr_un a = lockAddress(opt.instanceLock, len);
    if (bind(lockFd, reinterpret_cast<sockaddr*>(&a), len) != 0) {
      // Saved first, because close may overwrite errno.
      int err = errno;
      close(lockFd);
      if (err == EADDRINUSE) {
        // Another start holds the window: hand it our arguments. A holder that died between our
        // bind and connect leaves nothing to forward to; try the lock once more then.
        for (int i = 0; i < 50; i++) {
          // Connecting fails while the holder has bound the name but does not listen yet, hence
          // the retries: 50 tries with 100 ms between them, about 5 seconds of pauses.
          if (forward(opt.instanceLock, opt.forwardArgs)) return ShellEnd::forwarded;
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return fail("the launcher's window does not answer");
      }
      return fail(Error::system("bind", opt.instanceLock, err));
    }
    // From here later starts can connect although nobody accepts yet; they wait in the backlog for
    // their "ok" until the acceptor thread runs.
    listen(lockFd, 8);
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    // Closing the socket frees the abstract name at once, with no file to remove.
    if (lockFd >= 0) close(lockFd);
    return fail("cannot open display: " + std::string(g_getenv("DISPLAY") ? g_getenv("DISPLAY") : ""));
  }
  if (opt.onLocked) opt.onLocked();
  if (!opt.programName.empty()) {
    g_set_prgname(opt.programName.c_str());
    gdk_set_program_class(opt.programName.c_str());
  }

  GtkShell& shell = *new GtkShell();  // lives on: tasks of the launcher may still ask it after the end
  shell.win = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(shell.win, opt.title.c_str());
  gtk_window_set_default_size(shell.win, opt.width, opt.height);
  GdkGeometry geo{};
  geo.min_width = opt.minWidth;
  geo.min_height = opt.minHeight;
  gtk_window_set_geometry_hints(shell.win, nullptr, &geo, GDK_HINT_MIN_SIZE);
  if (!opt.iconPNG.empty()) {
    // The stream reads the option's bytes in place without copying them. An image that cannot be
    // decoded just leaves the window without this icon.
    GInputStream* in = g_memory_input_stream_new_from_data(opt.iconPNG.data(), gssize(opt.iconPNG.size()), nullptr);
    if (GdkPixbuf* pb = gdk_pixbuf_new_from_stream(in, nullptr, nullptr)) {
      gtk_window_set_icon(shell.win, pb);
      g_object_unref(pb);
    }
    g_object_unref(in);
  }

  WebKitWebContext* wctx = webkit_web_context_get_default();
  SchemeCtx sctx{&opt};
  // Has to be done before the first page is loaded, since that page itself comes through this
  // scheme.
  webkit_web_context_register_uri_scheme(wctx, kWindowScheme, onSchemeRequest, &sctx, nullptr);
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(wctx);
  // Pages of the scheme count as a secure context, as https pages do, which some web APIs require;
  // the next call lets the scheme take part in cross-origin requests.
  webkit_security_manager_register_uri_scheme_as_secure(sec, kWindowScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, kWindowScheme);

  shell.view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(wctx));
  WebKitSettings* ws = webkit_web_view_get_settings(shell.view);
  webkit_settings_set_hardware_acceleration_policy(ws, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  // GDK wants channels from 0 to 1: 255 becomes 1.0 and 51 becomes 0.2.
  GdkRGBA bg{opt.bgR / 255.0, opt.bgG / 255.0, opt.bgB / 255.0, opt.bgA / 255.0};
  webkit_web_view_set_background_color(shell.view, &bg);
  if (opt.noContextMenu)
    g_signal_connect(shell.view, "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                    gpointer) -> gboolean { return TRUE; }),
                     nullptr);
  gtk_container_add(GTK_CONTAINER(shell.win), GTK_WIDGET(shell.view));

  g_signal_connect(shell.win, "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer d) -> gboolean {
                     auto* o = static_cast<const ShellOptions*>(d);
                     // TRUE stops the close and keeps the window. FALSE, also when no callback is
                     // set, lets GTK destroy it, and the destroy handler below then ends the loop.
                     return o->onBeforeClose && o->onBeforeClose() ? TRUE : FALSE;
                   }),
                   const_cast<ShellOptions*>(&opt));
  g_signal_connect(shell.win, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                     if (gtk_main_level() > 0) gtk_main_quit();
                   }),
                   nullptr);

  // Later starts hand their arguments over this socket.
  std::atomic<bool> stopAccept{false};
  std::thread acceptor;
  if (lockFd >= 0) {
    acceptor = std::thread([lockFd, &opt, &stopAccept] {
      for (;;) {
        int c = accept4(lockFd, nullptr, nullptr, SOCK_CLOEXEC);
        // Tested before the result of accept4, so that the wake-up at shutdown ends the thread,
        // and a connection that slipped in is closed unanswered.
        if (stopAccept) {
          if (c >= 0) close(c);
          return;
        }
        if (c < 0) {
          if (errno == EINTR || errno == ECONNABORTED) continue;
          return;
        }
        ucred cred{};
        socklen_t cl = sizeof cred;
        // Abstract sockets have no file permissions, so other users can connect too; the kernel's
        // record of the peer's user id decides who is heard.
        if (getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &cl) != 0 || cred.uid != getuid()) {
          close(c);
          continue;
        }
        std::string msg = readAll(c);
        std::vector<std::string> parts;
        size_t i = 0;
        // Each NUL ends a part: "/d", NUL, "a", NUL, NUL gives "/d", "a" and an empty argument. A
        // last part without its NUL runs to the end of the message.
        while (i < msg.size()) {
          size_t z = msg.find('\0', i);
          if (z == std::string::npos) z = msg.size();
          parts.push_back(msg.substr(i, z - i));
          i = z + 1;
        }
        (void)!write(c, "ok", 2);
        close(c);
        // A peer that sent nothing has no directory part, so parts[0] may not be touched.
        if (parts.empty()) continue;
        std::string cwd = parts[0];
        parts.erase(parts.begin());
        if (opt.onSecondInstance)
          onMainVoid([&opt, parts, cwd] { opt.onSecondInstance(parts, cwd); });
      }
    });
  }

  // Set before onStart: this thread does not own the main context outside the loop, so shell calls
  // made from onStart would return their fallbacks.
  loopRunning = true;
  if (opt.startMaximised) gtk_window_maximize(shell.win);
  gtk_widget_show_all(GTK_WIDGET(shell.win));
  webkit_web_view_load_uri(shell.view, (std::string(kWindowScheme) + "://" + kWindowHost + "/").c_str());
  if (opt.onStart) opt.onStart(shell);
  gtk_main();
  // Cleared before onShutdown, so that threads still waiting in onMain, the acceptor among them,
  // let go within about 200 ms.
  loopRunning = false;
  if (opt.onShutdown) opt.onShutdown();

  if (lockFd >= 0) {
    // The order matters: the flag first, so the woken thread knows it must end; then shutdown,
    // because close alone does not wake a blocked accept4; and join before returning, as the
    // thread uses stopAccept on this stack.
    stopAccept = true;
    shutdown(lockFd, SHUT_RDWR);
    close(lockFd);
    acceptor.join();
  }
  return ShellEnd::closed;
}

}  // namespace

// The one entry of the shared object (a C name, looked up by window_load.cpp).
extern "C" __attribute__((visibility("default"))) void zorbel_window_run(const ShellOptions* opt,
                                                                         Result<ShellEnd>* out) {
  *out = runShellGtk(*opt);
}
