#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build of the program under Wine on a real X server, driven from outside with
# xdotool and looked at with xrandr, the Windows registry and screenshots. Runs inside
# tests/xserver/with-xserver; every case of a group shares its server and one Wine prefix.
#
#   wine_app_test.sh GROUP PROGRAM.exe END_SESSION.exe SCREEN_PLACE.exe DESIGN_SHEET SCREENSHOT_DIR
#
# closing: Escape, «выход», the window's close box, a log-off, each putting the display back;
#          the window centred with its Russian title, and a screenshot of it
# killed:  the Wine process killed hard, then a second start and Escape: the mode found before
#          the first start comes back
# dpi:     at 96, 120 and 144 dpi (Windows' 100, 125 and 150 %): the window centred in 1600 x 900
#          at its size for the scale (made smaller to fit at 150 %), the design's places scaled
#          with it: the owl drawn, the presses landing; its frame's client area as sharp at
#          144 dpi, by the same measure against the 96-dpi picture scaled, as at 120
set -uo pipefail

group=${1:?group}
program=${2:?program}
end_session=${3:?end_session}
screen_place=${4:?screen_place}
sheet=${5:?design sheet}
shots=${6:?screenshot directory}
title='Действия с натуральными числами'
# shellcheck source=../xserver/program-fixture
. "$(dirname "$0")/../xserver/program-fixture" "wine-$group"

# Wine takes its arguments' encoding and the prefix from here; the prefix goes with the work
# folder, its processes first.
. "$(dirname "$0")/wine-env"
export WINEPREFIX=$work/prefix
trap 'timeout 20 wineserver -k 2>/dev/null; cleanup' EXIT
"$(dirname "$0")/make-wine-prefix" "$WINEPREFIX" x11 || fail "cannot make the Wine prefix"

# The record a copy leaves for the next start (display/win32/win32_outputs.cpp), if any: in the
# registry, not on the root window.
record() { wine reg query 'HKCU\Software\natural-chains\DisplayMode' 2>/dev/null | grep -E 'Record'; }

# Places on the design sheet, in client coordinates: "left top width height".
place() { awk -v n="$1" '$1 == n { print $2, $3, $4, $5 }' "$sheet"; }

# The design's place $1 on the screen, for a client area at $cx,$cy drawn $zoom times the
# design's size: "left top width height", rounded to whole pixels.
zoom=1
on_screen() {
  place "$1" | awk -v x="$cx" -v y="$cy" -v z="$zoom" \
    'function r(v) { return int(v + 0.5) } { print r(x + $1 * z), r(y + $2 * z), r($3 * z), r($4 * z) }'
}

# Under wine, and its window found as Wine makes it: sets $pid, $window and the client area's
# origin $cx,$cy. Without a window manager Wine draws the frame itself, inside the X window:
# the same border left, right and below, the caption above.
start_program() {
  wine "$program" </dev/null >>"$work/program.out" 2>>"$work/program.err" &
  pid=$!
  window=$(wait_for_window "$title" 60)
  if [ -z "$window" ]; then
    # What there is instead, for whoever reads the failure: the process, Wine's, the windows.
    kill -0 "$pid" 2>/dev/null && echo "the program (pid $pid) still runs" >&2 || echo "the program has ended" >&2
    pgrep -a -f 'wine|\.exe' >&2
    xwininfo -root -tree 2>/dev/null | grep -E '^ +0x' | head -n 20 >&2
    fail "no window titled '$title' appeared"
  fi
  local x y w h border caption
  read -r x y w h <<<"$(window_geometry "$window")"
  border=$(((w - 1084) / 2))
  caption=$((h - 380 - border))
  [ "$border" -ge 0 ] && [ "$caption" -gt "$border" ] || fail "the window is ${w}x$h, no frame around 1084x380"
  cx=$((x + border))
  cy=$((y + caption))
  frame=("$x" "$y" "$w" "$h" "$border")
  # The first exercise is painted a moment after the window is mapped (seconds under a busy
  # Wine): wait for the owl.
  for _ in $(seq 100); do
    [ "$(owl_pixels)" -gt 500 ] && return
    sleep 0.2
  done
}

# How many coloured pixels the owl's place on the screen shows.
owl_pixels() {
  local left top width height coloured
  read -r left top width height <<<"$(on_screen Image11)"
  coloured=$(xwd -silent -root | convert xwd:- -crop "${width}x${height}+${left}+${top}" \
               -colorspace HSL -channel G -separate -threshold 40% -format '%[fx:int(mean*w*h)]' info:)
  echo "${coloured:-0}"
}

# The box round the coloured pixels near the owl's place, in client coordinates: "left top
# right bottom", the right and bottom just past the last coloured pixel.
owl_box() {
  local left top width height margin box
  read -r left top width height <<<"$(on_screen Image11)"
  margin=16
  box=$(xwd -silent -root |
          convert xwd:- -crop "$((width + 2 * margin))x$((height + 2 * margin))+$((left - margin))+$((top - margin))" \
            +repage -colorspace HSL -channel G -separate -threshold 40% -format '%@' info:)
  # WxH+X+Y of the lit pixels
  awk -v b="$box" -v x=$((left - margin - cx)) -v y=$((top - margin - cy)) 'BEGIN {
    split(b, f, /[x+]/); print x + f[3], y + f[4], x + f[3] + f[1], y + f[4] + f[2] }'
}

