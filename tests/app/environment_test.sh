#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program started with a bad value in what Qt reads before the window exists, on a
# real X server (run inside tests/xserver/with-xserver --add-mode 1600x900). A scale factor Qt
# cannot use is said in one line and left out: the window comes up, exercise «3» loads and
# Escape ends the program with status 0 and the display as before. A platform that is not
# there is said in one line and the program ends at once with status 1, no core dump.
#
#   environment_test.sh CASE PROGRAM DESIGN_SHEET
set -uo pipefail

case_name=${1:?case}
program=${2:?program}
sheet=${3:?design sheet}
here=$(cd "$(dirname "$0")" && pwd)
title='Действия с натуральными числами'
# shellcheck source=../xserver/program-fixture
. "$here/../xserver/program-fixture" environment

# Each case: the program's environment and arguments, what it says on stderr (none when the
# value is good; an extended regex where the program lists the platforms it finds) and how
# it goes on: "runs" at Qt's own scale, "runs-scaled" drawn larger, or
# "ends" at once.
program_env=()
program_args=()
said=
case $case_name in
  scale-negative) program_env=(QT_SCALE_FACTOR=-1) said='QT_SCALE_FACTOR=-1 is not a positive number; it is ignored' outcome=runs ;;
  scale-zero) program_env=(QT_SCALE_FACTOR=0) said='QT_SCALE_FACTOR=0 is not a positive number; it is ignored' outcome=runs ;;
  scale-nan) program_env=(QT_SCALE_FACTOR=nan) said='QT_SCALE_FACTOR=nan is not a positive number; it is ignored' outcome=runs ;;
  scale-infinite) program_env=(QT_SCALE_FACTOR=inf) said='QT_SCALE_FACTOR=inf is not a positive number; it is ignored' outcome=runs ;;
  scale-not-a-number) program_env=(QT_SCALE_FACTOR=abc) said='QT_SCALE_FACTOR=abc is not a positive number; it is ignored' outcome=runs ;;
  scale-empty) program_env=(QT_SCALE_FACTOR=) said='QT_SCALE_FACTOR is set but empty; it is ignored' outcome=runs ;;
  scale-tiny) program_env=(QT_SCALE_FACTOR=0.001) said='QT_SCALE_FACTOR=0.001 is outside the range 0.1 to 10; it is ignored' outcome=runs ;;
  scale-huge) program_env=(QT_SCALE_FACTOR=1000) said='QT_SCALE_FACTOR=1000 is outside the range 0.1 to 10; it is ignored' outcome=runs ;;
  scale-2) program_env=(QT_SCALE_FACTOR=2) outcome=runs-scaled ;;
  screen-scale-infinite)
    program_env=('QT_SCREEN_SCALE_FACTORS=2;inf')
    said="QT_SCREEN_SCALE_FACTORS=2;inf: 'inf' is not a positive number; it is ignored" outcome=runs ;;
  screen-scale-2) program_env=('QT_SCREEN_SCALE_FACTORS=2;') outcome=runs-scaled ;;
  platform-option)
    program_args=(-platform xyz)
    said="нет платформы «xyz» / no such platform: 'xyz' \\(there are: .*\\)" outcome=ends ;;
  platform-variable)
    program_env=(QT_QPA_PLATFORM=xyz)
    said="нет платформы «xyz» / no such platform: 'xyz' \\(there are: .*\\)" outcome=ends ;;
  platform-list)
    program_env=('QT_QPA_PLATFORM=xyz;abc')
    said="нет ни одной из платформ «xyz», «abc» / none of the platforms 'xyz', 'abc' exists \\(there are: .*\\)" outcome=ends ;;
  platform-list-ending-in-xcb) program_env=('QT_QPA_PLATFORM=xyz;xcb') outcome=runs ;;
  wayland-session-without-x)
    # A Wayland session without XWayland, its compositor not there: Qt would try Wayland, then
    # X11, and abort. Where Qt's Wayland platform is installed, the compositor is what is missing.
    program_env=(-u DISPLAY WAYLAND_DISPLAY=wayland-none XDG_RUNTIME_DIR="$work")
    if ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1; then
      said="нет дисплея — не удалось подключиться к композитору Wayland «$work/wayland-none» / no display: cannot connect to the Wayland compositor '$work/wayland-none'"
    else
      said="сеанс Wayland без X-сервера, а платформа Qt для Wayland не установлена \\(пакет qt6-wayland\\) / a Wayland session without an X server \\(DISPLAY is not set\\), and Qt's Wayland platform is not installed \\(package qt6-wayland\\)"
    fi
    outcome=ends ;;
  *) fail "unknown case $case_name" ;;
esac

before=$(state)

