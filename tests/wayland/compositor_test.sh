#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The display switch on a Wayland desktop, with the compositor started here: the program (on
# XWayland where the compositor offers it) or the switch alone (display_mode_probe), read back
# through the compositor's own interface. Runs inside tests/wayland/in-private-namespace, so
# the compositor's XWayland meets no other X server.
#
#   compositor_test.sh COMPOSITOR PROGRAM PROBE [FAKE_COMPOSITOR]
#
# gnome          mutter --wayland --nested on Xvfb, 1920x1080 and 1600x900 offered: the program
#                switches, its window centred and on top, back after SIGTERM, after the
#                manager's close and, through its guard, within a second of SIGKILL
# gnome-one-mode mutter --headless with one 1920x1080 virtual monitor: nothing switched, and
#                stderr says why
# sway           sway headless, run as nobody: its outputs list no modes, so the switch asks
#                for a custom one; back after SIGTERM and after SIGKILL (its record removed, or
#                never written for a full runtime folder)
# kwin           kwin_wayland --virtual (1920x1080 only): nothing switched, stderr says why
# weston         weston headless: no interface to switch with; stderr says so
# sway-placing   sway told to put the window at 40,60 (a for_window rule, as a kiosk shell
#                places every window): the program says once that the desktop keeps it there
# weston-without-qt-wayland
#                weston headless without XWayland, and Qt's Wayland platform hidden (a private
#                mount over Qt's platform folder): one sentence and status 1, nothing switched
# weston-qt-wayland
#                weston headless without XWayland: the program on Qt's Wayland platform says
#                once that the window cannot place itself or stay above, and runs
# wlroots-fake, kde-fake
#                the test compositor FAKE_COMPOSITOR offering the protocol with two listed
#                modes: the switch picks the listed 1600x900 and puts 1920x1080 back
# wlroots-two-fake
#                the test compositor with two outputs side by side, placed only by xdg_output,
#                the newer listed first: the first announced is switched, the other moved
#                beside it, and both put back in place after SIGTERM
# sway-two       sway headless with a second output made beside the first (create_output):
#                the same, on sway's own account of its outputs
# sway-two-left  the same with the second output left of the first, at x = -1920: the program
#                on XWayland switches, and after SIGKILL its guard puts both back from the record
# sway-scale-1.25, sway-scale-1.5, sway-turned, gnome-scale-1.25, gnome-scale-1.5, gnome-turned,
# sway-turned-270, sway-flipped
#                sway headless or nested Mutter with its output scaled, turned a quarter (or
#                three, on sway) or mirrored before the start (Mutter's fractional scales allowed): the program on its
#                XWayland switches without a word of a change by the desktop (Mutter at 1.5 to
#                the nearest scale 1600x900 takes), and the mode, scale and turn come back
#                exactly after SIGTERM and after SIGKILL
# sway-scale-1.25-qt-wayland
#                sway headless at scale 1.25 without XWayland: the program on Qt's Wayland
#                platform (which rounds the scale up to 2) switches, and its window is the
#                design's size in the desktop's own units, as on XWayland: not made smaller
set -uo pipefail

