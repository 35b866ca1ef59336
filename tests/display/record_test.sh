#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The screen always comes back, tried as a school and a curious pupil would: the record of the
# switch on the root window damaged, wiped or left stale, the machine renamed during the lesson,
# copies in PID namespaces of their own, the program sent to another display than $DISPLAY, its
# guard called by a stranger. Runs inside tests/xserver/with-xserver --add-mode 1600x900; every
# case ends with the display read back (tests/xserver/display-state).
#
#   record_test.sh CASE PROGRAM PROBE GUARD
set -uo pipefail

case_name=${1:?case}
program=${2:?program}
probe=${3:?display_mode_probe}
guard=${4:?natural-chains-display-guard}
title='Действия с натуральными числами'
# shellcheck source=../xserver/program-fixture
. "$(dirname "$0")/../xserver/program-fixture" "record-$case_name"
set_record() { xprop -root -f _NATURAL_CHAINS_SAVED_MODE 8s -set _NATURAL_CHAINS_SAVED_MODE "$1" || fail "cannot set the record"; }
output=$WITH_XSERVER_OUTPUT

settle_seconds=0.3
# Polls up to 2 s for the display to read as $1.
wait_for_state() {
  for _ in $(seq 40); do [ "$(state)" = "$1" ] && return 0; sleep 0.05; done
  expect_state "$1" "$2"
}
said() { grep -q -- "$1" "$work/program.err" || fail "stderr does not say '$1': $(cat "$work/program.err")"; }
probe() {  # probe NAME STEPS...: the probe's lines in $work/NAME.out, its stderr in NAME.err
  local name=$1
  shift
  "$probe" "$@" </dev/null >"$work/$name.out" 2>"$work/$name.err" || fail "$name: the probe exited with $?"
}

before=$(state)
case $case_name in
  host-renamed)
    # The machine takes another name during the lesson (DHCP, an administrator): it names no
    # copy, so Escape, SIGKILL and every later start still end at the first mode.
    for end in Escape SIGKILL; do
      # unshare execs the program in the namespace: $pid is the program's.
      start_program unshare --uts -- "$program"
      nsenter --target "$pid" --uts hostname "renamed-during-the-lesson-$end" || fail "cannot rename the machine"
      [ "$(screen_size)" = 1600x900 ] || fail "not switched"
      case $end in
        Escape) press_escape ;;
        SIGKILL) kill -KILL "$pid" ;;
      esac
      wait "$pid" 2>/dev/null
      pid=
      wait_for_state "$before" "not back at the first mode after $end on a renamed machine"
      echo "renamed during the run, ended by $end: the display is back"
    done
    probe later switch restore
    [ "$(cat "$work/later.out")" = $'switched\nrestored' ] || fail "a later run said $(cat "$work/later.out")"
    expect_state "$before" "a later run did not end at the first mode"
    ;;
  record-wiped)
    # Another client removes the record during the run: the program puts back what it found.
    start_program
    xprop -root -remove _NATURAL_CHAINS_SAVED_MODE
    [ -z "$(record)" ] || fail "the record is still there"
    press_escape
    expect_exit 0 Escape
    expect_state "$before" "a wiped record left the display switched"
    [ -z "$(record)" ] || fail "a record is left: $(record)"
    # And the next start takes the first mode as the first mode again.
    probe next switch restore
    [ "$(cat "$work/next.out")" = $'switched\nrestored' ] || fail "the next run said $(cat "$work/next.out")"
    expect_state "$before" "the next run did not end at the first mode"
    echo "record wiped during the run: the display is back, and the next run starts from it"
    ;;
  damaged-records)
    # Records that do not read whole: each is refused with one line, on a display at its first
    # mode (then switched and put back as usual) and on one left at 1600x900 (then left so).
    token=0123456789abcdef0123456789abcdef
    layout="layout physical