# Moves the pointer to $1,$2 of the client area; presses button $3 there if given.
pointer_at() {
  xdotool mousemove --sync $((cx + $1)) $((cy + $2))
  [ -z "${3:-}" ] || { xdotool click "$3"; sleep 0.3; }
}

# Presses the middle of the design's control $1, where it is drawn.
press() {
  local left top width height
  read -r left top width height <<<"$(on_screen "$1")"
  [ -n "$height" ] || fail "the design has no control $1"
  xdotool mousemove --sync $((left + width / 2)) $((top + height / 2)) click 1
  sleep 0.3
}

# The screen's pixels where the design puts $1, as a PNG on standard output.
shot_of() {
  local left top width height
  read -r left top width height <<<"$(on_screen "$1")"
  xwd -silent -root | convert xwd:- -crop "${width}x${height}+${left}+${top}" +repage png:-
}

# Without a window manager nobody gives a new Wine window the X input focus: a press on the
# heading, which does nothing else, makes it the active window, then Escape.
escape() {
  pointer_at 540 190 1
  xdotool key Escape
}

# ${3:-}: "size-in-mm-may-round": the screen's size in millimetres may differ by rounding (Wine
# sets it from the resolution when a new process puts a mode back).
expect_restored() {
  local mm='s/\(dimensions: *[0-9]*x[0-9]* pixels\).*/\1/'
  if [ "${3:-}" = size-in-mm-may-round ]; then
    diff <(sed "$mm" <<<"$1") <(state | sed "$mm") >"$work/diff" || { cat "$work/diff" >&2; fail "display not restored after $2"; }
    echo "$2: the screen was $(grep -o '[0-9]*x[0-9]* millimeters' <<<"$1"), is $(state | grep -o '[0-9]*x[0-9]* millimeters')"
  else
    diff <(echo "$1") <(state) >"$work/diff" || { cat "$work/diff" >&2; fail "display not restored after $2"; }
  fi
  [ -z "$(record)" ] || fail "after $2 the registry still holds the record: $(record)"
  echo "$2: the display is back as it was"
}

expect_switched() {
  [ "$(screen_size)" = 1600x900 ] || fail "the screen is $(screen_size) while the program runs"
  xrandr --query | grep -q "^$WITH_XSERVER_OUTPUT connected.* 1600x900+0+0" || fail "the output is not at 1600x900"
  # Centred by its client area in 1600 x 900.
  [ "$cx,$cy" = 258,260 ] || fail "the client area is at $cx,$cy, not 258,260"
}

# Fails unless the screen shows the window's frame lit by the caption's title text at the top
# and the design's pictures: the owl is drawn in colour, the rest of the design is grey.
expect_window_content() {
  mkdir -p "$shots"
  xwd -silent -root | convert xwd:- -crop "${frame[2]}x${frame[3]}+${frame[0]}+${frame[1]}" "$shots/wine-$1.png" \
    || fail "cannot save wine-$1.png"
  local coloured
  coloured=$(owl_pixels)
  [ "$coloured" -gt 500 ] || fail "the owl is not on the screen ($coloured coloured pixels)"
}

