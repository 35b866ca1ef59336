#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program under a window manager of a school desktop, on a private X server with a
# session bus: active at start (Escape closes it with nothing pressed first), its frame centred
# on the switched screen, no taskbar or pager entry, back at once when minimised, its size kept
# against a resize request, the display put back after Escape and after the manager's own
# close, and nothing said of a screen change (its own switch is none). The minimise and the
# resize are judged by what the manager is seen to do (WINDOW_EVENTS watches the window): where
# it iconifies the window, the window must come back; where it grants the resize, the size must
# come back; where it refuses, the test says so and checks that the window stays as it was.
# Runs inside dbus-run-session and tests/xserver/with-xserver --add-mode 1600x900 (Mutter:
# tests/xserver/with-xorg).
#
#   window_manager_test.sh MANAGER PROGRAM WINDOW_EVENTS
#
# MANAGER: openbox, xfwm4, kwin, mutter, icewm, fluxbox or i3.
set -uo pipefail

manager=${1:?manager}
program=${2:?program}
window_events=${3:?window_events}
title='Действия с натуральными числами'
# shellcheck source=../xserver/program-fixture
. "$(dirname "$0")/../xserver/program-fixture" "wm-$manager"
# Gamma left out: KWin sets the CRTCs' gamma ramps itself, seconds after it starts (its night
# colour), which can fall between two readings; the program never touches gamma.
state() { "$display_state" | grep -Ev '^\s*(Gamma|Brightness):'; }

case $manager in
  openbox) command=(openbox) ;;
  xfwm4) command=(xfwm4 --compositor=off) ;;
  kwin) command=(kwin_x11 --replace) ;;
  mutter) command=(mutter --x11 --replace --sm-disable) ;;
  icewm) command=(icewm) ;;
  fluxbox) command=(fluxbox) ;;
  i3)
    # A config of its own: without one i3 takes the system's, which starts i3-config-wizard,
    # a bar with i3status and desktop helpers.
    printf '%s\n' '# i3 config file (v4)' 'font pango:monospace 8' >"$work/i3.config"
    command=(i3 -c "$work/i3.config") ;;
  *) fail "unknown window manager $manager" ;;
esac
command -v "${command[0]}" >/dev/null || fail "${command[0]} is not installed"
"${command[@]}" </dev/null >"$work/manager.log" 2>&1 &
manager_pid=$!
watcher=
trap 'kill "$manager_pid" ${watcher:-} 2>/dev/null; cleanup' EXIT
# Up once it names its check window on the root window, and that window has its name.
for _ in $(seq 200); do
  check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # //p')
  [ -n "$check" ] && xprop -id "$check" _NET_WM_NAME >/dev/null 2>&1 && break
  kill -0 "$manager_pid" 2>/dev/null || { cat "$work/manager.log" >&2; fail "$manager did not start"; }
  sleep 0.1
done
[ -n "$check" ] || fail "$manager did not come up within 20 s"
sleep 1

expect_restored() {
  diff <(echo "$before") <(state) >"$work/diff" || { cat "$work/diff" >&2; fail "display not restored after $1 under $manager"; }
}

# Watches the window from here on: its events go to $work/events, a line each.
watch_window() {
  "$window_events" "$window" >"$work/events" 2>"$work/events.err" &
  watcher=$!
  for _ in $(seq 100); do grep -qx ready "$work/events" && return 0; sleep 0.05; done
  fail "cannot watch the window: $(cat "$work/events.err")"
}
stop_watching() { kill "$watcher" 2>/dev/null; wait "$watcher" 2>/dev/null; }
# Waits up to $2 seconds for an event line matching the extended regex $1 after line $3 (0
# unless told); prints the first such line's number.
wait_for_event() {
  local line
  for _ in $(seq $(($2 * 20 + 1))); do
    line=$(awk -v from="${3:-0}" -v re="$1" 'NR > from && $0 ~ re { print NR; exit }' "$work/events")
    [ -n "$line" ] && { echo "$line"; return 0; }
    sleep 0.05
  done
  return 1
}
# Whether the window shows as normal: mapped and viewable, WM_STATE Normal, not hidden.
shown_normally() {
  xwininfo -id "$window" | grep -q 'Map State: IsViewable' && xprop -id "$window" WM_STATE | grep -q 'state: Normal' &&
    ! net_state | grep -q _NET_WM_STATE_HIDDEN
}

net_state() { xprop -id "$window" _NET_WM_STATE; }

