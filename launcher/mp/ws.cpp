/*
 * Carries whole messages over raw TCP, each behind a four-byte length, and over WebSocket, for the
 * hub's end and the client's. On the hub's side OutConn queues messages under a mutex and its
 * coroutine run() sends them in batches on the socket's strand, while one budget shared by all
 * connections limits the bytes they hold. HubSocket closes itself when a read or write outlasts
 * its deadline. On the client's side tcpDial and wsDial connect and hand back a TcpConn or WsConn,
 * whose sends take their turn at an AsyncSemaphore.
 */
#include "mp/ws.h"

#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <chrono>
#include <atomic>
#include <thread>
#include <map>

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "core/json.h"
#include "core/text.h"
#include "mp/hub_ws.h"

namespace mp {
namespace {

using asio::redirect_error;
using asio::use_awaitable;
using boost::system::error_code;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

// End of stream gets the fixed text kEOF, the same that the readers below give for a read of no
// bytes without an error, so callers have one text to compare with.
std::string errText(const error_code& ec) {
  if (ec == asio::error::eof) return std::string(kEOF);
  return ec.message();
}


}  // namespace

// ---------------------------------------------------------------------------------------------
// Readers

Aw<Status> BufReader::readFull(char* p, std::size_t n) {
  // Serves from the buffer first and refills it only when it is empty, so bytes keep their order.
  // With a 4096-byte buffer holding 100 bytes, a call for 10000 copies those 100 and reads
  // straight into p until fewer than 4096 are wanted, then goes through the buffer again. On a
  // failure the bytes already placed in p are lost to the caller.
  while (n > 0) {
    if (pos_ == end_) {
      std::string err;
      if (n >= buf_.size()) {
        std::size_t k = co_await src_.readSome(p, n, err);
        if (k == 0) co_return fail(err.empty() ? std::string(kEOF) : err);
        p += k;
        n -= k;
        continue;
      }
      std::size_t k = co_await src_.readSome(buf_.data(), buf_.size(), err);
      if (k == 0) co_return fail(err.empty() ? std::string(kEOF) : err);
      pos_ = 0;
      end_ = k;
    }
    std::size_t k = std::min(n, end_ - pos_);
    std::memcpy(p, buf_.data() + pos_, k);
    pos_ += k;
    p += k;
    n -= k;
  }
  co_return Status{};
}

Aw<Status> BufReader::readByte(char& c) { co_return co_await readFull(&c, 1); }

// Hands over what was read from the source but not yet asked for, so that another reader can go on
// from there. The buffer is empty afterwards.
std::string BufReader::takeBuffered() {
  std::string out(buf_.data() + pos_, end_ - pos_);
  pos_ = end_ = 0;
  return out;
}

// Appends n bytes to buf in steps of at most 64 KiB, so that a large announced length takes memory
// only as the bytes arrive: 150000 comes as 65536, 65536 and 18928. The hook runs before each
// step. A failure empties buf altogether, along with anything it held before the call.
Aw<Status> readGrow(BufReader& r, std::string& buf, std::size_t n, const BigHook* progress) {
  while (n > 0) {
    std::size_t step = std::min<std::size_t>(n, 65536);
    if (progress && *progress) co_await (*progress)(false);
    std::size_t at = buf.size();
    buf.resize(at + step);
    auto st = co_await r.readFull(buf.data() + at, step);
    if (!st) {
      buf.clear();
      co_return st;
    }
    n -= step;
  }
  co_return Status{};
}

// Builds one unfragmented frame. The reserve covers the longest header: 2 bytes, 8 of length and 4
// of mask. The length takes the shortest form, high byte first: 125 fits the second byte, 300
// becomes 126, 1, 44, and 65536 becomes 127 and eight bytes.
std::string wsFrame(int opcode, std::string_view payload, bool masked) {
  std::string f;
  f.reserve(payload.size() + 14);
  f += char(0x80 | (opcode & 15));
  std::uint64_t n = payload.size();
  char m = masked ? char(0x80) : char(0);
  if (n < 126) {
    f += char(m | char(n));
  } else if (n <= 65535) {
    f += char(m | 126);
    f += char(n >> 8);
    f += char(n & 255);
  } else {
    f += char(m | 127);
    for (int i = 7; i >= 0; --i) f += char((n >> (8 * i)) & 255);
  }
  if (!masked) {
    f.append(payload);
    return f;
  }
  unsigned char key[4];
  // WebSocket wants each client frame masked with a fresh unpredictable key, so without random
  // bytes this throws rather than send with a poor one.
  if (RAND_bytes(key, 4) != 1) throw std::runtime_error("no secure random bytes");
  f.append(reinterpret_cast<char*>(key), 4);
  std::size_t at = f.size();
  f.append(payload);
  for (std::size_t i = 0; i < payload.size(); ++i) f[at + i] = char(f[at + i] ^ key[i & 3]);
  return f;
}

// The length goes low byte first, the reverse of a WebSocket header: 300 becomes 44, 1, 0, 0. It
// counts the payload without itself and has 32 bits, so a payload must stay under 4 GiB.
std::string lenFrame(std::string_view payload) {
  std::string f;
  f.reserve(payload.size() + 4);
  std::uint32_t n = std::uint32_t(payload.size());
  for (int i = 0; i < 4; ++i) f += char((n >> (8 * i)) & 255);
  f.append(payload);
  return f;
}

// The message lives in one of two forms, msg or tcp. A framed text has at least its four length
// bytes, so an empty tcp means it was not converted yet.
std::string_view Framed::payload() const {
  if (!tcp.empty()) return std::string_view(tcp).substr(4);
  return msg;
}

// Converts once, and later calls return the same bytes, so one message for many TCP connections is
// framed a single time. The swap frees msg where clear() could keep its memory. A view got from
// payload() before the conversion is no longer valid after it.
const std::string& Framed::lenForm() {
  if (tcp.empty()) {
    tcp = lenFrame(msg);
    std::string().swap(msg);
  }
  return tcp;
}

// The announced length is checked against the limit before memory is taken for the message. A
// length of 0 gives an empty message, not an error.
Aw<Result<std::string>> lenRead(BufReader& r, std::size_t limit, std::string_view tooBig) {
  unsigned char hd[4];
  if (auto st = co_await r.readFull(reinterpret_cast<char*>(hd), 4); !st) co_return fail(st.error());
  std::uint32_t n = std::uint32_t(hd[0]) | std::uint32_t(hd[1]) << 8 | std::uint32_t(hd[2]) << 16 | std::uint32_t(hd[3]) << 24;
  if (n > limit) co_return fail(std::string(tooBig));
  std::string msg;
  if (auto st = co_await readGrow(r, msg, n, nullptr); !st) co_return fail(st.error());
  co_return msg;
}

// A peer's proper close and a bare end of the stream both count as the end, so the hub's callers
// need not tell them apart.
std::string hubWsError(const error_code& ec) {
  if (ec == websocket::error::closed || ec == asio::error::eof) return std::string(kEOF);
  if (ec == websocket::error::message_too_big) return std::string(kTooBig);
  if (ec == websocket::condition::protocol_violation) return std::string(kBadFrame);
  return ec.message();
}

// ---------------------------------------------------------------------------------------------
// Async semaphore: a waiter is woken by cancelling its timer; it also looks again every 50 ms, so
// a wake-up that races its wait costs a little time, never a hang.

struct AsyncSemaphore::Waiter {
  // Set by the releasing thread and read by the waiting coroutine, hence atomic. It alone says
  // that the permit was handed over; the timer merely wakes.
  std::atomic<bool> granted{false};
  asio::steady_timer t;
  explicit Waiter(asio::any_io_executor ex) : t(ex) {}
};

// Takes a free permit at once or joins the end of the queue. Waiters are served in the order they
// came.
Aw<void> AsyncSemaphore::acquire() {
  auto ex = co_await asio::this_coro::executor;
  auto w = std::make_shared<Waiter>(ex);
  {
    std::lock_guard lk(mu_);
    if (free_ > 0) {
      --free_;
      co_return;
    }
    waiters_.push_back(w);
  }
  // A wake-up proves nothing by itself, since the timer may just have run out, so the loop goes on
  // until the permit is granted.
  while (!w->granted.load()) {
    w->t.expires_after(std::chrono::milliseconds(50));
    error_code ec;
    co_await w->t.async_wait(redirect_error(use_awaitable, ec));
  }
}

bool AsyncSemaphore::tryAcquire() {
  std::lock_guard lk(mu_);
  if (free_ <= 0) return false;
  --free_;
  return true;
}

// With someone waiting, the permit passes directly to the first in the queue and free_ stays as it
// is. If A releases while B waits, a C that comes later finds free_ at 0 and cannot overtake B.
void AsyncSemaphore::release() {
  std::shared_ptr<Waiter> w;
  {
    std::lock_guard lk(mu_);
    if (waiters_.empty()) {
      ++free_;
      return;
    }
    w = waiters_.front();
    waiters_.pop_front();
  }
  // The grant is stored before the cancel is posted, so a waiter woken by it finds the permit and
  // does not sleep again.
  w->granted.store(true);
  // The cancel is posted to the waiter's executor instead of being called from the releasing
  // thread. The captured w keeps the timer alive should the waiter have gone on already.
  asio::post(w->t.get_executor(), [w] { w->t.cancel(); });
}

// ---------------------------------------------------------------------------------------------
// Hub sockets and the outgoing queue

HubSocket::HubSocket(tcp::socket s, Strand st) : sock(std::move(s)), strand(st), rdTimer_(st), wrTimer_(st) {}

// From here armRead uses the idle limit in place of the standing deadline. With an idle of 0 the
// standing one is dropped, so reads wait without limit unless until is set.
void HubSocket::join() {
  if (joined) return;
  joined = true;
  if (idle == 0) standing.reset();
}

// Picks the deadline of the next read. After join() that is now plus idle, or until if it comes
// sooner: with idle 8 and until 3 seconds away, the read gets 3. Before it, until goes ahead of
// standing. Returns false, with the socket closed, if the deadline has passed already.
bool HubSocket::armRead() {
  std::optional<SteadyTime> dl;
  auto now = std::chrono::steady_clock::now();
  if (joined && idle > 0) {
    dl = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(idle));
    if (until && *until < *dl) dl = until;
  } else {
    dl = until ? until : standing;
  }
  rdArmed_ = false;
  if (!dl) return true;
  if (now >= *dl) {
    closeNow();
    return false;
  }
  rdArmed_ = true;
  rdTimer_.expires_at(*dl);
  SteadyTime d = *dl;
  // Cancelling the timer ends the wait with an error, and the socket then stays open. The captured
  // self keeps the socket alive for as long as the wait is pending.
  rdTimer_.async_wait([self = shared_from_this(), d](const error_code& e) {
    if (!e && std::chrono::steady_clock::now() >= d) self->closeNow();
  });
  return true;
}

