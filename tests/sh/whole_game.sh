#!/bin/bash
# A game week of the human station on the test game, headless, from a new game: tests/sh/week.script
# (the office's save/load screen, a screenplay bought and put into the studio with a shopping list,
# the planner, the newsroom, an ad contract signed, a film bought at the dealer and a bid in the
# auction, a credit from the boss, the production shop's roles and things bought on it, the
# production started in the studio and finished days later, the credit repaid, a programme dropped
# into the planner, a transmitter, two saves)
# with a hash and the day word every 4,000 frames, while the two computer stations play. The run
# twice: no halt, no missing resource, status 0, the same STATE lines (one within 4,000 frames of
# every day change) and the same resource files with the saves in them; its record replayed gives
# the same lines again; with --fixes=all and with --classic each twice the same, the two apart. Then
# a start from the saved slot 2 of the first run, twice the same. The shipped engine plays it.
. "$(dirname "$0")/game_test.bash"
WEEK="$(dirname "$0")/week.script"
END=560000
# Station 2's and 3's cash (player records 2 and 3, their cash at +8); station 1's image (+21).
CASH2=39D4:8C12 CASH3=39D4:8C29 IMAGE1=39D4:8C08
# Studio 1's finish day and busy flag; station 1's series count in its archive.
STUDIO1_END=39D4:617F STUDIO1_BUSY=39D4:6183 SERIES1=39D4:6FF0
# The human station idles after day 2, so its image sinks; below 5 the boss fires it at a day start
# and the game waits at the fired pictures. The test keeps it at 40 (the runs alike, the replay too).
periodic() {
  for f in $(seq 4000 4000 $END); do
    echo "$f peek16 39D4:71E4"
    echo "$f hash"
    echo "$f poke16 $IMAGE1 40"
  done
  for f in 4000 $END; do
    echo "$f peek32 $CASH2"
    echo "$f peek32 $CASH3"
  done
  echo "$END peek16 $STUDIO1_END"
  echo "$END peek8 $STUDIO1_BUSY"
  echo "$END peek8 $SERIES1"
  echo "$((END + 1)) quit"
}
# Lines of one frame keep their order (the sort is stable); day lines and comments sort first.
{
  cat "$WEEK"
  periodic
} | sort -s -n -k1,1 >"$T/week.txt"

cp -r "$T/game" "$T/game0"
# The week's clicks and expectations were written for the new game's random base 2100 (the archive's
# starting programmes, the offers); every new game of it starts from that base.
seed_for 2100 "$T/game" --args e
# name, options...: a fresh game folder of its own, the run in the background.
pids=()
names=()
start() {
  local n=$1
  shift
  cp -r "$T/game0" "$T/g_$n"
  (cd "$T" && exec "$E" --headless --nosound --new-game --seed "$SEED" --args e --game "$T/g_$n" "$@" >"$T/$n" 2>"$T/$n.err") &
  pids+=($!)
  names+=("$n")
}
wait_all() {
  local k
  for k in "${!pids[@]}"; do
    wait "${pids[k]}" || fail "${names[k]} status $?: $(tail -3 "$T/${names[k]}.err")"
  done
  pids=()
  names=()
}
clean() {  # name: no halt, no missing resource, the week played to its end
  grep -q 'HALT\|^\[res\]' "$T/$1.err" && fail "$1: $(grep -m3 'HALT\|^\[res\]' "$T/$1.err")"
  grep -q "PEEK frame $END 39D4:71E4 [89]$" "$T/$1" || fail "$1: not a week on: $(grep 71E4 "$T/$1" | tail -1)"
}
same_state() {  # run a, run b
  local s1 s2
  s1=$(grep '^STATE' "$T/$1") s2=$(grep '^STATE' "$T/$2")
  [ "$(echo "$s1" | wc -l)" = $((END / 4000)) ] && [ "$s1" = "$s2" ] ||
    fail "$1 / $2: STATE lines differ: $(diff <(echo "$s1") <(echo "$s2") | head -4)"
}