before=$(state)
start_program
# The switch may come a moment after the window on a loaded machine (a sanitizer build).
for _ in $(seq 100); do [ "$(screen_size)" = 1600x900 ] && break; sleep 0.1; done
[ "$(screen_size)" = 1600x900 ] || {
  { echo "--- xrandr"; xrandr; echo "--- $manager's log"; cat "$work/manager.log"; } >&2
  fail "the screen was not switched (it is $(screen_size))"
}

active=$(xdotool getactivewindow 2>/dev/null)
[ "$active" = "$window" ] || fail "$manager did not make the window active (active: ${active:-none})"

# The program centres the frame once the manager has said how wide it is, which a loaded
# machine's manager may do a moment after the activation: looked for for a few seconds.
centred() {
  read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ,)
  [ -n "${bottom:-}" ] || return 1
  read -r x y w h < <(window_geometry "$window")
  fx=$((x - left)); fy=$((y - top)); fw=$((w + left + right)); fh=$((h + top + bottom))
  wx=$(((1600 - fw) / 2)); wy=$(((900 - fh) / 2))
  [ $((fx - wx)) -ge -1 ] && [ $((fx - wx)) -le 1 ] && [ $((fy - wy)) -ge -1 ] && [ $((fy - wy)) -le 1 ]
}
for _ in $(seq 50); do centred && break; sleep 0.1; done
[ -n "${bottom:-}" ] || fail "$manager gives the window no _NET_FRAME_EXTENTS"
centred || fail "the frame ${fw}x$fh is at $fx,$fy under $manager, not centred at $wx,$wy"
echo "$manager: active at start; frame ${fw}x$fh (extents $left $right $top $bottom) at $fx,$fy, centred at $wx,$wy"

net_state | grep -q _NET_WM_STATE_SKIP_TASKBAR && net_state | grep -q _NET_WM_STATE_SKIP_PAGER ||
  fail "no taskbar and pager exclusion under $manager: $(net_state)"

xdotool key Escape
expect_exit 0 "Escape under $manager"
expect_restored "Escape"
echo "$manager: Escape with nothing pressed first closed it; the display is back"

start_program
watch_window
xdotool windowminimize "$window"
# Iconified: the manager unmaps the client window and marks it Iconic or hidden.
if iconified=$(wait_for_event '^(unmap|wm_state Iconic|net_wm_state .*_NET_WM_STATE_HIDDEN)' 3); then
  back=
  for _ in $(seq 60); do
    wait_for_event '^map$' 0 "$iconified" >/dev/null && shown_normally && { back=1; break; }
    sleep 0.05
  done
  [ -n "$back" ] || fail "$manager iconified the window and it did not come back: $(tr '\n' ';' <"$work/events"), $(net_state)"
  echo "$manager: iconified the window on a minimise request; it came straight back"
elif xprop -id "$window" _NET_WM_ALLOWED_ACTIONS | grep -q _NET_WM_ACTION_MINIMIZE; then
  fail "$manager allows minimising the window but did not iconify it within 3 s: $(tr '\n' ';' <"$work/events")"
else
  shown_normally || fail "$manager did not iconify the window, yet it is not shown normally: $(net_state)"
  echo "$manager: refuses to minimise this window (no MINIMIZE among its allowed actions); it stays shown"
fi

# The manager's answer to a resize request: the new size (granted), or a notification of the
# size unchanged (refused, as ICCCM has managers answer).
from=$(wc -l <"$work/events")
xdotool windowsize "$window" 600 200
answer=$(wait_for_event '^configure ' 3 "$from") || fail "$manager did not answer a resize request within 3 s"
if [ "$(sed -n "${answer}p" "$work/events" | cut -d' ' -f2,3)" != "1084 380" ]; then
  kept=
  for _ in $(seq 60); do
    read -r x y w h < <(window_geometry "$window")
    [ "${w}x$h" = 1084x380 ] && { kept=1; break; }
    sleep 0.05
  done
  [ -n "$kept" ] || fail "$manager granted a resize to 600x200 and the window stayed ${w}x$h"
  echo "$manager: granted a resize request ($(sed -n "${answer}p" "$work/events")); the window took 1084x380 back"
else
  read -r x y w h < <(window_geometry "$window")
  [ "${w}x$h" = 1084x380 ] || fail "$manager refused the resize, yet the window is ${w}x$h"
  echo "$manager: refuses to resize this window (answered with its size unchanged); it stays 1084x380"
fi
stop_watching

wmctrl -i -c "$window" || fail "wmctrl cannot ask $manager to close the window"
expect_exit 0 "$manager's own close"
expect_restored "$manager's own close"
grep 'changed the screen' "$work/program.err" >&2 && fail "the program took its own switch for a change under $manager"
echo "ok: $manager"