void HubSocket::disarmRead() {
  if (rdArmed_) rdTimer_.cancel();
  rdArmed_ = false;
}

// Has a timer of its own because a read and a write can be under way together, each with its own
// deadline.
void HubSocket::armWrite(SteadyTime deadline) {
  wrTimer_.expires_at(deadline);
  wrTimer_.async_wait([self = shared_from_this(), deadline](const error_code& e) {
    if (!e && std::chrono::steady_clock::now() >= deadline) self->closeNow();
  });
}

void HubSocket::disarmWrite() { wrTimer_.cancel(); }

// Returns 0 with err set on a failure. A deadline already past gives "i/o timeout", while one that
// runs out during the read closes the socket, and the read then ends with the error which that
// causes.
Aw<std::size_t> HubSocket::readSome(char* p, std::size_t n, std::string& err) {
  if (closed_) {
    err = "use of closed network connection";
    co_return 0;
  }
  if (!armRead()) {
    err = "i/o timeout";
    co_return 0;
  }
  error_code ec;
  std::size_t k = co_await sock.async_read_some(asio::buffer(p, n), redirect_error(use_awaitable, ec));
  disarmRead();
  if (ec) {
    err = errText(ec);
    co_return 0;
  }
  co_return k;
}

// Writes the buffers in order as one operation. They only point at the bytes, so the caller keeps
// those unchanged until this returns.
Aw<Status> HubSocket::writeAll(const std::vector<asio::const_buffer>& bufs, SteadyTime deadline) {
  if (closed_) co_return fail("use of closed network connection");
  armWrite(deadline);
  error_code ec;
  co_await asio::async_write(sock, bufs, redirect_error(use_awaitable, ec));
  disarmWrite();
  if (ec) co_return fail(errText(ec));
  co_return Status{};
}

