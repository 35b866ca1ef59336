#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The screen's mode changed back while the program runs: by Enlightenment, which puts its own
# mode back a second or two after the program switched; or, on a server without a window
# manager, by another client (xrandr) once the window is up, or between the switch and the
# window's first showing, which MAP_HOLDER keeps back meanwhile. The program must say so in one
# line on standard error, once, end with its frame centred on the screen as it now is, and
# still put back exactly the display it found when Escape closes it. Runs inside
# dbus-run-session and tests/xserver/with-xserver --add-mode 1600x900 (which starts at
# 1920x1080).
#
#   mode_put_back_test.sh enlightenment|xrandr|xrandr-before-the-window PROGRAM MAP_HOLDER
set -uo pipefail

changer=${1:?enlightenment, xrandr or xrandr-before-the-window}
program=${2:?program}
map_holder=${3:?map_holder}
title='Действия с натуральными числами'
said='natural-chains: the desktop changed the screen to 1920x1080 while the program runs; the window is centred on it'
# shellcheck source=../xserver/program-fixture
. "$(dirname "$0")/../xserver/program-fixture" "mode-put-back-$changer"
output=${WITH_XSERVER_OUTPUT:?no RandR output}

manager_pid=
# The processes that Enlightenment left in sessions of their own (efreetd), told by the home
# it was given.
left_in_home() {
  local process
  for process in /proc/[0-9]*; do
    { tr '\0' '\n' <"$process/environ"; } 2>/dev/null | grep -qxF "HOME=$work/home" && echo "${process#/proc/}"
  done
}
# Enlightenment or the map holder runs in a process group of its own, with its helpers. All
# are gone before the work folder is.
stop_manager() {
  [ -n "$manager_pid" ] || return 0
  kill -TERM -- "-$manager_pid" 2>/dev/null
  for _ in $(seq 50); do kill -0 -- "-$manager_pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL -- "-$manager_pid" 2>/dev/null
  manager_pid=
  [ -d "$work/home" ] || return 0
  local left
  left=$(left_in_home)
  [ -z "$left" ] && return 0
  # shellcheck disable=SC2086 # one id a word
  kill -TERM $left 2>/dev/null
  for _ in $(seq 20); do [ -z "$(left_in_home)" ] && return 0; sleep 0.1; done
  # shellcheck disable=SC2046 # one id a word
  kill -KILL $(left_in_home) 2>/dev/null
}
trap 'stop_manager; cleanup' EXIT
# Enlightenment marks the output primary when it puts its own configuration back; the output
# of a school desktop is primary already, so the test starts from one that is.
xrandr --output "$output" --primary || fail "cannot make $output primary"
case $changer in
  enlightenment)
    command -v enlightenment_start >/dev/null || fail "enlightenment is not installed"
    # Its first start in a home without a profile runs the first-run wizard instead of the
    # desktop: a home of its own holds the standard profile as Debian ships it.
    profile=/usr/share/enlightenment/data/config/standard
    [ -d "$profile" ] || fail "no $profile"
    # Its mixer starts a sound server (pulseaudio --start), which would outlive it: a stand-in
    # that starts nothing comes first in its PATH.
    mkdir -p "$work/home/.e/e/config" "$work/home/runtime" "$work/home/bin" && chmod 700 "$work/home/runtime" &&
      cp -r "$profile" "$work/home/.e/e/config/" &&
      printf '#!/bin/sh\nexit 1\n' >"$work/home/bin/pulseaudio" && chmod +x "$work/home/bin/pulseaudio" ||
      fail "cannot give Enlightenment a home"
    HOME=$work/home XDG_RUNTIME_DIR=$work/home/runtime PATH=$work/home/bin:$PATH \
      setsid enlightenment_start -profile standard </dev/null >"$work/manager.log" 2>&1 &
    manager_pid=$!
    for _ in $(seq 200); do
      check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # //p')
      [ -n "$check" ] && xprop -id "$check" _NET_WM_NAME >/dev/null 2>&1 && break
      kill -0 "$manager_pid" 2>/dev/null || { cat "$work/manager.log" >&2; fail "Enlightenment did not start"; }
      sleep 0.1
    done
    [ -n "$check" ] || fail "Enlightenment did not come up within 20 s"
    sleep 2
    ;;
  xrandr) ;;
  xrandr-before-the-window)
    mkfifo "$work/release" || fail "cannot make a fifo"
    setsid "$map_holder" <"$work/release" >"$work/holder.out" 2>"$work/holder.err" &
    manager_pid=$!
    exec 3>"$work/release"
    for _ in $(seq 100); do grep -qx ready "$work/holder.out" && break; sleep 0.05; done
    grep -qx ready "$work/holder.out" || fail "map_holder did not start: $(cat "$work/holder.err")"
    ;;
  *) fail "unknown changer $changer" ;;
