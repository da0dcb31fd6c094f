// Message framing: length-prefixed frames on raw TCP and their reader that grows a message only as
// its bytes arrive, the hub's sockets with their deadlines and its outgoing queue, and the websocket
// client with TLS for "wss". Websockets are Beast's on both sides (the hub's side in mp/hub_ws.h);
// the hub keeps its own queue in front of Beast, so producers never wait and every byte that waits
// counts against the per-connection, per-address and total bounds, and its own timers close a socket
// whose peer does not keep up.
#pragma once
#include "core/asio.h"

#include <boost/asio/ssl.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "mp/mpbase.h"

namespace mp {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
template <class T>
using Aw = asio::awaitable<T>;
using SteadyTime = std::chrono::steady_clock::time_point;

inline constexpr std::size_t kMaxTcpMessage = 67108864;  // 64 MiB
inline constexpr std::size_t kBigMessage = 1048576;      // above this a message needs the permit
inline constexpr std::string_view kEOF = "EOF";
inline constexpr std::string_view kTooBig = "message too big";
inline constexpr std::string_view kBadFrame = "not a WebSocket frame a client sends";

// Where the readers take their bytes from: a socket with deadlines, a TLS stream, or memory.
struct ByteSource {
  virtual ~ByteSource() = default;
  // At least one byte, or 0 and an error (EOF at the end of the stream).
  virtual Aw<std::size_t> readSome(char* p, std::size_t n, std::string& err) = 0;
};

// A buffered reader; bytes that follow a handshake stay in it for the message reader.
class BufReader {
 public:
  BufReader(ByteSource& src, std::size_t cap) : src_(src), buf_(cap) {}
  Aw<Status> readFull(char* p, std::size_t n);
  Aw<Status> readByte(char& c);
  std::size_t buffered() const { return end_ - pos_; }
  // Hands over the bytes read ahead (they belong to whoever reads the stream next).
  std::string takeBuffered();

 private:
  ByteSource& src_;
  std::vector<char> buf_;
  std::size_t pos_ = 0, end_ = 0;
};

// Called before each 64 KiB step of a big message; start is set on the first call of a message.
using BigHook = std::function<Aw<void>(bool start)>;

// Appends exactly n bytes in steps of at most 64 KiB, calling progress before each.
Aw<Status> readGrow(BufReader& r, std::string& buf, std::size_t n, const BigHook* progress);

// One websocket frame (a client's masked close, written beside Beast's stream).
std::string wsFrame(int opcode, std::string_view payload, bool masked);
std::string lenFrame(std::string_view payload);

// One length-prefixed message; the announced length is checked first and the buffer grows with
// the bytes that really come.
Aw<Result<std::string>> lenRead(BufReader& r, std::size_t limit, std::string_view tooBig);

// An async lock that several coroutines (on any thread) may wait for.
class AsyncSemaphore {
 public:
  explicit AsyncSemaphore(int n) : free_(n) {}
  Aw<void> acquire();
  bool tryAcquire();
  void release();

 private:
  struct Waiter;
  std::mutex mu_;
  int free_;
  std::deque<std::shared_ptr<Waiter>> waiters_;
};

// The socket of one hub connection with its deadlines. Reads and writes run on its strand; an
// expired deadline closes the socket, which ends the pending operations.
class HubSocket : public ByteSource, public std::enable_shared_from_this<HubSocket> {
 public:
  using Strand = asio::strand<asio::io_context::executor_type>;
  HubSocket(tcp::socket s, Strand strand);
  tcp::socket sock;
  Strand strand;

  // Read deadline rules of a hub connection: a standing deadline until the connection joins, then
  // the idle limit (websockets) or none (raw TCP); `until` bounds a big message's reads.
  bool joined = false;
  double idle = 0;
  std::optional<SteadyTime> standing, until;
  void join();
  // The hub's number of the place this connection holds (0: a place for a plain page).
  std::uint64_t place = 0;

  // A write's deadline for the stream under a websocket (unset: 30 s for each write).
  std::optional<SteadyTime> writeUntil;

  Aw<std::size_t> readSome(char* p, std::size_t n, std::string& err) override;
  Aw<Status> writeAll(const std::vector<asio::const_buffer>& bufs, SteadyTime deadline);
  // The deadline timers around one read or write on sock: armRead is false (and the socket closed)
  // when the read deadline has passed already.
  bool armRead();
  void disarmRead();
  void armWrite(SteadyTime deadline);
  void disarmWrite();
  void closeNow();
  bool closed() const { return closed_; }