// Can be called again without effect, which matters as timers, cut() and run() may each get here.
// Errors are dropped: the peer may be gone already.
void HubSocket::closeNow() {
  if (closed_) return;
  closed_ = true;
  error_code ec;
  sock.shutdown(tcp::socket::shutdown_both, ec);
  sock.close(ec);
}

namespace {

// The bytes the hub's connections hold, in all and per peer address.
struct QueueBudget {
  std::mutex mu;
  std::size_t total = 0;
  std::map<std::string, std::size_t> byPeer;

  // Charges all of n or nothing, against both the common limit and the peer's own.
  bool charge(const std::string& peer, std::size_t n) {
    std::lock_guard lk(mu);
    std::size_t& p = byPeer[peer];
    if (total + n > OutConn::kMaxTotalQueued || p + n > OutConn::kMaxPeerQueued) {
      // The lookup above made an entry for a peer that held nothing, so a refusal takes it out
      // again.
      if (p == 0) byPeer.erase(peer);
      return false;
    }
    total += n;
    p += n;
    return true;
  }
  void release(const std::string& peer, std::size_t n) {
    if (n == 0) return;
    std::lock_guard lk(mu);
    total -= n;
    if (auto it = byPeer.find(peer); it != byPeer.end() && (it->second -= n) == 0) byPeer.erase(it);
  }
};

// A single budget for the process, made at the first use.
QueueBudget& budget() {
  static QueueBudget b;
  return b;
}

// A connection's buffers go back to the system once it ends: the launcher's heap keeps freed
// memory for its next request (a high trim threshold), which here would keep what a flood of
// connections took. One trim a moment after a burst of ends serves them all.
void giveMemoryBack() {
  static std::atomic<bool> pending{false};
  // The first end starts the thread, and those in the next 200 ms find pending set and return.
  if (pending.exchange(true)) return;
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Cleared before the trim, so that a connection ending while the trim runs starts another one.
    pending.store(false);
    ::malloc_trim(0);
  }).detach();
}

}  // namespace