start week1 --script "$T/week.txt" --record "$T/week1.rec"
start week2 --script "$T/week.txt"
start fixes1 --fixes=all --script "$T/week.txt"
start fixes2 --fixes=all --script "$T/week.txt"
start classic1 --classic --script "$T/week.txt"
start classic2 --classic --script "$T/week.txt"
wait_all
for n in week1 week2 fixes1 fixes2 classic1 classic2; do clean $n; done
same_state week1 week2
same_state fixes1 fixes2
same_state classic1 classic2
# The fixes act within the week (the computer stations' among them).
[ "$(grep '^STATE' "$T/fixes1")" != "$(grep '^STATE' "$T/classic1")" ] || fail "--fixes=all played as --classic"

peek() { grep -q "PEEK frame $1 $2 $3\$" "$T/week1" || fail "frame $1 $2 not $3: $(grep "frame $1 " "$T/week1")"; }
# Day 1: out of the boss's room, into the office, its save/load screen, saved and back in the office.
peek 2100 39D4:838C 0
peek 2800 39D4:838C 1
peek 3200 39D4:838C 58
peek 3600 39D4:8BA4 3
peek 3900 39D4:838C 1
# Then the screenplay agency: one bought (its price off the cash and into today's screenplay
# ledger) into the case; the studio: it put in, a shopping list made; the planner: a title of the
# archive taken onto the cursor and put back.
peek 6900 39D4:838C 9
cash=$(grep -o "frame 6900 39D4:8BFB [0-9]*" "$T/week1" | cut -d' ' -f4)
price=$(grep -o "frame 7100 39D4:7205 [0-9]*" "$T/week1" | cut -d' ' -f4)
[ -n "$cash" ] && [ "${price:-0}" -gt 0 ] || fail "no screenplay bought: $(grep 'frame 7[01]00 ' "$T/week1")"
peek 7100 39D4:8BFB $((cash - price))
peek 7100 39D4:7674 1
peek 7800 39D4:838C 5
peek 8400 39D4:8BA4 0
grep -q "PEEK frame 8400 39D4:6175 [1-9][0-9]*$" "$T/week1" || fail "no screenplay in the studio: $(grep 'frame 8400 ' "$T/week1")"
peek 8500 39D4:8BA4 3
peek 8600 39D4:7482 1
peek 10500 39D4:838C 31
peek 11000 39D4:8BA4 3
peek 11200 39D4:8BA4 0
peek 11600 39D4:838C 0
# The newsroom: in, its news show opened and closed, out.
peek 12100 39D4:838C 2
peek 12200 39D4:8BA4 1
peek 12400 39D4:8BA4 0
peek 12600 39D4:838C 0
# Day 2: the boss's speech, his dialog; 100,000 credit granted (paid back after the shop); the
# second save.
peek 74000 39D4:838C 3
peek 75700 39D4:838C 0
peek 76200 39D4:838C 3
c0=$(grep -o "frame 76200 39D4:7ADE [0-9]*" "$T/week1" | cut -d' ' -f4)
m0=$(grep -o "frame 76200 39D4:8BFB [0-9]*" "$T/week1" | cut -d' ' -f4)
[ -n "$c0" ] && [ -n "$m0" ] || fail "no credit line: $(grep 'frame 76200' "$T/week1")"
peek 76710 39D4:7ADE $((c0 + 100000))
peek 76710 39D4:8BFB $((m0 + 100000))
peek 80100 39D4:838C 1
# The ad agency: the first offer's ad dragged into the case as the fourth contract, signed (the
# offer refilled with another ad), the room left.
peek 84200 39D4:838C 11
ad=$(grep -o "frame 84200 39D4:19A7 [0-9]*" "$T/week1" | cut -d' ' -f4)
[ "${ad:-0}" -gt 0 ] || fail "no ad offer: $(grep 'frame 84200 ' "$T/week1")"
peek 84200 39D4:76AA 3
peek 84400 39D4:8BA4 1
peek 84400 39D4:8EFC "$ad"
peek 84500 39D4:8BA4 0
peek 84500 39D4:76AA 4
peek 84500 39D4:1BCB "$ad"
peek 84600 39D4:8BA4 0
grep -q "PEEK frame 84600 39D4:19A7 $ad$" "$T/week1" && fail "the contract was not signed: $(grep 'frame 84600 ' "$T/week1")"
peek 84800 39D4:838C 0
# The film dealer: the shelf's third offer bought (its price off the cash) into the case and into
# the archive when the room is left; a bid on the auction's lot 3, held (the former bidder - 100),
# then placed one step up for station 1.
peek 87000 39D4:838C 8
film=$(grep -o "frame 87000 39D4:19FD [0-9]*" "$T/week1" | cut -d' ' -f4)
cash=$(grep -o "frame 87000 39D4:8BFB [0-9]*" "$T/week1" | cut -d' ' -f4)
bid=$(grep -o "frame 87000 39D4:1B2A [0-9]*" "$T/week1" | cut -d' ' -f4)
bidder=$(grep -o "frame 87000 39D4:1B2E [0-9]*" "$T/week1" | cut -d' ' -f4)
list=$(grep -o "frame 87000 39D4:6FE9 [0-9]*" "$T/week1" | cut -d' ' -f4)
[ "${film:-0}" -gt 0 ] && [ "${film:-0}" -lt 1000 ] && [ "${bid:-0}" -gt 0 ] && [ -n "$cash" ] && [ -n "$list" ] ||
  fail "no offer or lot at the dealer: $(grep 'frame 87000 ' "$T/week1")"
