/*
 * Holds this launcher's side of a multiplayer game, from the lobby connection to the engine's
 * start and end. host() starts a hub process and connects to it, while join(), hostInternet() and
 * joinInternet() connect to a game or server elsewhere; connect() starts reader(), and hello()
 * sends the join message. reader() hands each message to handle(), which stores the lobby's state,
 * fetches the host's packs and savegame and, on "go", lets startFrom() run the engine. Connections
 * live on one shared io thread, and slow work goes to threads of its own. The mutex mu guards the
 * fields they share and is released before a message is sent.
 */
#include "mp/client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "core/curl_lib.h"
#include "core/files.h"
#include "core/http.h"
#include "core/messages.h"
#include "core/process.h"
#include "core/text.h"
#include "mp/gamecmd.h"
#include "mp/lan.h"
#include "mp/lobby.h"
#include "mp/mpsaves.h"

namespace mp {

std::string lobbyVersionText();
std::string lobbyVersion() { return lobbyVersionText(); }

// The hosted server's exit, fired once by its waiter.
struct ServerWait {
  std::mutex mu;
  std::condition_variable cv;
  bool ended = false;
  void fire() {
    std::lock_guard g(mu);
    ended = true;
    cv.notify_all();
  }
  // True once the hub has ended, at once if it had ended before the call; false when the seconds
  // run out first.
  bool wait(double seconds) {
    std::unique_lock g(mu);
    return cv.wait_for(g, std::chrono::duration<double>(seconds), [&] { return ended; });
  }
  bool done() {
    std::lock_guard g(mu);
    return ended;
  }
};

namespace {

// A keyed failure for the page; the technical detail (the system's or the server's words, in
// English) goes to the launcher's log only.
Error toldFailure(Error shown, const std::string& detail) {
  consoleWrite(stderr, "lobby: " + shown.what() + (detail.empty() ? "" : " (" + detail + ")") + "\n");
  return shown;
}

Json copyWithout(const Json& o, const char* key) {
  // The original stays as it is, and a value that is not an object comes back as a plain copy.
  Json c = o;
  if (auto* m = c.obj()) m->erase(key);
  return c;
}

// The settings copied into a game.json by gameDir() and saveStore(); other keys from the lobby are
// dropped there, so a new setting has to be added here to be stored.
const char* const kKnownKeys[] = {"lang",   "fixes",  "difficulty", "speed4", "aiimp",       "money",
                                  "credit", "terror", "rudar",      "offers", "filmoffers",  "lots",
                                  "sertop", "origscripts", "adfit", "knock",  "castfit"};

// A status object replaced whole: a copy with its "status" and "msg".
Json withStatus(Json o, const char* status, const std::string& msg) {
  o["status"] = status;
  o["msg"] = msg;
  return o;
}

// The null hash is what modsCheck() looks at to see that there is nothing to drop.
Json noMods() { return JsonObject{{"id", nullptr}, {"hash", nullptr}, {"dir", nullptr}, {"status", "none"}, {"msg", ""}}; }
Json noSave() { return JsonObject{{"hash", nullptr}, {"status", "none"}, {"msg", ""}}; }
// A missing key gives one shared null, so lookups can be nested without tests between them. The
// reference points into o, which must stay alive and unchanged while it is used.
const Json& at(const Json& o, const char* k) {
  static const Json none;
  const Json* v = o.get(k);
  return v ? *v : none;
}
}  // namespace

// Splits at the last colon: "[::1]:7000" gives host "::1", port 7000 and the shown text
// "[::1]:7000". Without a colon the port stays at the type's default.
DialTarget dialTarget(const std::string& address) {
  DialTarget t;
  std::string host = address;
  if (auto c = address.rfind(':'); c != std::string::npos && c > 0) {
    host = address.substr(0, c);
    std::int64_t p = 0;
    // A port that is no number or is out of range, such as 99999, becomes -1, and connect() then
    // does not dial.
    t.port = parseInt(address.substr(c + 1), p) && p >= 0 && p <= 65535 ? int(p) : -1;
  }
  t.shown = host + ":" + std::to_string(t.port);
  std::string bare;
  for (char ch : host)
    if (ch != '[' && ch != ']') bare += ch;
  t.host = bare;
  return t;
}

// Common machine names are changed to the short forms: on a 64-bit PC with Linux the text is
// "Linux amd64".
std::string platformText() {
  utsname u{};
  ::uname(&u);
  std::string sys = u.sysname, arch = u.machine;
  if (arch == "x86_64") arch = "amd64";
  else if (arch == "aarch64") arch = "arm64";
  else if (arch == "i686" || arch == "i386") arch = "386";
  return sys + " " + arch;
}

namespace {
// All clients share this one context and its single thread. It is not freed, because the detached
// thread uses it until the process ends.
asio::io_context& clientIo() {
  static asio::io_context* io = [] {
    auto* c = new asio::io_context;
    std::thread([c] {
      // Without the guard run() would return as soon as no work is waiting, and later connections
      // would stand still.
      auto work = asio::make_work_guard(*c);
      c->run();
    }).detach();
    return c;
  }();
  return *io;
}
}  // namespace

Client::Client() : io_(clientIo()) {}

Client::~Client() = default;

// Runs a coroutine on the io thread and blocks until its result is there. It must not be called
// from the io thread itself, which would then wait for its own work; code there uses sendSoon().
template <class T>
T Client::run(Aw<T> a) {
  return asio::co_spawn(io_, std::move(a), asio::use_future).get();
}

// The caller holds mu. The log keeps its last 50 lines, and the oldest go first.
void Client::noteLocked(const std::string& line) {
  log_.push_back(line);
  while (log_.size() > 50) log_.pop_front();
}

void Client::note(const std::string& line) {
  std::lock_guard g(mu);
  noteLocked(line);
}

// Clears what belongs to one game but not the connection, the bridge or the hub, which leave()
// gives up. A caller changing games therefore calls leave() before this.
void Client::reset() {
  std::lock_guard g(mu);
  role_.clear();
  address_.clear();
  internet_.clear();
  room_.clear();
  state = Json();
  err_ = Json();
  goInfo_ = Json();
  modData_ = Json();
  mods_ = noMods();
  save = noSave();
  log_.clear();
}

Status Client::send(const Json& o) {
  // The connection is copied under the lock and used without it: the shared pointer keeps it alive
  // even if leave() runs meanwhile, and mu is free during the blocking send.
  std::shared_ptr<MsgConn> c;
  {
    std::lock_guard g(mu);
    c = conn_;
  }
  if (!c) return fail(msgError("not in a game"));
  std::string bytes = pyDump(o);
  return run([c, bytes]() -> Aw<Status> { co_return co_await c->send(bytes); }());
}

Result<std::string> Client::connect(const std::string& address) {
  std::shared_ptr<MsgConn> c;
  std::string shown;
  if (address.starts_with("ws://") || address.starts_with("wss://")) {
    std::string a = address;
    while (!a.empty() && a.back() == '/') a.pop_back();
    auto r = run([a]() -> Aw<Result<std::unique_ptr<WsConn>>> { co_return co_await wsDial(a + "/lobby"); }());
    if (!r) return fail(toldFailure(msgError("no game at {address}", {{"address", a}}), r.error().what()));
    c = std::move(*r);
    shown = a;
  } else {
    DialTarget t = dialTarget(address);
    Result<std::unique_ptr<TcpConn>> r = fail("no port");
    // A target that refuses is tried 25 times with 200 ms after each try, so it is given up after
    // about five seconds.
    for (int i = 0; i < 25; ++i) {
      if (t.port >= 0) r = run([t]() -> Aw<Result<std::unique_ptr<TcpConn>>> { co_return co_await tcpDial(t.host, t.port, 5); }());
      if (r) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (!r) return fail(toldFailure(msgError("no game at {address}", {{"address", address}}), r.error().what()));
    c = std::move(*r);
    shown = t.shown;
  }
  {
    std::lock_guard g(mu);
    // Set before the reader starts: answers to the first message are sent through conn_, and the
    // reader compares its own connection with it at the end.
    conn_ = c;
  }
  asio::co_spawn(io_, reader(c), asio::detached);
  return shown;
}

Status Client::hello(const std::string& name, const std::string& key, const Json& extra) {
  std::string dir;
  {
    std::lock_guard g(mu);
    dir = originalDir;
  }
  // The hash of the original files goes into the join message, so without them no message is sent
  // and the join fails here.
  auto [files, found] = contentHash(dir);
  if (!found) return fail("no SOURCE1.RSC and SOURCE2.RSC in " + dir);
  Json m = JsonObject{{"t", "join"},           {"name", name},          {"key", key},
                      {"version", lobbyVersion()}, {"files", hex16(files)}, {"platform", platformText()},
                      {"seatkey", true}};
  // The caller's extra fields are added last and replace a field of the same name; hostInternet()
  // and joinInternet() pass their room wishes this way.
  if (auto* e = extra.obj())
    for (auto& [k, v] : *e) m[k] = v;
  return send(m);
}

// Asks every 50 ms without holding mu, so done has to take the lock itself. The last call catches
// a change that came during the final sleep.
bool Client::waitUntil(double seconds, const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// The hub's last log line that is not blank, used as the reason when a game does not open; empty
// when the log cannot be read.
std::string Client::serverSaid() {
  auto text = readFile(rootPath("build/mp/server.log"));
  if (!text) return "";
  std::string last;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    std::string t(trimText(line));
    if (!t.empty()) last = t;
  }
  return last;
}

namespace {

// The port a started hub writes to fd (a decimal number and a newline), within seconds; 0 when it
// ends the pipe without one or says nothing in time.
int readPort(int fd, double seconds) {
  std::string got;
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The number may arrive in pieces, "54" and then "321\n", so reading goes on until the newline.
  while (got.find('\n') == std::string::npos) {
    // Worked out anew in each round, so interrupted calls and small pieces do not stretch the time
    // limit.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0) return 0;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, int(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return 0;
    char buf[16];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    got.append(buf, std::size_t(n));
    // The longest port with its newline has six bytes; a text longer than eight is no port.
    if (got.size() > 8) return 0;
  }
  auto n = parseWhole(got.substr(0, got.find('\n')), 1, 65535);
  return n ? int(*n) : 0;
}

}  // namespace

Status Client::host(const std::string& name, int port, const std::string& listen, const std::string& logPath,
                    const std::string& pace) {
  leave();
  // The hub gets this key through its environment, and hello() sends the same one with the join
  // message; join() sends an empty key.
  std::string key = randomHex(8);
  // This program when it is the launcher, else the launcher beside it (a test program runs this).
  auto self = findProgram();
  std::string prog = self && baseName(*self) == "launcher" ? *self : joinPath(programDir(), "launcher");
  if (!isRegularFile(prog)) return fail("cannot find executable path");
  std::vector<std::string> argv = {prog, "serve", "--lobby", "--host", listen, "--port", std::to_string(port),
                                   "--pace", pace};
  if (!logPath.empty()) argv.insert(argv.end(), {"--log", logPath});
  std::string dir = rootPath("build/mp");
  (void)mkdirAll(dir);
  std::string logFile = joinPath(dir, "server.log");
  // Emptied at each start, so serverSaid() quotes this hub and not an earlier one. If the log
  // cannot be opened, the output goes to /dev/null.
  int fd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  // The hub tells the port it listens on through a socket pair (its fd 3): asked for any free port
  // (0) it takes one itself, so no other program can take the number between a look and the hub's
  // bind. This process keeps its end until the hub has ended: when this launcher ends, however it
  // ends, the system closes that end and the hub ends its game for everyone.
  int portPipe[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, portPipe) != 0) {
    int err = errno;
    if (fd >= 0) ::close(fd);
    return fail(Error::system("socketpair", err));
  }
  SpawnOptions opt;
  opt.cwd = launcherRoot();
  opt.outFd = fd;
  opt.newSession = true;
  opt.keepFd = portPipe[1];
  // The key goes through the environment: a command line is readable by every local user.
  auto pid = spawnProcess(argv, envWith(envWith(currentEnv(), "ZORBEL_LOBBY_KEY", key), "ZORBEL_LOBBY_PORT_FD", "3"), opt);
  // The child has its own copies by now. If its end of the pair stayed open here, readPort() would
  // not notice a hub that dies without naming a port and would wait out the whole time.
  if (fd >= 0) ::close(fd);
  ::close(portPipe[1]);
  if (!pid) {
    ::close(portPipe[0]);
    return std::unexpected(pid.error());
  }
  int heard = readPort(portPipe[0], 10);
  auto ended = std::make_shared<ServerWait>();
  // Collects the hub's exit so that no zombie stays, then closes the tie and wakes the waiters. It
  // holds copies of what it needs and does not depend on this Client.
  std::thread([p = *pid, ended, tie = portPipe[0]] {
    int st;
    while (::waitpid(p, &st, 0) < 0 && errno == EINTR) {
    }
    ::close(tie);
    ended->fire();
  }).detach();
  // Comes before connect(), so the wait for a state below cannot be satisfied by the state of an
  // earlier game.
  reset();
  {
    std::lock_guard g(mu);
    serverPid_ = *pid;
    serverEnded_ = ended;
  }
  // Forgets the process id after the kill, so the leave() that may follow does not signal a number
  // the system could have given away again.
  auto killNow = [&] {
    ::kill(*pid, SIGKILL);
    std::lock_guard g(mu);
    serverPid_ = 0;
    serverEnded_.reset();
  };
  // The failure names what the hub's log said last.
  auto notOpened = [&] {
    // Read before leave(), so the log is quoted as the hub left it when the start failed.
    std::string why = serverSaid();
    if (why.empty()) why = "no answer";
    leave();
    return fail(toldFailure(msgError("no game opened on port {port}", {{"port", std::int64_t(port)}}), why));
  };
  if (heard <= 0) {
    // No port: the hub could not listen (its log says why) or did not answer in time.
    killNow();
    return notOpened();
  }
  // The port may have been asked for as 0; from here on it is the one the hub really listens on.
  port = heard;
  auto addr = connect("127.0.0.1:" + std::to_string(port));
  if (!addr) {
    killNow();
    return std::unexpected(addr.error());
  }
  if (auto st = hello(name, key, Json()); !st) {
    killNow();
    return st;
  }
  // Ends with the first state from the hub, with the loss of the connection or with the hub's end;
  // the test below accepts the first alone.
  waitUntil(10, [&] {
    std::lock_guard g(mu);
    return state.isObject() || !conn_ || ended->done();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  {
    std::lock_guard g(mu);
    if (state.isObject()) {
      address_ = *addr;
      role_ = "host";
      noteLocked("opened a game on port " + std::to_string(port));
      return {};
    }
  }
  return notOpened();
}

// Returns as soon as the join message is sent. A refusal by the lobby arrives later as an "error"
// message and shows up in the snapshot.
Status Client::join(const std::string& address, const std::string& name) {
  leave();
  reset();
  auto a = connect(std::string(trimText(address)));
  if (!a) return std::unexpected(a.error());
  {
    std::lock_guard g(mu);
    address_ = *a;
  }
  if (auto st = hello(name, "", Json()); !st) return st;
  std::lock_guard g(mu);
  role_ = "guest";
  noteLocked("joined " + *a);
  return {};
}

// Has the server open a room and waits up to ten seconds for its code, which handle() takes from a
// state message.
Status Client::hostInternet(const std::string& name, const std::string& server, bool listed) {
  leave();
  reset();
  auto a = connect(server);
  if (!a) return std::unexpected(a.error());
  {
    std::lock_guard g(mu);
    // A filled internet_ is what makes gameAddress() lead the engine through a bridge instead of
    // straight to the address.
    address_ = internet_ = *a;
  }
  if (auto st = hello(name, "", JsonObject{{"create", true}, {"listed", listed}, {"longcode", true}}); !st) return st;
  {
    std::lock_guard g(mu);
    role_ = "host";
  }
  waitUntil(10, [&] {
    std::lock_guard g(mu);
    return !room_.empty() || !conn_;
  });
  std::string detail = "no answer";
  {
    std::lock_guard g(mu);
    if (!room_.empty()) {
      noteLocked("opened the game " + room_ + " on " + server);
      return {};
    }
    // The server's own words, if it sent an error, are better for the log than "no answer".
    if (const Json* m = err_.get("msg"); m && m->truth()) detail = pyStr(*m);
  }
  leave();
  return fail(toldFailure(msgError("the server {server} opened no game", {{"server", server}}), detail));
}

// The code is trimmed and lowered, so " AbC " joins the room "abc". As in join(), the answer of
// the lobby is not waited for.
Status Client::joinInternet(const std::string& roomCode, const std::string& name, const std::string& server) {
  leave();
  reset();
  auto a = connect(server);
  if (!a) return std::unexpected(a.error());
  std::string code = lowerAscii(std::string(trimText(roomCode)));
  {
    std::lock_guard g(mu);
    address_ = internet_ = *a;
    // gameAddress() builds the relay path from the room, so it is set before the lobby can send a
    // start.
    room_ = code;
  }
  if (auto st = hello(name, "", JsonObject{{"room", code}}); !st) return st;
  std::lock_guard g(mu);
  role_ = "guest";
  noteLocked("joined the game " + code + " on " + server);
  return {};
}

Status Client::me(const Json& body) {
  Json m = JsonObject{{"t", "me"}};
  // Fields that are missing or null are left out of the message, and other keys of the body are
  // not passed on.
  for (const char* k : {"name", "station", "ready"})
    if (const Json* v = body.get(k); v && !v->isNull()) m[k] = *v;
  return send(m);
}

// The role is tested under the lock, which ends before send() because that takes mu itself;
// endGame(), start() and setGame() do the same.
Status Client::kick(const Json& id) {
  {
    std::lock_guard g(mu);
    if (role_ != "host") return fail(msgError("only the host sends a player out"));
  }
  return send(JsonObject{{"t", "kick"}, {"id", id}});
}

Status Client::endGame() {
  {
    std::lock_guard g(mu);
    if (role_ != "host") return fail(msgError("only the host ends the game"));
  }
  return send(JsonObject{{"t", "end"}});
}

Status Client::start() {
  {
    std::lock_guard g(mu);
    if (role_ != "host") return fail(msgError("only the host starts the game"));
    // Cleared so that an error seen after this belongs to this start.
    err_ = Json();
  }
  return send(JsonObject{{"t", "start"}});
}


// Sends without waiting and without reporting a failure. This is the way for code on the io
// thread, such as modsCheck() under handle(), where the blocking send() would never finish.
void Client::sendSoon(const Json& o) {
  std::shared_ptr<MsgConn> c;
  {
    std::lock_guard g(mu);
    c = conn_;
  }
  sendSoon(c, o);
}

void Client::sendSoon(const std::shared_ptr<MsgConn>& c, const Json& o) {
  // No connection means nothing to send; gameEnded() relies on this when the lobby need not be
  // told.
  if (!c) return;
  asio::co_spawn(io_, [c, b = pyDump(o)]() -> Aw<void> { co_await c->send(b); }, asio::detached);
}

bool Client::isGuest() {
  std::lock_guard g(mu);
  return role_ == "guest";
}

// Builds the packs of a "mod" message and leaves the outcome in mods_. The host passes its own
// documents as docs; a guest passes null, and they are unpacked from the message's data.
void Client::modsBuild(const Json& m, const Docs* docs) {
  const Json& data = at(m, "data");
  if (!data.isString() || data.str()->empty()) return;
  const Json want = at(m, "hash");
  {
    std::lock_guard g(mu);
    mods_ = withStatus(mods_, "building", "");
    mods_["studios"] = nullptr;
  }
  auto failed = [&](const std::string& text) {
    std::lock_guard g(mu);
    mods_ = withStatus(mods_, "failed", text);
    mods_["want"] = want;
    mods_["studios"] = nullptr;
    noteLocked("the packs not built: " + text);
  };
  // Called on the spot, so a failure leaves just this block and the guest's report below is still
  // sent.
  [&] {
    Docs d;
    std::string id;
    if (docs) {
      d = *docs;
      id = m.text("id");
    } else {
      auto u = unpackDocs(*data.str());
      if (!u) return failed(u.error().what());
      d = std::move(*u);
      // The id comes from the unpacked documents packed again, the same way setGame() gets the id
      // it compares with.
      id = packDocs(Json(d)).hash;
    }
    if (!hooks.build) return failed("this launcher cannot build packs");
    auto dir = hooks.build(d, id);
    if (!dir) return failed(dir.error().what());
    auto [h, found] = contentHash(*dir);
    (void)found;
    std::string hash = hex16(h);
    Json nm = JsonObject{{"id", id}, {"hash", hash}, {"dir", *dir}, {"status", "ok"}, {"msg", ""}, {"want", want}};
    if (hooks.studios) {
      JsonList st = hooks.studios(d);
      if (!st.empty()) nm["studios"] = std::move(st);
    }
    // The packs were built, but the resulting files are not those of the host. The host's own
    // builds pass a null wish and skip this test.
    if (want.truth() && !equal(want, Json(hash))) {
      nm["status"] = "differ";
      nm["msg"] = "built, but other files than the host's: other original files?";
    }
    std::lock_guard g(mu);
    mods_ = nm;
    modData_ = data;
    noteLocked("built the packs in " + rel(*dir));
  }();
  if (isGuest()) {
    Json report;
    {
      std::lock_guard g(mu);
      // Only a status of "ok" reports a hash; "failed" and "differ" both report null, so the lobby
      // does not take this player's packs as matching.
      report = mods_.text("status") == "ok" ? at(mods_, "hash") : Json();
    }
    sendSoon(JsonObject{{"t", "me"}, {"mods", report}});
  }
}

// Sends the settings first and then the packs. PackMode::keep leaves the packs alone, original
// removes them, and any other mode builds them here before the guests get them.
Status Client::setGame(const JsonObject& settings, const Docs& docs, PackMode mode,
                       const std::vector<std::string>& titles, const Json& offer) {
  {
    std::lock_guard g(mu);
    if (role_ != "host") return fail(msgError("only the host sets the game"));
  }
  Json copy = settings;
  if (mode != PackMode::keep) copy["packs"] = Json(titles);
  if (!copy.obj()->empty())
    if (auto st = send(JsonObject{{"t", "settings"}, {"settings", copy}}); !st) return st;
  if (mode == PackMode::original) {
    {
      std::lock_guard g(mu);
      mods_ = noMods();
      modData_ = Json();
    }
    return send(JsonObject{{"t", "mod"}, {"hash", nullptr}, {"data", nullptr}});
  }
  if (mode == PackMode::keep) return {};
  PackedDocs packed = packDocs(Json(docs));
  bool built;
  {
    std::lock_guard g(mu);
    // The same documents already built well are used again; a failed build is tried anew.
    built = mods_.text("id") == packed.hash && mods_.text("status") == "ok";
  }
  if (!built) modsBuild(JsonObject{{"hash", nullptr}, {"data", packed.payload}, {"id", packed.hash}}, &docs);
  Json hash;
  {
    std::lock_guard g(mu);
    if (mods_.text("status") != "ok") return {};  // the page sees the failure in the packs' status
    modData_ = packed.payload;
    hash = at(mods_, "hash");
  }
  Json m = JsonObject{{"t", "mod"}, {"hash", hash}, {"data", packed.payload}};
  if (offer.isList()) m["packs"] = offer;
  return send(m);
}

// Called after each state from the lobby: brings a guest's packs into line with those the host's
// settings name.
void Client::modsCheck() {
  if (!isGuest()) return;
  Json msg;
  {
    std::lock_guard g(mu);
    const Json& want = at(at(state, "settings"), "mods");
    if (want.truth()) {
      // The wish is remembered in mods_ while fetching, building and after a failure, so repeated
      // states do not ask again until the host names other packs.
      if (equal(at(mods_, "want"), want)) return;
      mods_ = JsonObject{{"id", nullptr}, {"hash", nullptr}, {"dir", nullptr}, {"status", "fetching"}, {"msg", ""},
                         {"want", want}};
      modData_ = Json();
      msg = JsonObject{{"t", "getmod"}};
    } else {
      modData_ = Json();
      if (!at(mods_, "hash").truth()) return;
      mods_ = noMods();
      msg = JsonObject{{"t", "me"}};
    }
  }
  sendSoon(msg);
}

namespace {

// A saved game's settings: those of its game.json, completed from the savegame's description d.
JsonObject savedSettings(const Json& gs, const Json& d) {
  // Values from game.json come first, gaps are filled from the savegame's description, and what is
  // still missing or out of range gets a default.
  JsonObject st;
  for (const char* k : {"fixes", "speed4", "aiimp", "credit", "terror", "rudar", "offers", "filmoffers", "lots",
                        "origscripts", "adfit"})
    if (const Json* v = gs.get(k)) st[k] = *v;
  auto given = [&](const char* k) -> const Json* {
    if (auto it = st.find(k); it != st.end()) return &it->second;
    return d.get(k);
  };
  // The description calls it "classic" where the settings say "none"; other texts are taken over
  // unchanged.
  if (!st.count("fixes"))
    if (auto* f = d.get("fixes"); f && f->isString()) st["fixes"] = *f->str() == "classic" ? "none" : std::string(*f->str());
  if (!st.count("speed4"))
    if (auto* v = d.get("speed4")) st["speed4"] = v->truth();
  {
    std::string ai = st.count("aiimp") && st["aiimp"].isString() ? std::string(*st["aiimp"].str()) : "";
    if (ai != "off" && ai != "normal" && ai != "strong") {
      // The description holds a number where the settings hold a word: 1 is "normal", 2 is
      // "strong", and anything else is "off".
      auto n = at(d, "aiimp").integer();
      ai = n == 1 ? "normal" : n == 2 ? "strong" : "off";
    }
    st["aiimp"] = ai;
  }
  if (!st.count("credit")) {
    auto c = at(d, "credit").integer();
    // Allowed are 0 and whole steps of 100000 from 300000 to 100000000: 400000 is kept, while
    // 450000 or a missing value becomes 300000.
    st["credit"] = c && (*c == 0 || (*c >= 300000 && *c <= 100000000 && *c % 100000 == 0)) ? *c : 300000;
  }
  auto ranged = [&](const char* k, std::int64_t lo, std::int64_t hi, std::int64_t def) {
    // The range applies to values from game.json as well: an "offers" of 18 falls back to 10 just
    // as a missing one does.
    const Json* v = given(k);
    auto n = v ? v->integer() : std::nullopt;
    st[k] = n && *n >= lo && *n <= hi ? *n : def;
  };
  ranged("terror", 0, 100000000, 50000);
  {
    const Json* r = given("rudar");
    st["rudar"] = rudarPrize(r ? *r : Json());
  }
  ranged("offers", 10, 17, 10);
  ranged("filmoffers", 10, 17, 10);
  ranged("lots", 10, 20, 10);
  {
    const Json* o = given("origscripts");
    st["origscripts"] = o && o->truth();
  }
  // If neither source names "adfit", the key stays absent instead of becoming false.
  if (const Json* a = gs.get("adfit")) st["adfit"] = a->truth();
  else if (const Json* b = d.get("adfit")) st["adfit"] = b->truth();
  else st.erase("adfit");
  return st;
}

}  // namespace

// Gives the hash of the files this saved game would run with here: the original files without
// packs, else the folder of its built packs. The info has to carry a list under "packs".
Result<std::string> Client::savedFilesHere(const Json& info, const std::string& original, Docs& docs,
                                           const std::function<void()>& putBack) {
  const JsonList& packs = *at(info, "packs").list();
  if (packs.empty()) return hex16(contentHash(original).first);
  // The saved game's packs, built here unless they are already: their hash stands for the files.
  const Json& md = at(info, "mod_data");
  if (!md.isString() || md.str()->empty())
    return fail(msgError("this saved game was played with packs whose tables are not kept here"));
  auto u = unpackDocs(*md.str());
  if (!u) return fail(msgError("the packs of this saved game cannot be read (game.json)"));
  docs = std::move(*u);
  PackedDocs packed = packDocs(Json(docs));
  bool built;
  {
    std::lock_guard g(mu);
    built = mods_.text("id") == packed.hash && mods_.text("status") == "ok";
  }
  // The null hash states no wish, so the build cannot end as "differ"; the caller compares the
  // files itself.
  if (!built) modsBuild(JsonObject{{"hash", nullptr}, {"data", packed.payload}, {"id", packed.hash}}, &docs);
  std::string here, why;
  {
    std::lock_guard g(mu);
    if (mods_.text("status") == "ok") here = mods_.text("hash");
    else why = mods_.text("msg").empty() ? mods_.text("status") : mods_.text("msg");
  }
  if (here.empty()) {
    // The failed build has already replaced the packs chosen before, so they are put back.
    putBack();
    return fail(msgError("the packs of this saved game could not be built: {why}", {{"why", why}}));
  }
  return here;
}

// Everything about the savegame is checked before the lobby hears of it: first its file and
// description, then whether the game files here match. Then go the settings and packs, and last
// the savegame itself.
Status Client::chooseSave(const Json& game, const Json& file) {
  std::string savesDir, original;
  {
    std::lock_guard g(mu);
    if (role_ != "host") return fail(msgError("only the host sets the game"));
    savesDir = this->savesDir;
    original = originalDir;
  }
  // No game chosen takes back an earlier savegame, here and in the lobby.
  if (!game.truth()) {
    {
      std::lock_guard g(mu);
      save = noSave();
    }
    return send(JsonObject{{"t", "save"}, {"hash", nullptr}});
  }
  std::string folderName = safeID(game);
  std::string folder = joinPath(savesDir, folderName);
  auto name = safeFile(file);
  if (!name) return std::unexpected(name.error());
  std::string path = joinPath(folder, *name);
  auto bytes = readFile(path);
  Result<Json> meta = bytes ? saveMeta(*bytes) : Result<Json>(fail("unreadable"));
  if (!meta) return fail(msgError("this savegame cannot be read"));
  Json info = gameInfo(joinPath(folder, "game.json"));
  const Json& d = *meta;
  JsonObject st = savedSettings(at(info, "settings"), d);

  Json oldMods, oldData;
  {
    std::lock_guard g(mu);
    // Kept because checking the files may build other packs into mods_; a refused savegame must
    // leave the current choice as it was.
    oldMods = mods_;
    oldData = modData_;
  }
  auto putBack = [&] {
    std::lock_guard g(mu);
    mods_ = oldMods;
    modData_ = oldData;
  };
  Docs docs;
  auto here = savedFilesHere(info, original, docs, putBack);
  if (!here) return std::unexpected(here.error());
  // A savegame that records no files is accepted; otherwise its hash has to equal the one found
  // here.
  if (const Json& f = at(d, "files"); f.truth() && !equal(f, Json(*here))) {
    putBack();
    return fail(msgError("this saved game was played with other game files ({saved}, here {here})",
                         {{"saved", pyStr(f)}, {"here", *here}}));
  }
  const JsonList& packs = *at(info, "packs").list();
  std::vector<std::string> titles;
  for (auto& t : packs) titles.push_back(*t.str());
  if (auto r = setGame(st, docs, packs.empty() ? PackMode::original : PackMode::packs, titles, Json()); !r) return r;
  std::string hash = saveHash(*bytes);
  {
    std::lock_guard g(mu);
    save = JsonObject{{"hash", hash},   {"status", "ok"}, {"msg", ""},          {"path", path},
                      {"game", folderName}, {"file", *name}, {"day", at(d, "day")}};
  }
  Json m = d;
  m["game"] = folderName;
  m["file"] = *name;
  m["created"] = at(info, "created");
  m["packs"] = at(info, "packs");
  // The settings as they stand in game.json, not the completed ones in st: a guest's saveStore()
  // writes its own game.json from them.
  m["settings"] = at(readJSONObj(joinPath(folder, "game.json")), "settings");
  return send(JsonObject{{"t", "save"}, {"hash", hash}, {"data", base64Encode(deflateBytes(*bytes))}, {"meta", m}});
}

// Marks the savegame as present and reports its hash to the lobby. The wish is set to the same
// hash, so saveCheck() does not fetch it again.
void Client::saveHave(const std::string& path, const std::string& hash, const Json& meta) {
  {
    std::lock_guard g(mu);
    save = JsonObject{{"hash", hash},
                      {"status", "ok"},
                      {"msg", ""},
                      {"path", path},
                      {"want", hash},
                      {"game", safeID(at(meta, "game"))},
                      {"file", baseName(path)},
                      {"day", at(meta, "day")}};
  }
  sendSoon(JsonObject{{"t", "me"}, {"save", hash}});
}

// The savegame's counterpart to modsCheck(): compares the lobby's choice with what this guest has,
// and asks for the file if it is not here.
void Client::saveCheck() {
  if (!isGuest()) return;
  std::string dir;
  Json sv;
  {
    std::lock_guard g(mu);
    sv = at(state, "save");
    dir = savesDir;
    if (!sv.isObject()) {
      // Nothing is chosen and nothing was held or wished for, so repeated states cause no message.
      if (!at(save, "hash").truth() && !at(save, "want").truth()) return;
      save = noSave();
    } else {
      if (equal(at(save, "want"), at(sv, "hash"))) return;
      // The wish is recorded under the same lock as the test, so the next state does not ask a
      // second time, and saveStore() can tell which file is expected.
      save = JsonObject{{"hash", nullptr}, {"status", "fetching"}, {"msg", ""}, {"want", at(sv, "hash")}};
    }
  }
  if (!sv.isObject()) return sendSoon(JsonObject{{"t", "me"}, {"save", nullptr}});
  const Json& meta = at(sv, "meta");
  auto file = safeFile(at(meta, "file"));
  std::string path = file ? joinPath(joinPath(dir, safeID(at(meta, "game"))), *file) : "";
  if (!dir.empty() && file) {
    // A file already in place is used without a transfer if its content has the wanted hash and
    // its description can be read.
    if (auto bytes = readFile(path); bytes && equal(Json(saveHash(*bytes)), at(sv, "hash")))
      if (auto d = saveMeta(*bytes)) return saveHave(path, saveHash(*bytes), *d);
  }
  sendSoon(JsonObject{{"t", "getsave"}});
}

void Client::saveStore(const Json& m) {
  const Json& h = at(m, "hash");
  std::string dir;
  {
    std::lock_guard g(mu);
    // Only the savegame wished for right now is stored; a late answer to an earlier wish is
    // dropped.
    if (!h.isString() || h.str()->empty() || !equal(h, at(save, "want"))) return;
    dir = savesDir;
  }
  auto failed = [&](const std::string& text) {
    std::lock_guard g(mu);
    save = withStatus(save, "failed", text);
    noteLocked("the savegame not fetched: " + text);
  };
  const Json& data = at(m, "data");
  // The unpacked size is limited to 1048576 bytes (1 MiB).
  auto bytes = inflateBytes(data.isString() ? std::string(*data.str()) : "", 1048576);
  if (!bytes) return failed(bytes.error().what());
  // Compared before anything is written, so damaged data does not touch the folder.
  if (saveHash(*bytes) != *h.str()) return failed("the savegame came damaged");
  auto desc = saveMeta(*bytes);
  if (!desc) return failed(desc.error().what());
  if (dir.empty()) return failed("no place for savegames");
  const Json& meta = at(m, "meta");
  // Folder and file names come from the message, so both pass the same name checks that
  // chooseSave() uses.
  std::string name = safeID(at(meta, "game"));
  if (name.empty()) name = "game";
  std::string folder = joinPath(dir, name);
  if (auto r = mkdirAll(folder); !r) return failed(r.error().what());
  auto file = safeFile(at(meta, "file"));
  if (!file) return failed(file.error().what());
  std::string path = joinPath(folder, *file);
  {
    // Held over the rename, the write and game.json, so another holder of this folder's lock does
    // not work between these steps.
    auto held = lockDir(folder);
    // A different savegame of the same name is moved aside first, with its own hash in the new
    // name; one with the same content is simply written again.
    if (auto old = readFile(path); old && saveHash(*old) != *h.str()) {
      std::string bak = path + "." + saveHash(*old) + ".bak";
      if (::rename(path.c_str(), bak.c_str()) != 0) return failed(Error::system("rename", path, errno).what());
    }
    if (auto r = replaceFile(path, *bytes); !r) return failed(r.error().what());
    std::string info = joinPath(folder, "game.json");
    // A game.json already there stays unchanged. A new one takes at most 16 pack titles and, of
    // the settings, the known keys alone.
    if (!pathExists(info)) {
      JsonList packs;
      if (auto* l = at(meta, "packs").list())
        for (auto& p : *l)
          if (p.isString() && packs.size() < 16) packs.push_back(p);
      JsonObject st;
      if (auto* o = at(meta, "settings").obj())
        for (const char* k : kKnownKeys) {
          auto it = o->find(k);
          if (it == o->end()) continue;
          const Json& v = it->second;
          // "rudar" has to be a value that rudarPrize() returns unchanged; the other settings may
          // be a truth value, a whole number or a text.
          if (std::string(k) == "rudar" ? equal(Json(rudarPrize(v)), v) : (v.isBool() || v.isInt() || v.isString()))
            st[k] = v;
        }
      const Json& created = at(meta, "created");
      (void)writeJSONFile(info, JsonObject{{"game", name},
                                           {"created", created.isString() ? created : Json()},
                                           {"packs", std::move(packs)},
                                           {"settings", std::move(st)}});
    }
  }
  // The folder's lock has ended above; note() and saveHave() take mu themselves.
  note("the savegame " + name + "/" + *file + " fetched");
  saveHave(path, *h.str(), *desc);
}

void Client::leave() {
  std::shared_ptr<MsgConn> c;
  std::shared_ptr<Bridge> b;
  std::shared_ptr<ServerWait> ended;
  int pid;
  bool started;
  {
    std::lock_guard g(mu);
    // Everything is taken out of the fields under the lock, and the slow closing happens after it.
    // A second leave() finds nothing left to do.
    c = std::move(conn_);
    b = std::move(bridge_);
    ended = std::move(serverEnded_);
    pid = serverPid_;
    conn_.reset();
    bridge_.reset();
    serverEnded_.reset();
    serverPid_ = 0;
    role_.clear();
    // A game counts as started once this launcher's engine is starting or runs (the lobby sent
    // "go" and no self-test or failure stopped it), or the engines play: its hub then ends by itself
    // after telling every engine why, and is never cut short here.
    const Json* p = goInfo_.get("pid");
    std::string phase = state.text("phase");
    bool ours = (p && !p->isNull()) || (goInfo_.get("seat") && !goInfo_.get("error") && !dry);
    started = ours || phase == "playing" || phase == "ended";
  }
  // The bridge of a started game stays open, because its engine still plays through it;
  // gameEnded() closes it.
  if (b && !started) b->close();
  if (c) {
    // Waits until the goodbye is sent and the connection closed, so this must not run on the io
    // thread.
    run([c]() -> Aw<void> {
      co_await c->send(R"({"t":"leave"})");
      co_await c->close();
    }());
  }
  // A hub left in its lobby ends when its host leaves; one that does not within its grace is ended
  // here, without holding up the leave.
  if (pid > 0 && !started && ended)
    std::thread([pid, ended] {
      // The hub gets one second to end by itself after its host has left.
      if (!ended->wait(1)) ::kill(pid, SIGKILL);
    }).detach();
}

Aw<void> Client::reader(std::shared_ptr<MsgConn> c) {
  // Keeps the Client alive for as long as its connection is being read.
  auto self = shared_from_this();
  while (true) {
    auto m = co_await c->recv();
    if (!m) break;
    auto j = parseJSON(*m);
    if (!j || !j->isObject()) {
      // A message that cannot be read goes to the log, and reading goes on with the next one.
      note("error: " + (j ? std::string("not a message: ") + pyStr(*j) : j.error().what()));
      continue;
    }
    // Without this an exception from one message would end the reader, and the connection would no
    // longer be listened to.
    try {
      handle(c, *j);
    } catch (const std::exception& e) {
      note(std::string("error: ") + e.what());
    }
  }
  std::lock_guard g(mu);
  // leave() or a newer connection has taken over; the end of this old one must not change the
  // current game's state.
  if (conn_ != c) co_return;
  conn_.reset();
  // A lobby that loses its connection is shown as closed; in other phases the state stays as it
  // was last received. A reason already given by the lobby wins over the general text.
  if (state.text("phase") == "lobby") {
    Json s = state;
    const Json* why = state.get("why");
    s["phase"] = "closed";
    s["why"] = why && why->truth() ? *why : Json("the connection to the game is gone");
    state = s;
  }
}

// Runs on the io thread, which serves all connections, so it must not block: long work goes to new
// threads, and answers go through sendSoon().
void Client::handle(const std::shared_ptr<MsgConn>& c, const Json& m) {
  std::string t = m.text("t");
  if (t == "state") {
    {
      std::lock_guard g(mu);
      // Each state replaces the last one whole. host() waits for the first state and
      // hostInternet() for the room.
      state = m;
      if (const Json* r = m.get("room"); r && r->truth()) room_ = r->isString() ? std::string(*r->str()) : "";
    }
    modsCheck();
    saveCheck();
  } else if (t == "error") {
    const Json* code = m.get("code");
    const Json* msg = m.get("msg");
    std::lock_guard g(mu);
    err_ = JsonObject{{"code", code ? *code : Json()}, {"msg", msg ? *msg : Json()}};
    noteLocked("error: " + (msg ? pyStr(*msg) : std::string("None")));
  } else if (t == "mod" || t == "save") {
    if (t == "mod")
      if (auto st = takeOffer(*this, m.get("packs")); !st) return note("error: " + st.error().what());
    // Building packs and storing a savegame take time: the reader goes on receiving meanwhile.
    std::weak_ptr<Client> weak = shared_from_this();
    // The thread has its own copy of the message and a weak pointer: if the Client is gone by the
    // time it runs, it does nothing.
    std::thread([weak, m, isMod = t == "mod"] {
      if (auto self = weak.lock()) isMod ? self->modsBuild(m, nullptr) : self->saveStore(m);
    }).detach();
  } else if (t == "go") {
    {
      // One start per lobby connection: a peer cannot start the engine twice.
      std::lock_guard g(mu);
      if (goneConn_.lock() == c) {
        noteLocked("error: a second start of this game is ignored");
        return;
      }
      goneConn_ = c;
    }
    // A start may wait for this launcher's previous engine to end: the reader goes on meanwhile.
    std::weak_ptr<Client> weak = shared_from_this();
    std::weak_ptr<MsgConn> from = c;
    std::thread([weak, m, from] {
      if (auto self = weak.lock()) self->startFrom(m, from);
    }).detach();
  }
}

// The address the engine connects to. In a local network it is the lobby's own; for a game on a
// server a bridge is opened, and the engine gets its port on this computer.
Result<std::string> Client::gameAddress() {
  std::string internet, room, address;
  {
    std::lock_guard g(mu);
    internet = internet_;
    room = room_;
    address = address_;
  }
  if (internet.empty()) return address;
  std::weak_ptr<Client> weak = shared_from_this();
  // The engine has 180 seconds to make its first connection. The report holds a weak pointer,
  // because the bridge may outlive this Client.
  auto b = Bridge::open(io_.get_executor(), internet + "/game/" + room, 180, [weak](const std::string& e) {
    auto self = weak.lock();
    if (!self) return;
    std::lock_guard g(self->mu);
    self->err_ = JsonObject{{"code", "bridge"}, {"msg", "your game could not reach the server: " + e}};
    self->noteLocked("bridge: " + e);
  });
  if (!b) return std::unexpected(b.error());
  std::shared_ptr<Bridge> old;
  {
    std::lock_guard g(mu);
    // The exchange happens under the lock and the closing of the old bridge after it, so mu is not
    // held while closing.
    old = std::move(bridge_);
    bridge_ = *b;
  }
  if (old) old->close();
  return "127.0.0.1:" + std::to_string((*b)->port());
}

// Prepares the game's folder below the savegames and returns it, or an empty text when the name or
// the savegame folder is missing.
std::string Client::gameDir(const Json& go) {
  std::string savesDir;
  Json modData, mods;
  {
    std::lock_guard g(mu);
    savesDir = this->savesDir;
    modData = modData_;
    mods = mods_;
  }
  const Json* gv = go.get("game");
  std::string name = safeID(gv ? *gv : Json());
  if (name.empty() || savesDir.empty()) return "";
  std::string dir = joinPath(savesDir, name);
  (void)mkdirAll(dir);
  std::string path = joinPath(dir, "game.json");
  Json info = readJSONObj(path);
  static const Json none = JsonObject{};
  const Json* sp = go.get("settings");
  const Json& S = sp && sp->isObject() ? *sp : none;
  // Filled in at the first start alone; a later start of the same game keeps the recorded settings
  // and names.
  if (info.obj()->empty()) {
    JsonObject settings;
    for (const char* k : kKnownKeys)
      if (const Json* v = S.get(k)) settings[k] = *v;
    const Json* packs = S.get("packs");
    const Json* names = go.get("names");
    info = JsonObject{{"game", name},
                      {"created", nowStamp()},
                      {"packs", packs && packs->truth() ? *packs : Json(JsonList{})},
                      {"settings", settings},
                      {"names", names ? *names : Json()},
                      {"version", lobbyVersion()}};
  }
  const Json* sm = S.get("mods");
  const Json* md = info.get("mod_data");
  // The packs' documents are stored once, and only if the packs built here are the ones this game
  // uses. savedFilesHere() needs them to continue the game later.
  if (sm && sm->truth() && modData.isString() && mods.get("hash") && equal(*mods.get("hash"), *sm) &&
      !(md && md->truth()))
    info["mod_data"] = modData;
  (void)writeJSONFile(path, info);
  return dir;
}

// Finds the code by searching the error text, so these phrases must match the texts of the
// functions that fail; a reworded message would end up as "other".
std::string startFailureCode(const std::string& text) {
  auto has = [&](const char* part) { return text.find(part) != std::string::npos; };
  if (has("the savegame is not here")) return "save";
  if (has("the packs are not built here")) return "packs";
  if (has("is not built yet") || has("no engine in this build")) return "engine";
  if (has("games run already") || has("a game plays from this safe already")) return "busy";
  return "other";
}

// Runs on a thread of its own, since it may wait and uses the blocking send(). It works out the
// arguments, records them for the page and then starts the engine.
void Client::startFrom(const Json& go, const std::weak_ptr<MsgConn>& from) {
  GoContext ctx;
  {
    std::lock_guard g(mu);
    // Copied under the lock, so the whole start works with one savegame and one set of packs even
    // if the lobby changes them meanwhile.
    ctx.save = save;
    ctx.mods = mods_;
    ctx.settingsPath = settings;
  }
  ctx.address = [this] { return gameAddress(); };
  // Holding go by reference is enough, because command() uses this function before startFrom()
  // returns.
  ctx.saveDir = [this, &go] { return gameDir(go); };
  // A start that fails is told to the lobby, which tells everyone who and why (a code the pages
  // name in their language; the text itself goes to this launcher's log).
  auto failed = [&](const std::string& text) {
    std::string code = startFailureCode(text);
    {
      std::lock_guard g(mu);
      goInfo_ = JsonObject{{"error", text}, {"code", code}};
      noteLocked("the game did not start: " + text);
    }
    consoleWrite(stderr, "lobby: the game did not start: " + text + "\n");
    (void)send(JsonObject{{"t", "nostart"}, {"code", code}});
  };
  auto args = command(go, ctx);
  if (!args) return failed(args.error().what());
  const Json* seat = go.get("seat");
  const Json* humans = go.get("humans");
  const Json* seed = go.get("seed");
  std::vector<std::string> cmd = *args;
  // The prepared command is recorded for the page; startGame() below receives the arguments as
  // they were before it.
  if (hooks.prepare) {
    auto p = hooks.prepare(*args);
    if (!p) return failed(p.error().what());
    cmd = *p;
  }
  bool dry;
  std::shared_ptr<Bridge> b;
  {
    std::lock_guard g(mu);
    // Recorded before the engine runs: a seat without an error already makes leave() treat the
    // game as started. hideKey() is applied to both lists, since snapshot() shows them.
    goInfo_ = JsonObject{{"pid", nullptr},
                         {"seat", seat ? *seat : Json()},
                         {"humans", humans ? *humans : Json()},
                         {"seed", seed ? *seed : Json()},
                         {"args", Json(hideKey(*args))},
                         {"cmd", Json(hideKey(cmd))}};
    dry = this->dry;
    b = bridge_;
  }
  std::string seatText = pyStr(seat ? *seat : Json());
  // In a dry run the start ends here, with everything recorded and no engine started.
  if (dry) return note("the game would start (seat " + seatText + ")");
  {
    // The host may have closed the game while this start was being prepared: no engine is started
    // for a game that is over, and the page says why.
    std::lock_guard g(mu);
    std::string phase = state.text("phase");
    if (phase == "ended" || phase == "closed") {
      std::string why = state.text("why");
      if (why.empty()) why = "the game is over";
      goInfo_["ended"] = why;
      noteLocked("the game ended before it started here: " + why);
      return;
    }
  }
  // The end may come before the process id is known here: it waits for it through this one-place queue.
  auto pidBox = std::make_shared<std::promise<int>>();
  auto pidSeen = pidBox->get_future().share();
  std::weak_ptr<Client> weak = shared_from_this();
  auto pid = hooks.startGame ? hooks.startGame(*args, [weak, pidSeen, b, from](std::string reason) {
    // Blocks until the start below has stored the process id, so an engine that ends at once is
    // still matched with the right number.
    int p = pidSeen.get();
    if (auto self = weak.lock()) self->gameEnded(p, reason, b, from);
    else if (b) b->close();
  })
                             : Result<int>(fail("no engine in this build"));
  if (!pid) {
    // No engine runs; the value releases a callback that might be waiting for the process id.
    pidBox->set_value(-1);
    return failed(pid.error().what());
  }
  pidBox->set_value(*pid);
  {
    std::lock_guard g(mu);
    goInfo_["pid"] = *pid;
    noteLocked("the game started (seat " + seatText + ")");
  }
}

void Client::gameEnded(int pid, const std::string& reason, const std::shared_ptr<Bridge>& b,
                       const std::weak_ptr<MsgConn>& from) {
  std::shared_ptr<MsgConn> told;
  {
    std::lock_guard g(mu);
    // An engine that ends before the game plays (closed at once, or it failed on its way in) keeps
    // the others waiting for it: the lobby is told, and ends the start at once unless the engine
    // had come and said it is ready. Only the game that started it is told: the engine of an
    // earlier game may end late (the next start waits for it), while the next game is starting.
    std::string phase = state.text("phase");
    auto started = from.lock();
    if ((phase == "lobby" || phase == "starting") && started && started == conn_) told = started;
    const Json* p = goInfo_.get("pid");
    // The process id has to match, so the late end of an earlier engine is not shown as the end of
    // the current game.
    if (goInfo_.isObject() && !reason.empty() && p && p->integer() == pid) {
      Json c = goInfo_;
      c["ended"] = reason;
      goInfo_ = c;
    }
    // Forgets the bridge only if it is the one of this game; a later start may already have put in
    // its own.
    if (b && b == bridge_) bridge_.reset();
  }
  if (b) b->close();
  if (!reason.empty()) note("the game ended: " + reason);
  // Without a connection in told this sends nothing.
  sendSoon(told, JsonObject{{"t", "nostart"}, {"code", "ended"}});
}

// Everything the page shows about the game, taken under one lock so that the parts fit together.
// Empty texts become null.
Json Client::snapshot() {
  auto orNull = [](const std::string& s) { return s.empty() ? Json() : Json(s); };
  const char* env = std::getenv("ZORBEL_SERVER");
  // Looked up before the lock is taken, so other threads do not wait for it.
  auto addrs = lanAddresses();
  std::lock_guard g(mu);
  // The command is taken out here and returned separately, as one line of text and as a list. The
  // local paths of packs and savegame are left out below.
  Json go = goInfo_.isObject() ? copyWithout(goInfo_, "cmd") : Json();
  const Json* cmd = goInfo_.get("cmd");
  std::string cmdText;
  if (cmd && cmd->isList())
    for (auto& a : *cmd->list()) cmdText += (cmdText.empty() ? "" : " ") + pyStr(a);
  const Json* you = state.get("you");
  JsonList log(log_.begin(), log_.end());
  return JsonObject{{"role", orNull(role_)},
                    {"address", orNull(address_)},
                    {"internet", orNull(internet_)},
                    {"room", orNull(room_)},
                    {"server", env && *env ? std::string(env) : relayEndpoint()},
                    {"state", state.isObject() ? state : Json()},
                    {"error", err_},
                    {"you", you ? *you : Json()},
                    {"mods", copyWithout(mods_, "dir")},
                    {"offer", offerView(*this)},
                    {"save", copyWithout(save, "path")},
                    {"go", go},
                    {"cmd", cmd && cmd->isList() ? Json(cmdText) : Json()},
                    {"argv", cmd && cmd->isList() ? *cmd : Json()},
                    {"log", std::move(log)},
                    {"version", lobbyVersion()},
                    {"addresses", Json(addrs)},
                    {"lobbyPort", Json(zorbel::kLobbyPort)},
                    {"connected", conn_ != nullptr}};
}

namespace {
std::size_t collect(char* p, std::size_t size, std::size_t n, void* out) {
  auto* s = static_cast<std::string*>(out);
  std::size_t k = size * n;
  // Keeps at most 4194304 bytes (4 MiB). The full count is returned even when nothing more fits,
  // because curl aborts the transfer if a write function returns less.
  std::size_t room = s->size() < 4194304 ? 4194304 - s->size() : 0;
  s->append(p, std::min(k, room));
  return k;  // a longer body is cut, not failed
}
}  // namespace

Result<JsonList> relayRooms(const std::string& relay) {
  auto bad = [&](const std::string& why) {
    return fail(toldFailure(msgError("the server {server} does not answer", {{"server", relay}}), why));
  };
  auto u = parseWsUrl(relay);
  if (!u) return bad(u.error().what());
  std::string scheme = relay.substr(0, relay.find("://"));
  std::string low = lowerAscii(scheme);
  scheme = low == "wss" ? "https" : low == "ws" ? "http" : scheme;
  // An IPv6 address needs its brackets in the new address, or its colons would be read as the
  // start of a port.
  std::string host = u->host.find(':') != std::string::npos ? "[" + u->host + "]" : u->host;
  std::string url = scheme + "://" + host + (u->portGiven ? ":" + std::to_string(u->port) : "") + "/rooms";
  auto lib = curlLib();
  if (!lib) return bad(lib.error().what());
  const CurlLib& cl = **lib;
  std::string body;
  CurlGot got = cl.get({.url = url.c_str(), .timeoutMs = 8000L, .onBody = collect, .body = &body});
  if (!got.handle) return bad("no HTTP client");
  if (got.rc != CURLE_OK) return bad(cl.easy_strerror(got.rc));
  long status = got.status;
  if (status != 200) return bad(std::to_string(status) + " " + std::string(statusText(int(status))));
  auto j = parseJSON(body);
  if (!j) return bad(j.error().what());
  if (!j->isList()) return bad("not a list of games");
  JsonList out;
  // Entries without a room code are skipped, because joinInternet() needs one to enter a game.
  for (auto& e : *j->list())
    if (const Json* r = e.isObject() ? e.get("room") : nullptr; r && r->truth()) out.push_back(e);
  return out;
}

}  // namespace mp