std::size_t OutConn::queuedInAll() {
  std::lock_guard lk(budget().mu);
  return budget().total;
}

OutConn::OutConn(std::shared_ptr<HubSocket> s, std::shared_ptr<HubWs> ws, std::string peer)
    : s_(std::move(s)), ws_(std::move(ws)), peer_(std::move(peer)), wake_(s_->strand) {
  error_code ec;
  // The budget counts under this name: the one the caller gave, else the socket's remote address.
  if (peer_.empty())
    if (auto ep = s_->sock.remote_endpoint(ec); !ec) peer_ = ep.address().to_string();
}

// Gives back what is still charged, so that the common budget does not shrink with each connection
// that ends with bytes left.
OutConn::~OutConn() { budget().release(peer_, queued_ + inFlight_); }

// The coroutine is started here and not in the constructor because run() calls shared_from_this(),
// which needs a shared_ptr to own the object first.
std::shared_ptr<OutConn> OutConn::start(std::shared_ptr<OutConn> o) {
  asio::co_spawn(o->s_->strand, o->run(), asio::detached);
  return o;
}

std::shared_ptr<OutConn> OutConn::make(std::shared_ptr<HubSocket> s, std::string peer) {
  return start(std::shared_ptr<OutConn>(new OutConn(std::move(s), nullptr, std::move(peer))));
}

std::shared_ptr<OutConn> OutConn::make(std::shared_ptr<HubWs> ws, std::string peer) {
  auto s = ws->socket().shared_from_this();
  return start(std::shared_ptr<OutConn>(new OutConn(std::move(s), std::move(ws), std::move(peer))));
}

// For raw TCP the four length bytes are part of what is queued, and so of what is charged. A
// WebSocket gets the bare message, as Beast frames it.
void OutConn::write(std::string_view msg) { enqueue(ws_ ? std::string(msg) : lenFrame(msg)); }

void OutConn::writeFramed(Framed& f) { enqueue(ws_ ? std::string(f.payload()) : f.lenForm()); }

// A flag and not a count: several pings before the next batch become one. Over raw TCP run() drops
// it.
void OutConn::ping() {
  {
    std::lock_guard lk(mu_);
    if (closing_) return;
    ping_ = true;
  }
  wake();
}

// Ends the connection gently: what is queued is still sent, and only later messages are refused.
// cut() below throws the queue away.
void OutConn::close() {
  {
    std::lock_guard lk(mu_);
    closing_ = true;
  }
  wake();
}

bool OutConn::closing() {
  std::lock_guard lk(mu_);
  return closing_;
}

// Called with mu_ held. The connection's own limit counts the batch being sent too, and is tested
// first so that a refusal leaves the common budget untouched.
bool OutConn::charge(std::size_t n) {
  return queued_ + inFlight_ + n <= kMaxQueued && budget().charge(peer_, n);
}

// Called with mu_ held. Only the queued bytes are given back: with 300 queued and 200 in flight it
// releases 300, and run() releases the 200 when the send ends. The close is posted to the strand,
// where the socket is used, and makes a write under way fail.
void OutConn::cut() {
  // The peer reads too slowly (or its address holds too much): nothing more of it is sent.
  closing_ = true;
  cut_ = true;
  std::vector<std::string>().swap(buf_);
  ping_ = false;
  budget().release(peer_, queued_);
  queued_ = 0;
  asio::post(s_->strand, [s = s_] { s->closeNow(); });
}

// After closing the message is dropped silently. One that exceeds a limit ends the whole
// connection, so the peer never gets a stream with a message missing in the middle.
void OutConn::enqueue(std::string bytes) {
  {
    std::lock_guard lk(mu_);
    if (closing_) return;
    if (!charge(bytes.size())) {
      cut();
    } else {
      queued_ += bytes.size();
      buf_.push_back(std::move(bytes));
    }
  }
  wake();
}

// Many writes in a row post a single cancel, as woken_ stays set until run() starts its next
// round.
void OutConn::wake() {
  if (!woken_.exchange(true)) asio::post(s_->strand, [self = shared_from_this()] { self->wake_.cancel(); });
}

// Sends one batch within a deadline that grows with its size: raw TCP in one gathered write, a
// websocket message by message (a ping first: it may come between any two messages).
Aw<Status> OutConn::send(std::vector<std::string>& batch, bool ping) {
  std::size_t total = 0;
  for (auto& b : batch) total += b.size();
  // 30 seconds and one more for each full 64 KiB: a batch of 1 MiB gets 46.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30 + (total >> 16));
  if (!ws_) {
    std::vector<asio::const_buffer> bufs;
    for (auto& b : batch) bufs.emplace_back(b.data(), b.size());
    co_return co_await s_->writeAll(bufs, deadline);
  }
  auto& ws = ws_->ws;
  error_code ec;
  // Beast does these writes itself and not through writeAll, so the deadline is left on the socket
  // for as long as they last.
  s_->writeUntil = deadline;
  if (ping) co_await ws.async_ping({}, redirect_error(use_awaitable, ec));
  for (std::size_t i = 0; i < batch.size() && !ec; ++i) {
    co_await ws.async_write(asio::buffer(batch[i]), redirect_error(use_awaitable, ec));
    // Frees each message once it is sent instead of holding the whole batch to its end.
    std::string().swap(batch[i]);
  }
  s_->writeUntil.reset();
  if (ec) co_return fail(errText(ec));
  co_return Status{};
}