peek 87100 39D4:8BA4 1
peek 87100 39D4:8F09 $((film + 10000))
after=$(grep -o "frame 87100 39D4:8BFB [0-9]*" "$T/week1" | cut -d' ' -f4)
[ "${after:-$cash}" -lt "$cash" ] || fail "the film cost nothing: $cash, then '$after'"
peek 87200 39D4:734A 1
peek 87200 39D4:2483 "$film"
peek 87300 39D4:8BA4 4
peek 87400 39D4:1B2E $(((bidder + 156) % 256))
peek 87500 39D4:8BA4 0
peek 87700 39D4:838C 0
peek 87700 39D4:734A 0
peek 87700 39D4:1B2E 1
grep -q "PEEK frame 87700 39D4:1B2A $bid$" "$T/week1" && fail "the bid was not placed: $(grep 'frame 87700 ' "$T/week1")"
peek 87700 39D4:8BFB "$after"
peek 87700 39D4:6FE9 $((list + 1))
# The production shop on the credit: the list, a role's pool (1), two actors swapped onto the role
# rows and let go of, the next role's pool (2), a thing's kind (17) and its first level placed;
# the screenplay's series has a length, so the fees and the thing's price come off the cash.
peek 90000 39D4:838C 12
peek 90400 39D4:838C 63
peek 90400 39D4:8BA4 2
for f in 90700 91000 91400 91700; do peek $f 39D4:8BA4 0; done
for f in 90800 90900 91200 91300 91600; do peek $f 39D4:8BA4 1; done
peek 90700 39D4:79E2 1
peek 91100 39D4:79E2 2
peek 91500 39D4:79E2 17
shop=$(grep -o "frame 91700 39D4:8BFB [0-9]*" "$T/week1" | cut -d' ' -f4)
[ -n "$shop" ] && [ "$shop" -lt "$after" ] || fail "the shop moved no money: $after, then '$shop'"
peek 92100 39D4:838C 0
# The studio: the production started (its message, room -4) with every item bought; then the
# credit paid back at the boss.
peek 94200 39D4:838C 5
peek 94300 39D4:8BA4 3
peek 94400 39D4:838C 65532
# Studio 1 busy with the series' first episode, its finish day after today; station 1's archive
# holds the one series it started with.
peek 94400 39D4:6179 2
peek 94400 39D4:6183 1
peek 94400 $SERIES1 1
done_day=$(grep -o "frame 94400 $STUDIO1_END [0-9]*" "$T/week1" | cut -d' ' -f4)
[ "${done_day:-0}" -ge 2 ] && [ "$done_day" -le 7 ] || fail "no finish day within the week: '$done_day'"
peek 95200 39D4:838C 0
peek 97500 39D4:838C 3
peek 98010 39D4:7ADE "$c0"
peek 98010 39D4:8BFB $((shop - 100000))
# The planner: a series of the archive on the cursor dropped into tomorrow's 19:00.
peek 99400 39D4:838C 31
peek 99800 39D4:8BA4 3
peek 99800 39D4:4483 0
pick=$(grep -o "frame 99800 39D4:79D6 [0-9]*" "$T/week1" | cut -d' ' -f4)
[ "${pick:-0}" -gt 0 ] || fail "no title on the cursor: $(grep 'frame 99800 ' "$T/week1")"
peek 99900 39D4:8BA4 0
peek 99900 39D4:4483 $((1000 + pick))
peek 100300 39D4:838C 0
grep -q '^\[human-plan\] day 2 player 1 bought' "$T/week1.err" || fail "no transmitter: $(grep -m2 'txbuy\|human-plan' "$T/week1.err")"
# The production finished within the week: the studio free, its finish day cleared, the new series
# in station 1's archive.
peek $END $STUDIO1_END 0
peek $END $STUDIO1_BUSY 0
peek $END $SERIES1 2
# The computer stations spent and earned: their cash is not the start's.
for c in $CASH2 $CASH3; do
  a=$(grep -o "frame 4000 $c [0-9]*" "$T/week1" | cut -d' ' -f4)
  b=$(grep -o "frame $END $c [0-9]*" "$T/week1" | cut -d' ' -f4)
  [ -n "$a" ] && [ -n "$b" ] && [ "$a" != "$b" ] || fail "station cash $c: '$a' then '$b'"
