#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Two compositors of one user share a runtime folder (a second seat, a nested session), and
# their outputs have the same names: each switch keeps a record of its own compositor, so that
# whichever ends first puts its own compositor back and leaves the other switched, in either
# order. The switch is display_mode_probe's. Runs inside tests/wayland/in-private-namespace.
#
#   two_compositors_test.sh fake|sway PROBE FAKE_COMPOSITOR
#
# fake: two test compositors (wlroots' protocol) on the sockets wayland-a and wayland-b
# sway: two headless sways, a at 1920x1080 and b at 1280x1024, both with the output HEADLESS-1;
#       the switch runs as their user, nobody, as each keeps its record in that user's folder
set -uo pipefail
kind=${1:?fake or sway}
probe=${2:?display_mode_probe}
fake=${3:?fake_compositor}
work=$(mktemp -d /tmp/two-compositors-test.XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $kind: $*" >&2
  for log in "$work"/*.log "$work"/*.err; do [ -s "$log" ] && { echo "--- $(basename "$log")"; tail -15 "$log"; } >&2; done
  exit 1
}
# shellcheck source=sway-fixture
. "$(dirname "$0")/sway-fixture"
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY XAUTHORITY QT_QPA_PLATFORM
as=()  # the command prefix the switch runs with

case $kind in
  fake)
    for c in a b; do
      WAYLAND_DISPLAY=wayland-$c "$fake" wlroots "$work/outputs-$c.txt" >"$work/fake-$c.log" 2>&1 &
      pids+=($!)
    done
    for _ in $(seq 100); do [ -s "$work/outputs-a.txt" ] && [ -s "$work/outputs-b.txt" ] && break; sleep 0.1; done
    [ -s "$work/outputs-a.txt" ] && [ -s "$work/outputs-b.txt" ] || fail "the test compositors did not start"
    socket_a=wayland-a socket_b=wayland-b
    found_a=1920x1080 found_b=1920x1080
    mode() { cat "$work/outputs-$1.txt"; }
    ;;
  sway)
    start_sway "$XDG_RUNTIME_DIR" a 1920x1080 && socket_a=$sway_socket
    start_sway "$XDG_RUNTIME_DIR" b 1280x1024 && socket_b=$sway_socket
    found_a=1920x1080 found_b=1280x1024
    mode() { sway_outputs "$XDG_RUNTIME_DIR" "$1" | cut -d' ' -f2 | sed 's/+.*//'; }
    probe=$(runnable_by_nobody "$probe")
    as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    ;;
  *) fail "no such kind" ;;
esac
[ "$(mode a)" = "$found_a" ] && [ "$(mode b)" = "$found_b" ] || fail "the compositors start at $(mode a) and $(mode b)"

expect_mode() {  # expect_mode COMPOSITOR WxH WHEN
  local now
  for _ in $(seq 100); do now=$(mode "$1"); [ "$now" = "$2" ] && return 0; sleep 0.05; done
  fail "compositor $1 is at $now $3, not $2"
}
start_switch() {  # start_switch COMPOSITOR: holds its switch until told on its fifo
  local socket
  eval "socket=\$socket_$1"
  mkfifo -m 666 "$work/in-$1"
  "${as[@]}" env WAYLAND_DISPLAY="$socket" "$probe" --backend wayland switch-and-wait <"$work/in-$1" \
    >"$work/probe-$1.out" 2>"$work/probe-$1.err" &
  eval "pid_$1=\$!"
  exec {fd}>"$work/in-$1"
  eval "fd_$1=$fd"
  expect_mode "$1" 1600x900 "while its switch holds"
}
end_switch() {  # end_switch COMPOSITOR
  local fd pid
  eval "fd=\$fd_$1 pid=\$pid_$1"
  echo >&"$fd"
  exec {fd}>&-
  wait "$pid" || fail "the switch of compositor $1 ended with $?"
  rm -f "$work/in-$1"
  [ "$(cat "$work/probe-$1.out")" = $'switched\nrestored' ] ||
    fail "the switch of compositor $1 said $(tr '\n' ' ' <"$work/probe-$1.out")"
}

for order in "a b a b" "a b b a" "b a a b" "b a b a"; do
  read -r one two first second <<<"$order"
  start_switch "$one"
  start_switch "$two"
  [ "$(ls "$XDG_RUNTIME_DIR" | grep -c '^natural-chains-wlroots-.*\.record$')" -eq 2 ] ||
    fail "not one record for each compositor: $(ls "$XDG_RUNTIME_DIR" | tr '\n' ' ')"
  end_switch "$first"
  eval "back=\$found_$first"
  expect_mode "$first" "$back" "after its own switch ended ($first ended first)"
  expect_mode "$second" 1600x900 "while its own switch still holds ($first ended first)"
  end_switch "$second"
  eval "back=\$found_$second"
  expect_mode "$second" "$back" "after its own switch ended ($first ended first)"
  ls "$XDG_RUNTIME_DIR" | grep -q '\.record$' && fail "a record is left: $(ls "$XDG_RUNTIME_DIR" | tr '\n' ' ')"
  echo "switched on $one, then $two; $first ended first and put back only its own, then $second"
done
echo "ok: $kind: two compositors in one runtime folder, each switch with its own record"
