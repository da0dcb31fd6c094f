// The lockstep game server: seats and joining, the line protocol, pacing in frame batches, waits for
// lost players, state hashes and desyncs, the end of a game and its replayable log. All state is
// touched under the hub lock only; sending appends to the connections' queues and never blocks.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "mp/mpbase.h"

namespace mp {

struct GameServer;
struct Lobby;
struct LobbyConn;

// What the game servers share of the hub: options, clock, lock, log, counters and rooms.
struct HubCore {
  MpArgs a;
  Clock& clock;
  AsyncLog& log;
  std::timed_mutex mu;  // the one lock over all rooms, games, lobbies, addresses and counters
  HubStats stats;
  std::atomic<std::int64_t> loose{0};  // failures caught outside the lock
  bool draining = false, closing = false;
  std::vector<std::shared_ptr<Sink>> ending;  // queues of games that ended during shutdown
  std::map<std::string, std::shared_ptr<GameServer>> rooms;
  double lobbyIdle = 0;  // 0: 7,200 s
  double lobbyMax = 0;   // 0: 21,600 s
  std::int64_t dataMax = 0;
  // Runs a step later, outside the lock (closing a given-up engine's queue). Tests may leave it empty.
  std::function<void(double seconds, std::function<void()>)> later;

  HubCore(MpArgs args, Clock& c, AsyncLog& l) : a(std::move(args)), clock(c), log(l) {}
  virtual ~HubCore() = default;
  double mono() { return clock.mono(); }
  void note(std::string_view text);
  // Runs a step of game work under the hub lock; a failure inside is counted and logged and the
  // answer is true.
  bool guard(const char* name, const std::function<void()>& step);
  // The same for a caller that holds the lock already.
  bool guardHeld(const char* name, const std::function<void()>& step);
  // Whether the lobbies hold more pack and savegame data than the hub allows (public hubs only);
  // addr: the address key whose lobbies are counted for its own share.
  bool overBudget(const std::string& addr) const;
  double lobbyIdleLimit() const { return lobbyIdle > 0 ? lobbyIdle : 7200; }
  double lobbyMaxLife() const { return lobbyMax > 0 ? lobbyMax : 21600; }
};

// One engine connection.
struct MpClient {
  std::shared_ptr<Sink> out;
  int seat = -1;
  std::int64_t at = 0;
  bool ready = false, bye = false, gone = false, silent = false, dropNow = false, goneSent = false;
  double lostAt = -1, heard = 0, awayAt = -1;
  std::string token;
  std::vector<double> rtts;  // the last 8 round trips, oldest first
  std::string leadSaid;
  int proto = 1;
  int waitS = 0;

  bool live() const { return !bye && !gone; }
  int rttFrames(bool worst) const;
  void send(std::string_view msg) const {
    if (!gone && !bye && out) out->write(msg);
  }
};

struct Input {
  int seat;
  std::string cmd, args;
  bool live;
};

struct SentLine {
  std::int64_t f;
  std::string line;
};

// The state of one game's clock task between steps.
struct ClockState {
  double target = 0;
  double last = 0;
  double lastPing = 0;
  int lead = -1;
};

// One connection as the game server's reading loop keeps it.
struct ConnState {
  std::shared_ptr<MpClient> client;
  std::shared_ptr<LobbyConn> lobby;  // set on the first lobby message
  std::string addr;
  std::size_t limit = 4096;
  bool joined = false;
  bool stop = false;
};

struct GameServer : std::enable_shared_from_this<GameServer> {
  HubCore& h;
  const MpArgs& a;
  std::string room;
  int seats = 0;
  std::unique_ptr<Lobby> lobby;
  double goAt = -1, born = 0, opened = 0, startAt = 0;
  std::map<int, std::shared_ptr<MpClient>> clients;
  std::optional<std::string> params;
  bool started = false, stopped = false, ended = false, listed = true;
  std::vector<std::shared_ptr<Sink>> outs;
  std::map<std::int64_t, std::vector<Input>> pending;
  std::map<int, std::int64_t> held;
  std::int64_t sent = 0;
  std::vector<SentLine> recent;
  std::size_t recentAt = 0;
  std::int64_t keptTo = 0;
  std::map<std::int64_t, std::map<int, std::string>> hashes, parts;
  std::map<std::int64_t, std::string> agreed, agParts;
  std::FILE* log = nullptr;
  std::map<int, std::string> keys;
  std::string addr;
  std::set<std::string> banned;
  std::string endWhy, over;
  std::vector<std::string> seatInfo, departs;
  std::int64_t resumes = 0;

  GameServer(HubCore& hub, std::string roomCode);
  ~GameServer();
  static std::shared_ptr<GameServer> make(HubCore& hub, std::string roomCode);

  // The connection's steps; each runs under the hub lock (the caller's guard).
  void open(ConnState& c, std::shared_ptr<Sink> out);  // sets c.stop when the game has ended
  void incoming(ConnState& c, const std::string& msg);  // one message; sets c.stop to end
  void connEnd(ConnState& c);
  // A transport error on the connection ("message too big" and the like are noted).
  void readFailed(ConnState& c, const std::string& err, bool noted);

  Status message(const std::shared_ptr<MpClient>& c, std::string_view line);
  Status hello(const std::shared_ptr<MpClient>& c, std::string_view rest);
  void resume(const std::shared_ptr<MpClient>& c, std::string_view rest);
  void note(std::string_view text);
  std::vector<int> seatOrder() const;
  bool allProto(int n) const;
  void sendAll(std::string_view msg);
  void start();

  // Pacing.
  bool tick(ClockState& st);
  void advance(std::optional<double> limit);
  int lead() const;
  bool paused();
  void waitFor(MpClient& c);
  void seatGone(MpClient& c);
  void lost(MpClient& c);

  // Hashes and the end.
  void hash(int seat, std::int64_t frame, const std::string& hex);
  bool checkFrame(std::int64_t frame, const std::vector<int>& liveSeats);
  void checkHashes();
  void desync(std::int64_t frame, const std::string& detail, const std::vector<std::string>& list);
  std::string desyncNote(std::int64_t frame, const std::string& detail, const std::vector<std::string>& list);
  std::optional<std::vector<std::string>> partsDiffer(std::int64_t frame, const std::vector<int>& seatsIn);
  std::vector<std::shared_ptr<Sink>> finish();
  void depart(int seat, std::string_view word);
  std::string summary(std::string_view why) const;
  void logHead();
  void logInput(std::int64_t frame, const Input& in);

 private:
  std::vector<int> liveSeats() const;
  std::vector<std::shared_ptr<MpClient>> liveClients() const;
};

std::map<std::string, std::string> paramsMap(std::string_view line);
bool hashText(std::string_view s);
std::optional<std::map<std::string, std::string>> partsMap(std::string_view text);
std::vector<std::string> differing(const std::vector<std::map<std::string, std::string>>& maps);
std::string replayCommand(std::string_view paramLine);
// Whether an input of this kind may stand in the server log, which the engine replays as a script.
bool replayableInput(std::string_view kind);

}  // namespace mp