compositor=${1:?compositor}
program=${2:?program}
probe=${3:?display_mode_probe}
fake=${4:-}
title='Действия с натуральными числами'
# shellcheck source=../xserver/program-window
. "$(dirname "$0")/../xserver/program-window"
# shellcheck source=../xserver/display-reading
. "$(dirname "$0")/../xserver/display-reading"
# shellcheck source=sway-fixture
. "$(dirname "$0")/sway-fixture"
work=$(mktemp -d /tmp/compositor-test.XXXXXX)
pids=()
pid=
cleanup() {
  [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  sleep 0.2
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
}
trap cleanup EXIT
fail() {
  echo "FAIL: $compositor: $*" >&2
  for log in "$work"/*.log "$work"/program.err; do
    [ -s "$log" ] && { echo "--- $(basename "$log")"; tail -15 "$log"; } >&2
  done
  exit 1
}
wait_for() {  # wait_for WHAT SECONDS COMMAND...
  local what=$1 seconds=$2
  shift 2
  for _ in $(seq $((seconds * 10))); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  fail "$what did not come within $seconds s"
}

export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export WAYLAND_DISPLAY=wayland-test
unset DISPLAY XAUTHORITY QT_QPA_PLATFORM

# --- Each compositor: start it, and say the switched output's mode -----------------------------

gnome_mode() {
  gdbus call --session --dest org.gnome.Mutter.DisplayConfig --object-path /org/gnome/Mutter/DisplayConfig \
    --method org.gnome.Mutter.DisplayConfig.GetCurrentState |
    python3 -c 'import re, sys
text = sys.stdin.read()
current = re.findall(r"\(\x27[^\x27]*\x27, (\d+), (\d+), [0-9.]+, [0-9.]+, \[[0-9., ]*\], \{\x27is-current\x27: <true>", text)
print(" ".join(w + "x" + h for w, h in current))'
}
# Mutter's one monitor, "WxH scale=S turn=T": its mode in force and its logical monitor's scale
# and transform.
gnome_settings() {
  gdbus call --session --dest org.gnome.Mutter.DisplayConfig --object-path /org/gnome/Mutter/DisplayConfig \
    --method org.gnome.Mutter.DisplayConfig.GetCurrentState | python3 -c 'import re, sys
text = sys.stdin.read()
mode = re.search(r"\(\x27[^\x27]*\x27, (\d+), (\d+), [0-9.]+, [0-9.]+, \[[0-9., ]*\], \{\x27is-current\x27: <true>", text)
logical = re.search(r"\], \[\((-?\d+), (-?\d+), ([0-9.]+), uint32 (\d+),", text)
print("%sx%s scale=%.5g turn=%s" % (mode.group(1), mode.group(2), float(logical.group(3)), logical.group(4)))'
}
# gnome_set SCALE TRANSFORM: Mutter's monitor at 1920x1080 with that scale and turn, for the session.
gnome_set() {
  local serial
  serial=$(gdbus call --session --dest org.gnome.Mutter.DisplayConfig --object-path /org/gnome/Mutter/DisplayConfig \
    --method org.gnome.Mutter.DisplayConfig.GetCurrentState | sed -n 's/^(uint32 \([0-9]*\),.*/\1/p')
  gdbus call --session --dest org.gnome.Mutter.DisplayConfig --object-path /org/gnome/Mutter/DisplayConfig \
    --method org.gnome.Mutter.DisplayConfig.ApplyMonitorsConfig "$serial" 1 \
    "[(0, 0, $1, $2, true, [('LVDS1', '1920x1080@60.000', @a{sv} {})])]" "@a{sv} {}" >/dev/null ||
    fail "Mutter does not take scale $1, transform $2"
}
sway_mode() { sway_outputs "$XDG_RUNTIME_DIR" sway | sed -E 's/[^ ]+ ([0-9]+x[0-9]+)[+][0-9]+[+][0-9]+/\1/g'; }
fake_mode() { cat "$XDG_RUNTIME_DIR/fake-outputs.txt"; }
# The outputs as wl_output tells of them (wayland-info; Debian 13 has no weston-info): "WxH
# @RATEHz +X+Y" for each current mode.
wl_output_mode() {
  wayland-info 2>/dev/null | awk '
    /^interface: / { output = /.wl_output./; next }
    output && /^\tx: / { x = $2; y = $4; gsub(/,/, "", x); gsub(/,/, "", y) }
    output && /width: .* px, height: .* px/ { size = $2 "x" $5; rate = $8 }
    output && /flags:.*current/ { printf "%s%s @%sHz +%s+%s", (n++ ? " " : ""), size, rate, x, y }
    END { if (n) print ""; else exit 1 }'
}
kwin_mode() { wl_output_mode; }
weston_mode() { wl_output_mode; }

# How many configurations have been applied so far: counted by the test compositor, by Mutter's
# bus (ApplyMonitorsConfig calls), and on sway from the probe's own Wayland log (apply requests
# of zwlr_output_configuration_v1, "@id" before libwayland 1.23, "#id" since). Each transition must
# apply exactly one.
applied() {
  case $compositor in
    *-fake) wc -l <"$XDG_RUNTIME_DIR/fake-outputs.txt.applied" 2>/dev/null || echo 0 ;;
    gnome*) grep -c 'member=ApplyMonitorsConfig' "$work/bus.log" ;;
    sway) grep -cE 'zwlr_output_configuration_v1[@#][0-9]+\.apply\(' "$work/probe.wayland.log" ;;
  esac
}
expect_applied() {  # expect_applied COUNT WHEN
  local now
  for _ in $(seq 20); do now=$(applied); [ "$now" = "$1" ] && return 0; sleep 0.05; done
  fail "$now configurations applied $2, not $1"
}