// The hub's close frame, then the end. A peer gets a moment to answer it (Beast's closing handshake,
// which then ends the connection); one that does not is closed all the same.
Aw<void> OutConn::closeWs() {
  auto& ws = ws_->ws;
  // A WebSocket that is already closed, or a socket that is gone, can take no close frame.
  if (!ws.is_open() || s_->closed()) co_return;
  asio::steady_timer t(s_->strand);
  t.expires_after(std::chrono::seconds(5));
  t.async_wait([s = s_](const error_code& e) {
    if (!e) s->closeNow();
  });
  error_code ec;
  co_await ws.async_close(websocket::close_reason{}, redirect_error(use_awaitable, ec));
  t.cancel();
}

// The one place that sends for this connection. Each round takes the whole queue and sends it
// outside the lock, so writers are not held up by a slow peer. self keeps the object alive until
// the coroutine ends.
Aw<void> OutConn::run() {
  auto self = shared_from_this();
  for (;;) {
    // Cleared before the queue is read, so a message that comes later posts a new cancel. That
    // cancel runs on this same strand and so cannot fall between the empty check and the wait
    // below, where it would be lost.
    woken_.store(false);
    std::vector<std::string> batch;
    bool cl, ping;
    {
      std::lock_guard lk(mu_);
      ping = ping_ && ws_;
      ping_ = false;
      for (auto& b : buf_) batch.push_back(std::move(b));
      buf_.clear();
      // The bytes stay charged while they are sent. Otherwise a slow peer could have a full queue
      // and a full batch at once.
      inFlight_ = queued_;
      queued_ = 0;
      cl = closing_;
    }
    if (batch.empty() && !ping) {
      // Reached only with nothing left to send, so whatever was queued before close() goes out
      // first.
      if (cl || s_->closed()) break;
      // The longest possible time: the sleep ends when wake() cancels it.
      wake_.expires_at(SteadyTime::max());
      error_code ec;
      co_await wake_.async_wait(redirect_error(use_awaitable, ec));
      continue;
    }
    auto st = co_await send(batch, ping);
    // The batch's memory is freed before its bytes leave the budget, so the budget does not count
    // less than is held.
    std::vector<std::string>().swap(batch);
    {
      std::lock_guard lk(mu_);
      budget().release(peer_, inFlight_);
      inFlight_ = 0;
      if (!st) {
        cut();
        break;
      }
    }
  }
  bool wasCut;
  {
    std::lock_guard lk(mu_);
    wasCut = cut_;
  }
  // A cut connection is ended without a close frame, as its peer was not taking what it was sent.
  if (ws_ && !wasCut) co_await closeWs();
  s_->closeNow();
  {
    // Set under the mutex that waitDone() waits with, so the change cannot slip in between its
    // test and its sleep and leave the notice unheard.
    std::lock_guard lk(doneMu_);
    done_.store(true);
  }
  doneCv_.notify_all();
  giveMemoryBack();
}

// Blocks the calling thread and returns false when the time runs out. It must not hold up the only
// thread that could run the strand, as run() could then not finish.
bool OutConn::waitDone(double seconds) {
  std::unique_lock lk(doneMu_);
  return doneCv_.wait_for(lk, std::chrono::duration<double>(seconds), [this] { return done_.load(); });
}

// ---------------------------------------------------------------------------------------------
// Client side

namespace {

// A plain or TLS client stream; the TLS context lives as long as its stream.
template <class S>
class AsioStream : public ClientStream {
 public:
  AsioStream(std::shared_ptr<asio::ssl::context> ctx, S s) : ctx_(std::move(ctx)), s_(std::move(s)) {}
  Aw<std::size_t> readSome(char* p, std::size_t n, std::string& err) override {
    error_code ec;
    std::size_t k = co_await s_.async_read_some(asio::buffer(p, n), redirect_error(use_awaitable, ec));
    if (ec) {
      // A TLS peer that ends the connection without the closing notice counts as an ordinary end.
      err = ec == asio::ssl::error::stream_truncated ? std::string(kEOF) : errText(ec);
      co_return 0;
    }
    co_return k;
  }
  Aw<Status> writeAll(std::string_view b) override {
    error_code ec;
    co_await asio::async_write(s_, asio::buffer(b.data(), b.size()), redirect_error(use_awaitable, ec));
    if (ec) co_return fail(errText(ec));
    co_return Status{};
  }
  // Ends a read or write still waiting on the stream with an error. The lowest layer is the TCP
  // socket, with TLS or without.
  void shut() override {
    error_code ec;
    s_.lowest_layer().shutdown(tcp::socket::shutdown_both, ec);
    s_.lowest_layer().close(ec);
  }