done
# The saves went into the resource files, byte for byte the same in both runs.
cmp -s "$T/g_week1/SOURCE1.RSC" "$T/game0/SOURCE1.RSC" && fail "nothing saved"
for f in SOURCE1.RSC SOURCE2.RSC; do
  cmp -s "$T/g_week1/$f" "$T/g_week2/$f" || fail "$f differs between the two runs"
done

# The record replayed, with the day line and the periodic lines again: the same state. The record
# holds the input as the game took it; the test lines are not input.
{
  grep -v '^#' "$T/week1.rec"
  grep '^@' "$WEEK"
  periodic
} | sort -s -n -k1,1 >"$T/replay.txt"
start replay --script "$T/replay.txt"
# A start from slot 2 of the first run's files (saved on day 2), twice.
printf '2000 peek16 39D4:71E4\n2000 hash\n2001 quit\n' >"$T/load.txt"
for i in 1 2; do
  cp -r "$T/g_week1" "$T/g_load$i"
  (cd "$T" && exec "$E" --headless --nosound --args e --load-slot 2 --game "$T/g_load$i" --script "$T/load.txt" \
    >"$T/load$i" 2>"$T/load$i.err") &
  pids+=($!)
  names+=("load$i")
done
wait_all
clean replay
same_state week1 replay
for i in 1 2; do
  grep -q '^\[load-slot\] slot 2 loaded: day 2$' "$T/load$i.err" || fail "load $i: $(tail -3 "$T/load$i.err")"
  grep -q 'HALT\|^\[res\]' "$T/load$i.err" && fail "load $i: $(grep -m3 'HALT\|^\[res\]' "$T/load$i.err")"
done
s1=$(grep '^STATE' "$T/load1") s2=$(grep '^STATE' "$T/load2")
[ -n "$s1" ] && [ "$s1" = "$s2" ] || fail "loads: STATE lines differ: '$s1' '$s2'"
exit 0