# Where the compositor's XWayland listens, and its cookie, once it is there.
xwayland_display() {
  local socket
  socket=$(ls /tmp/.X11-unix 2>/dev/null | grep -vx "X${host_x:-none}" | head -n 1)
  [ -n "$socket" ] || return 1
  export DISPLAY=":${socket#X}"
  local cookie
  cookie=$(ls -d "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n 1)
  [ -z "$cookie" ] || export XAUTHORITY=$cookie
  xdpyinfo >/dev/null 2>&1
}

case $compositor in
  gnome | gnome-one-mode | gnome-scale-* | gnome-turned)
    mode=gnome_mode
    if [ "$compositor" != gnome-one-mode ]; then
      # Mutter's fractional scales are an experimental feature, set in a settings file of the test's.
      export GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME=$work/config
      mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
      printf '[org/gnome/mutter]\nexperimental-features=["scale-monitor-framebuffer"]\n' \
        >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
      # The number Xvfb finds free, told through -displayfd.
      Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/xvfb.display" >"$work/xvfb.log" 2>&1 &
      pids+=($!)
      wait_for "Xvfb" 10 test -s "$work/xvfb.display"
      host_x=$(head -n 1 "$work/xvfb.display")
      wait_for "Xvfb" 10 env DISPLAY=":$host_x" xdpyinfo
      DISPLAY=":$host_x" MUTTER_DEBUG_DUMMY_MODE_SPECS=1920x1080@60:1600x900@60 \
        mutter --wayland --nested --wayland-display="$WAYLAND_DISPLAY" >"$work/mutter.log" 2>&1 &
    else
      mutter --headless --virtual-monitor 1920x1080 --wayland-display="$WAYLAND_DISPLAY" >"$work/mutter.log" 2>&1 &
    fi
    pids+=($!)
    wait_for "Mutter's DisplayConfig" 20 gdbus introspect --session --dest org.gnome.Mutter.DisplayConfig \
      --object-path /org/gnome/Mutter/DisplayConfig
    case $compositor in
      gnome-scale-*) gnome_set "${compositor#gnome-scale-}" 0 ;;
      gnome-turned) gnome_set 1 1 ;;
    esac
    dbus-monitor --session "type='method_call',interface='org.gnome.Mutter.DisplayConfig',member='ApplyMonitorsConfig'" \
      >"$work/bus.log" 2>&1 &
    pids+=($!)
    wait_for "the bus monitor" 5 grep -q NameAcquired "$work/bus.log"
    wait_for "Mutter's XWayland" 20 xwayland_display
    ;;
  sway | sway-two* | sway-scale-* | sway-turned* | sway-flipped | sway-placing)
    mode=sway_mode
    chown nobody "$work"
    xwayland="xwayland enable"
    case $compositor in
      sway-scale-1.25-qt-wayland) output_setting="output * scale 1.25" xwayland="xwayland disable" ;;
      sway-scale-*) output_setting="output * scale ${compositor#sway-scale-}" ;;
      sway-turned) output_setting="output * transform 90" ;;
      sway-turned-270) output_setting="output * transform 270" ;;
      sway-flipped) output_setting="output * transform flipped" ;;
      sway-placing) output_setting="for_window [title=\"^$title\$\"] floating enable, move position 40 60" ;;
      *) output_setting= ;;
    esac
    start_sway "$XDG_RUNTIME_DIR" sway 1920x1080 "$xwayland" "$output_setting"
    WAYLAND_DISPLAY=$(basename "$sway_socket")
    case $compositor in
      sway-two*)
        swaymsg -s "$XDG_RUNTIME_DIR"/sway-ipc.sock create_output >/dev/null || fail "sway made no second output"
        for _ in $(seq 200); do [ "$(sway_outputs "$XDG_RUNTIME_DIR" sway | wc -w)" -eq 4 ] && break; sleep 0.1; done
        [ "$(sway_outputs "$XDG_RUNTIME_DIR" sway | wc -w)" -eq 4 ] || fail "sway's second output did not come"
        ;;
    esac
    if [ "$compositor" = sway-two-left ]; then
      swaymsg -s "$XDG_RUNTIME_DIR"/sway-ipc.sock -- output HEADLESS-2 position -1920 0 >/dev/null ||
        fail "sway did not place its second output at -1920,0"
    fi
    ;;
  kwin)
    mode=kwin_mode
    # The binary's file capability cannot be used in a container: a plain copy runs.
    cp "$(command -v kwin_wayland)" "$work/kwin_wayland"
    "$work/kwin_wayland" --virtual --no-lockscreen --width 1920 --height 1080 --socket "$WAYLAND_DISPLAY" \
      --xwayland >"$work/kwin.log" 2>&1 &
    pids+=($!)
    wait_for "KWin" 60 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
    wait_for "KWin's XWayland" 60 xwayland_display
    ;;
  weston)
    mode=weston_mode
    weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --xwayland >"$work/weston.log" 2>&1 &
    pids+=($!)
    wait_for "Weston" 20 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
    wait_for "Weston's XWayland" 20 xwayland_display
    ;;
  weston-without-qt-wayland | weston-qt-wayland)
    mode=weston_mode
    weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" >"$work/weston.log" 2>&1 &
    pids+=($!)
    wait_for "Weston" 20 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
    if [ "$compositor" = weston-without-qt-wayland ]; then
      # Qt's platform folder as it is, but for its Wayland platforms: this namespace's own view.
      platforms=$(dirname "$(ls /usr/lib/*/qt6/plugins/platforms/libqxcb.so | head -n 1)")
      [ -d "$platforms" ] || fail "no Qt platform folder"
      mkdir "$work/platforms"
      cp -a "$platforms"/. "$work/platforms/"
      rm -f "$work/platforms"/libqwayland*
      mount --bind "$work/platforms" "$platforms" || fail "cannot hide Qt's Wayland platform"
    fi
    ;;
  wlroots-fake | wlroots-two-fake | kde-fake)
    mode=fake_mode
    [ -x "$fake" ] || fail "no test compositor given"
    "$fake" "${compositor%-fake}" "$XDG_RUNTIME_DIR/fake-outputs.txt" >"$work/fake.log" 2>&1 &
    pids+=($!)
    wait_for "the test compositor" 10 test -s "$XDG_RUNTIME_DIR/fake-outputs.txt"
    ;;
  *)
    fail "unknown compositor"
    ;;