esac

before=$(state)
[ "$(screen_size)" = 1920x1080 ] || fail "the screen does not start at 1920x1080"
"$program" </dev/null >"$work/program.out" 2>"$work/program.err" &
pid=$!
if [ "$changer" = xrandr-before-the-window ]; then
  # The window asks to be mapped after the program's switch.
  for _ in $(seq 300); do grep -q '^map-request ' "$work/holder.out" && break; sleep 0.1; done
  grep -q '^map-request ' "$work/holder.out" || fail "the program's window did not ask to be mapped within 30 s"
  [ "$(screen_size)" = 1600x900 ] || fail "the screen was not switched"
  xrandr --output "$output" --mode 1920x1080 || fail "cannot put 1920x1080 back with xrandr"
  echo >&3
fi
window=$(program_window)
[ -n "$window" ] || fail "no window titled '$title' appeared"
if [ "$changer" = xrandr ]; then
  # Well after the program's own switch has reached its window.
  sleep 1
  [ "$(screen_size)" = 1600x900 ] || fail "the screen was not switched"
  xrandr --output "$output" --mode 1920x1080 || fail "cannot put 1920x1080 back with xrandr"
fi

for _ in $(seq 100); do grep -qxF "$said" "$work/program.err" && break; sleep 0.1; done
[ "$(screen_size)" = 1920x1080 ] || fail "$changer did not put 1920x1080 back within 10 s ($(screen_size))"
grep -qxF "$said" "$work/program.err" || fail "the program did not say that the screen changed to 1920x1080"
echo "$changer: put 1920x1080 back; the program said: $said"

# Where the frame ends, once the window has settled.
read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ,)
left=${left:-0} right=${right:-0} top=${top:-0} bottom=${bottom:-0}
centred=
for _ in $(seq 30); do
  read -r x y w h < <(window_geometry "$window")
  fx=$((x - left)); fy=$((y - top)); fw=$((w + left + right)); fh=$((h + top + bottom))
  wx=$(((1920 - fw) / 2)); wy=$(((1080 - fh) / 2))
  [ $((fx - wx)) -ge -1 ] && [ $((fx - wx)) -le 1 ] && [ $((fy - wy)) -ge -1 ] && [ $((fy - wy)) -le 1 ] &&
    { centred=1; break; }
  sleep 0.1
done
[ -n "$centred" ] || fail "the frame ${fw}x$fh is at $fx,$fy on the 1920x1080 screen, not centred at $wx,$wy"
echo "$changer: the frame ${fw}x$fh (extents $left $right $top $bottom) is centred at $fx,$fy"

# Time for a second word, should the change bring one.
sleep 1
# Without a window manager the keyboard goes where the pointer is.
xdotool mousemove --window "$window" --sync 540 190
xdotool key Escape
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program still runs after Escape"
wait "$pid" || fail "the program exited with $? after Escape"
pid=
# Said once: nothing more came of the change, nor of the program's own restore.
said_times=$(grep -c 'changed the screen' "$work/program.err")
[ "$said_times" = 1 ] || fail "the program said $said_times times that the screen changed"
diff <(echo "$before") <(state) >"$work/diff" || { cat "$work/diff" >&2; fail "display not restored after Escape"; }
echo "ok: $changer"