screen 1920x1080 mm=508x286
output $output x=0 y=0 mode=1920x1080@60000 id=61 scale=1 turns=0 reflect=none primary=1 source=58"
    long=$(head -c 70000 /dev/zero | tr '\0' 'x')
    records=(
      "$layout
holder"
      "$layout
holder host= pid=1 started=0"
      "$layout
holder host=pc1 pid=4294967297 started=0"
      "$layout
holder ${token}0"
      "${layout/mode=1920x1080@60000/mode=1920x1080}
holder $token"
      "$layout
$long
holder $token"
      "switched output=59
screen size=1920x1080 mm=508x286 primary=59
crtc 58 mode=61 rotation=1 x=0 y=0 outputs=59
holder host=pc1 pid=4711 started=123456"
    )
    for k in "${!records[@]}"; do
      for start in 1920x1080 1600x900; do
        xrandr --output "$output" --mode "$start" || fail "cannot set $start"
        found=$(state)
        set_record "${records[$k]}"
        probe "damaged-$k-$start" switch restore
        lines=$(grep -c 'record on the X display' "$work/damaged-$k-$start.err")
        [ "$lines" -eq 1 ] || fail "record $k at $start: $lines lines about the record: $(cat "$work/damaged-$k-$start.err")"
        if [ "$start" = 1920x1080 ]; then
          [ "$(cat "$work/damaged-$k-$start.out")" = $'switched\nrestored' ] || fail "record $k: $(cat "$work/damaged-$k-$start.out")"
        else
          [ "$(cat "$work/damaged-$k-$start.out")" = $'unchanged\nnothing to restore' ] || fail "record $k: $(cat "$work/damaged-$k-$start.out")"
        fi
        expect_state "$found" "record $k at $start: not back at $start"
        xprop -root -remove _NATURAL_CHAINS_SAVED_MODE
      done
      echo "damaged record $k: $(grep 'record on the X display' "$work/damaged-$k-1920x1080.err")"
    done
    xrandr --output "$output" --mode 1920x1080
    ;;
  stale-record)
    # A record nobody holds, on a screen that shows 1600x900 already, naming a layout this display
    # does not have: dropped with a line; the program runs at 1600x900 and leaves it so.
    xrandr --output "$output" --mode 1600x900 || fail "cannot set 1600x900"
    found=$(state)
    for named in "x=0 y=0 mode=640x480@60000 id=4242" "x=2147483647 y=0 mode=1920x1080@60000 id=61"; do
      set_record "layout physical