esac

# --- What the program does there --------------------------------------------------------------

# Variables for the program alone (start_program): NAME=VALUE...
program_env=()

expect_mode() {  # expect_mode WxH WHEN [SECONDS]
  local seconds=${3:-5} now
  for _ in $(seq $((seconds * 20))); do
    now=$($mode)
    [ "${now%% *}" = "$1" ] && return 0
    sleep 0.05
  done
  fail "the output is at $now $2, not $1"
}

# The frame centred on the 1600x900 output within a pixel, and the window kept above others.
# The program centres the frame once Mutter has said how wide it is, which a loaded machine's
# Mutter may do a moment after the window shows: looked for for a few seconds.
frame_centred() {
  read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ,)
  read -r x y w h <<<"$(window_geometry "$window")"
  fx=$((x - ${left:-0})) fy=$((y - ${top:-0}))
  wx=$(((1600 - w - ${left:-0} - ${right:-0}) / 2)) wy=$(((900 - h - ${top:-0} - ${bottom:-0}) / 2))
  [ -n "${bottom:-}" ] && [ $((fx - wx)) -ge -1 ] && [ $((fx - wx)) -le 1 ] && [ $((fy - wy)) -ge -1 ] && [ $((fy - wy)) -le 1 ]
}
expect_centred_on_top() {
  local left right top bottom x y w h fx fy wx wy
  for _ in $(seq 50); do frame_centred && break; sleep 0.1; done
  [ "${w}x$h" = 1084x380 ] || fail "the window is ${w}x$h"
  frame_centred || fail "the frame is at $fx,$fy (extents ${left:-?} ${right:-?} ${top:-?} ${bottom:-?}), not centred at $wx,$wy"
  xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "the window is not kept above: $(xprop -id "$window" _NET_WM_STATE)"
  echo "$compositor: window ${w}x$h, frame at $fx,$fy centred in 1600x900, above others"
}

said() { grep -q "$1" "$work/program.err" || fail "stderr does not say '$1': $(cat "$work/program.err")"; }

