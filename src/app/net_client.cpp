// The lockstep client (see net_client.h).
#include "app/net_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lobby_port.h"
#include "core/events.h"
#include "core/options.h"
#include "game/seats.h"
#include "host/audio.h"
#include "host/hooks.h"
#include "host/notice.h"
#include "host/script.h"

// The window asks to close (host/display.h, which the core does not include).
bool host_close_hint();

int net_lead = 12;
int net_rtt = -1;

namespace {

constexpr uint64_t MS = 1000000, SEC = 1000000000;
// A longer length prefix is taken for nonsense and ends the game, before the buffer grows for it.
constexpr size_t MAX_MESSAGE = 16777216;
// The rings' sizes in entries and bytes. net_send keeps inputs of up to 100 characters; without
// "IN 0 " that leaves 95, which with the closing zero just fill UNSENT_W.
constexpr int UNSENT_N = 256, UNSENT_W = 96, HASH_N = 64, HASH_W = 48;

using ull = unsigned long long;

int real_poll(int fd, int events, int ms) {
  pollfd p{fd, short(events), 0};
  return ::poll(&p, 1, ms);
}

// The whole state of the connection in one object, so net_client_reset can replace it in one
// assignment.
struct client {
  int sock = -1;
  std::string host, port;
  // Kept from the first lookup, so a reconnect does not depend on the name resolving again.
  std::vector<sockaddr_storage> addrs;
  std::vector<socklen_t> addr_lens;
  std::vector<uint8_t> outb, inb;
  // How many bytes of inb are filled; inb.size() is only the room available.
  size_t inn = 0;
  // broken means that the socket failed and a resume may follow. sock_dead tells net_bye not to
  // bother with a farewell.
  bool started = false, broken = false, sock_dead = false, pinged = false;
  // The last frame whose inputs have all arrived. The game may run up to it, and a resume goes on
  // from it.
  uint64_t complete = 0;
  // Given by WELCOME. Without it a lost connection cannot be resumed.
  std::string token;
  // heard_ns is when the server last counted as alive; partial_since is when the unfinished
  // message in the buffer was first noticed, 0 when there is none.
  uint64_t heard_ns = 0, partial_since = 0;
  bool waiting = false;
  // The deadline of each seat being waited for, 0 when there is no wait.
  uint64_t wait_end_ns[3] = {};
  bool wait_dropped[3] = {}, wait_away[3] = {};
  uint64_t wait_notice_sec = 0, wait_began_ns = 0;
  int wait_seat = -1;
  uint64_t silent_notice_sec = 0;
  bool silent_said = false;
  bool resuming = false, resumed = false, refused = false;
  uint64_t resumed_to = 0;
  char unsent[UNSENT_N][UNSENT_W] = {};
  int unsent_first = 0, unsent_n = 0;
  char hashes[HASH_N][HASH_W] = {};
  // Counts every hash kept so far, not those in the ring; hash number i lies in slot i % HASH_N.
  uint64_t hash_n = 0;
  bool bye_registered = false;
  // NET_DIE_AT: the frame, or N frames after the day is first over.
  bool die_read = false, die_night = false, night_seen = false;
  uint64_t die_at = 0, die_plus = 0, night_at = 0;
  // NET_DROP_WAIT in seconds (0: never).
  long drop_wait = -1;
};
client c;

// Time and sleep both come from pace_io, so the deadlines here follow whatever clock it supplies.
uint64_t now_ns() { return pace_io().now(); }
void pause_ms(uint64_t ms) { pace_io().sleep(ms * MS); }

const char* pick(const char* german, const char* english) { return notice_german ? german : english; }

[[noreturn]] void lost_end() {
  end_with("Die Verbindung zum Server ist weg.\nDas Spiel endet.",
           "The connection to the server is gone.\nThe game ends.", 3);
}
[[noreturn]] void broken_off_end() {
  end_with("Die Verbindung zum Server ist abgerissen.\nDas Spiel endet.",
           "The connection to the server broke off.\nThe game ends.", 3);
}

std::string name_of(int seat) {
  char b[64];
  seat_name(seat, b, sizeof b);
  return b;
}

// Fills the kept address list; false when the name does not resolve.
bool resolve() {
  addrinfo hints{}, *res = nullptr;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  if (getaddrinfo(c.host.c_str(), c.port.c_str(), &hints, &res) != 0 || !res) return false;
  // The old addresses go only after the lookup succeeded, so a failed lookup during a reconnect
  // leaves them usable.
  c.addrs.clear(), c.addr_lens.clear();
  for (addrinfo* a = res; a; a = a->ai_next) {
    sockaddr_storage s{};
    std::memcpy(&s, a->ai_addr, a->ai_addrlen);
    c.addrs.push_back(s);
    c.addr_lens.push_back(socklen_t(a->ai_addrlen));
  }
  freeaddrinfo(res);
  return true;
}

// One connect to each kept address, checked every 100 ms up to limit_ms; the socket or -1.
int connect_to(int limit_ms) {
  // The limit counts for each address: two addresses and 1000 ms can take two seconds.
  for (size_t i = 0; i < c.addrs.size(); ++i) {
    const sockaddr* sa = reinterpret_cast<const sockaddr*>(&c.addrs[i]);
    int fd = ::socket(sa->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    const int fl = fcntl(fd, F_GETFL);
    // Non-blocking for the connect alone, so that the wait can be cut into slices in which
    // host_net_wait runs.
    fcntl(fd, F_SETFL, fl | O_NONBLOCK);
    bool ok = ::connect(fd, sa, c.addr_lens[i]) == 0;
    if (!ok && errno == EINPROGRESS) {
      for (int waited = 0; waited < limit_ms; waited += 100) {
        const int r = net_poll_fn(fd, POLLOUT, 100);
        host_net_wait("connecting", c.started);
        if (r > 0) {
          // A socket also turns writable when its connect failed; SO_ERROR tells the two apart.
          int err = 0;
          socklen_t len = sizeof err;
          getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
          ok = err == 0;
          break;
        }
        if (r < 0) break;
      }
    }
    if (ok) {
      // Back to blocking: net_flush_out relies on send waiting for room instead of failing when
      // the socket's buffer is full.
      fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
      int one = 1;
      // The messages are small and the other side waits for them, so they must not be held back to
      // be merged.
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return fd;
    }
    ::close(fd);
  }
  return -1;
}

// Half a message from the old connection would shift every length read from the new one. Queued
// output may go, as inputs and hashes are sent again from the rings.
void empty_buffers() {
  c.outb.clear();
  c.inn = 0;
  c.partial_since = 0;
}

// When the ring is full, at falls on the oldest entry, which is overwritten; the start then moves
// on by one.
void ring_put_unsent(const char* text) {
  const int at = (c.unsent_first + c.unsent_n) % UNSENT_N;
  std::snprintf(c.unsent[at], UNSENT_W, "%s", text);
  if (c.unsent_n < UNSENT_N) {
    ++c.unsent_n;
  } else {
    c.unsent_first = (c.unsent_first + 1) % UNSENT_N;
  }
}

// Our own input came back in a batch: it and every older entry are no longer unsent.
void ring_seen(const char* text) {
  // Searches from the oldest entry. With A, B and C in the ring, B coming back leaves only C; a
  // text that is not there changes nothing.
  for (int i = 0; i < c.unsent_n; ++i) {
    if (std::strcmp(c.unsent[(c.unsent_first + i) % UNSENT_N], text) != 0) continue;
    c.unsent_first = (c.unsent_first + i + 1) % UNSENT_N;
    c.unsent_n -= i + 1;
    return;
  }
}

void handle_batch(const char* msg) {
  uint64_t end = 0;
  // A batch whose end is no frame number covers nothing: its lines are dropped below.
  if (!net_read_frame(msg + 2, &end, nullptr)) end = 0;
  // The bundle covers the frames after this one up to end. With complete at 100 and end at 104,
  // inputs of frames 101 to 104 pass and others are dropped.
  const uint64_t old = c.complete;
  const char* line = std::strchr(msg + 2, '\n');
  while (line) {
    ++line;
    const char* next = std::strchr(line, '\n');
    std::string l(line, next ? size_t(next - line) : std::strlen(line));
    uint64_t frame = 0;
    int seat = 0;
    char cmd[32] = "";
    const char* rest = "";
    if (net_read_input(l.c_str(), &frame, &seat, cmd, &rest)) {
      if (frame <= old || frame > end) {
        std::fprintf(stderr, "[net] an input of frame %llu in the bundle of frames %llu..%llu: dropped\n", ull(frame),
                     ull(old + 1), ull(end));
      } else {
        host_net_line(frame, seat, cmd, rest);
        // Only this seat's inputs are in the ring. The text is rebuilt without frame and seat,
        // because entries are kept without their "IN 0 " prefix.
        if (seat == net_seat) {
          char text[UNSENT_W + 64];
          std::snprintf(text, sizeof text, "%s %s", cmd, rest);
          ring_seen(text);
        }
      }
    }
    line = next;
  }
  // Raised only after the lines were handed over, and never lowered by an older bundle.
  if (end > c.complete) c.complete = end;
  // A bundle shows that the server goes on, so no seat is being waited for any longer.
  for (uint64_t& w : c.wait_end_ns) w = 0;
  if (c.waiting) {
    c.waiting = false;
    std::fprintf(stderr, "[net] going on\n");
    host_notice(pick("Es geht weiter.", "The game goes on."), 3);
  }
}

void recompute_waiting() {
  c.waiting = false;
  for (uint64_t w : c.wait_end_ns)
    if (w) c.waiting = true;
}

void handle_wait(const char* msg) {
  std::fprintf(stderr, "[net] %s\n", msg);
  int seat = -1, secs = 0;
  bool away = false;
  // A form naming no seat of the game counts as a wait of another form: no notice, no deadline.
  const bool named = net_read_wait(msg, &seat, &secs, &away);
  // A wait for this very seat is only logged: the player cannot usefully be told to wait for
  // himself.
  if (named && seat == net_seat) return;
  // Set even when the form is not understood, so net_frame still reports a wait for a player.
  c.waiting = true;
  if (!named) return;
  const std::string name = name_of(seat);
  char text[400];
  if (away) {
    std::snprintf(text, sizeof text,
                  pick("%s ist kurz weg (das Spiel im Hintergrund).\nDas Spiel wartet bis zu %d Sekunden.",
                       "%s is away for a moment (the game in the background).\nThe game waits up to %d seconds."),
                  name.c_str(), secs);
  } else {
    std::snprintf(text, sizeof text,
                  pick("Die Verbindung zu %s ist unterbrochen.\nDas Spiel wartet bis zu %d Sekunden.",
                       "The connection to %s is broken.\nThe game waits up to %d seconds."),
                  name.c_str(), secs);
  }
  // Two seconds longer than the wait, so that the notice does not vanish before the deadline.
  host_notice(text, secs + 2);
  c.wait_end_ns[seat] = now_ns() + uint64_t(secs) * SEC;
  // A new wait for the same seat can be given up again with Enter.
  c.wait_dropped[seat] = false;
  c.wait_away[seat] = away;
}

void handle_left(const char* msg) {
  std::fprintf(stderr, "[net] %s\n", msg);
  int seat = -1;
  char word[16] = "";
  // A seat outside the game's is nonsense from the server: logged above, nothing else.
  if (!net_read_left(msg, &seat, word)) return;
  // Only this seat's wait ends; waiting stays set while another seat still has a deadline.
  if (c.wait_end_ns[seat]) {
    c.wait_end_ns[seat] = 0;
    recompute_waiting();
  }
  if (seat == net_seat) return;
  const std::string name = name_of(seat);
  char text[400];
  if (std::strcmp(word, "gone") == 0) {
    std::snprintf(text, sizeof text,
                  pick("Die Verbindung zu %s ist abgerissen.\nDas Spiel geht ohne %s weiter.",
                       "The connection to %s is lost.\nThe game goes on without %s."),
                  name.c_str(), name.c_str());
  } else {
    std::snprintf(text, sizeof text,
                  pick("%s hat das Spiel verlassen.\nDas Spiel geht weiter.", "%s left the game.\nThe game goes on."),
                  name.c_str());
  }
  host_notice(text, 8);
}

void handle_refuse(const char* msg) {
  // During a resume the refusal is only noted, and reconnect ends the game with its own text.
  if (c.resuming) {
    std::fprintf(stderr, "[net] %s\n", msg);
    c.refused = true;
    return;
  }
  // A refusal without the words "another game" ends as a lost connection, with the server's text
  // in the log. Of the rest, "build " selects the text about versions.
  if (!std::strstr(msg, "another game")) net_die(msg);
  std::fprintf(stderr, "[net] %s\n", msg);
  if (std::strstr(msg, "build "))
    end_with("Dein Spiel hat eine andere Version als die anderen.\nDas Netzspiel startet nicht.",
             "Your game is another version than the others'.\nThe network game does not start.", 3);
  end_with("Dein Spiel passt nicht zu dem der anderen.\nDas Netzspiel startet nicht.",
           "Your game does not fit the others'.\nThe network game does not start.", 3);
}

void handle_end(const char* msg) {
  std::fprintf(stderr, "[net] %s\n", msg);
  // A bare "END" has an empty reason, which matches no word and gets the general text at the
  // bottom.
  const char* why = std::strncmp(msg, "END ", 4) == 0 ? msg + 4 : "";
  struct ending {
    const char *word, *german, *english;
  };
  static const ending endings[] = {
      {"away too long", "Du warst zu lange nicht erreichbar.\nDas Spiel ging ohne dich weiter.",
       "You could not be reached for too long.\nThe game went on without you."},
      {"not every player", "Nicht bei jedem Spieler ist das Spiel gestartet.\nDas Spiel endet.",
       "Not every player's game started.\nThe game ends."},
      {"restarts", "Der Server wird für ein Update neu gestartet.\nDas Spiel endet; lade die letzte Nacht in der Lobby.",
       "The server restarts for an update.\nThe game ends; load the last night in the lobby."},
      {"error", "Der Server hatte in diesem Spiel einen Fehler.\nDas Spiel endet; lade die letzte Nacht in der Lobby.",
       "The server had an error in this game.\nThe game ends; load the last night in the lobby."},
      {"is another version", "Bei einem Mitspieler läuft eine andere Version.\nDas Netzspiel startet nicht.",
       "A player's game is another version.\nThe network game does not start."},
      {"is another game", "Das Spiel eines Mitspielers passt nicht zu deinem.\nDas Netzspiel startet nicht.",
       "A player's game does not fit yours.\nThe network game does not start."},
  };
  // The first of the words that the reason holds decides.
  const ending* first = nullptr;
  const char* first_at = nullptr;
  for (const ending& e : endings) {
    const char* at = std::strstr(why, e.word);
    if (at && (!first_at || at < first_at)) first = &e, first_at = at;
  }
  if (first) end_with(first->german, first->english, 0);
  // Reached only when none of the words above matched, as end_with does not return. A game that is
  // simply over ends with status 0 and no notice.
  if (std::strstr(why, "over")) {
    net_flush_out();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(0);
  }
  end_with("Der Server hat das Spiel beendet.", "The server ended the game.", 0);
}

// The message's first word decides. One that matches nothing is ignored.
void handle_message(const char* msg) {
  if (std::strncmp(msg, "B ", 2) == 0) {
    handle_batch(msg);
  } else if (std::strncmp(msg, "PING ", 5) == 0) {
    // From the first PING on, silence means something; judge_silence does not judge a server
    // before that.
    c.pinged = true;
    std::string pong = std::string("PONG ") + (msg + 5);
    // Sends back the PING's own arguments and flushes at once; otherwise the answer would lie in
    // outb until the next flush.
    net_send(pong.c_str());
    net_flush_out();
  } else if (std::strncmp(msg, "LEAD ", 5) == 0) {
    int n = 0, r = -1;
    if (net_read_lead(msg + 5, &n, &r)) net_lead = n, net_rtt = r;
  } else if (std::strncmp(msg, "START", 5) == 0) {
    c.started = true;
  } else if (std::strncmp(msg, "WELCOME", 7) == 0) {
    const char* t = std::strstr(msg, " token ");
    // At most 63 characters are kept, which bounds the RESUME line built from it. The log line
    // below stops before the token.
    if (t) c.token.assign(t + 7, std::min<size_t>(std::strlen(t + 7), 63));
    const int shown = t ? int(t - msg) : int(std::strlen(msg));
    std::fprintf(stderr, "[net] %.*s\n", shown, msg);
  } else if (std::strncmp(msg, "RESUMED", 7) == 0) {
    // Without its frame the answer is not understood: the resume times out and tries again.
    const char* num = msg + 7;
    while (*num == ' ') ++num;
    if (net_read_frame(num, &c.resumed_to, nullptr)) c.resumed = true;
  } else if (std::strncmp(msg, "REFUSE", 6) == 0) {
    handle_refuse(msg);
  } else if (std::strncmp(msg, "WAIT", 4) == 0) {
    handle_wait(msg);
  } else if (std::strncmp(msg, "LEFT", 4) == 0) {
    handle_left(msg);
  } else if (std::strncmp(msg, "DESYNC", 6) == 0) {
    std::fprintf(stderr, "[net] %s: the machines no longer compute the same game\n", msg);
    const char* num = msg + 6;
    while (*num == ' ') ++num;
    uint64_t frame = 0;
    // Only a readable frame reaches the host's desync report; the game ends in either case.
    if (net_read_frame(num, &frame, nullptr)) {
      const char* parts = std::strstr(msg, " parts ");
      host_net_desync(frame, parts ? parts + 7 : "");
    }
    end_with("Die Rechner rechnen nicht mehr dasselbe Spiel (Desync).\nDas Spiel endet.",
             "The machines no longer compute the same game (desync).\nThe game ends.", 4);
  } else if (std::strncmp(msg, "END", 3) == 0) {
    handle_end(msg);
  }
}

// The next whole frames in the input buffer; a remainder moves to the start.
void take_frames() {
  size_t at = 0;
  while (c.inn - at >= 4) {
    const uint8_t* h = c.inb.data() + at;
    // Low byte first. The top byte is widened separately, because shifting it by 24 as an int
    // could overflow into the sign.
    const unsigned long len = static_cast<unsigned long>(h[0] | h[1] << 8 | h[2] << 16) | static_cast<unsigned long>(h[3]) << 24;
    if (len > MAX_MESSAGE) {
      std::fprintf(stderr, "[net] the server sent a message of %lu bytes\n", len);
      net_die("the server sends nonsense");
    }
    // The message has not arrived in full; its bytes stay for the next call.
    if (c.inn - at - 4 < len) break;
    // Copied out because the handlers read C strings, and the buffer has no zero between messages.
    std::string msg(reinterpret_cast<const char*>(h + 4), len);
    at += 4 + len;
    c.heard_ns = now_ns();
    c.partial_since = 0;
    handle_message(msg.c_str());
  }
  if (at) {
    // The ranges may overlap, hence memmove and not memcpy.
    std::memmove(c.inb.data(), c.inb.data() + at, c.inn - at);
    c.inn -= at;
  }
  if (c.inn) {
    const uint64_t t = now_ns();
    if (!c.partial_since) c.partial_since = t;
    // A trickle that never completes a message counts as silence after 30 s.
    if (t - c.partial_since < 30 * SEC) c.heard_ns = t;
  }
}

void show_quiet(const char* text, double seconds) { host_notice_quiet(text, seconds); }

// Once per wall second at most: the second now, or 0 when this second already had its turn.
bool new_second(uint64_t& last) {
  // The + 1 keeps the value off 0, the starting value of last, so the first call gets its turn
  // even in the clock's first second.
  const uint64_t s = now_ns() / SEC + 1;
  if (s == last) return false;
  last = s;
  return true;
}

void wait_for_seats(int enter) {
  // One seat at a time: the lowest with a deadline that was not given up yet. Enter therefore
  // counts for the seat named in the notice.
  int seat = -1;
  for (int s = 0; s < 3; ++s)
    if (c.wait_end_ns[s] && !c.wait_dropped[s]) {
      seat = s;
      break;
    }
  if (!c.waiting || seat < 0) return;
  const uint64_t t = now_ns();
  // Another seat starts its own time, so NET_DROP_WAIT does not count seconds spent on the one
  // before.
  if (seat != c.wait_seat) c.wait_seat = seat, c.wait_began_ns = t;
  const std::string name = name_of(seat);
  if (!host_close_hint() && new_second(c.wait_notice_sec)) {
    const int left = c.wait_end_ns[seat] > t ? int((c.wait_end_ns[seat] - t) / SEC) : 0;
    char text[400];
    if (c.wait_away[seat]) {
      std::snprintf(text, sizeof text,
                    pick("%s ist kurz weg.\nNoch %d s -- Enter: ohne %s weiter",
                         "%s is away for a moment.\n%d s more -- Enter: go on without %s"),
                    name.c_str(), left, name.c_str());
    } else {
      std::snprintf(text, sizeof text,
                    pick("Die Verbindung zu %s ist unterbrochen.\nNoch %d s -- Enter: ohne %s weiter",
                         "The connection to %s is broken.\n%d s more -- Enter: go on without %s"),
                    name.c_str(), left, name.c_str());
    }
    show_quiet(text, 2);
  }
  // Read once. An unset, negative or non-numeric value becomes 0, and then only Enter gives a seat
  // up.
  if (c.drop_wait < 0) {
    const char* v = std::getenv("NET_DROP_WAIT");
    c.drop_wait = v ? std::atol(v) : 0;
    if (c.drop_wait < 0) c.drop_wait = 0;
  }
  const bool timed = c.drop_wait > 0 && t - c.wait_began_ns >= uint64_t(c.drop_wait) * SEC;
  if (!enter && !timed) return;
  char line[32];
  std::snprintf(line, sizeof line, "DROP %d", seat);
  net_send(line);
  // Only stops asking about this seat. Its deadline stays until the server answers with LEFT or
  // the next bundle.
  c.wait_dropped[seat] = true;
  std::fprintf(stderr, "[net] not waiting for seat %d any longer\n", seat);
  char text[200];
  std::snprintf(text, sizeof text, pick("Das Spiel geht ohne %s weiter.", "The game goes on without %s."),
                name.c_str());
  host_notice(text, 4);
}

void judge_silence() {
  // Nothing is judged before the start, before the first PING or before anything was heard.
  if (!c.started || !c.pinged || !c.heard_ns) return;
  const uint64_t t = now_ns();
  const uint64_t quiet = t > c.heard_ns ? t - c.heard_ns : 0;
  // With a token, more than 8 s of silence count as a broken connection, and net_frame resumes on
  // a new one. Without a token the steps below apply: a notice each second after 10 s, and the end
  // at 90 s.
  if (quiet > 8 * SEC && !c.token.empty()) {
    std::fprintf(stderr, "[net] the server silent for %d s\n", 8);
    c.broken = true;
    return;
  }
  if (quiet <= 10 * SEC) {
    c.silent_said = false;
    return;
  }
  const int secs = int(quiet / SEC);
  if (secs >= 90) {
    std::fprintf(stderr, "[net] the server silent for %d s\n", secs);
    // Keeps net_bye, which runs at exit, from spending up to a second on a server that does not
    // answer.
    c.sock_dead = true;
    end_with("Der Server antwortet nicht mehr.\nDas Spiel endet.", "The server does not answer any more.\nThe game ends.",
             3);
  }
  if (host_close_hint() || !new_second(c.silent_notice_sec)) return;
  if (secs >= 11 && !c.silent_said) {
    std::fprintf(stderr, "[net] the server silent for %d s\n", secs);
    c.silent_said = true;
  }
  char text[200];
  std::snprintf(text, sizeof text,
                pick("Der Server antwortet nicht (seit %d s).\nDas Spiel wartet.",
                     "The server does not answer (for %d s).\nThe game waits."),
                secs);
  show_quiet(text, 2);
}

void send_at(uint64_t f) {
  char line[40];
  // The flush also carries everything queued before it, such as this frame's inputs.
  std::snprintf(line, sizeof line, "AT %llu", ull(f));
  net_send(line);
  net_flush_out();
}

// A new connection after a break: RESUME, the inputs the old one lost, the last hashes.
void reconnect(uint64_t f) {
  const uint64_t began = now_ns();
  if (c.sock >= 0) ::close(c.sock);
  c.sock = -1;
  empty_buffers();
  std::fprintf(stderr, "[net] the connection to the server is gone: a new one ...\n");
  host_notice(pick("Die Verbindung zum Server ist unterbrochen.\nNeuer Versuch ...",
                   "The connection to the server is broken.\nTrying again ..."),
              3);
  uint64_t last_try = 0, shown_sec = 0;
  int tries = 0;
  for (;;) {
    const uint64_t t = now_ns();
    // The limit for all tries together. It is checked between tries, so a running one can go a few
    // seconds past it.
    if (t - began > 75 * SEC) {
      std::fprintf(stderr, "[net] no new connection within %d s\n", 75);
      broken_off_end();
    }
    if (new_second(shown_sec)) {
      char text[200];
      std::snprintf(text, sizeof text,
                    pick("Die Verbindung zum Server ist unterbrochen.\nNeuer Versuch ... (seit %d s)",
                         "The connection to the server is broken.\nTrying again ... (for %d s)"),
                    int((t - began) / SEC));
      show_quiet(text, 2);
    }
    host_net_wait("connecting again", 1);
    // The first try starts at once; later ones start at least 2 s apart, with the host still
    // served every 100 ms.
    if (tries && t - last_try < 2 * SEC) {
      pause_ms(100);
      continue;
    }
    last_try = t;
    ++tries;
    // Looks the name up again now and then, in case the server moved; a failure leaves the old
    // addresses in place.
    if (tries % 5 == 0) resolve();
    const int fd = connect_to(3000);
    if (fd < 0) continue;
    c.sock = fd;
    // broken has to be cleared first, since net_flush_out and net_receive do nothing while it is
    // set.
    c.broken = false, c.resuming = true, c.refused = false, c.resumed = false;
    char line[160];
    // Names the last complete frame. If that is 500 and RESUMED answers 520, the try succeeds only
    // when bundles have brought c.complete to 520.
    std::snprintf(line, sizeof line, "RESUME %d %s %llu", net_seat, c.token.c_str(), ull(c.complete));
    net_send(line);
    net_flush_out();
    const uint64_t sent = now_ns();
    while (!c.resumed && !c.refused && !c.broken && now_ns() - sent < 5 * SEC) net_receive(200);
    c.resuming = false;
    // A refusal is final, whereas a timeout or a new break leads to another try.
    if (c.refused) broken_off_end();
    while (c.resumed && !c.broken && c.complete < c.resumed_to && now_ns() - sent < 10 * SEC) net_receive(200);
    if (c.resumed && !c.broken && c.complete >= c.resumed_to) break;
    // Clears away the failed try, so the next one starts without its socket, its flag or its
    // bytes.
    if (c.sock >= 0) ::close(c.sock);
    c.sock = -1;
    c.broken = false;
    empty_buffers();
  }
  std::fprintf(stderr, "[net] back on a new connection (try %d, after %d s)\n", tries,
               int((now_ns() - began) / SEC));
  // The ring's entries go again, oldest first; sending puts them back into the ring.
  std::vector<std::string> again;
  for (int i = 0; i < c.unsent_n; ++i) again.emplace_back(c.unsent[(c.unsent_first + i) % UNSENT_N]);
  // Emptied before the sends, or each input would stand in the ring twice.
  c.unsent_first = c.unsent_n = 0;
  if (!again.empty()) std::fprintf(stderr, "[net] %d inputs again (lost with the old connection)\n", int(again.size()));
  for (const std::string& s : again) net_send(("IN 0 " + s).c_str());
  const uint64_t kept = c.hash_n < HASH_N ? c.hash_n : HASH_N;
  std::vector<std::string> hashes;
  // Copied first, because net_send writes into this same ring and raises hash_n. With 100 hashes
  // so far, numbers 36 to 99 go out.
  for (uint64_t i = c.hash_n - kept; i < c.hash_n; ++i) hashes.emplace_back(c.hashes[i % HASH_N]);
  for (const std::string& h : hashes) net_send(h.c_str());
  net_flush_out();
  // The silence before the break must not count against the new connection.
  c.heard_ns = now_ns();
  host_notice(pick("Wieder verbunden.", "Connected again."), 3);
  // The frame's earlier announcement may have been lost with the old connection.
  send_at(f);
}

void check_die_at(uint64_t f) {
  if (!c.die_read) {
    c.die_read = true;
    const char* v = std::getenv("NET_DIE_AT");
    if (v && std::strncmp(v, "night", 5) == 0) {
      // "night+50" dies 50 frames after the first frame that sees the day over, and plain "night"
      // in that frame itself.
      c.die_night = true;
      c.die_plus = v[5] == '+' ? std::strtoull(v + 6, nullptr, 10) : 0;
    } else if (v && *v >= '0' && *v <= '9') {
      c.die_at = std::strtoull(v, nullptr, 10);
    }
  }
  bool due = c.die_at && f == c.die_at;
  if (c.die_night) {
    if (!c.night_seen && mp_day_over()) c.night_seen = true, c.night_at = f;
    due = c.night_seen && f == c.night_at + c.die_plus;
  }
  if (!due) return;
  std::fprintf(stderr, "[net] NET_DIE_AT: dying at frame %llu\n", ull(f));
  std::fflush(stdout);
  std::fflush(stderr);
  // Skips the exit handlers, so no BYE goes out and the server sees the connection break off.
  _exit(9);
}

int net_game_hook() { return net_active; }
int net_started_hook() { return c.started; }
int net_seat_hook() { return net_seat; }
int net_timing_hook(uint64_t* complete, int* lead, int* rtt) {
  // Outside a network game the three outputs stay untouched.
  if (!net_active) return 0;
  *complete = c.complete, *lead = net_lead, *rtt = net_rtt;
  return 1;
}

void bye_at_exit() { net_bye(); }

}  // namespace

// Replaceable; net_client_reset puts real_poll back. A substitute has to keep poll's results:
// above 0 ready, 0 timed out, below 0 failed with errno set.
int (*net_poll_fn)(int fd, int events, int ms) = real_poll;

void net_connect(const char* address, int seat, const char* params) {
  // Otherwise writing to a socket that the server has closed could kill the process instead of
  // returning an error.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string a = address ? address : "";
  // The last colon separates the port. An address without one gets the lobby's port, and an empty
  // host means this machine.
  const size_t colon = a.rfind(':');
  c.host = colon == std::string::npos ? a : a.substr(0, colon);
  c.port = colon == std::string::npos ? std::to_string(zorbel::kLobbyPort) : a.substr(colon + 1);
  if (c.host.size() > 255) c.host.resize(255);
  if (c.port.size() > 15) c.port.resize(15);
  if (c.host.empty()) c.host = "127.0.0.1";
  if (!resolve()) net_die("unknown server address");
  net_active = 1;
  net_seat = seat;
  int fd = connect_to(1000);
  // One try and up to 119 more with a 250 ms pause before each, so a server that starts about half
  // a minute later is still found.
  for (int retry = 0; fd < 0 && retry < 119; ++retry) {
    if (retry % 12 == 0) std::fprintf(stderr, "[net] no server at %s:%s yet, trying again ...\n", c.host.c_str(), c.port.c_str());
    pause_ms(250);
    host_net_wait("waiting for the server", 0);
    fd = connect_to(1000);
  }
  if (fd < 0) net_die("cannot connect to the server");
  c.sock = fd;
  std::string hello = "HELLO " + std::to_string(seat) + " 2";
  if (!net_key.empty()) hello += ":" + net_key;
  hello += " ";
  hello += params ? params : "";
  // Bounds the whole line, so overlong params lose their end.
  if (hello.size() > 2303) hello.resize(2303);
  net_send(hello.c_str());
  net_flush_out();
  // The flag survives net_client_reset, so a second connect does not register the handler again.
  if (!c.bye_registered) {
    c.bye_registered = true;
    std::atexit(bye_at_exit);
  }
  std::fprintf(stderr, "[net] seat %d connected to %s:%s\n", seat, c.host.c_str(), c.port.c_str());
}

void net_ready() {
  net_send("GO");
  net_flush_out();
  while (!c.started) {
    const int r = net_receive(200);
    // Before the start there is no resume: a break here ends the game.
    if (r < 0) {
      c.sock_dead = true;
      broken_off_end();
    }
    if (r == 0) host_net_wait("waiting for the other players", 0);
  }
  std::fprintf(stderr, "[net] the game starts\n");
}

void net_frame(uint64_t f) {
  check_die_at(f);
  // Announced before the wait, and even when the frame is already complete, so the server learns
  // of every frame reached.
  send_at(f);
  // Takes in what has already arrived without waiting, so a complete frame costs no delay.
  while (net_receive(0) == 1) {
  }
  while (c.complete < f || c.broken) {
    if (!c.broken) {
      // Notices, Enter and the silence check get their turn only in slices of 200 ms in which
      // nothing came; while messages arrive, the loop just reads on.
      if (net_receive(200) == 0) {
        const int enter = host_net_wait(c.waiting ? "waiting for a player" : "waiting for the server", 1);
        wait_for_seats(enter);
        judge_silence();
        // Sends the DROP that wait_for_seats may have queued.
        net_flush_out();
      }
      continue;
    }
    // A resume needs the token and a started game.
    if (c.token.empty() || !c.started) broken_off_end();
    reconnect(f);
  }
}

void net_send(const char* line) {
  const size_t n = std::strlen(line);
  // Inputs are kept until they come back in a bundle, so a reconnect knows which may be lost.
  // Longer lines are sent but not kept.
  if (std::strncmp(line, "IN 0 ", 5) == 0 && n >= 5 && n <= 100) ring_put_unsent(line + 5);
  if (std::strncmp(line, "HASH ", 5) == 0 && n < HASH_W) {
    std::snprintf(c.hashes[c.hash_n % HASH_N], HASH_W, "%s", line);
    ++c.hash_n;
  }
  try {
    // Only queues: length, low byte first, then the text without its zero. Nothing leaves before
    // net_flush_out.
    const uint8_t h[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    c.outb.insert(c.outb.end(), h, h + 4);
    c.outb.insert(c.outb.end(), line, line + n);
  } catch (const std::bad_alloc&) {
    net_die("out of memory");
  }
}

void net_flush_out() {
  if (c.broken || c.sock < 0) return;
  size_t at = 0;
  while (at < c.outb.size()) {
    const ssize_t w = ::send(c.sock, c.outb.data() + at, c.outb.size() - at, MSG_NOSIGNAL);
    // Interrupted by a signal before anything was sent, so the same bytes are tried again.
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    at += size_t(w);
  }
  const bool failed = at < c.outb.size();
  // Emptied even after a failure; a resumed connection gets its inputs and hashes from the rings.
  c.outb.clear();
  if (!failed) return;
  // A server that ends the game (DESYNC, END) sends its word and closes; a send of ours crossing
  // the close fails at once. The word is still in the socket: take it before calling the
  // connection broken, or a game that ended cleanly would look for a server that is gone.
  while (net_receive(0) == 1) {
  }
  // With a token the break is only noted, and net_frame reconnects. Otherwise the server gets a
  // last 500 ms to say why before the game ends.
  if (!c.token.empty() && c.started) {
    std::fprintf(stderr, "[net] the connection is gone (send)\n");
    c.broken = true;
    return;
  }
  while (net_receive(500) == 1) {
  }
  net_die("the server is gone (send)");
}

// Returns 1 after reading and handling bytes, 0 when nothing came in time and -1 when there is no
// usable connection. A 1 does not promise a whole message.
int net_receive(int ms) {
  if (c.broken || c.sock < 0) return -1;
  const int r = net_poll_fn(c.sock, POLLIN, ms);
  // A signal (the window layer's SIGTERM) cuts the wait short: nothing is readable then, and a recv
  // on the blocking socket would wait for the server past the quit the signal asked for.
  if (r == 0 || (r < 0 && errno == EINTR)) return 0;
  if (r < 0) {
    std::fprintf(stderr, "[net] cannot wait for the server: %s\n", std::strerror(errno));
    c.broken = true;
    return -1;
  }
  // Makes sure that 65536 bytes are free behind the filled part; doubling keeps a long message
  // from causing a resize at every read.
  if (c.inb.size() - c.inn < 65536) c.inb.resize(2 * (c.inn + 65536));
  const ssize_t got = ::recv(c.sock, c.inb.data() + c.inn, 65536, 0);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  // 0 means that the server closed its side, which counts as a break like an error.
  if (got <= 0) {
    std::fprintf(stderr, "[net] the connection to the server is gone\n");
    c.broken = true;
    return -1;
  }
  c.inn += size_t(got);
  take_frames();
  return 1;
}

uint64_t net_complete() { return c.complete; }
int net_started() { return c.started; }

void end_with(const char* german, const char* english, int status) {
  const char* text = pick(german, english);
  host_notice(text, 30);
  std::string line = text;
  for (char& ch : line)
    if (ch == '\n') ch = ' ';
  std::fprintf(stderr, "[end] %s\n", line.c_str());
  std::fflush(stderr);
  std::fflush(stdout);
  // NET_END_HOLD: how long the last notice stays (seconds; tests lengthen it to see what cuts it short).
  const char* hold = std::getenv("NET_END_HOLD");
  // 8 s unless the variable starts with a digit, and never more than an hour.
  const long held = hold && *hold >= '0' && *hold <= '9' ? std::strtol(hold, nullptr, 10) : 8;
  host_notice_hold(double(held < 3600 ? held : 3600));
  // Ends through std::exit, so the registered net_bye still takes leave of the server.
  std::exit(status);
}

void net_die(const char* reason) {
  std::fprintf(stderr, "[net] %s\n", reason);
  lost_end();
}

void net_bye() {
  if (c.sock < 0 || c.sock_dead) return;
  c.outb.clear();
  // Built by hand as length 3 and the word. net_flush_out could end in net_die, and so in a second
  // std::exit while the first is running.
  const uint8_t frame[7] = {3, 0, 0, 0, 'B', 'Y', 'E'};
  (void)!::send(c.sock, frame, sizeof frame, MSG_NOSIGNAL);
  ::shutdown(c.sock, SHUT_WR);
  uint8_t sink[4096];
  // Reads for at most 20 * 50 ms until the server closes. Closing with unread data can reset the
  // connection and lose the BYE.
  for (int i = 0; i < 20; ++i) {
    if (net_poll_fn(c.sock, POLLIN, 50) <= 0) continue;
    if (::recv(c.sock, sink, sizeof sink, 0) <= 0) break;
  }
  ::close(c.sock);
  // Makes a second call, such as the one at exit, do nothing.
  c.sock = -1;
}

void net_away() {
  // Only queued here; the next flush carries it.
  if (net_active && c.started && !c.broken && c.sock >= 0) net_send("AWAY");
}

void net_close() {
  // Sends what is queued but no BYE, and since the socket is then gone, net_bye at exit sends none
  // either.
  net_flush_out();
  if (c.sock >= 0) ::close(c.sock);
  c.sock = -1;
}

void net_client_install() {
  host_hooks.net_connect = net_connect;
  host_hooks.net_ready = net_ready;
  host_hooks.net_frame = net_frame;
  host_hooks.net_away = net_away;
  host_hooks.net_send = net_send;
  host_hooks.net_game = net_game_hook;
  host_hooks.net_started = net_started_hook;
  host_hooks.net_seat = net_seat_hook;
  host_hooks.net_timing = net_timing_hook;
}

void net_client_reset() {
  if (c.sock >= 0) ::close(c.sock);
  // An exit handler cannot be taken back, so the note that it is registered has to outlive the
  // reset.
  const bool registered = c.bye_registered;
  c = client{};
  c.bye_registered = registered;
  net_lead = 12, net_rtt = -1;
  net_active = 0, net_seat = 0;
  net_poll_fn = real_poll;
}

// ---- the numbers of the server's messages ----

namespace {

// A decimal number at p, an optional '-' first; p moves past it. Values beyond +-10^15 read as
// that bound (every range checked here lies far inside it). False when no digit is there.
bool read_num(const char*& p, long long* v) {
  // A copy, so that p stays where it was when no digit follows, even after a '-'.
  const char* q = p;
  const bool neg = *q == '-';
  if (neg) ++q;
  if (*q < '0' || *q > '9') return false;
  constexpr long long cap = 1000000000000000LL;
  long long n = 0;
  // Multiplies only while n is below the cap, so no step passes 10^16 and long long cannot
  // overflow.
  for (; *q >= '0' && *q <= '9'; ++q) n = n >= cap ? cap : n * 10 + (*q - '0');
  *v = neg ? -n : n;
  p = q;
  return true;
}

// Moves p only on a full match, which lets net_read_wait try one wording after the other at the
// same place.
bool skip(const char*& p, const char* text) {
  const size_t n = std::strlen(text);
  if (std::strncmp(p, text, n) != 0) return false;
  p += n;
  return true;
}

void skip_spaces(const char*& p) {
  while (*p == ' ' || *p == '\t') ++p;
}

}  // namespace

bool net_read_frame(const char* text, uint64_t* frame, const char** end) {
  const char* p = text;
  if (*p < '0' || *p > '9') return false;
  uint64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    const unsigned d = unsigned(*p - '0');
    // Tests before multiplying. 18446744073709551615 still passes, because its last step compares
    // 1844674407370955161 with the same number; a final 6 instead of 5 lowers the bound by one and
    // is refused.
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  *frame = v;
  if (end) *end = p;
  return true;
}

bool net_read_wait(const char* msg, int* seat, int* secs, bool* away) {
  const char* p = msg;
  long long k = 0, s = 0;
  // "WAIT seat 1 lost its connection (30 s)" gives seat 1, 30 seconds and away false. The outputs
  // are written only when the whole form fits.
  if (!skip(p, "WAIT seat ") || !read_num(p, &k)) return false;
  bool is_away;
  if (skip(p, " lost its connection (")) {
    is_away = false;
  } else if (skip(p, " is away (")) {
    is_away = true;
  } else {
    return false;
  }
  if (!read_num(p, &s) || !skip(p, " s)")) return false;
  // The seat becomes an index into arrays of three, so other numbers must not get through.
  if (k < 0 || k > 2) return false;
  *seat = int(k);
  *secs = int(s < 0 ? 0 : s > 3600 ? 3600 : s);
  *away = is_away;
  return true;
}

bool net_read_left(const char* msg, int* seat, char (&word)[16]) {
  const char* p = msg;
  long long k = 0;
  if (!skip(p, "LEFT")) return false;
  skip_spaces(p);
  if (!read_num(p, &k) || k < 0 || k > 2) return false;
  skip_spaces(p);
  // Keeps up to 15 characters. Without a word the result is empty, which handle_left treats as a
  // player who left on his own.
  size_t n = 0;
  while (n < sizeof word - 1 && p[n] && p[n] != ' ' && p[n] != '\t' && p[n] != '\n') ++n;
  std::memcpy(word, p, n);
  word[n] = 0;
  *seat = int(k);
  return true;
}

bool net_read_input(const char* line, uint64_t* frame, int* seat, char (&cmd)[32], const char** rest) {
  const char* p = line;
  skip_spaces(p);
  long long k = 0;
  // "120 1 CMD a b" gives frame 120, seat 1, command CMD and rest "a b". rest points into line, so
  // it is good only as long as that text lives.
  if (!net_read_frame(p, frame, &p)) return false;
  skip_spaces(p);
  if (!read_num(p, &k) || k < 0 || k > 2) return false;
  skip_spaces(p);
  size_t n = 0;
  while (n < sizeof cmd - 1 && p[n] && p[n] != ' ' && p[n] != '\t') ++n;
  if (n == 0) return false;
  std::memcpy(cmd, p, n);
  cmd[n] = 0;
  p += n;
  // A longer command keeps its first 31 characters and the rest of it begins the arguments.
  skip_spaces(p);
  *seat = int(k);
  *rest = p;
  return true;
}

bool net_read_lead(const char* args, int* lead, int* rtt) {
  const char* p = args;
  long long n = 0, r = -1;
  skip_spaces(p);
  // A lead outside 1 to 199 rejects the whole message, and the old values stay.
  if (!read_num(p, &n) || n < 1 || n > 199) return false;
  skip_spaces(p);
  // The second number may be absent: "12 45" gives 12 and 45, "12" gives 12 and -1. One out of
  // range also becomes -1 without spoiling the lead.
  const bool has_rtt = read_num(p, &r);
  *lead = int(n);
  *rtt = has_rtt && r >= 0 && r <= 199 ? int(r) : -1;
  return true;
}

// Puts one message through the same handling as one from the socket, with no connection needed.
void net_handle(const char* msg) { handle_message(msg); }