 private:
  // Declared before s_, so that the stream is destroyed first. It is null for a plain stream.
  std::shared_ptr<asio::ssl::context> ctx_;
  S s_;
};
using PlainStream = AsioStream<tcp::socket>;

// Connects within the time-out, no-delay on.
// The socket takes the given executor (the caller's when none).
Aw<Result<tcp::socket>> connectTcp(const std::string& host, int port, double timeout = 10,
                                   asio::any_io_executor on = {}) {
  asio::any_io_executor ex = on;
  if (!ex) ex = co_await asio::this_coro::executor;
  tcp::resolver res(ex);
  error_code ec;
  auto eps = co_await res.async_resolve(host, std::to_string(port), redirect_error(use_awaitable, ec));
  if (ec) co_return fail(errText(ec));
  tcp::socket s(ex);
  asio::steady_timer t(ex);
  // The timer starts after the name lookup, so the time-out covers the connecting alone.
  t.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeout)));
  bool timedOut = false;
  t.async_wait([&s, &timedOut](const error_code& e) {
    if (!e) {
      timedOut = true;
      error_code x;
      s.close(x);
    }
  });
  co_await asio::async_connect(s, eps, redirect_error(use_awaitable, ec));
  t.cancel();
  // Tested before ec, since closing the socket gives only an abort error, which would not tell the
  // user that time ran out.
  if (timedOut) co_return fail("i/o timeout");
  if (ec) co_return fail(errText(ec));
  // A failure here is ignored: the connection works without the option.
  s.set_option(tcp::no_delay(true), ec);
  co_return std::move(s);
}

}  // namespace

// The reader keeps a reference to the stream that c_ owns, so c_ has to be initialised first and
// must not be replaced later.
TcpConn::TcpConn(std::unique_ptr<ClientStream> s, std::size_t bufSize) : c_(std::move(s)), r_(*c_, bufSize) {}

// The turn at the semaphore keeps the frames of two sends from mixing. A failed write comes back
// as a Status, so the turn is given up in that case too.
Aw<Status> TcpConn::send(std::string payload) {
  std::string f = lenFrame(payload);
  co_await mu_.acquire();
  auto st = co_await c_->writeAll(f);
  mu_.release();
  co_return st;
}

// Takes no turn, so it can wait while sends go on. Two calls at once would share one buffer and
// tear each other's messages apart.
Aw<Result<std::string>> TcpConn::recv() { co_return co_await lenRead(r_, kMaxTcpMessage, "a message too large"); }

// Does not wait for a send under way: that send and a waiting recv() end with an error.
Aw<void> TcpConn::close() {
  c_->shut();
  co_return;
}

Aw<Result<std::unique_ptr<TcpConn>>> tcpDial(std::string host, int port, double timeout) {
  auto s = co_await connectTcp(host, port, timeout);
  if (!s) co_return fail("no connection to " + host + " (" + s.error().what() + ")");
  co_return std::make_unique<TcpConn>(std::make_unique<PlainStream>(nullptr, std::move(*s)));
}

// The Beast stream of a WsConn, plain or TLS, on its strand.
struct WsConn::Stream {
  using Strand = asio::strand<asio::any_io_executor>;
  explicit Stream(Strand st) : strand(std::move(st)) {}
  virtual ~Stream() = default;
  virtual Aw<error_code> write(std::string_view bytes) = 0;
  virtual Aw<error_code> read(beast::flat_buffer& buf) = 0;
  virtual Aw<void> closing() = 0;
  Strand strand;
};

namespace {

template <class Next>
struct BeastWs : WsConn::Stream {
  template <class... A>
  BeastWs(Strand st, std::shared_ptr<asio::ssl::context> c, A&&... next)
      : Stream(std::move(st)), ctx(std::move(c)), ws(std::forward<A>(next)...) {}
  Aw<error_code> write(std::string_view bytes) override {
    error_code ec;
    co_await ws.async_write(asio::buffer(bytes.data(), bytes.size()), redirect_error(use_awaitable, ec));
    co_return ec;
  }
  Aw<error_code> read(beast::flat_buffer& buf) override {
    error_code ec;
    co_await ws.async_read(buf, redirect_error(use_awaitable, ec));
    co_return ec;
  }
  Aw<void> closing() override {
    error_code ec;
    // Our close is an empty close frame and the end of the connection at once; Beast's own close
    // would wait for the server's answer. The frame goes between whole messages (no write runs
    // now), and Beast has already answered a close the server began (then it is no longer open).
    if (ws.is_open()) {
      // Opcode 8 is a close. The frame is six bytes, two of header and four of mask, and goes to
      // the layer below the WebSocket, which encrypts it when the connection is TLS.
      const std::string f = wsFrame(8, "", true);
      co_await asio::async_write(ws.next_layer(), asio::buffer(f), redirect_error(use_awaitable, ec));
    }
    beast::get_lowest_layer(ws).shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(ws).close(ec);
  }
  std::shared_ptr<asio::ssl::context> ctx;  // lives as long as its stream
  websocket::stream<Next> ws;
};

// Runs f on the connection's strand; the caller resumes on its own executor.
template <class F>
auto onStrand(WsConn::Stream& s, F f) {
  // The lambdas passed in refer to locals of their callers. That holds because each caller awaits
  // the result, and so its locals live until f has ended.
  return asio::co_spawn(s.strand, std::move(f), use_awaitable);
}

}  // namespace

