#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The record of a Wayland switch lives in $XDG_RUNTIME_DIR. Whatever that folder is like, the
# switch goes ahead and the end puts back what it found, with a line where no crash could be
# undone; and nothing in the folder (a fifo, a link, a huge file, another user's planted links)
# makes the switch hang, grow, or write where it should not. Runs inside
# tests/wayland/in-private-namespace.
#
#   runtime_folder_test.sh GROUP PROBE FAKE_COMPOSITOR
#
# sway:   sway headless, run as nobody, and the switch as nobody too, with XDG_RUNTIME_DIR unset,
#         empty, relative, missing, read-only, and with a folder where the record goes
# files:  the test compositor; a fifo, a link to /dev/zero and a 2 GB file where the record goes,
#         and a folder anybody may write to, with links planted in it
set -uo pipefail

group=${1:?group}
probe=${2:?display_mode_probe}
fake=${3:?fake_compositor}
work=$(mktemp -d /tmp/runtime-folder-test.XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  sleep 0.2
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $group: $*" >&2
  for log in "$work"/*.log "$work"/*.err; do [ -s "$log" ] && { echo "--- $(basename "$log")"; tail -15 "$log"; } >&2; done
  exit 1
}
wait_for() {  # wait_for WHAT SECONDS COMMAND...
  local what=$1 seconds=$2
  shift 2
  for _ in $(seq $((seconds * 10))); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  fail "$what did not come within $seconds s"
}

# shellcheck source=sway-fixture
. "$(dirname "$0")/sway-fixture"
runtime=$work/runtime
mkdir -m 700 "$runtime"
unset DISPLAY XAUTHORITY QT_QPA_PLATFORM
as=()  # the command prefix the switch runs with

case $group in
  sway)
    start_sway "$runtime" sway 1920x1080
    socket=$sway_socket
    probe=$(runnable_by_nobody "$probe")
    mode() { sway_outputs "$runtime" sway | sed -E 's/[^ ]+ ([0-9]+x[0-9]+)[+][0-9]+[+][0-9]+/\1/g'; }
    as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    ;;
  files)
    export XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=wayland-test
    "$fake" wlroots "$work/fake-outputs.txt" >"$work/fake.log" 2>&1 &
    pids+=($!)
    wait_for "the test compositor" 10 test -s "$work/fake-outputs.txt"
    socket=$runtime/wayland-test
    mode() { cat "$work/fake-outputs.txt"; }
    ;;
  *) fail "unknown group" ;;
esac

# The record's name for the compositor of $socket: its socket's device and inode, in hex.
read -r socket_device socket_inode < <(stat -L -c '%d %i' "$socket")
record_name=$(printf 'natural-chains-wlroots-%x-%x.record' "$socket_device" "$socket_inode")

expect_mode() {  # expect_mode WxH WHEN: within 10 s (a loaded machine starts the switch late)
  local now
  for _ in $(seq 200); do now=$(mode); [ "$now" = "$1" ] && return 0; sleep 0.05; done
  fail "the output is at $now $2, not $1"
}

# switch_and_restore CASE ENV...: the switch with the environment ENV (an env(1) list; the
# Wayland socket given by its path), switched, then put back. Its lines in $work/CASE.out/err.
switch_and_restore() {
  local name=$1
  shift
  expect_mode 1920x1080 "before $name"
  rm -f "$work/$name.in"
  mkfifo "$work/$name.in"
  chmod 666 "$work/$name.in"
  timeout 20 "${as[@]}" env "$@" WAYLAND_DISPLAY="$socket" "$probe" --backend wayland switch-and-wait \
    <"$work/$name.in" >"$work/$name.out" 2>"$work/$name.err" &
  local pid=$!
  exec 7>"$work/$name.in"
  expect_mode 1600x900 "while switched ($name)"
  local memory
  memory=$(awk '/VmRSS/ { print $2 }' "/proc/$(pgrep -P "$pid" -f display_mode_probe || echo "$pid")/status" 2>/dev/null)
  [ "${memory:-0}" -lt 200000 ] || fail "$name: the switch grew to $memory kB"
  echo >&7
  exec 7>&-
  wait "$pid" || fail "$name: the switch ended with $? (124: it hung)"
  expect_mode 1920x1080 "after the restore ($name)"
  [ "$(cat "$work/$name.out")" = $'switched\nrestored' ] || fail "$name: the switch said $(tr '\n' ' ' <"$work/$name.out")"
  echo "$name: switched and put back; stderr: $(tr '\n' ' ' <"$work/$name.err")"
}

undone() {  # undone CASE: stderr says no crash could be undone, in one line
  [ "$(grep -c 'cannot be undone' "$work/$1.err")" -eq 1 ] || fail "$1: stderr does not say once that a crash cannot be undone: $(cat "$work/$1.err")"
}

case $group in
  sway)
    switch_and_restore unset -u XDG_RUNTIME_DIR && undone unset
    switch_and_restore empty XDG_RUNTIME_DIR= && undone empty
    switch_and_restore relative XDG_RUNTIME_DIR=runtime && undone relative
    switch_and_restore missing XDG_RUNTIME_DIR="$work/nowhere" && undone missing
    install -d -m 500 -o nobody "$work/read-only"
    switch_and_restore read-only XDG_RUNTIME_DIR="$work/read-only" && undone read-only
    install -d -m 700 -o nobody "$work/folder-in-the-way" "$work/folder-in-the-way/$record_name"
    switch_and_restore folder-in-the-way XDG_RUNTIME_DIR="$work/folder-in-the-way" && undone folder-in-the-way
    ;;
  files)
    record=$runtime/$record_name
    mkfifo "$record"
    switch_and_restore fifo XDG_RUNTIME_DIR="$runtime"
    grep -q "is not read: it is not a plain file" "$work/fifo.err" || fail "fifo: stderr does not say the record was not read"
    rm -f "$record"
    ln -s /dev/zero "$record"
    switch_and_restore link-to-zero XDG_RUNTIME_DIR="$runtime"
    grep -q "it is a link" "$work/link-to-zero.err" || fail "link-to-zero: stderr does not say the record is a link"
    [ ! -e "$record" ] || [ ! -L "$record" ] || fail "the link is still there"
    rm -f "$record"
    truncate -s 2G "$record"
    switch_and_restore huge XDG_RUNTIME_DIR="$runtime"
    grep -q "longer than" "$work/huge.err" || fail "huge: stderr does not say the record is too long"
    rm -f "$record"
    # A folder anybody may write to: another user's planted links change nothing.
    shared=$work/shared
    mkdir -m 1777 "$shared"
    echo "a teacher's file" >"$work/victim"
    ln -s "$work/victim" "$shared/$record_name"
    ln -s "$work/victim" "$shared/$record_name.new"
    ln -s "$work/planted" "$shared/$record_name.lock"
    ln -s "$socket" "$shared/wayland-test"
    listing=$(ls -la "$shared" | awk '{ print $1, $NF }')
    switch_and_restore world-writable XDG_RUNTIME_DIR="$shared" && undone world-writable
    grep -q "can be written by others" "$work/world-writable.err" || fail "world-writable: stderr does not say why"
    [ "$(cat "$work/victim")" = "a teacher's file" ] || fail "the file a planted link named was overwritten"
    [ ! -e "$work/planted" ] || fail "a planted link made the switch create a file"
    [ "$(ls -la "$shared" | awk '{ print $1, $NF }')" = "$listing" ] || fail "the shared folder changed: $(ls -la "$shared")"
    ;;
esac
echo "ok: $group"