if [ "$outcome" = ends ]; then
  timeout 20 env "${program_env[@]}" "$program" "${program_args[@]}" </dev/null >/dev/null 2>"$work/program.err"
  status=$?
  [ "$status" -eq 1 ] || fail "exit status $status, not 1"
  [ "$(wc -l <"$work/program.err")" -eq 1 ] || fail "stderr is not one line"
  grep -qxE "natural-chains: $said" "$work/program.err" || fail "stderr does not say '$said'"
  # The platforms that are there include the ones this machine has.
  [[ $said == *"there are"* ]] && for there in offscreen xcb; do
    grep -qE "[:,] $there[,)]" "$work/program.err" || fail "the platforms said to be there lack $there"
  done
  diff <(echo "$before") <(state) >/dev/null || fail "the display changed"
  echo "exit 1: $(cat "$work/program.err")"
  exit 0
fi

set -m
env "${program_env[@]}" "$program" "${program_args[@]}" </dev/null >/dev/null 2>"$work/program.err" &
pid=$!
set +m
window=
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$window" ] || fail "no window titled '$title' appeared"
# The first load happens when the window is shown; let it paint.
sleep 0.5

read -r left top width height <<<"$(window_geometry "$window")"
echo "window at $left,$top, ${width}x$height"
if [ "$outcome" = runs ]; then
  # Qt's own scale: centred in 1600 x 900.
  [ "$left,$top ${width}x$height" = "258,260 1084x380" ] || fail "the window is at $left,$top ${width}x$height, not 258,260 1084x380"
else
  # Twice as large does not fit in 1600 x 900: drawn as large as fits, in proportion.
  [ "$width" -gt 1084 ] && [ $((left + width)) -le 1600 ] && [ $((top + height)) -le 900 ] ||
    fail "the window at $left,$top ${width}x$height is not drawn larger within 1600x900"
fi

# Control $1's place on the design sheet: "left top width height" in client coordinates.
place() {
  local found
  found=$(awk -v n="$1" '$1 == n { print $2, $3, $4, $5 }' "$sheet")
  [ -n "$found" ] || fail "the design sheet has no $1"
  echo "$found"
}
# Presses the middle of control $1, wherever the window draws the design and at whatever size.
press() {
  local x y w h
  read -r x y w h <<<"$(place "$1")"
  # shellcheck disable=SC2046 # awk prints two numbers
  xdotool mousemove --sync $(awk -v s="$width" -v x=$((x + w / 2)) -v y=$((y + h / 2)) -v l="$left" -v t="$top" \
    'BEGIN { s /= 1084; printf "%d %d", l + x * s + 0.5, t + y * s + 0.5 }') click 1
  sleep 0.3
}
# The marker's greenish pixels in the strip left of button $1 (the left column's), in the
# window as it is drawn now.
marker_beside() {
  local x y w h
  read -r x y w h <<<"$(place "$1")"
  xwd -silent -id "$window" | convert xwd:- -crop "$(awk -v s="$width" -v x=$((x - 30)) -v y=$((y - 3)) -v h=$((h + 6)) \
    'BEGIN { s /= 1084; printf "%dx%d+%d+%d", 30 * s, h * s, x * s + 0.5, y * s + 0.5 }')" +repage -depth 8 txt:- |
    awk 'NR > 1 { split($2, c, /[(),]/); n += c[3] >= 100 && c[3] - c[2] >= 40 && c[3] - c[4] >= 40 } END { print n + 0 }'
}

[ "$(marker_beside "$(exercise_button 1)")" -gt 20 ] || fail "the marker is not beside «1» at the start"
press "$(exercise_button 3)"
at3=$(marker_beside "$(exercise_button 3)")
at1=$(marker_beside "$(exercise_button 1)")
[ "$at3" -gt 20 ] && [ "$at1" -eq 0 ] || fail "«3» did not load its exercise: $at3 marker pixels beside «3», $at1 beside «1»"

xdotool mousemove --sync $((left + width / 2)) $((top + height / 2)) key Escape
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program still runs after Escape"
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || fail "the program exited with $status after Escape, not 0"
no_sanitizer_report
diff <(echo "$before") <(state) >"$work/diff" || { cat "$work/diff" >&2; fail "display not restored"; }

# What the program itself said: the one line, or nothing for a good value.
grep '^natural-chains' "$work/program.err" >"$work/said"
if [ -n "$said" ]; then
  [ "$(cat "$work/said")" = "natural-chains: $said" ] || fail "the program said '$(cat "$work/said")', not 'natural-chains: $said'"
else
  [ ! -s "$work/said" ] || fail "the program said '$(cat "$work/said")' of a good value"
fi
echo "ok: $case_name${said:+: $said}"