output $output $named scale=1 turns=0 reflect=none primary=1 source=58
holder 0123456789abcdef0123456789abcdef"
      : >"$work/program.err"
      start_program
      grep -q 'record on the X display .* \(does not fit\|does not read\)' "$work/program.err" ||
        fail "stderr does not say the record was dropped: $(cat "$work/program.err")"
      ! grep -q 'could not light' "$work/program.err" || fail "stderr speaks of a screen not lit: $(cat "$work/program.err")"
      press_escape
      expect_exit 0 Escape
      expect_state "$found" "a stale record naming $named moved the display"
      echo "stale record naming $named: $(grep 'record on' "$work/program.err")"
    done
    xrandr --output "$output" --mode 1920x1080
    ;;
  display-option)
    # DISPLAY names one server, -display another: the window's is the one switched.
    other=${OTHER_DISPLAY:?the display of the other server}
    other_before=$(DISPLAY=$other state)
    start_program env DISPLAY="$other" "$program" -display "$DISPLAY"
    guard_call=$(tr '\0' ' ' <"/proc/$(pgrep -P "$pid" -f -- --natural-chains-display-guard)/cmdline")
    [[ $guard_call == *" x11 $DISPLAY "* ]] || fail "the guard watches another display: $guard_call"
    [ "$(screen_size)" = 1600x900 ] || fail "the window's display is $(screen_size), not switched"
    [ "$(DISPLAY=$other state)" = "$other_before" ] || fail "the display of \$DISPLAY was switched"
    press_escape
    expect_exit 0 Escape
    expect_state "$before" "the window's display is not back"
    [ "$(DISPLAY=$other state)" = "$other_before" ] || fail "the display of \$DISPLAY changed"
    echo "-display $DISPLAY with DISPLAY=$other: the first switched and put back, the other untouched"
    ;;
  pid-namespaces)
    # Two copies in PID namespaces of their own, where both may have the same pid: each holds
    # the switch in its own name; the last to end restores.
    mkfifo "$work/a.in" "$work/b.in"
    unshare --pid --fork --mount-proc -- "$probe" switch-and-wait <"$work/a.in" >"$work/a.out" 2>"$work/a.err" &
    a=$!
    exec 7>"$work/a.in"
    for _ in $(seq 100); do [ -s "$work/a.out" ] && break; sleep 0.05; done
    unshare --pid --fork --mount-proc -- "$probe" switch-and-wait <"$work/b.in" >"$work/b.out" 2>"$work/b.err" &
    b=$!
    exec 8>"$work/b.in"
    for _ in $(seq 100); do [ -s "$work/b.out" ] && break; sleep 0.05; done
    [ "$(cat "$work/a.out" "$work/b.out" | tr '\n' ' ')" = "switched unchanged " ] ||
      fail "the copies said $(cat "$work/a.out" "$work/b.out" | tr '\n' ' ')"
    [ "$(record | grep -o 'holder [0-9a-f]*' | sort -u | wc -l)" -eq 2 ] || fail "the record does not hold both: $(record)"
    echo >&7
    wait "$a"
    grep -qx 'left to another copy' "$work/a.out" || fail "the first to end said $(cat "$work/a.out")"
    # From its namespace it cannot see the other's process, and says so.
    grep -q "left switched for a copy whose process cannot be seen from here" "$work/a.err" ||
      fail "the first to end did not say the other copy is unseen: $(cat "$work/a.err")"
    [ "$(screen_size)" = 1600x900 ] || fail "the screen went back while the other copy runs"
    echo >&8
    wait "$b"
    grep -qx 'restored' "$work/b.out" || fail "the last to end said $(cat "$work/b.out")"
    expect_state "$before" "not back after the last copy in its own PID namespace"
    echo "two copies in PID namespaces: the first left it to the other, the last restored"
    ;;
  guard-called)
    # The guard serves only the copy that started it.
    start_program
    running_guard=$(pgrep -P "$pid" -f -- --natural-chains-display-guard)
    [ -n "$running_guard" ] || fail "the program runs without a guard"
    mapfile -d '' call < "/proc/$running_guard/cmdline"
    switched=$(state)
    # A stranger with the copy's own call, and a pipe of the stranger's.
    exec 9< <(sleep 5)
    "$guard" "${call[@]:1}" 3<&9 >"$work/stranger.out" 2>"$work/stranger.err"
    status=$?
    exec 9<&-
    [ "$status" -eq 2 ] || fail "a stranger's call ended with $status, not 2"
    grep -q 'natural-chains (guard): refused:' "$work/stranger.err" || fail "no refusal said: $(cat "$work/stranger.err")"
    # With descriptor 3 closed, and as its parent names itself: still not the copy's pipe.
    call[5]=$$
    "$guard" "${call[@]:1}" 3<&- 2>"$work/closed.err"
    [ $? -eq 2 ] && grep -q 'descriptor 3' "$work/closed.err" || fail "a closed descriptor 3 was not refused: $(cat "$work/closed.err")"
    # Two or three words of the call: refused, and no window comes.
    for words in 1 2; do
      "$program" "${call[@]:1:$words}" </dev/null >/dev/null 2>"$work/words.err"
      [ $? -eq 2 ] && grep -q 'refused' "$work/words.err" || fail "$words words of the call: $(cat "$work/words.err")"
    done
    [ "$(xdotool search --onlyvisible --name "^$title\$" | wc -l)" -eq 1 ] || fail "a second window came"
    # Its parent, with a pipe of its own and the running copy's token: once that pipe closes it
    # waits for the copy's claim to go, which it does not, and leaves the display alone.
    python3 - "$guard" "${call[@]:1:4}" >"$work/parent.out" 2>"$work/parent.err" <<'PY'
import os, subprocess, sys, time
read, write = os.pipe()
os.dup2(read, 3)
guard = subprocess.Popen(sys.argv[1:] + [str(os.getpid())], pass_fds=(3,))
time.sleep(0.5)
os.close(write)
sys.exit(guard.wait())
PY
    # Its status says it held nothing to put back (4).
    status=$?
    [ "$status" -eq 4 ] || fail "the guard its parent called ended with $status, not 4: $(cat "$work/parent.err")"
    grep -q 'still holds the switch; nothing to put back' "$work/parent.err" ||
      fail "the guard did not say it left the running copy's switch alone: $(cat "$work/parent.err")"
    kill -0 "$pid" 2>/dev/null || fail "the program went"
    expect_state "$switched" "the display changed under the running copy"
    press_escape
    expect_exit 0 Escape
    expect_state "$before" "not back after Escape"
    echo "the guard refused: $(head -n 1 "$work/stranger.err"); $(cat "$work/closed.err")"
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
echo "ok: $case_name"
