// The lockstep game server's logic: joining, the line protocol, pacing, waits, hashes and the end,
// driven through recording queues and a hand-set clock.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "kit.h"
#include "mp_harness.h"

using namespace mptest;
using mp::ClockState;

namespace {

// The parameter line these tests send after the seat and protocol in HELLO. The first engine to
// sit down sets it for the game and later ones must match it, so changing a field here also
// changes the expected refusals that quote it.
std::string P = "humans=1,2 args=e fixes=all time=logical files=00000000000000aa build=abc";

// Walks one connection, then a second, through the answers to HELLO. Both share one server, so the
// order matters: seat 1 must be taken before the refusals for a taken seat and for other
// parameters can appear.
TEST(GameServerJoin, HelloWelcomeAndRefusals) {
  Env e(Env::args(2));
  auto a = e.connect();
  e.send(a, "HELLO 1 2 " + P);
  ASSERT_EQ(a.out->msgs.size(), 1u);
  const std::string welcome = "WELCOME seat 1 of 2 token ";
  const std::string& w = a.out->msgs[0];
  EXPECT_EQ(w.substr(0, welcome.size()), welcome);
  // The token is 24 lowercase hex digits and ends the line. RESUME later has to present it to get
  // the seat back.
  EXPECT_EQ(w.size(), welcome.size() + 24);
  EXPECT_EQ(w.find_first_not_of("0123456789abcdef", welcome.size()), std::string::npos) << w;
  e.send(a, "HELLO 0 2 " + P);
  EXPECT_EQ(a.out->last(), "REFUSE this connection has seat 1 already");

  auto b = e.connect();
  // With two seats the valid numbers are 0 and 1, so seat 2 gets the same wording as a taken one.
  e.send(b, "HELLO 2 2 " + P);
  EXPECT_EQ(b.out->last(), "REFUSE seat 2 is not free");
  e.send(b, "HELLO 1 2 " + P);
  EXPECT_EQ(b.out->last(), "REFUSE seat 1 is not free");
  // The same fields in another order: no value differs, the whole line is named.
  std::string swapped = "args=e humans=1,2 fixes=all time=logical files=00000000000000aa build=abc";
  // The comparison is on the text of the whole line, so order counts. With no single differing
  // field to name, the refusal quotes the line as it was sent.
  e.send(b, "HELLO 0 2 " + swapped);
  EXPECT_EQ(b.out->last(), "REFUSE another game: " + swapped);
  // Here one field differs, so the refusal shows both values, the newcomer's first, with a hint at
  // the likely cause.
  e.send(b, "HELLO 0 2 humans=1,2 args=e fixes=all time=logical files=00000000000000bb build=abc");
  EXPECT_EQ(b.out->last(),
            "REFUSE another game: files 00000000000000bb (the others: 00000000000000aa) -- other game files: "
            "another mod, or not the original files");
  EXPECT_FALSE(e.gs->stopped);  // no key on the seat: only this engine is refused

  // A protocol that is no number counts as 1; a seat that is no number ends the connection.
  e.send(b, "HELLO 0 x " + P);
  EXPECT_TRUE(b.out->sawPrefix("WELCOME seat 0 of 2"));
  EXPECT_EQ(b.cl().proto, 1);
  auto c = e.connect();
  e.send(c, "HELLO zero 2 " + P);
  EXPECT_TRUE(c.c.stop);
  EXPECT_TRUE(e.logged("seat None: not a whole number"));
}

// With keys set on the seats, a matching key proves who is speaking. Other parameters from that
// player then end the game for everybody, where a seat without a key only has its engine turned
// away.
TEST(GameServerJoin, KeyedSeatAndParameterEnd) {
  // args differs in both rounds (d against e). In the second, build differs too and decides the
  // cause: abc gives "another game", xyz gives "another version".
  for (std::string build : {"abc", "xyz"}) {
    Env e(Env::args(2));
    e.gs->keys[0] = "0123456789abcdef0123456789abcdef";
    e.gs->keys[1] = "fedcba9876543210fedcba9876543210";
    auto a = e.connect(), b = e.connect();
    // The key follows the protocol number after a colon, as in "2:0123...".
    e.send(a, "HELLO 0 2:0123456789abcdef0123456789abcdef " + P);
    EXPECT_TRUE(a.out->sawPrefix("WELCOME seat 0"));
    // Seat 0's key does not open seat 1. The check after it holds the server to keeping the key
    // out of its log.
    e.send(b, "HELLO 1 2:0123456789abcdef0123456789abcdef " + P);
    EXPECT_EQ(b.out->last(), "REFUSE seat 1 is another player's");
    EXPECT_FALSE(e.logged("0123456789abcdef0123456789abcdef"));
    e.send(b, "HELLO 1 2:fedcba9876543210fedcba9876543210 humans=1,2 args=d fixes=all time=logical "
              "files=00000000000000aa build=" + build);
    std::string cause = build == "abc" ? "another game" : "another version";
    EXPECT_EQ(a.out->last(), "END seat 1's game is " + cause);
    EXPECT_TRUE(e.gs->stopped);
    EXPECT_EQ(e.gs->over, "seat 1's game is " + cause);
  }
}

TEST(GameServerJoin, GoStartsOnceWhenAllReady) {
  Env e(Env::args(2));
  auto a = e.connect(), b = e.connect();
  e.send(a, "HELLO 0 2 " + P);
  e.send(a, "GO");
  // One GO is not enough while seat 1 is still empty. The start comes with the second seat's GO.
  EXPECT_FALSE(e.gs->started);
  e.send(b, "HELLO 1 2 " + P);
  e.send(b, "GO");
  EXPECT_TRUE(e.gs->started);
  EXPECT_EQ(e.hub.stats.gamesStarted, 1);
  EXPECT_EQ(a.out->last(), "START");
  // A second GO must not start the game again.
  e.send(a, "GO");
  EXPECT_EQ(e.hub.stats.gamesStarted, 1);
  int starts = 0;
  for (auto& m : a.out->msgs) starts += m == "START";
  EXPECT_EQ(starts, 1);
}

TEST(GameServerLines, InputsAtAndPong) {
  Env e(Env::args(2));
  auto [a, b] = e.startTwo();
  // Set by hand so that frames up to 40 count as already sent and the inputs below have something
  // to be late against.
  e.gs->sent = 40;
  e.send(a, "IN 0 kcode 1C0D");
  e.send(a, "IN 35 key enter");
  e.send(a, "IN 45 click 10 20");
  // An input for a frame already sent moves to the next one: frames 0 and 35 both land on 41,
  // while 45 lies ahead and stays. Together they make the three that held counts for seat 0.
  ASSERT_EQ(e.gs->pending[41].size(), 2u);
  EXPECT_TRUE(e.gs->pending[41][0].live);
  EXPECT_EQ(e.gs->pending[45][0].args, "10 20");
  EXPECT_EQ(e.gs->held[0], 3);
  // After the start: more than four windows ahead is dropped; so is a too long input.
  e.send(a, "IN " + std::to_string(40 + 4 * 70 + 1) + " key x");
  e.send(a, "IN 50 key " + std::string(253, 'x'));  // kind, blank and arguments: 257 bytes
  e.send(a, "IN 50 key " + std::string(252, 'x'));  // 256 bytes: kept
  // Of the last three inputs only the one of 256 bytes was kept, which takes the count from 3 to
  // 4.
  EXPECT_EQ(e.gs->held[0], 4);
  // Unlike an input that is too far ahead or too long, a frame that is no number ends the
  // connection.
  e.send(a, "IN x key y");
  EXPECT_TRUE(a.c.stop);

  e.gs->sent = 100;
  // A reported position is cut to one window past what was sent: 100 + 70 = 170. The lower report
  // that follows must not move it back.
  e.send(b, "AT 1000");
  EXPECT_EQ(b.cl().at, 170);
  e.send(b, "AT 50");
  EXPECT_EQ(b.cl().at, 170);
  // The frame is there but the hash is missing. Such a line ends the connection and is logged with
  // the seat.
  e.send(b, "HASH 1");
  EXPECT_TRUE(b.c.stop);
  EXPECT_TRUE(e.logged("seat 1: HASH: \"1\""));

  // A ninth round trip drops the oldest.
  Env f(Env::args(2));
  auto [x, y] = f.startTwo();
  for (int i = 0; i < 9; ++i) {
    f.clock.now = 10 + i;
    // PONG brings back a server time and the round trip is the clock minus that. Step i yields
    // 0.01 * (i + 1) s, so nine steps give 0.01 to 0.09, and once the oldest is gone 0.02 stands
    // in front.
    f.send(x, "PONG " + std::to_string(10 + i - 0.01 * (i + 1)));
  }
  ASSERT_EQ(x.cl().rtts.size(), 8u);
  EXPECT_NEAR(x.cl().rtts.front(), 0.02, 1e-9);
  // An unreadable PONG is skipped; it does not cost the player the connection as a broken IN does.
  f.send(x, "PONG nonsense");
  EXPECT_FALSE(x.c.stop);
}

TEST(GameServerLines, RttFramesAndLead) {
  mp::MpClient c;
  // Without samples the result is -1, which keeps "not measured" apart from a true round trip of 0
  // below.
  EXPECT_EQ(c.rttFrames(false), -1);
  c.rtts = {0.02, 0.05};
  // The numbers fit 70 frames a second rounded up: 0.02 s is 1.4 and gives 2, 0.05 s is 3.5 and
  // gives 4. In the same way 0.0143 s is 1.001 frames and already counts as 2.
  EXPECT_EQ(c.rttFrames(false), 2);
  EXPECT_EQ(c.rttFrames(true), 4);
  c.rtts = {0.010};
  EXPECT_EQ(c.rttFrames(false), 1);
  c.rtts = {0.0143};
  EXPECT_EQ(c.rttFrames(false), 2);
  c.rtts = {0};
  EXPECT_EQ(c.rttFrames(false), 0);

  Env e(Env::args(2));
  auto [a, b] = e.startTwo();
  // Until some round trip has been measured the lead is 12. Samples from seat 0 alone are enough
  // to replace it.
  EXPECT_EQ(e.gs->lead(), 12);
  a.cl().rtts = {0.02, 0.05};
  EXPECT_EQ(e.gs->lead(), 6);
  ClockState st;
  e.clock.now = 1;
  e.tick(st);
  // The second number is the client's own round trip in frames. Seat 1 has no samples yet, so its
  // line carries the lead alone.
  EXPECT_TRUE(a.out->saw("LEAD 6 2"));
  EXPECT_TRUE(b.out->saw("LEAD 6"));
  EXPECT_TRUE(a.out->sawPrefix("PING 1.000000"));
  // Marks where the messages of the first tick end, so that the loop below looks only at what the
  // second one added. rfind with position 0 is a test for a prefix.
  auto n = a.out->msgs.size();
  e.clock.now = 1.6;
  e.tick(st);
  // Same line again: not sent.
  for (std::size_t i = n; i < a.out->msgs.size(); ++i) EXPECT_NE(a.out->msgs[i].rfind("LEAD", 0), 0u);
}

TEST(GameServerPacing, TargetBoundsAndBatches) {
  Env e(Env::args(2));
  auto [a, b] = e.startTwo();
  // Written directly because AT would cut these values to 70 while nothing has been sent.
  a.cl().at = 100;  // as reported earlier, within their windows
  b.cl().at = 95;
  e.send(a, "IN 0 kcode 1C0D");
  ClockState st;
  st.lead = -1;
  e.clock.now = 0.5;  // 0.5 s: the target grows by 36.75 frames at most
  e.tick(st);
  // The target of 36.75 is rounded down to 36. The input asked for frame 0 goes to frame 1, and
  // its line reads frame, seat, kind, arguments.
  EXPECT_EQ(a.out->last(), "B 36\n1 0 kcode 1C0D");
  e.clock.now = 10;  // a long time: the bounds hold (lead 12 past the fastest)
  e.tick(st);
  // Seat 0 is the fastest at 100, so 100 + 12 = 112 is the last frame let out, however much time
  // has passed.
  EXPECT_EQ(e.gs->sent, 112);
  EXPECT_EQ(b.out->last(), "B 112");  // a batch without inputs is the head alone
}

// At the fast pace the players' reports alone release frames, always up to the slowest position
// plus 70. No clock is involved.
TEST(GameServerPacing, FastPaceReleasesAWindowPastTheSlowest) {
  Env e(Env::args(2, "fast"));
  auto [a, b] = e.startTwo();
  // Both seats stand at 0 after the start, so the first window of 70 goes out at once.
  EXPECT_EQ(e.gs->sent, 70);
  e.send(a, "AT 30");
  // Seat 1 is still at 0 and holds the limit at 70. Only its own report of 10 raises it to 80.
  EXPECT_EQ(e.gs->sent, 70);
  e.send(b, "AT 10");
  EXPECT_EQ(e.gs->sent, 80);
  ClockState st;
  // A jump of 100 s brings neither a PING nor a silent seat at this pace.
  e.clock.now = 100;
  e.tick(st);
  EXPECT_FALSE(a.out->sawPrefix("PING"));
  EXPECT_FALSE(e.logged("silent"));
}

// Follows a seat from its broken connection through the 60 s wait to being given up. While the
// wait lasts no frame goes out, and afterwards the game runs on without that seat.
TEST(GameServerWaits, LostSeatWaitAndGiveUp) {
  Env e(Env::args(2));
  auto [a, b] = e.startTwo();
  ClockState st;
  e.end(b);  // seat 1's connection breaks
  EXPECT_EQ(a.out->last(), "WAIT seat 1 lost its connection (60 s)");
  e.clock.now = 30;
  // Seat 0 keeps reporting, so seat 1 stays the only one missing.
  e.send(a, "AT 50");
  e.tick(st);
  EXPECT_EQ(e.gs->sent, 0);  // paused while waiting
  e.clock.now = 60.5;
  e.send(a, "AT 50");
  e.tick(st);
  EXPECT_TRUE(a.out->saw("LEFT 1 gone"));
  EXPECT_TRUE(b.cl().bye);
  EXPECT_TRUE(e.logged("seat 1: no longer waited for"));
  // The gone input is queued at the next frame and ends with a blank.
  e.clock.now = 61;
  e.tick(st);
  // Nothing was sent during the wait, so the next frame is 1. The line is frame 1, seat 1, kind
  // gone and empty arguments, which is where the closing blank comes from.
  EXPECT_NE(a.out->lastPrefix("B ").find("\n1 1 gone "), std::string::npos);
}

TEST(GameServerWaits, DropAwayAndSilence) {
  {
    Env e(Env::args(3));
    auto a = e.connect(), b = e.connect(), c = e.connect();
    for (auto* k : {&a, &b, &c}) e.send(*k, "HELLO " + std::to_string(k == &a ? 0 : k == &b ? 1 : 2) + " 2 " + P);
    for (auto* k : {&a, &b, &c}) e.send(*k, "GO");
    // DROP works only on a seat whose connection is already being waited for, so the same command
    // does nothing here and takes effect after the connection ends.
    e.send(a, "DROP 2");  // not waited for: nothing
    EXPECT_FALSE(c.cl().bye);
    e.end(c);
    e.send(a, "DROP 2");
    EXPECT_TRUE(b.out->saw("LEFT 2 gone"));
    EXPECT_EQ(e.gs->departs.back(), "seat 2 lost, the others did not wait at 0s");
  }
  {
    Env e(Env::args(2));
    auto [a, b] = e.startTwo();
    // A seat that announced AWAY before its connection ended is given 180 s in place of 60.
    e.send(b, "AWAY");
    e.end(b);
    EXPECT_EQ(a.out->last(), "WAIT seat 1 is away (180 s)");
  }
  {
    Env e(Env::args(2));
    auto a = e.connect(), b = e.connect();
    e.send(a, "HELLO 0 2 " + P);
    // AWAY has no effect from an engine that joined with protocol 1: the wait below is the
    // ordinary 60 s.
    e.send(b, "HELLO 1 1 " + P);  // an engine of protocol 1
    e.send(a, "GO");
    e.send(b, "GO");
    e.send(b, "AWAY");
    e.end(b);
    EXPECT_EQ(a.out->last(), "WAIT seat 1 lost its connection (60 s)");
  }
  {
    Env e(Env::args(2));
    auto [a, b] = e.startTwo();
    ClockState st;
    // A stall of the server itself marks nobody silent.
    e.clock.now = 3;
    e.tick(st);
    EXPECT_FALSE(e.logged("silent"));
    // Steps of one second keep the ticks from looking like another stall. Seat 0 reports each time
    // and seat 1 does not, so only seat 1 is found silent after 8 s.
    for (double t = 4; t <= 11; t += 1) {
      e.clock.now = t;
      e.send(a, "AT 1");
      e.tick(st);
    }
    EXPECT_TRUE(e.logged("seat 1 silent for 8 s"));
    EXPECT_TRUE(a.out->saw("WAIT seat 1 lost its connection (60 s)"));
    // A single message is enough to bring back a silent seat whose connection still stands. A
    // negative lostAt means that it is not being waited for.
    e.send(b, "AT 1");
    EXPECT_TRUE(e.logged("seat 1 is back"));
    EXPECT_LT(b.cl().lostAt, 0);
  }
}

TEST(GameServerWaits, GivenUpEngineIsToldAndClosedLater) {
  Env e(Env::args(2));
  auto [a, b] = e.startTwo();
  ClockState st;
  // Silence is noticed after about 8 s and the wait adds 60, so 70 steps reach past the point
  // where seat 1 is given up.
  for (double t = 1; t <= 70; t += 1) {  // seat 1 falls silent at 8 s, still connected
    e.clock.now = t;
    e.send(a, "AT 1");
    e.tick(st);
  }
  EXPECT_EQ(b.out->lastPrefix("END"), "END you were away too long");
  // The connection stays open after END and its closing is handed to a timer with a delay of 600.
  // The harness only records that timer, so the test runs it by hand.
  ASSERT_EQ(e.laters.size(), 1u);
  EXPECT_EQ(e.laters[0].first, 600);
  EXPECT_FALSE(b.out->closed);
  e.laters[0].second();
  EXPECT_TRUE(b.out->closed);
}

// Takes seat 1 over twice, from connection b to c and then from c to d. It covers what RESUME
// refuses, what the new connection is sent and what becomes of the old one.
TEST(GameServerResume, TokenRangeAndBatch) {
  mp::MpArgs args = Env::args(2, "fast");
  Env e(args);
  auto [a, b] = e.startTwo();
  // The token is the last word of WELCOME, which is the first message seat 1 received.
  std::string tok = b.out->msgs[0].substr(b.out->msgs[0].rfind(' ') + 1);
  e.send(a, "IN 75 key a");
  e.send(b, "IN 76 key b");
  e.send(b, "AT 20");
  e.send(a, "AT 20");
  // Both seats at 20 release frames up to 90, so the inputs for 75 and 76 are now part of the sent
  // history that a resume replays.
  ASSERT_EQ(e.gs->sent, 90);
  e.end(b);
  e.send(a, "IN 0 key later");  // seat 0 goes on sending
  e.send(a, "AT 30");
  auto c = e.connect();
  // This token has the right length but the wrong digits. The refusal is about the seat, while the
  // next line, which lacks the frame, is refused as malformed.
  e.send(c, "RESUME 1 " + std::string(24, '0') + " 10");
  EXPECT_EQ(c.out->last(), "REFUSE seat 1 is not yours");
  e.send(c, "RESUME 1 " + tok);
  EXPECT_EQ(c.out->last(), "REFUSE resume: 1 " + tok);
  // Frame 91 has not been sent yet (90 is the last), and it gets the same refusal as a frame that
  // is too old.
  e.send(c, "RESUME 1 " + tok + " 91");
  EXPECT_EQ(c.out->last(), "REFUSE too far behind");
  // A live input of seat 1 that has not gone out yet, placed by hand along with its count. The
  // resume has to discard it and bring held back in step, which the last check of this test relies
  // on.
  e.gs->pending[95].push_back(mp::Input{1, "key", "live", true});
  ++e.gs->held[1];
  e.send(c, "RESUME 1 " + tok + " 75");
  ASSERT_GE(c.out->msgs.size(), 2u);
  EXPECT_EQ(c.out->msgs[c.out->msgs.size() - 2], "RESUMED 90");
  // The number in RESUME is the last frame the engine has, so the replay starts after it: the
  // input at 75 is left out and the one at 76 is sent.
  EXPECT_EQ(c.out->last(), "B 90\n76 1 key b");
  EXPECT_EQ(e.gs->pending.count(95), 0u);
  EXPECT_EQ(e.hub.stats.resumes, 1);
  EXPECT_TRUE(b.cl().gone);
  EXPECT_FALSE(e.logged(tok));
  // A resume with nothing after its frame gets the head alone; one from a seated connection is ignored.
  auto d = e.connect();
  // c is still connected here, so a valid token takes the seat from a live connection too.
  e.send(d, "RESUME 1 " + tok + " 90");
  EXPECT_EQ(d.out->last(), "B 90");
  auto n = d.out->msgs.size();
  e.send(d, "RESUME 1 " + tok + " 90");
  EXPECT_EQ(d.out->msgs.size(), n);
  // Messages of the replaced connection are ignored.
  e.send(c, "IN 0 key ghost");
  EXPECT_EQ(e.gs->held[1], 0);
}

TEST(GameServerResume, KeptFramesAndRefusalBeforeStart) {
  Env e(Env::args(2, "fast"));
  auto a = e.connect(), b = e.connect();
  e.send(a, "HELLO 0 2 " + P);
  auto c = e.connect();
  e.send(c, "RESUME 0 abc 0");
  EXPECT_EQ(c.out->last(), "REFUSE seat 0 is not yours");
  e.send(b, "HELLO 1 2 " + P);
  e.send(a, "GO");
  e.send(b, "GO");
  std::string tok = a.out->msgs[0].substr(a.out->msgs[0].rfind(' ') + 1);
  // The counters are moved by hand, which saves playing thousands of frames to reach the point
  // where old ones are dropped.
  e.gs->sent = 9930;
  a.cl().at = b.cl().at = 9930;
  e.gs->advance(std::nullopt);
  EXPECT_EQ(e.gs->sent, 10000);
  // The last 8400 frames are kept: 10000 - 8400 = 1600. A resume from 1600 needs 1601 onwards and
  // succeeds, while 1599 would need frame 1600 and is refused.
  EXPECT_EQ(e.gs->keptTo, 1600);
  auto d = e.connect(), f = e.connect();
  e.send(d, "RESUME 0 " + tok + " 1599");
  EXPECT_EQ(d.out->last(), "REFUSE too far behind");
  e.send(f, "RESUME 0 " + tok + " 1600");
  EXPECT_TRUE(f.out->saw("RESUMED 10000"));
}

// A frame is decided once no seat still owes a report. Equal hashes are stored as agreed;
// differing hashes or differing parts end the game as a desync.
TEST(GameServerHashes, AgreeDesyncAndParts) {
  {
    Env e(Env::args(3, "fast"));
    auto a = e.connect(), b = e.connect(), c = e.connect();
    e.send(a, "HELLO 0 2 " + P);
    e.send(b, "HELLO 1 2 " + P);
    e.send(c, "HELLO 2 2 " + P);
    for (auto* k : {&a, &b, &c}) e.send(*k, "GO");
    // The positions have to climb in steps because each report is cut to 70 past the last sent
    // frame. A single AT 700 right after the start would count as 140.
    for (int f = 70; f <= 700; f += 70)
      for (auto* k : {&a, &b, &c}) e.send(*k, "AT " + std::to_string(f));
    ASSERT_GE(e.gs->sent, 700);
    e.send(a, "PARTS 700 tables=1 data=2");
    e.send(b, "PARTS 700 tables=1 data=2");
    e.send(a, "HASH 700 00ff");
    e.send(b, "HASH 700 00ff");
    e.send(c, "BYE");  // the frame waited only for seat 2
    EXPECT_EQ(e.gs->agreed[700], "00ff");
    // Once a frame is decided its reports are removed and only the agreed hash remains.
    EXPECT_EQ(e.gs->hashes.count(700), 0u);
    EXPECT_FALSE(e.gs->stopped);
  }
  {
    Env e(Env::args(2, "fast"));
    auto [a, b] = e.startTwo();
    for (int f = 70; f <= 700; f += 70) {
      e.send(a, "AT " + std::to_string(f));
      e.send(b, "AT " + std::to_string(f));
    }
    e.send(a, "PARTS 700 tables=aa ds:0000=1 offers=5");
    e.send(b, "PARTS 700 tables=bb ds:0000=1 offers=6");
    e.send(a, "PARTS 71 tables=aa");  // not a multiple of 70: ignored
    // The hashes agree, yet the parts reported earlier do not, and that alone is a desync. The
    // differing names come sorted, and ds:0000, equal on both sides, is left out.
    e.send(a, "HASH 700 ff");
    e.send(b, "HASH 700 ff");
    EXPECT_EQ(a.out->last(), "DESYNC 700 parts offers,tables");
    EXPECT_TRUE(e.logged("DESYNC at frame 700: {0: 'ff', 1: 'ff'}; the parts that differ: offers, tables "
                         "(seat 0: offers=5 tables=aa; seat 1: offers=6 tables=bb) -- every player's game recorded it"));
    EXPECT_EQ(e.gs->over, "desync at frame 700");
    EXPECT_EQ(e.hub.stats.desyncs, 1);
    auto qs = e.gs->finish();
    // The players are told the plain reason, while the statistics count this game under "desync".
    EXPECT_EQ(a.out->last(), "END the game is over");
    EXPECT_EQ(e.hub.stats.gamesEnded["desync"], 1);
  }
  {
    Env e(Env::args(2, "fast"));
    auto [a, b] = e.startTwo();
    // Hashes are compared as text, so 0A and 0a differ. No PARTS were sent, and the message ends
    // after the frame.
    e.send(a, "HASH 70 0A");
    e.send(b, "HASH 70 0a");
    EXPECT_EQ(a.out->last(), "DESYNC 70");
  }
  {
    // A report of a seat that went before the frame was decided still counts.
    Env e(Env::args(3, "fast"));
    auto a = e.connect(), b = e.connect(), c = e.connect();
    e.send(a, "HELLO 0 2 " + P);
    e.send(b, "HELLO 1 2 " + P);
    e.send(c, "HELLO 2 2 " + P);
    for (auto* k : {&a, &b, &c}) e.send(*k, "GO");
    // If seat 2's 9 were forgotten when its connection ends, the two 1s would agree and the desync
    // would go unnoticed.
    e.send(a, "HASH 70 1");
    e.send(c, "HASH 70 9");  // seat 2 reported before it went
    e.end(c);
    e.send(b, "HASH 70 1");
    EXPECT_EQ(a.out->last(), "DESYNC 70");
  }
}

TEST(GameServerEnd, LogReplayCommandAndSummary) {
  kit::TempDir dir("zorbel-server-log");
  std::string path = (dir.path / "log.txt").string();
  mp::MpArgs args = Env::args(2, "fast");
  args.log = path;
  Env e(args);
  std::string params = "humans=1,2 args=- fixes=classic time=logical speed4=0 aiimp=0 money=-1 credit=-1 "
                       "terror=-1 rudar=0,0,0,0 offers=10 filmoffers=10 lots=10 sertop=0 scripts=0 adfit=0 knock=0";
  auto a = e.connect(), b = e.connect();
  e.send(a, "HELLO 0 2 " + params);
  e.send(b, "HELLO 1 2 " + params);
  // Sent before GO, when no frame has gone out, so these inputs keep the frames they ask for.
  e.send(a, "IN 3 kcode 1C0D");
  e.send(b, "IN 4 click 10 20");
  e.send(b, "IN 5 poke16 0:0 1");  // relayed, but a script command never enters the log
  e.send(a, "IN 6 shot /tmp/x.png");
  e.send(a, "GO");
  e.send(b, "GO");
  e.send(a, "AT 10");
  e.send(b, "AT 10");
  e.clock.now = 5;
  e.send(b, "BYE");
  e.clock.now = 75;
  // With no reason set, finish falls back to "the game is over", which the summary line and the
  // statistics both show.
  e.gs->over = "";
  auto qs = e.gs->finish();
  EXPECT_EQ(qs.size(), 2u);
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  // Seat 0's inputs are written without a seat and seat 1's carry "seat 1". Neither poke16 nor
  // shot shows up among them.
  EXPECT_EQ(ss.str(),
            "# network game (humans=1,2 args=- fixes=classic time=logical speed4=0 aiimp=0 money=-1 credit=-1 "
            "terror=-1 rudar=0,0,0,0 offers=10 filmoffers=10 lots=10 sertop=0 scripts=0 adfit=0 knock=0)\n"
            "# play it again: build/bin/qlm-dec --script LOG --humans 1,2 --classic --logical-time\n"
            "3 kcode 1C0D\n4 seat 1 click 10 20\n");
  // The clock stands at 75 s, hence 1m15s, and both seats at 10 let the fast pace send up to frame
  // 80.
  EXPECT_TRUE(e.logged("game over after 1m15s, frame 80: seats [0 proto 2, 1 proto 2], resumes 0, "
                       "left: seat 1 left at 5s; why: the game is over"));
  EXPECT_EQ(e.hub.stats.gamesEnded["the game is over"], 1);
}

TEST(GameServerEnd, ReplayCommandOptions) {
  // Each field becomes its launcher option here. time=classic adds nothing, and seed, files and
  // build do not appear in the command at all.
  EXPECT_EQ(mp::replayCommand("humans=2,1 args=d fixes=f1,f2 time=classic speed4=1 aiimp=2 money=500 credit=0 "
                              "terror=7 rudar=1,2,3,4 offers=12 filmoffers=13 lots=14 sertop=1 scripts=1 adfit=1 "
                              "knock=20 seed=5 files=ab build=x"),
            "build/bin/qlm-dec --script LOG --humans 2,1 --args d --fixes=f1,f2 --fourth-speed=yes "
            "--ai-improve=strong --start-money 500 --credit-line 0 --terror-damage 7 --rudar-prize 1,2,3,4 "
            "--ad-offers 12 --film-offers 13 --auction-lots 14 --series-topicality --original-screenplays "
            "--ad-fit --knock 20");
  // Missing fields still give a command line, with ? for the humans and the classic rules.
  EXPECT_EQ(mp::replayCommand(""), "build/bin/qlm-dec --script LOG --humans ? --classic");
}

TEST(GameServerEnd, EveryClientGoneAndStartWait) {
  {
    Env e(Env::args(2));
    auto [a, b] = e.startTwo();
    e.send(a, "BYE");
    EXPECT_TRUE(b.out->saw("LEFT 0 bye"));
    e.send(b, "BYE");
    e.end(a);
    e.end(b);
    EXPECT_TRUE(e.gs->stopped);
    EXPECT_EQ(e.gs->over, "every client is gone");
  }
  {
    mp::MpArgs args = Env::args(0);
    args.lobby = true;
    Env e(args);
    auto a = e.connect();
    e.send(a, "HELLO 0 2 " + P);
    EXPECT_EQ(a.out->last(), "REFUSE the lobby has not started the game yet");
    // Stands in for the lobby starting the game: two seats, with the wait for the engines counted
    // from 0.
    e.gs->seats = 2;
    e.gs->goAt = 0;
    e.send(a, "HELLO 0 2 " + P);
    e.send(a, "GO");
    ClockState st;
    e.clock.now = 60;
    // Only seat 0 of two has sent GO. The limit has to be exceeded, so exactly 60 s goes on and
    // 60.1 ends the game, which tick reports by returning true.
    EXPECT_FALSE(e.tick(st));
    e.clock.now = 60.1;
    EXPECT_TRUE(e.tick(st));
    EXPECT_EQ(a.out->last(), "END not every player's game started");
    EXPECT_EQ(e.gs->lobby->phase, "ended");
  }
}

TEST(GameServerEnd, PublicLobbyTimeLimits) {
  for (double limit : {7200.0, 21600.0}) {
    Env e(Env::args(0), "abc123");
    ClockState st;
    if (limit > 7200) {
      // Messages keep the idle clock young, but not the lobby's whole life.
      for (double t = 0; t < 21600; t += 3600) {
        e.clock.now = t;
        e.gs->born = t;
        EXPECT_FALSE(e.tick(st));
      }
    }
    e.clock.now = limit + 1;
    // At 21601 born is one second old, so the limit of 120 minutes cannot be what ends the lobby.
    // The 360 minutes are counted without regard to born.
    if (limit > 7200) e.gs->born = limit;
    EXPECT_TRUE(e.tick(st));
    EXPECT_TRUE(e.logged(limit > 7200 ? "abc123 the game did not start within 360 minutes"
                                      : "abc123 the game did not start within 120 minutes"));
    EXPECT_EQ(e.gs->lobby->phase, "closed");
  }
}

// A hash is 1 to 16 hex digits in either case. Part names are stricter: capitals outside the ds:
// address and a name of 16 letters are refused, and a name given twice keeps its last value.
TEST(GameServerText, PartsMapAndHashText) {
  EXPECT_TRUE(mp::hashText("0"));
  EXPECT_TRUE(mp::hashText("0123456789abcdeF"));
  EXPECT_FALSE(mp::hashText("0123456789abcdef0"));
  EXPECT_FALSE(mp::hashText("xyz"));
  EXPECT_FALSE(mp::hashText(""));
  EXPECT_TRUE(mp::partsMap("ds:00FF=1 tables=2 seat0=3"));
  EXPECT_FALSE(mp::partsMap("ds:00GG=1"));
  EXPECT_FALSE(mp::partsMap("Tables=1"));
  EXPECT_FALSE(mp::partsMap("abcdefghijklmnop=1"));
  EXPECT_FALSE(mp::partsMap(""));
  EXPECT_FALSE(mp::partsMap("a=g"));
  EXPECT_EQ((*mp::partsMap("a=1 a=2"))["a"], "2");
  EXPECT_EQ(mp::elapsedText(0), "0s");
  EXPECT_EQ(mp::elapsedText(45), "45s");
  EXPECT_EQ(mp::elapsedText(65), "1m5s");
  // 7207 s is 2 h and 7 s. The zero minutes between them are written out, while leading zero units
  // are left off.
  EXPECT_EQ(mp::elapsedText(7207), "2h0m7s");
}

}  // namespace