 private:
  asio::steady_timer rdTimer_, wrTimer_;
  bool rdArmed_ = false;
  bool closed_ = false;
};

struct HubWs;

// The hub's outgoing queue of one connection: producers append and never wait for the network;
// one writer task sends everything queued: on raw TCP length-prefixed frames with one gathered
// write, on a websocket each message through Beast. What waits to be sent (queued or on its way) is
// bounded per connection, per peer address and in all: a peer that does not read is cut rather than
// let the hub grow. The hub's pings are not queued one by one (one waits at most); pongs are
// Beast's, one at a time while the connection reads.
class OutConn : public Sink, public std::enable_shared_from_this<OutConn> {
 public:
  // peer: the client's address as the hub counts it (the forwarded one behind a trusted proxy);
  // empty: the socket's remote address.
  static std::shared_ptr<OutConn> make(std::shared_ptr<HubSocket> s, std::string peer = {});
  static std::shared_ptr<OutConn> make(std::shared_ptr<HubWs> ws, std::string peer = {});
  ~OutConn() override;
  void write(std::string_view msg) override;
  void writeFramed(Framed& f) override;
  void close() override;
  void ping();
  bool waitDone(double seconds);  // blocking; true when the writer has ended
  bool done() const { return done_.load(); }
  bool closing();
  std::shared_ptr<HubSocket> sock() const { return s_; }
  static constexpr std::size_t kMaxQueued = 33554432;        // one connection
  static constexpr std::size_t kMaxPeerQueued = 67108864;    // the connections of one address
  static constexpr std::size_t kMaxTotalQueued = 268435456;  // all connections
  // The bytes all connections hold now (queued or being written).
  static std::size_t queuedInAll();

 private:
  OutConn(std::shared_ptr<HubSocket> s, std::shared_ptr<HubWs> ws, std::string peer);
  static std::shared_ptr<OutConn> start(std::shared_ptr<OutConn> o);
  void enqueue(std::string bytes);  // a message as it goes out (raw TCP: framed)
  Aw<void> run();
  Aw<Status> send(std::vector<std::string>& batch, bool ping);
  Aw<void> closeWs();
  void wake();
  bool charge(std::size_t n);  // under mu_; false when a bound would be passed
  void cut();                  // under mu_: nothing more is sent, the socket closes
  std::shared_ptr<HubSocket> s_;
  std::shared_ptr<HubWs> ws_;  // null: raw TCP
  std::string peer_;  // the remote address: the key of the per-peer bound
  std::mutex mu_;
  std::vector<std::string> buf_;
  bool ping_ = false;  // a ping waits
  std::size_t queued_ = 0;    // bytes of buf_
  std::size_t inFlight_ = 0;  // bytes of the batch being written
  bool closing_ = false;
  bool cut_ = false;
  std::atomic<bool> woken_{false};
  asio::steady_timer wake_;
  std::atomic<bool> done_{false};
  std::mutex doneMu_;
  std::condition_variable doneCv_;
};

// A message connection as the lobby client and the relay bridge use it.
struct MsgConn {
  virtual ~MsgConn() = default;
  virtual Aw<Status> send(std::string payload) = 0;
  virtual Aw<Result<std::string>> recv() = 0;
  virtual Aw<void> close() = 0;
};

// A client stream: plain TCP or TLS, with the operations the connections need.
struct ClientStream : ByteSource {
  virtual Aw<Status> writeAll(std::string_view bytes) = 0;
  virtual void shut() = 0;
};

class TcpConn : public MsgConn {
 public:
  TcpConn(std::unique_ptr<ClientStream> s, std::size_t bufSize = 65536);
  Aw<Status> send(std::string payload) override;
  Aw<Result<std::string>> recv() override;
  Aw<void> close() override;

 private:
  std::unique_ptr<ClientStream> c_;
  BufReader r_;
  AsyncSemaphore mu_{1};
};

// A client websocket ("ws" or "wss"): the handshake, the framing, the answers to pings and the
// closing handshake are Beast's; its operations run on the connection's own strand, so senders and
// the reader may sit on any thread.
class WsConn : public MsgConn {
 public:
  struct Stream;
  explicit WsConn(std::unique_ptr<Stream> s);
  ~WsConn() override;
  Aw<Status> send(std::string payload) override;
  Aw<Result<std::string>> recv() override;
  Aw<void> close() override;

 private:
  std::unique_ptr<Stream> s_;
  AsyncSemaphore mu_{1};  // one write (message or close) at a time
  std::atomic<bool> closed_{false};
};

// An accepted plain TCP connection as a TcpConn.
std::unique_ptr<TcpConn> tcpConnOf(tcp::socket s);
// Connects by TCP (no-delay) for a TcpConn.
Aw<Result<std::unique_ptr<TcpConn>>> tcpDial(std::string host, int port, double timeout = 10);
// Opens a websocket to a "ws://" or "wss://" URL.
Aw<Result<std::unique_ptr<WsConn>>> wsDial(std::string url);
struct ParsedUrl {
  bool secure = false;
  std::string host;  // without brackets
  int port = 0;
  bool portGiven = false;
  std::string path;
};
Result<ParsedUrl> parseWsUrl(std::string_view url);
std::string hostLine(const ParsedUrl& u);

}  // namespace mp
