#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program under a window manager of a school desktop, on a private X server with a
# session bus: active at start (Escape closes it with nothing pressed first), its frame centred
# on the switched screen, no taskbar or pager entry, back at once when minimised, its size kept
# against a resize request, and the display put back after Escape and after the manager's own
# close. Runs inside dbus-run-session and tests/xserver/with-xserver --add-mode 1600x900.
#
#   window_manager_test.sh MANAGER PROGRAM
#
# MANAGER: openbox, xfwm4, kwin, mutter, icewm or fluxbox.
set -uo pipefail

manager=${1:?manager}
program=${2:?program}
title='Действия с натуральными числами'
# shellcheck source=../xserver/program-fixture
. "$(dirname "$0")/../xserver/program-fixture" "wm-$manager"
# Gamma left out: KWin sets the CRTCs' gamma ramps itself, seconds after it starts (its night
# colour), which can fall between two readings; the program never touches gamma.
state() { "$(dirname "$0")/../xserver/display-state" | grep -Ev '^\s*(Gamma|Brightness):'; }

case $manager in
  openbox) command=(openbox) ;;
  xfwm4) command=(xfwm4 --compositor=off) ;;
  kwin) command=(kwin_x11 --replace) ;;
  mutter) command=(mutter --x11 --replace --sm-disable) ;;
  icewm) command=(icewm) ;;
  fluxbox) command=(fluxbox) ;;
  *) fail "unknown window manager $manager" ;;
esac
command -v "${command[0]}" >/dev/null || fail "${command[0]} is not installed"
"${command[@]}" </dev/null >"$work/manager.log" 2>&1 &
manager_pid=$!
trap 'kill "$manager_pid" 2>/dev/null; cleanup' EXIT
# Up once it names its check window on the root window, and that window has its name.
for _ in $(seq 200); do
  check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # //p')
  [ -n "$check" ] && xprop -id "$check" _NET_WM_NAME >/dev/null 2>&1 && break
  kill -0 "$manager_pid" 2>/dev/null || { cat "$work/manager.log" >&2; fail "$manager did not start"; }
  sleep 0.1
done
[ -n "$check" ] || fail "$manager did not come up within 20 s"
sleep 1

start_program() {
  "$program" </dev/null >>"$work/program.out" 2>>"$work/program.err" &
  pid=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --name "^$title\$" | head -n 1)
  [ -n "$window" ] || fail "no window titled '$title' appeared under $manager"
  sleep 1
}

expect_exit() {
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "the program still runs after $1 under $manager"
  wait "$pid" || fail "the program exited with $? after $1 under $manager"
  pid=
}

expect_restored() {
  diff <(echo "$before") <(state) >"$work/diff" || { cat "$work/diff" >&2; fail "display not restored after $1 under $manager"; }
}

client() { xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
                                        / Width:/ { w = $2 } / Height:/ { h = $2 } END { print x, y, w, h }'; }
net_state() { xprop -id "$window" _NET_WM_STATE; }

before=$(state)
start_program
[ "$(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*x[0-9]*\) pixels.*/\1/p')" = 1600x900 ] || fail "the screen was not switched"

active=$(xdotool getactivewindow 2>/dev/null)
[ "$active" = "$window" ] || fail "$manager did not make the window active (active: ${active:-none})"

read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ,)
[ -n "${bottom:-}" ] || fail "$manager gives the window no _NET_FRAME_EXTENTS"
read -r x y w h < <(client)
fx=$((x - left)); fy=$((y - top)); fw=$((w + left + right)); fh=$((h + top + bottom))
wx=$(((1600 - fw) / 2)); wy=$(((900 - fh) / 2))
[ $((fx - wx)) -ge -1 ] && [ $((fx - wx)) -le 1 ] && [ $((fy - wy)) -ge -1 ] && [ $((fy - wy)) -le 1 ] ||
  fail "the frame ${fw}x$fh is at $fx,$fy under $manager, not centred at $wx,$wy"
echo "$manager: active at start; frame ${fw}x$fh (extents $left $right $top $bottom) at $fx,$fy, centred at $wx,$wy"

net_state | grep -q _NET_WM_STATE_SKIP_TASKBAR && net_state | grep -q _NET_WM_STATE_SKIP_PAGER ||
  fail "no taskbar and pager exclusion under $manager: $(net_state)"

xdotool key Escape
expect_exit "Escape"
expect_restored "Escape"
echo "$manager: Escape with nothing pressed first closed it; the display is back"

start_program
xdotool windowminimize "$window"
sleep 1.5
xwininfo -id "$window" | grep -q 'Map State: IsViewable' && ! net_state | grep -q _NET_WM_STATE_HIDDEN ||
  fail "after a minimise the window stays hidden under $manager: $(net_state)"
xdotool windowsize "$window" 600 200
sleep 1.5
read -r x y w h < <(client)
[ "${w}x$h" = 1084x380 ] || fail "a resize request left the window ${w}x$h under $manager"
echo "$manager: a minimise brought it straight back, a resize request left it 1084x380"

wmctrl -i -c "$window" || fail "wmctrl cannot ask $manager to close the window"
expect_exit "$manager's own close"
expect_restored "$manager's own close"
echo "ok: $manager"