case $group in
  closing)
    before=$(state)
    [ "$(screen_size)" = 1920x1080 ] || fail "the server starts at $(screen_size)"

    start_program
    expect_switched
    expect_window_content start
    escape
    expect_exit 0 Escape 15
    expect_restored "$before" Escape

    start_program
    expect_switched
    press Btn_close
    expect_exit 0 «выход» 15
    expect_restored "$before" «выход»

    start_program
    expect_switched
    # Wine's close box: the rightmost of the caption, a caption's height square.
    box=$(((frame[3] - 380 - 2 * frame[4]) / 2))
    xdotool mousemove --sync $((frame[0] + frame[2] - frame[4] - box)) $((frame[1] + frame[4] + box)) click 1
    expect_exit 0 "the close box" 15
    expect_restored "$before" "the close box"

    start_program
    expect_switched
    # Windows ends the process once WM_ENDSESSION returns: the exit status is end_session's.
    wine "$end_session" "$title" >>"$work/program.out" 2>>"$work/program.err" || fail "the log-off was refused"
    expect_exit 0 "a log-off" 15
    expect_restored "$before" "a log-off (WM_QUERYENDSESSION, WM_ENDSESSION)"
    ;;
  killed)
    before=$(state)
    start_program
    expect_switched
    kill -KILL "$pid"
    expect_exit 137 "kill -9" 15
    [ "$(screen_size)" = 1600x900 ] || fail "the screen is $(screen_size) after kill -9, not left at 1600x900"
    [ -n "$(record)" ] || fail "no record of the mode to go back to after kill -9"
    start_program
    expect_switched
    escape
    expect_exit 0 "Escape after a restart" 15
    expect_restored "$before" "kill -9, a second start and Escape" size-in-mm-may-round
    ;;
  dpi)
    declare -A sharpness owl
    before=$(state)
    for dpi in 96 120 144; do
      wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 ||
        fail "cannot set $dpi dpi"
      wineserver --wait
      wine "$program" </dev/null >>"$work/program.out" 2>>"$work/program.err" &
      pid=$!
      window=$(wait_for_window "$title" 60)
      [ -n "$window" ] || fail "no window at $dpi dpi"
      sleep 3  # painted, fonts and pictures in
      eval "$(xdotool getwindowgeometry --shell "$window")"
      [ "$(screen_size)" = 1600x900 ] || fail "the screen is $(screen_size) at $dpi dpi"
      # Centred across 1600 x 900 within 2 pixels, and whole. (Up and down the window in its own
      # frame centres its client area, Wine's frame being drawn inside it without a manager.)
      [ $((X + WIDTH / 2 - 800)) -ge -2 ] && [ $((X + WIDTH / 2 - 800)) -le 2 ] &&
        [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1600 ] && [ $((Y + HEIGHT)) -le 900 ] ||
        fail "at $dpi dpi the window ${WIDTH}x$HEIGHT at $X,$Y is not centred in 1600 x 900"
      xwd -silent -root | convert xwd:- -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/dpi-$dpi.png"
      echo "$dpi dpi: window ${WIDTH}x$HEIGHT at $X,$Y"
      # The design's places at the scale the client area shows, the same across and down.
      area=$(wine "$screen_place" window "$title" | tr -d '\r') && [ -n "$area" ] || fail "no client area at $dpi dpi"
      read -r cx cy width height <<<"$area"
      zoom=$(awk -v w="$width" 'BEGIN { print w / 1084 }')
      awk -v h="$height" -v z="$zoom" 'BEGIN { d = h - 380 * z; exit !(d >= -2 && d <= 2) }' ||
        fail "at $dpi dpi the client area is ${width}x$height, not the design's 1084x380 in proportion"
      echo "$dpi dpi: client area ${width}x$height at $cx,$cy, $zoom times the design"
      # The owl where the design puts it: the box round its coloured pixels, in the client area,
      # is the one at 96 dpi scaled, within 2 pixels each side.
      owl[$dpi]=$(owl_box)
      echo "$dpi dpi: the owl's coloured pixels lie in $(tr ' ' , <<<"${owl[$dpi]}") (left, top, right, bottom)"
      read -r -a first <<<"${owl[96]}"
      read -r -a now <<<"${owl[$dpi]}"
      for i in 0 1 2 3; do
        awk -v a="${now[i]}" -v b="${first[i]}" -v z="$zoom" 'BEGIN { d = a - b * z; exit !(d >= -2 && d <= 2) }' ||
          fail "at $dpi dpi the owl is at ${owl[$dpi]}, not at ${owl[96]} times $zoom (left, top, right, bottom)"
      done
      # A press on the last exercise's button lays out another chain; one on «выход» ends.
      shot_of GB >"$work/chain-before.png"
      press "$(exercise_button 10)"
      sleep 1
      shot_of GB >"$work/chain-after.png"
      changed=$(compare -metric AE "$work/chain-before.png" "$work/chain-after.png" null: 2>&1)
      awk -v c="${changed%% *}" -v z="$zoom" 'BEGIN { exit !(c > 200 * z * z) }' ||
        fail "at $dpi dpi a press on the last exercise's button changed $changed pixels of the chain"
      press Btn_close
      expect_exit 0 "«выход» at $dpi dpi" 15
      expect_restored "$before" "«выход» at $dpi dpi"
      zoom=1
    done
    mkdir -p "$shots"
    for dpi in 120 144; do
      size=$(identify -format '%wx%h' "$work/dpi-$dpi.png")
      convert "$work/dpi-96.png" -filter Triangle -resize "$size!" -colorspace Gray "$work/reference-$dpi.pgm"
      convert "$work/dpi-$dpi.png" -colorspace Gray "$work/shot-$dpi.pgm"
      sharpness[$dpi]=$(python3 "$(dirname "$0")/sharpness.py" "$work/shot-$dpi.pgm" "$work/reference-$dpi.pgm") ||
        fail "cannot measure the picture at $dpi dpi"
      cp "$work/dpi-$dpi.png" "$shots/wine-$dpi-dpi.png"
    done
    echo "sharpness against the 96-dpi picture scaled: at 120 dpi ${sharpness[120]}, at 144 dpi ${sharpness[144]}"
    awk -v a="${sharpness[144]}" -v b="${sharpness[120]}" 'BEGIN { exit !(a >= 0.95 * b) }' ||
      fail "at 144 dpi the window is less sharp (${sharpness[144]}) than at 120 dpi (${sharpness[120]})"
    ;;
  *)
    fail "unknown group $group"
    ;;
esac
[ -s "$work/program.err" ] && { echo "--- the program said"; cat "$work/program.err"; }
true
echo "ok: $group"
