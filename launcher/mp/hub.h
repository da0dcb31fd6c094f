// The hub behind `serve`: one port for raw engine connections, websockets and a few plain pages;
// the single game or the public rooms; limits per address and in all, the big-message permit,
// drain and shutdown, the status document and the watchdog.
#pragma once
#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mp/mpserver.h"
#include "mp/ws.h"

namespace mp {

struct HttpHead {
  std::string path = "/";
  std::map<std::string, std::string> headers;  // names trimmed and lower case
  std::string get(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};
// A request head from "GET " up to and including its empty line.
HttpHead parseHead(std::string_view raw);
inline constexpr std::size_t kMaxHead = 16385;

bool privateIP(const asio::ip::address& a);
std::string addrKey(const asio::ip::address& a);
std::optional<asio::ip::address> parseIP(std::string_view s);

struct AddrState {
  int conns = 0;
  std::vector<double> opened;
  std::vector<double> misses;
};

struct RoomChoice {
  std::shared_ptr<GameServer> room;
  std::string code, text;
};

class MpHub : public HubCore {
 public:
  MpHub(MpArgs args, Clock& c, AsyncLog& l, asio::io_context& io);
  ~MpHub() override;

  asio::io_context& io;
  std::shared_ptr<GameServer> one;
  int conns = 0;
  std::map<std::string, AddrState> addrs;
  double firstBytes = 30, wsIdle = 600, wsPing = 25, bigStep = 15;
  int maxConns = 512, maxPerAddr = 48;
  // Beyond maxConns a few connections may still ask for the plain pages (/healthz, /status), so
  // the hub stays observable while its caps hold; they get a short deadline for their head.
  int pageConns = 0, pageReserve = 16;
  double pageHeadTime = 5;
  AsyncSemaphore permit{1};
  // Connections holding a place that have not joined a game or a lobby yet, oldest first. When
  // every place is taken a newcomer takes the oldest one's place and that connection is closed,
  // so connections that never speak hold places only while nobody else needs them.
  struct Place {
    std::uint64_t seq = 0;
    bool evicted = false;
    std::weak_ptr<HubSocket> sock;
  };
  std::map<std::uint64_t, std::shared_ptr<Place>> waiting;
  std::uint64_t placeSeq = 0;
  bool evictWaiting();
  std::vector<std::shared_ptr<tcp::acceptor>> listeners;
  std::atomic<bool> quitting{false};

  // Limits and addresses (public mode for the per-address ones).
  bool trusted(const asio::ip::address& a) const;
  std::string clientAddr(const std::string& remote, const std::string& xff) const;
  // 1: a place (maybe one taken from a waiting connection); 2: a place for a plain page only;
  // 0: refused.
  int connIn();
  void connOut(bool pageOnly = false);
  bool addrIn(const std::string& addr);
  void addrOut(const std::string& addr);
  std::pair<std::string, std::string> mayOpen(const std::string& addr);
  bool missed(const std::string& addr, bool add);
  void tidy(const std::string& addr);
  void sweep();

  // Rooms and pages (under the lock).
  std::shared_ptr<GameServer> openRoom(bool listed, const std::string& addr, bool longCode);
  std::vector<std::string> openGames() const;  // compact JSON records
  RoomChoice chooseRoom(const std::string& firstMsg, const std::string& addr);
  std::string status();
  // The plain page for a path: status line, type and body.
  struct Page {
    std::string status, type, body;
  };
  Page page(const std::string& path);

  void drain();
  void undrain();
  // Tells every game the end (the single game's reason: why) and waits for their last bytes
  // (blocking; not on the hub's threads).
  void shutdown(const std::string& why = "the server was stopped");
  // Once: the shutdown with that reason on a thread of its own, then the process ends.
  void endProcess(const std::string& why);
  std::string discoveryAnswer();
  // Whether a discovery request from this sender gets an answer: only from loopback and this
  // machine's own networks (the LAN), and at most lanRate answers a second in all, so a forged
  // sender cannot make the hub flood a stranger with answers.
  bool lanAnswerAllowed(const asio::ip::address& from);
  int lanRate = 20;
  double lanSecond = -1;
  int lanAnswered = 0;

  // Network side.
  Status listen();
  void startAccepting();
  Aw<void> handle(std::shared_ptr<HubSocket> s, std::string peer, bool pageOnly = false);
  Aw<std::vector<std::shared_ptr<Sink>>> ticker(std::shared_ptr<GameServer> gs);
  void startWatchdog();
  void startSignals();
  void closeListeners();
  Aw<void> finder(std::shared_ptr<asio::ip::udp::socket> sock);

 private:
  // The steps of handle: one connection's state, the raw TCP game, the HTTP head, the websocket and
  // a public lobby's first message that chooses the room.
  struct ConnCtx;
  using Recv = std::function<Aw<Result<std::string>>(std::size_t)>;
  void releasePermit(ConnCtx& c);
  void refusePageOnly();
  Aw<void> serveTcp(std::shared_ptr<HubSocket> s, BufReader& r, const char* first);
  Aw<void> serveHttp(BufReader& r, ConnCtx& c);
  Aw<void> serveWebsocket(BufReader& r, const HttpHead& hd, ConnCtx& c);
  void startPings(std::shared_ptr<OutConn> out, std::shared_ptr<std::atomic<bool>> stop);
  Aw<void> serveChosenRoom(std::shared_ptr<OutConn> out, std::shared_ptr<HubSocket> s, Recv& recv,
                           const std::string& addr);
  Aw<void> serveGame(std::shared_ptr<GameServer> gs, std::shared_ptr<OutConn> out, std::shared_ptr<HubSocket> s,
                     std::function<Aw<Result<std::string>>(std::size_t)> recv, std::string addr);
  Aw<void> acceptLoop(std::shared_ptr<tcp::acceptor> acc);
  std::vector<asio::ip::address> trusted_;
  std::thread watchdog_;
  // Runs the shutdown after INT or TERM and ends the process; the hub outlives it (its destructor
  // waits for it), since a single game can end on its own while the shutdown still reads the hub.
  std::thread stopper_;
  std::atomic<bool> stopping_{false};
  std::unique_ptr<asio::signal_set> signals_;
};

int serveRun(const MpArgs& a);
// Parses the options of `serve`; a message (and exit code 2) when they are wrong or help is asked.
Result<MpArgs> parseServeArgs(const std::vector<std::string>& args);
std::string serveUsage();

}  // namespace mp