WsConn::WsConn(std::unique_ptr<Stream> s) : s_(std::move(s)) {}

WsConn::~WsConn() = default;

// One message at a time, as Beast allows no second write before the first has ended.
Aw<Status> WsConn::send(std::string payload) {
  co_await mu_.acquire();
  error_code ec = co_await onStrand(*s_, [this, &payload]() -> Aw<error_code> { co_return co_await s_->write(payload); });
  mu_.release();
  if (ec) co_return fail(errText(ec));
  co_return Status{};
}

// Does not take the semaphore, so a waiting read does not block sends. The strand keeps their
// steps from running at the same time.
Aw<Result<std::string>> WsConn::recv() {
  beast::flat_buffer buf;
  error_code ec = co_await onStrand(*s_, [this, &buf]() -> Aw<error_code> { co_return co_await s_->read(buf); });
  if (ec == websocket::error::closed) co_return fail(std::string(kEOF));
  if (ec == websocket::error::message_too_big) co_return fail(std::string(kTooBig));
  if (ec) co_return fail(errText(ec));
  co_return beast::buffers_to_string(buf.data());
}

// Only the first call does anything. It takes the semaphore, so a send under way ends first and
// the close frame does not land inside its message.
Aw<void> WsConn::close() {
  if (closed_.exchange(true)) co_return;
  co_await mu_.acquire();
  co_await onStrand(*s_, [this]() -> Aw<void> { co_await s_->closing(); });
  mu_.release();
}

std::unique_ptr<TcpConn> tcpConnOf(tcp::socket s) {
  return std::make_unique<TcpConn>(std::make_unique<PlainStream>(nullptr, std::move(s)));
}

Result<ParsedUrl> parseWsUrl(std::string_view url) {
  auto bad = [&](std::string_view why) { return fail(std::string(url) + ": " + std::string(why)); };
  auto sep = url.find("://");
  if (sep == url.npos || sep == 0) return bad("missing protocol scheme");
  ParsedUrl u;
  std::string scheme = lowerAscii(url.substr(0, sep));
  for (char c : scheme)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return bad("invalid scheme");
  u.secure = scheme == "wss";
  std::string_view rest = url.substr(sep + 3);
  auto end = rest.find_first_of("/?#");
  std::string_view auth = rest.substr(0, end);
  std::string_view tail = end == rest.npos ? std::string_view() : rest.substr(end);
  if (auto at = auth.rfind('@'); at != auth.npos) auth = auth.substr(at + 1);
  std::string_view portText;
  if (!auth.empty() && auth[0] == '[') {
    auto rb = auth.find(']');
    if (rb == auth.npos) return bad("missing ']' in host");
    u.host = std::string(auth.substr(1, rb - 1));
    std::string_view after = auth.substr(rb + 1);
    if (!after.empty()) {
      if (after[0] != ':') return bad("invalid port");
      portText = after.substr(1);
      u.portGiven = true;
    }
  } else {
    auto c = auth.rfind(':');
    if (c != auth.npos) {
      u.host = std::string(auth.substr(0, c));
      portText = auth.substr(c + 1);
      u.portGiven = true;
    } else {
      u.host = std::string(auth);
    }
  }
  if (u.portGiven) {
    if (portText.empty()) {
      u.portGiven = false;
    } else {
      std::int64_t p;
      // The sign is tested apart so that "+80" is refused even though its value is in range.
      if (!parseInt(portText, p) || p < 0 || p > 65535 || portText[0] == '+' || portText[0] == '-')
        return bad("invalid port \":" + std::string(portText) + "\" after host");
      u.port = int(p);
    }
  }
  if (!u.portGiven) u.port = u.secure ? 443 : 80;
  auto q = tail.find_first_of("?#");
  std::string path(tail.substr(0, q));
  // The escaped form: bytes outside the unreserved and path characters as %XX.
  std::string esc;
  // '%' passes unchanged, so a path that is escaped already is not escaped twice: "%20" stays,
  // while a space becomes "%20".
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("-._~/!$&'()*+,;=:@%", c)) esc += char(c);
    else {
      char b[4];
      std::snprintf(b, sizeof b, "%%%02X", c);
      esc += b;
    }
  }
  u.path = esc.empty() ? "/" : esc;
  return u;
}

