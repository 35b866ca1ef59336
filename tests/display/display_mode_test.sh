#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One scenario of the display-mode switch on a real X server, looked at from outside with
# xrandr and xdpyinfo. Runs inside tests/xserver/with-xserver, which sets up the server.
#
#   display_mode_test.sh SCENARIO PROBE
#
# PROBE is display_mode_probe, or for the scenario "wine" the Windows build of it.
set -uo pipefail

scenario=${1:?scenario}
probe=${2:?probe}
work=$(mktemp -d "${TMPDIR:-/tmp}/display-mode.XXXXXX")
copies=()
cleanup() {
  for pid in "${copies[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.out "$work"/*.err; do [ -s "$f" ] && { echo "--- $(basename "$f")"; cat "$f"; } >&2; done
  exit 1
}

# The shared reading of the display, for comparing before and after.
# shellcheck source=../xserver/display-reading
. "$(dirname "$0")/../xserver/display-reading"

expect_no_record() {
  local left
  left=$(record) && fail "$1: the root window still holds $left"
}

# 1600x900 in force, the screen 1600x900 with its millimetres scaled from the state $1.
expect_switched() {
  local dims mm_w mm_h
  dims=$(sed -n 's/.*dimensions: *\([0-9]*\)x\([0-9]*\) pixels (\([0-9]*\)x\([0-9]*\) millimeters).*/\1 \2 \3 \4/p' <<<"$1")
  read -r mm_w mm_h < <(awk -v d="$dims" 'BEGIN { split(d, v, " ")
    printf "%d %d\n", int(v[3] * 1600 / v[1] + 0.5), int(v[4] * 900 / v[2] + 0.5) }')
  xdpyinfo | grep "dimensions: *1600x900 pixels (${mm_w}x${mm_h} millimeters)" >/dev/null ||
    fail "$2: screen is $(xdpyinfo | grep dimensions:), not 1600x900 (${mm_w}x${mm_h} mm)"
  xrandr --query | grep "^$WITH_XSERVER_OUTPUT connected 1600x900+0+0" >/dev/null || fail "$2: output is not at 1600x900+0+0"
}

# Starts a copy that switches and holds until SIGTERM; sets $copy to its pid.
start_copy() {
  "$probe" switch-and-wait </dev/null >"$work/$1.out" 2>"$work/$1.err" &
  copy=$!
  copies+=("$copy")
}

# Whether copy $1 has said $2 (a whole line, an extended regex; Wine ends lines with CR LF).
said() {
  grep -qxE "($2)"$'\r?' "$work/$1.out" 2>/dev/null
}

# Waits until copy $1 has said $2, for up to $3 seconds (10 unless told).
wait_for() {
  for _ in $(seq $((${3:-10} * 10))); do
    said "$1" "$2" && return 0
    sleep 0.1
  done
  fail "copy $1 did not say '$2'"
}

# Ends a copy with SIGTERM and checks that it exited 0 saying $3 of its restore ("restored"
# unless told: the display read back as it was found).
stop_copy() {
  kill -TERM "$2"
  wait "$2" || fail "copy $1 exited with $?"
  said "$1" "${3:-restored}" || fail "copy $1 did not say '${3:-restored}' of its restore"
}

run_once() {
  "$probe" switch restore >"$work/once.out" 2>"$work/once.err" || fail "probe exited with $?"
  [ "$(cat "$work/once.out")" = $'unchanged\nnothing to restore' ] || fail "probe said: $(cat "$work/once.out")"
}

