/*
 * Carries log lines from their callers to one writer thread, and holds small helpers for random,
 * quoted and parsed text. A line enters the queue under the mutex; the thread, started by the
 * first line, takes it out and writes it with the mutex released, so slow output does not hold up
 * callers. Flushing polls an atomic count instead of the queue. The helpers share no state, and
 * the parsers set their result only on success.
 */
#include "mp/mpbase.h"
#include "core/text.h"

#include <openssl/rand.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace mp {

AsyncLog::AsyncLog(Out out) : out_(std::move(out)) {
  if (!out_) out_ = [](std::string_view s) {
    std::fwrite(s.data(), 1, s.size(), stderr);
    std::fflush(stderr);
  };
}

AsyncLog::~AsyncLog() {
  {
    std::lock_guard lk(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (th_.joinable()) th_.join();
}

void AsyncLog::line(std::string text) {
  std::call_once(started_, [this] { th_ = std::thread([this] { run(); }); });
  // Counted before the push, so a flush cannot see zero while this line is queued.
  pending_.fetch_add(1);
  {
    std::lock_guard lk(mu_);
    if (q_.size() >= 4096) {
      pending_.fetch_sub(1);
      dropped_.fetch_add(1);
      return;
    }
    q_.push_back(std::move(text));
  }
  cv_.notify_one();
}

void AsyncLog::run() {
  for (;;) {
    std::string s;
    {
      std::unique_lock lk(mu_);
      cv_.wait(lk, [this] { return stop_ || !q_.empty(); });
      // Empty here means stop was set; lines still queued at destruction are written first.
      if (q_.empty()) return;
      s = std::move(q_.front());
      q_.pop_front();
    }
    if (std::int64_t n = dropped_.exchange(0); n > 0)
      out_("[mpserver] (" + std::to_string(n) + " lines of the log dropped: it did not keep up)\n");
    out_(s);
    // Lowered only after the write, so a line being written still counts as pending.
    pending_.fetch_sub(1);
  }
}

bool AsyncLog::flush(double seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (pending_.load() > 0) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string randomHex(int bytes) {
  std::vector<unsigned char> b(bytes);
  if (RAND_bytes(b.data(), bytes) != 1) throw std::runtime_error("no secure random bytes");
  static const char* hx = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) {
    s += hx[c >> 4];
    s += hx[c & 15];
  }
  return s;
}

bool secretEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char d = 0;
  // Differences gather in d, so the loop does not end at the first mismatch.
  for (std::size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
  return d == 0;
}

std::string quoteQ(std::string_view s) {
  std::string o = "\"";
  char buf[8];
  // Unsigned, so bytes from 128 up print as two hex digits, not sign-extended.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      o += '\\';
      o += char(c);
    } else if (c == '\n') {
      o += "\\n";
    } else if (c == '\t') {
      o += "\\t";
    } else if (c == '\r') {
      o += "\\r";
    } else if (c < 32 || c >= 127) {
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      o += buf;
    } else {
      o += char(c);
    }
  }
  return o + "\"";
}

std::string elapsedText(double seconds) {
  std::int64_t t = seconds > 0 ? std::int64_t(seconds) : 0;
  // 3605.9 gives h=1, m=60%60=0, s=5: "1h0m5s".
  std::int64_t h = t / 3600, m = t / 60 % 60, s = t % 60;
  std::string o;
  if (h) o += std::to_string(h) + "h";
  if (h || m) o += std::to_string(m) + "m";
  return o + std::to_string(s) + "s";
}

bool parseInt(std::string_view s, std::int64_t& out) {
  auto v = parseWhole(trimText(s));
  if (v) out = *v;
  return v.has_value();
}

std::string intError(std::string_view s) { return "not a whole number: " + quoteQ(s); }

bool parseReal(std::string_view s, double& out) {
  std::string t(trimText(s));
  if (t.empty()) return false;
  // Keeps out forms strtod would take, such as "inf", "nan" and "0x10".
  for (char c : t)
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return false;
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  // Rejects leftovers as in "1e", and "1e999", which overflows to infinity.
  if (*end || !std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace mp
