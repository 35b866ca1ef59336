#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Two compositors of one user share a runtime folder (a second seat, a nested session), and
# their outputs have the same names: each switch keeps a record of its own compositor, so that
# whichever ends first puts its own compositor back and leaves the other switched, in either
# order. Two test compositors (wlroots' protocol) on the sockets wayland-a and wayland-b; the
# switch is display_mode_probe's. Runs inside tests/wayland/in-private-namespace.
#
#   two_compositors_test.sh PROBE FAKE_COMPOSITOR
set -uo pipefail
probe=${1:?display_mode_probe}
fake=${2:?fake_compositor}
work=$(mktemp -d /tmp/two-compositors-test.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/*.log "$work"/*.err; do [ -s "$log" ] && { echo "--- $(basename "$log")"; tail -15 "$log"; } >&2; done
  exit 1
}
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY XAUTHORITY QT_QPA_PLATFORM

for c in a b; do
  WAYLAND_DISPLAY=wayland-$c "$fake" wlroots "$work/outputs-$c.txt" >"$work/fake-$c.log" 2>&1 &
  pids+=($!)
done
for _ in $(seq 100); do [ -s "$work/outputs-a.txt" ] && [ -s "$work/outputs-b.txt" ] && break; sleep 0.1; done
[ -s "$work/outputs-a.txt" ] && [ -s "$work/outputs-b.txt" ] || fail "the test compositors did not start"

mode() { cat "$work/outputs-$1.txt"; }
expect_mode() {  # expect_mode COMPOSITOR WxH WHEN
  local now
  for _ in $(seq 100); do now=$(mode "$1"); [ "$now" = "$2" ] && return 0; sleep 0.05; done
  fail "compositor $1 is at $now $3, not $2"
}
start_switch() {  # start_switch COMPOSITOR: holds its switch until told on its fifo
  mkfifo "$work/in-$1"
  WAYLAND_DISPLAY=wayland-$1 "$probe" --backend wayland switch-and-wait <"$work/in-$1" >"$work/probe-$1.out" \
    2>"$work/probe-$1.err" &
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

for order in "a b" "b a"; do
  read -r first second <<<"$order"
  start_switch a
  start_switch b
  [ "$(ls "$XDG_RUNTIME_DIR" | grep -c '^natural-chains-wlroots-.*\.record$')" -eq 2 ] ||
    fail "not one record for each compositor: $(ls "$XDG_RUNTIME_DIR" | tr '\n' ' ')"
  end_switch "$first"
  expect_mode "$first" 1920x1080 "after its own switch ended ($first ended first)"
  expect_mode "$second" 1600x900 "while its own switch still holds ($first ended first)"
  end_switch "$second"
  expect_mode "$second" 1920x1080 "after its own switch ended ($first ended first)"
  ls "$XDG_RUNTIME_DIR" | grep -q '\.record$' && fail "a record is left: $(ls "$XDG_RUNTIME_DIR" | tr '\n' ' ')"
  echo "switched on both compositors; $first ended first and put back only its own, then $second"
done
echo "ok: two compositors in one runtime folder, each switch with its own record"