before=$(state)
case $scenario in
  round-trip)
    start_copy a
    wait_for a switched
    expect_switched "$before" "while switched"
    [ -n "$(record)" ] || fail "no record of the original mode on the root window"
    stop_copy a "$copy"
    expect_state "$before" "not back at the mode, refresh, position and screen size found"
    expect_no_record "after the restore"
    ;;

  unreadable-record)
    # Left by something else, or by another version: taken for no record at all.
    xprop -root -f _NATURAL_CHAINS_SAVED_MODE 8s -set _NATURAL_CHAINS_SAVED_MODE \
      'original output=1 crtc=1 mode=1 x=left screen=800x600 mm=1x1' || fail "cannot set the record"
    start_copy a
    wait_for a switched
    expect_switched "$before" "while switched"
    stop_copy a "$copy"
    expect_state "$before" "not back exactly"
    expect_no_record "after the restore"
    ;;

  nearest-refresh)
    # The server offers 1600x900 at 75, 50 and 60 Hz, in that order; it runs at 60 Hz.
    start_copy a
    wait_for a switched
    current=$(xrandr --verbose | awk '/\*current/ { print $1 }')
    [ "$current" = 1600x900 ] || fail "switched to $current, not the 60 Hz 1600x900"
    stop_copy a "$copy"
    expect_state "$before" "not back exactly"
    ;;

  larger-screen)
    # The screen is larger than the output's mode; the restore brings the screen size back too.
    xrandr --fb 2020x1130 || fail "cannot enlarge the screen"
    before=$(state)
    start_copy a
    wait_for a switched
    expect_switched "$before" "while switched"
    stop_copy a "$copy"
    expect_state "$before" "not back at the 2020x1130 screen"
    ;;

  unchanged)
    run_once
    expect_state "$before" "the display changed"
    expect_no_record "after a switch that changed nothing"
    ;;

  no-display)
    env -u DISPLAY "$probe" switch restore >"$work/unset.out" 2>"$work/unset.err" || fail "without DISPLAY: exit $?"
    dead=32000
    while [ -e "/tmp/.X11-unix/X$dead" ]; do dead=$((dead + 1)); done
    DISPLAY=":$dead" "$probe" switch restore >"$work/dead.out" 2>"$work/dead.err" || fail "dead display: exit $?"
    for run in unset dead; do
      [ "$(cat "$work/$run.out")" = $'unchanged\nnothing to restore' ] || fail "$run: probe said $(cat "$work/$run.out")"
      [ "$(wc -l <"$work/$run.err")" -eq 1 ] || fail "$run: expected one line on stderr"
    done
    expect_state "$before" "the display changed"
    ;;

  server-gone)
    start_copy a
    wait_for a switched
    kill -TERM "$WITH_XSERVER_PID"
    for _ in $(seq 50); do kill -0 "$WITH_XSERVER_PID" 2>/dev/null || break; sleep 0.1; done
    start=$SECONDS
    stop_copy a "$copy" "not restored"
    [ $((SECONDS - start)) -le 2 ] || fail "the restore hung on the dead server"
    # Its display number may already belong to another test's new server, which must not be
    # touched: no record of this copy there.
    grep -E -q 'cannot reach|no record' "$work/a.err" || fail "no word of the server that went away"
    ;;

  two-copies-switcher-ends-first | two-copies-follower-ends-first)
    # Started together: the server grab lets one switch and the other follow it.
    start_copy a
    a=$copy
    start_copy b
    b=$copy
    wait_for a 'switched|unchanged'
    wait_for b 'switched|unchanged'
    [ "$(cat "$work/a.out" "$work/b.out" | sort | tr '\n' ' ')" = "switched unchanged " ] ||
      fail "expected one copy to switch and one to follow"
    if said a switched; then switcher=(a "$a"); follower=(b "$b"); else switcher=(b "$b"); follower=(a "$a"); fi
    [ "$(record | grep -o 'holder' | wc -l)" -eq 2 ] || fail "the record does not list both copies: $(record)"
    if [ "$scenario" = two-copies-switcher-ends-first ]; then first=("${switcher[@]}"); last=("${follower[@]}"); else first=("${follower[@]}"); last=("${switcher[@]}"); fi
    stop_copy "${first[@]}" "left to another copy"
    expect_switched "$before" "after the first copy ended while the other runs"
    stop_copy "${last[@]}"
    expect_state "$before" "the last copy did not bring back the mode found before the first"
    expect_no_record "after the last copy"
    ;;

  killed-copy)
    start_copy a
    wait_for a switched
    kill -KILL "$copy"
    wait "$copy"
    expect_switched "$before" "after SIGKILL"
    start_copy b
    wait_for b unchanged
    stop_copy b "$copy"
    expect_state "$before" "the copy after a killed one did not go back to the mode found before it"
    expect_no_record "after the restore"
    ;;

  killed-copy-then-set-by-hand)
    # The teacher set a mode by hand after a copy was killed: that mode is the one to keep.
    start_copy a
    wait_for a switched
    kill -KILL "$copy"
    wait "$copy"
    xrandr --output "$WITH_XSERVER_OUTPUT" --mode 1680x1050 || fail "cannot set 1680x1050"
    before=$(state)
    start_copy b
    wait_for b switched
    stop_copy b "$copy"
    expect_state "$before" "not back at the mode set by hand"
    expect_no_record "after the restore"
    ;;

  wine)
    # A fresh prefix in the test's directory of the build tree, gone afterwards with its
    # wineserver and everything that it started.
    WINEPREFIX=$(mktemp -d "$PWD/wine-prefix.XXXXXX") || fail "cannot make a Wine prefix"
    export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    trap 'timeout 20 wineserver -k; timeout 20 wineserver -w; rm -rf "$WINEPREFIX"; cleanup' EXIT
    t0=$(date +%s.%N)
    timeout 120 wineboot -i </dev/null >"$work/wineboot.out" 2>&1 || fail "wineboot -i failed"
    t1=$(date +%s.%N)
    mkfifo "$work/in"
    wine "$probe" switch-and-wait <"$work/in" >"$work/a.out" 2>"$work/a.err" &
    copy=$!
    copies+=("$copy")
    exec 7>"$work/in"
    # A fresh prefix's first program starts Wine's services first: on a busy machine (a whole
    # test run in parallel) that alone has taken over 10 s.
    wait_for a switched 60
    t2=$(date +%s.%N)
    xrandr --query | grep "^$WITH_XSERVER_OUTPUT connected 1600x900+0+0" >/dev/null || fail "Wine did not switch to 1600x900"
    xdpyinfo | grep 'dimensions: *1600x900 pixels' >/dev/null || fail "the screen is not 1600x900"
    echo >&7
    exec 7>&-
    wait "$copy" || fail "the Windows probe exited with $?"
    said a restored || fail "the Windows probe did not restore"
    t3=$(date +%s.%N)
    expect_state "$before" "Wine did not put back the mode found"
    awk -v a="$t0" -v b="$t1" -v c="$t2" -v d="$t3" \
      'BEGIN { printf "wineboot %.1f s, switch %.1f s, restore %.1f s\n", b - a, c - b, d - c }'
    ;;

  *)
    fail "unknown scenario $scenario"
    ;;
esac
echo "ok: $scenario"