namespace {

TEST(HubLog, DropsRatherThanWaits) {
  std::mutex mu;
  std::condition_variable cv;
  bool go = false;
  std::vector<std::string> out;
  {
    // The sink blocks until go is set, which plays a disk that has stopped responding and leaves
    // the writer stuck on its first line.
    mp::AsyncLog log([&](std::string_view s) {
      std::unique_lock lk(mu);
      cv.wait(lk, [&] { return go; });
      out.emplace_back(s);
    });
    // go is still false here, so if line() ever waited for room in the queue this loop would hang.
    for (int i = 0; i < 5000; ++i) log.line("line " + std::to_string(i) + "\n");
    {
      std::lock_guard lk(mu);
      go = true;
    }
    cv.notify_all();
    EXPECT_TRUE(log.flush(5));
    // Written after the first flush, so it finds room in the queue and must come out last.
    log.line("after\n");
    EXPECT_TRUE(log.flush(5));
  }
  ASSERT_FALSE(out.empty());
  // Every line is either written or counted in a report. The writer may report (and restart its
  // count) while the lines are still coming, so only the reports' sum tells how many were lost:
  // with the writer stuck on its first line, at most 4,096 queued lines and that one got through.
  long told = 0, written = 0;
  for (auto& l : out) {
    if (l.find("lines of the log dropped: it did not keep up)") != std::string::npos) {
      // The number after the opening bracket of a report is how many lines it stands for.
      told += std::stol(l.substr(l.find('(') + 1));
    } else {
      ++written;
    }
  }
  EXPECT_EQ(told + written, 5001);
  // 5000 - 4096 - 1 = 903 is the least that must have been lost.
  EXPECT_GE(told, 5000 - 4096 - 1);
  EXPECT_EQ(out.back(), "after\n");
}

TEST(GameServerLobby, NotAnObjectEndsTheConnection) {
  mp::MpArgs a = Env::args(0);
  a.lobby = true;
  Env e(a);
  auto c = e.connect();
  // JSON that breaks off ends the connection, while the complete join message below keeps it open.
  e.send(c, "{\"t\": ");
  EXPECT_TRUE(c.c.stop);
  EXPECT_TRUE(e.logged("seat None: not a message: "));
  auto d = e.connect();
  e.send(d, "{\"t\": \"join\", \"name\": \"Ann\", \"version\": \"v1\"}");
  EXPECT_FALSE(d.c.stop);
  EXPECT_TRUE(d.out->sawPrefix("{\"host\":null,"));  // a guest: no key, no host
  // The host list is split at its commas into a JSON array. Ann, who joined above, is the one
  // player counted.
  std::string f = e.gs->lobby->found(7640, "127.0.0.1,::1");
  EXPECT_EQ(f, "{\"hosts\":[\"127.0.0.1\",\"::1\"],\"max\":3,\"name\":\"\",\"phase\":\"lobby\",\"players\":1,"
               "\"port\":7640,\"t\":\"game\",\"version\":\"\"}");
}

}  // namespace