// Builds the Host value. A host with a colon is an IPv6 address and needs its brackets back, and
// the scheme's usual port is left out: wss on 443 gives "name", on 9000 "name:9000".
std::string hostLine(const ParsedUrl& u) {
  std::string h = u.host.find(':') != std::string::npos ? "[" + u.host + "]" : u.host;
  if (u.portGiven && u.port != (u.secure ? 443 : 80)) h += ":" + std::to_string(u.port);
  return h;
}

std::string lobbyVersionText();

namespace {

// The handshake on a connected Beast stream, with the failures as the callers show them.
template <class Next>
Aw<Status> wsHandshake(BeastWs<Next>& b, std::string url, ParsedUrl u) {
  using websocket::stream_base;
  // Only the handshake has a time limit. Afterwards a silent connection stays open, and Beast
  // sends no pings of its own.
  stream_base::timeout t{};
  t.handshake_timeout = std::chrono::seconds(10);
  t.idle_timeout = stream_base::none();
  t.keep_alive_pings = false;
  b.ws.set_option(t);
  b.ws.set_option(stream_base::decorator([](websocket::request_type& req) {
    req.set(beast::http::field::user_agent, "zorbel-launcher/" + lobbyVersionText());
  }));
  // A longer message makes the read fail, which recv() reports as kTooBig.
  b.ws.read_message_max(kMaxTcpMessage);
  b.ws.binary(true);
  websocket::response_type res;
  error_code ec;
  co_await b.ws.async_handshake(res, hostLine(u), u.path, redirect_error(use_awaitable, ec));
  // Two kinds of failure: with handshake_failed the server did answer in HTTP but not as a
  // WebSocket server, so its status line is shown, such as "HTTP/1.1 404 Not Found". With other
  // errors there is no such answer to show.
  if (ec && ec != websocket::condition::handshake_failed)
    co_return fail("no answer from " + u.host + " (" + errText(ec) + ")");
  if (ec) {
    std::string line = "HTTP/1.1 " + std::to_string(res.result_int()) + " " + std::string(res.reason());
    co_return fail(url + ": no game server there (" + line + ")");
  }
  co_return Status{};
}

}  // namespace

// Connects in order: TCP, then TLS for wss, then the WebSocket handshake. A failed step returns
// its message, and the socket is closed as its owner goes out of scope.
Aw<Result<std::unique_ptr<WsConn>>> wsDial(std::string url) {
  auto pu = parseWsUrl(url);
  if (!pu) co_return fail(pu.error());
  ParsedUrl u = *pu;
  asio::any_io_executor here = co_await asio::this_coro::executor;
  // The socket is created on the strand, so its operations and the timers set there do not run at
  // the same time.
  WsConn::Stream::Strand strand = asio::make_strand(here);
  auto sock = co_await connectTcp(u.host, u.port, 10, strand);
  if (!sock) co_return fail("no connection to " + u.host + " (" + sock.error().what() + ")");
  if (!u.secure) {
    auto b = std::make_unique<BeastWs<tcp::socket>>(strand, nullptr, std::move(*sock));
    auto st = co_await asio::co_spawn(strand, wsHandshake(*b, url, u), use_awaitable);
    if (!st) co_return fail(st.error());
    co_return std::make_unique<WsConn>(std::move(b));
  }
  auto ctx = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  ctx->set_default_verify_paths();
  // Makes the handshake fail for a certificate that does not check out against the system's
  // certificate store. The callback below adds the check of the host's name.
  ctx->set_verify_mode(asio::ssl::verify_peer);
  auto b = std::make_unique<BeastWs<asio::ssl::stream<tcp::socket>>>(strand, ctx, std::move(*sock), *ctx);
  auto& tls = b->ws.next_layer();
  // Names the host within the TLS handshake, so that a server with several names can choose the
  // matching certificate. It has to be set before the handshake starts.
  SSL_set_tlsext_host_name(tls.native_handle(), u.host.c_str());
  tls.set_verify_callback(asio::ssl::host_name_verification(u.host));
  error_code ec;
  co_await asio::co_spawn(
      strand,
      [&]() -> Aw<void> {
        // The TLS handshake needs a timer of its own, because the limit set in wsHandshake belongs
        // to the WebSocket stream and comes later.
        asio::steady_timer t(strand);
        t.expires_after(std::chrono::seconds(10));
        t.async_wait([&tls](const error_code& e) {
          if (!e) {
            error_code x;
            tls.lowest_layer().close(x);
          }
        });
        co_await tls.async_handshake(asio::ssl::stream_base::client, redirect_error(use_awaitable, ec));
        t.cancel();
      },
      use_awaitable);
  if (ec) {
    error_code x;
    tls.lowest_layer().close(x);
    co_return fail("no secure connection to " + u.host + " (" + errText(ec) + ")");
  }
  auto st = co_await asio::co_spawn(strand, wsHandshake(*b, url, u), use_awaitable);
  if (!st) co_return fail(st.error());
  co_return std::make_unique<WsConn>(std::move(b));
}

}  // namespace mp