# The program on sway's XWayland. sway's XWayland lets in its own user only: that user lets
# root in as well. The program's user has a runtime folder of its own, as every user of a
# session does: the one sway's runs in is not root's to keep a record in. It reaches sway's
# socket by its path.
on_sway_xwayland() {
  wait_for "sway's XWayland" 60 bash -c 'ls /tmp/.X11-unix | grep -q .'
  local socket
  socket=$(ls /tmp/.X11-unix | head -n 1)
  wait_for "sway's XWayland" 60 setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env DISPLAY=":${socket#X}" xhost +SI:localuser:root
  wait_for "sway's XWayland" 60 xwayland_display
  mkdir -p -m 700 "$work/program-runtime"
  program_env=(XDG_RUNTIME_DIR="$work/program-runtime" WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY")
}
# Each lit output's mode, scale and turn, as sway tells them.
sway_settings() {
  swaymsg -s "$XDG_RUNTIME_DIR/sway-ipc.sock" -t get_outputs -r | python3 -c 'import json, sys
print(" ".join("%s %dx%d scale=%g %s" % (o["name"], o["current_mode"]["width"], o["current_mode"]["height"], o["scale"], o["transform"])
               for o in sorted(json.load(sys.stdin), key=lambda o: o["name"]) if o.get("active")))'
}

case $compositor in
  gnome)
    expect_mode 1920x1080 "at the start"
    start_program
    expect_mode 1600x900 "while the program runs"
    expect_applied 1 "by the switch"
    expect_centred_on_top
    kill -TERM "$pid"
    expect_exit 143 SIGTERM
    expect_mode 1920x1080 "after SIGTERM" 2
    expect_applied 2 "by the switch and the restore after SIGTERM"
    echo "$compositor: switched to 1600x900, back at 1920x1080 after SIGTERM, one configuration each"

    start_program
    expect_mode 1600x900 "while the program runs"
    wmctrl -i -c "$window" || fail "wmctrl cannot ask Mutter to close the window"
    expect_exit 0 "Mutter's close"
    expect_mode 1920x1080 "after Mutter's close" 2
    expect_applied 4 "by the second switch and its restore"
    echo "$compositor: back at 1920x1080 after Mutter's own close"

    start_program
    expect_mode 1600x900 "while the program runs"
    ls "$XDG_RUNTIME_DIR" | grep -q '^natural-chains-gnome-[0-9a-f]*-[0-9a-f]*\.record$' ||
      fail "no record of this compositor while the program runs: $(ls "$XDG_RUNTIME_DIR" | tr '\n' ' ')"
    kill -KILL "$pid"
    t0=$(date +%s%N)
    expect_exit 137 SIGKILL
    expect_mode 1920x1080 "within a second of SIGKILL" 1
    expect_applied 6 "by the third switch and the guard's restore"
    echo "$compositor: the guard put 1920x1080 back $((($(date +%s%N) - t0) / 1000000)) ms after SIGKILL"
    # The guard removes the record once it has read the mode back, a moment after the restore.
    wait_for "the record's removal after the guard's restore" 2 \
      bash -c '! ls "$XDG_RUNTIME_DIR" | grep -q "^natural-chains-gnome-.*\.record$"'
    ;;
  gnome-one-mode | kwin)
    before=$($mode) || fail "cannot read the outputs"
    start_program
    sleep 1
    [ "$($mode)" = "$before" ] || fail "the mode changed to $($mode)"
    said "lists no 1600x900 mode"
    kill -TERM "$pid"
    expect_exit 143 SIGTERM
    [ "$($mode)" = "$before" ] || fail "the mode is $($mode) at the end"
    echo "$compositor: nothing switched, still $before; stderr: $(grep 'display mode' "$work/program.err")"
    ;;
  weston-without-qt-wayland)
    before=$($mode) || fail "cannot read Weston's outputs"
    ! ls "$platforms"/libqwayland* >/dev/null 2>&1 || fail "Qt's Wayland platform is still there"
    timeout 20 "$program" </dev/null >"$work/program.out" 2>"$work/program.err"
    status=$?
    [ "$status" -eq 1 ] || fail "the program ended with $status, not 1"
    [ "$(wc -l <"$work/program.err")" -eq 1 ] || fail "stderr is not one line: $(cat "$work/program.err")"
    said "a Wayland session without an X server (DISPLAY is not set), and Qt's Wayland platform is not installed (package qt6-wayland)"
    [ "$($mode)" = "$before" ] || fail "the mode changed to $($mode)"
    echo "$compositor: status 1, stderr: $(cat "$work/program.err")"
    ;;
  sway-placing)
    on_sway_xwayland
    start_program
    echo "$compositor: the window at $(window_geometry "$window" | awk '{ print $1 "," $2 " " $3 "x" $4 }')"
    wait_for "the line on where the desktop keeps the window" 10 grep -q "the desktop keeps the window at" "$work/program.err"
    [ "$(grep -c "the desktop keeps the window at" "$work/program.err")" -eq 1 ] || fail "the line is not said once"
    kill -TERM "$pid"
    expect_exit 143 SIGTERM
    echo "$compositor: $(grep "keeps the window" "$work/program.err")"
    ;;
  weston-qt-wayland)
    ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 || fail "Qt's Wayland platform is not installed"
    "$program" </dev/null >"$work/program.out" 2>"$work/program.err" &
    pid=$!
    wait_for "the program's line on Qt's Wayland platform" 20 grep -q "on Qt's Wayland platform" "$work/program.err"
    sleep 1
    kill -0 "$pid" || fail "the program ended on Qt's Wayland platform: $(cat "$work/program.err")"
    [ "$(grep -c "on Qt's Wayland platform" "$work/program.err")" -eq 1 ] || fail "the line is not said once"
    said "the window can neither place itself nor stay above other windows"
    kill -TERM "$pid"
    expect_exit 143 SIGTERM
    echo "$compositor: $(grep "Wayland platform" "$work/program.err")"
    ;;
  weston)
    before=$($mode) || fail "cannot read Weston's outputs"
    start_program
    [ "$($mode)" = "$before" ] || fail "the mode changed to $($mode)"
    said "this Wayland compositor offers none of the ways"
    kill -TERM "$pid"
    expect_exit 143 SIGTERM
    [ "$($mode)" = "$before" ] || fail "the mode is $($mode) at the end"
    echo "$compositor: runs unswitched at $before; stderr: $(grep 'display mode' "$work/program.err")"
    ;;
  sway-scale-1.25-qt-wayland)
    ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 || fail "Qt's Wayland platform is not installed"
    mkdir -p -m 700 "$work/program-runtime"
    found=$(sway_settings)
    # The window as sway has it, "WxH" in its logical pixels, once it is mapped.
    window_size() {
      swaymsg -s "$XDG_RUNTIME_DIR/sway-ipc.sock" -t get_tree -r | python3 -c 'import json, sys
def walk(node):
    yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from walk(child)
for node in walk(json.load(sys.stdin)):
    if node.get("name") == sys.argv[1] and node.get("pid"):
        print("%dx%d" % (node["geometry"]["width"], node["geometry"]["height"]))' "$title"
    }
    WAYLAND_DISPLAY=$sway_socket XDG_RUNTIME_DIR="$work/program-runtime" "$program" </dev/null >"$work/program.out" 2>"$work/program.err" &
    pid=$!
    for _ in $(seq 200); do [ -n "$(window_size)" ] && break; sleep 0.1; done
    [ -n "$(window_size)" ] || fail "the program's window did not come into sway's tree within 20 s"
    sleep 1
    expect_mode 1600x900 "while the program runs ($found)"
    size=$(window_size)
    [ "$size" = 1084x380 ] || fail "the window is $size of sway's pixels at scale 1.25, not the design's 1084x380"
    said "on Qt's Wayland platform"
    ! grep -q "the desktop changed the screen" "$work/program.err" ||
      fail "the program's own switch was taken for the desktop's: $(cat "$work/program.err")"
    kill -TERM "$pid"
    expect_exit 143 SIGTERM
    [ "$(sway_settings)" = "$found" ] || fail "after SIGTERM sway shows $(sway_settings), not $found"
    echo "$compositor: the window ${size} at $found switched, back after SIGTERM"
    ;;
  sway-scale-* | sway-turned* | sway-flipped | gnome-scale-* | gnome-turned)
    case $compositor in
      sway-*) settings=sway_settings; on_sway_xwayland ;;
      *) settings=gnome_settings ;;
    esac
    found=$($settings)
    expect_mode 1920x1080 "at the start"
    for end in TERM KILL; do
      : >"$work/program.err"
      start_program
      expect_mode 1600x900 "while the program runs ($found)"
      sleep 1
      seen=$(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*x[0-9]*\) pixels.*/\1/p')
      switched=$($settings)
      ! grep -q "the desktop changed the screen" "$work/program.err" ||
        fail "the program's own switch was taken for the desktop's: $(cat "$work/program.err")"
      kill -"$end" "$pid"
      # Mutter 48 at a fractional scale, beside the other suites, has been seen to take over ten
      # seconds for the restore that SIGTERM starts, and once over thirty.
      expect_exit $((128 + $(kill -l "$end"))) "SIG$end" 60
      for _ in $(seq 40); do [ "$($settings)" = "$found" ] && break; sleep 0.05; done
      [ "$($settings)" = "$found" ] || fail "after SIG$end the compositor shows $($settings), not $found"
    done
    [ "$compositor" != gnome-scale-1.5 ] || [ "${switched#* }" = "scale=1.4925 turn=0" ] ||
      fail "switched at 1.5 to $switched, not to the nearest scale 1600x900 takes (1.4925)"
    echo "$compositor: switched from $found to $switched (XWayland's screen then $seen) without a false line, and back after SIGTERM and SIGKILL"
    ;;
  sway-two-left)
    # The second output left of the first, at a negative x (as GNOME and KDE place an output
    # left of the primary): the program on XWayland switches, is killed outright, and its guard
    # puts both outputs back from the record.
    on_sway_xwayland
    found="HEADLESS-1 1920x1080+0+0 HEADLESS-2 1920x1080+-1920+0"
    for _ in $(seq 100); do [ "$(sway_outputs "$XDG_RUNTIME_DIR" sway)" = "$found" ] && break; sleep 0.05; done
    [ "$(sway_outputs "$XDG_RUNTIME_DIR" sway)" = "$found" ] || fail "sway shows $(sway_outputs "$XDG_RUNTIME_DIR" sway), not $found"
    start_program
    switched=$(sway_outputs "$XDG_RUNTIME_DIR" sway)
    grep -q 1600x900 <<<"$switched" || fail "nothing switched to 1600x900: $switched"
    ls "$work/program-runtime" | grep -q '^natural-chains-wlroots-.*\.record$' ||
      fail "no record while the program runs: $(ls "$work/program-runtime" | tr '\n' ' ')"
    kill -KILL "$pid"
    expect_exit 137 SIGKILL
    for _ in $(seq 40); do [ "$(sway_outputs "$XDG_RUNTIME_DIR" sway)" = "$found" ] && break; sleep 0.05; done
    [ "$(sway_outputs "$XDG_RUNTIME_DIR" sway)" = "$found" ] ||
      fail "after SIGKILL sway shows $(sway_outputs "$XDG_RUNTIME_DIR" sway), not $found"
    grep -q "natural-chains (guard): display mode: put the display back" "$work/program.err" ||
      fail "the guard did not say it put the display back: $(cat "$work/program.err")"
    echo "$compositor: from $found switched to $switched; after SIGKILL the guard put it back"
    ;;
  wlroots-two-fake | sway-two)
    if [ "$compositor" = sway-two ]; then
      outputs() { sway_outputs "$XDG_RUNTIME_DIR" sway; }
      first=HEADLESS-1 second=HEADLESS-2
    else
      outputs() { tr '\n' ' ' <"$XDG_RUNTIME_DIR/fake-outputs.txt.outputs" | sed 's/ $//'; }
      first=FAKE-1 second=FAKE-2
    fi
    expect_outputs() {  # expect_outputs "NAME WxH+X+Y ..." WHEN
      for _ in $(seq 100); do [ "$(outputs)" = "$1" ] && return 0; sleep 0.05; done
      fail "the outputs are $(outputs) $2, not $1"
    }
    found="$first 1920x1080+0+0 $second 1920x1080+1920+0"
    expect_outputs "$found" "at the start"
    "$probe" --backend wayland switch-and-wait >"$work/probe.out" 2>"$work/program.err" &
    pid=$!
    expect_outputs "$first 1600x900+0+0 $second 1920x1080+1600+0" "while switched"
    kill -TERM "$pid"
    expect_exit 0 "SIGTERM"
    expect_outputs "$found" "after SIGTERM"
    [ "$(cat "$work/probe.out")" = $'switched\nrestored' ] || fail "the probe said $(tr '\n' ' ' <"$work/probe.out")"
    echo "$compositor: $first switched with $second beside it, both back in place: $(outputs)"
    ;;
  sway | wlroots-fake | kde-fake)
    # The switch alone, through the backend the session offers: sway has no window to place
    # for a test, the test compositors none at all.
    expect_mode 1920x1080 "at the start"
    mkfifo "$work/in"
    # The client's side of the protocol, as libwayland logs it, for counting its requests.
    WAYLAND_DEBUG=client "$probe" --backend wayland switch-and-wait <"$work/in" >"$work/probe.out" \
      2> >(tee "$work/probe.wayland.log" | grep -v '^\[' >"$work/program.err") &
    pid=$!
    exec 7>"$work/in"
    expect_mode 1600x900 "while switched"
    expect_applied 1 "by the switch"
    echo >&7
    exec 7>&-
    expect_exit 0 "the restore"
    expect_mode 1920x1080 "after the restore" 2
    expect_applied 2 "by the switch and the restore"
    [ "$(cat "$work/probe.out")" = $'switched\nrestored' ] || fail "the probe said $(tr '\n' ' ' <"$work/probe.out")"
    echo "$compositor: switched to 1600x900 and back: $(tr '\n' ' ' <"$work/probe.out")"
    if [ "$compositor" = wlroots-fake ]; then
      # A holder made up and added to the record by another program, which holds its lock
      # (flock): not a copy, so the end puts the output back all the same and says why.
      "$probe" --backend wayland switch-and-wait <"$work/in" >"$work/probe.out" 2>"$work/program.err" &
      pid=$!
      exec 7>"$work/in"
      expect_mode 1600x900 "while switched, before the forgery"
      forged=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
      recorded=$(ls "$XDG_RUNTIME_DIR"/natural-chains-wlroots-*.record) || fail "no record while switched"
      flock "$XDG_RUNTIME_DIR/natural-chains-holder-$forged.lock" sleep 60 &
      pids+=($!)
      wait_for "the forger's lock" 5 test -e "$XDG_RUNTIME_DIR/natural-chains-holder-$forged.lock"
      echo "holder $forged" >>"$recorded"
      echo >&7
      exec 7>&-
      expect_exit 0 "the restore with a forged holder"
      expect_mode 1920x1080 "after the restore with a forged holder"
      [ "$(cat "$work/probe.out")" = $'switched\nrestored' ] || fail "the probe said $(tr '\n' ' ' <"$work/probe.out")"
      said "names a copy (${forged:0:8}...) whose claim another program holds"
      echo "$compositor: a forged holder under another program's lock was not waited for"
    fi
    if [ "$compositor" = sway ]; then
      # The program itself, on sway's XWayland: switched, and back through its guard.
      on_sway_xwayland
      : >"$work/program.err"
      start_program
      expect_mode 1600x900 "while the program runs"
      xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || echo "$compositor: (sway keeps no _NET_WM_STATE)"
      echo "$compositor: the window at $(window_geometry "$window" | awk '{ print $1 "," $2 }')"
      # The record removed meanwhile (another client, a cleaner of the runtime folder): the guard
      # goes by what the program told it. (GNOME's case above keeps its record.)
      ls "$work/program-runtime" | grep -q '^natural-chains-wlroots-.*\.record$' || fail "no record while the program runs"
      rm -f "$work/program-runtime"/natural-chains-wlroots-*.record
      kill -KILL "$pid"
      expect_exit 137 SIGKILL
      expect_mode 1920x1080 "within a second of SIGKILL, its record removed" 1
      said "is gone; putting back what the program told its guard"
      echo "$compositor: the guard put 1920x1080 back after SIGKILL, its record removed"
      # The record cannot be written at all (the runtime folder's tmpfs full): the switch goes
      # ahead, says that the next start could not undo a forced end, and its guard still can.
      # The start after that finds the screen as it was.
      mount -t tmpfs -o size=16k,mode=700 tmpfs "$work/program-runtime" || fail "cannot mount a small runtime folder"
      head -c 1M /dev/zero >"$work/program-runtime/filler" 2>/dev/null
      : >"$work/program.err"
      start_program
      expect_mode 1600x900 "while the program runs with no room for its record"
      said "cannot write .*a copy ended by force cannot be undone by the next"
      kill -KILL "$pid"
      expect_exit 137 "SIGKILL with no record"
      expect_mode 1920x1080 "within a second of SIGKILL, no record written" 1
      rm -f "$work/program-runtime/filler"
      : >"$work/program.err"
      start_program
      expect_mode 1600x900 "at the next start"
      kill -TERM "$pid"
      expect_exit 143 "SIGTERM at the next start"
      expect_mode 1920x1080 "after the next start's end"
      umount "$work/program-runtime"
      echo "$compositor: with no room for the record the guard still put 1920x1080 back, and the next start found it"
    fi
    ;;
esac
echo "ok: $compositor"
