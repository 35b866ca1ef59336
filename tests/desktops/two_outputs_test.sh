#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A teacher's screen and a projector: the real program on Xorg's dummy driver with two outputs,
# arranged as classrooms have them, and changed while the program runs. Every case reads the
# display with xrandr before, during and after (saved in DUMPS/CASE-*.txt) and checks where the
# window is. Runs inside tests/xserver/with-xorg; the cases share its server, one after another.
#
#   two_outputs_test.sh PROGRAM DUMPS [CASE...]
#
# mirrored-without-the-mode, left out of the default cases, needs a server for old monitors
# (with-xorg --max-hsync 50).
set -uo pipefail

program=${1:?program}
dumps=${2:?folder for the readings}
shift 2
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(plugged-in unplugged mirrored side-by-side primary-on-the-second primary-smaller
                                 killed)
title='Действия с натуральными числами'
# shellcheck source=../xserver/program-fixture
. "$(dirname "$0")/../xserver/program-fixture" two-outputs
mkdir -p "$dumps"

# The lit outputs, one a line: "NAME WxH+X+Y" and " primary" after the primary one.
lit() { xrandr --query | awk '$2 == "connected" { for (i = 3; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+\+/) { print $1, $i ($3 == "primary" ? " primary" : ""); break } }'; }
# How output $1 is lit, exactly: "NAME connected [primary] WxH+X+Y (MODE_ID) ROTATION", the mode's
# id telling it from another mode of the same size.
lit_exactly() { xrandr --verbose | sed -n "s/^\($1 connected \(primary \)\?[0-9x+]* ([0-9a-fx]*) [a-z]*\).*/\1/p"; }

# A teacher's machine with only DUMMY0 lit at 1920x1080; the projector DUMMY1 can take the
# modes of these cases. On a server for old monitors (with-xorg --max-hsync 50) the teacher's
# screen is at 1024x768 and alone offers 1600x900 as well.
reset() {
  xrandr --output DUMMY1 --off 2>/dev/null
  if [ "$case" = mirrored-without-the-mode ]; then
    xrandr --newmode 1600x900_60 118.25 1600 1696 1856 2112 900 903 908 934 -hsync +vsync 2>/dev/null
    xrandr --addmode DUMMY0 1600x900_60 2>/dev/null
    xrandr --output DUMMY0 --mode 1024x768 --pos 0x0 --primary || fail "cannot reset DUMMY0"
    xrandr --addmode DUMMY1 1024x768 2>/dev/null
    return
  fi
  xrandr --output DUMMY0 --mode 1920x1080 --pos 0x0 --rotate normal --primary --fb 1920x1080 || fail "cannot reset DUMMY0"
  for mode in 1024x768 1280x1024 1920x1080; do xrandr --addmode DUMMY1 "$mode" 2>/dev/null; done
}

settle_seconds=0.5

# The window as "X,Y WxH" of its client area.
window_place() {
  local x y w h
  read -r x y w h <<<"$(window_geometry "$window")"
  echo "$x,$y ${w}x$h"
}

escape() {
  press_escape
  expect_exit 0 "$case: Escape"
}

expect() {  # expect WHAT ACTUAL WANTED
  [ "$2" = "$3" ] || fail "$case: $1 is '$2', not '$3'"
}

# No two lit outputs overlap, and the screen is exactly the box around them.
expect_no_overlap_nor_dead_area() {
  local boxes
  boxes=$(lit | awk '{ split($2, a, /[x+]/); print a[3], a[4], a[1], a[2] }')
  awk -v screen="$(screen_size)" -v who="$case" '
    { x[NR] = $1; y[NR] = $2; w[NR] = $3; h[NR] = $4
      if ($1 + $3 > right) right = $1 + $3; if ($2 + $4 > bottom) bottom = $2 + $4 }
    END {
      for (i = 1; i <= NR; i++) for (j = i + 1; j <= NR; j++)
        if (x[i] < x[j] + w[j] && x[j] < x[i] + w[i] && y[i] < y[j] + h[j] && y[j] < y[i] + h[i]) {
          print who ": two outputs overlap" > "/dev/stderr"; exit 1 }
      if (right "x" bottom != screen) { print who ": the screen is " screen ", the outputs need " right "x" bottom > "/dev/stderr"; exit 1 }
    }' <<<"$boxes" || fail "$case: overlap or dead area: $(lit | tr '\n' ';') screen $(screen_size)"
}

read_back() {  # read_back WHEN
  state >"$dumps/$case-$1.txt"
  echo "$case, $1: $(lit | tr '\n' ';' | sed 's/;$//'), screen $(screen_size)"
}

for case in "${cases[@]}"; do
  : >"$work/program.err"
  case $case in
    plugged-in)
      # A projector plugged in, and set up right of the teacher's screen, while the program runs.
      reset
      read_back before
      teacher=$(lit_exactly DUMMY0)
      start_program
      expect "the window" "$(window_place)" "258,260 1084x380"
      xrandr --output DUMMY1 --mode 1280x1024 --right-of DUMMY0 || fail "cannot plug the projector in"
      read_back during
      projector=$(lit_exactly DUMMY1)
      escape
      read_back after
      expect "the teacher's screen" "$(lit | grep '^DUMMY0')" "DUMMY0 1920x1080+0+0 primary"
      expect "the teacher's screen's mode" "$(lit_exactly DUMMY0)" "$teacher"
      expect "the projector" "$(lit | grep '^DUMMY1')" "DUMMY1 1280x1024+1920+0"
      expect "the projector's mode" "$(lit_exactly DUMMY1)" "${projector/+1600+/+1920+}"
      expect_no_overlap_nor_dead_area
      ;;
    unplugged)
      # The projector beside it unplugged (turned off) while the program runs.
      reset
      xrandr --output DUMMY1 --mode 1280x1024 --right-of DUMMY0 || fail "cannot set up the projector"
      read_back before
      teacher=$(lit_exactly DUMMY0)
      start_program
      xrandr --output DUMMY1 --off || fail "cannot unplug the projector"
      read_back during
      escape
      read_back after
      expect "the outputs lit" "$(lit)" "DUMMY0 1920x1080+0+0 primary"
      expect "the teacher's screen's mode" "$(lit_exactly DUMMY0)" "$teacher"
      expect_no_overlap_nor_dead_area
      ;;
    mirrored)
      # Teacher and projector at 1024x768 showing the same picture, both offering 1600x900.
      reset
      xrandr --output DUMMY0 --mode 1024x768 --fb 1024x768 && xrandr --output DUMMY1 --mode 1024x768 --same-as DUMMY0 ||
        fail "cannot mirror"
      before=$(state)
      read_back before
      start_program
      read_back during
      expect "the outputs during the run" "$(lit | tr '\n' ';')" "DUMMY0 1600x900+0+0 primary;DUMMY1 1600x900+0+0;"
      expect "the window" "$(window_place)" "258,260 1084x380"
      escape
      read_back after
      [ "$before" = "$(state)" ] || fail "$case: the display is not back as it was"
      ;;
    mirrored-without-the-mode)
      # The projector offers no 1600x900: nothing is switched and the window is drawn to fit
      # the 1024x768 that both show.
      reset
      xrandr --output DUMMY1 --mode 1024x768 --same-as DUMMY0 || fail "cannot mirror"
      before=$(state)
      read_back before
      start_program
      read_back during
      [ "$before" = "$(state)" ] || fail "$case: the display changed although the projector lacks the mode"
      read -r x y w h <<<"$(window_geometry "$window")"
      [ "$w" -lt 1084 ] && [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1024 ] && [ $((y + h)) -le 768 ] ||
        fail "$case: the window at $(window_place) does not lie within the 1024x768 both screens show"
      grep -q 'DUMMY1.*lists no 1600x900 mode, so nothing is switched' "$work/program.err" ||
        fail "$case: nothing on stderr says why the screen was not switched: $(cat "$work/program.err")"
      echo "$case: the window is drawn at $(window_place); stderr: $(cat "$work/program.err")"
      escape
      read_back after
      [ "$before" = "$(state)" ] || fail "$case: the display is not back as it was"
      ;;
    side-by-side | killed)
      # The projector right of the teacher's screen follows its new edge.
      reset
      xrandr --output DUMMY1 --mode 1280x1024 --right-of DUMMY0 || fail "cannot set up the projector"
      before=$(state)
      read_back before
      start_program
      read_back during
      expect "the outputs during the run" "$(lit | tr '\n' ';')" "DUMMY0 1600x900+0+0 primary;DUMMY1 1280x1024+1600+0;"
      expect_no_overlap_nor_dead_area
      expect "the window" "$(window_place)" "258,260 1084x380"
      if [ "$case" = killed ]; then
        # The program and its guard together: the next start puts the layout back.
        kill -KILL "$pid" "$(pgrep -P "$pid" -f -- --natural-chains-display-guard)"
        wait "$pid" 2>/dev/null
        pid=
        [ -n "$(record)" ] || fail "$case: no record left after SIGKILL"
        read_back killed
        start_program
        expect "the window after a second start" "$(window_place)" "258,260 1084x380"
      fi
      escape
      read_back after
      [ "$before" = "$(state)" ] || { diff <(echo "$before") <(state) >&2; fail "$case: the display is not back as it was"; }
      [ -z "$(record)" ] || fail "$case: the root window still holds $(record)"
      ;;
    primary-on-the-second)
      # The teacher's screen is the second output, right of a smaller one.
      reset
      xrandr --output DUMMY0 --mode 1280x1024 --fb 3200x1080 && xrandr --output DUMMY1 --mode 1920x1080 --right-of DUMMY0 --primary ||
        fail "cannot set up the outputs"
      before=$(state)
      read_back before
      start_program
      read_back during
      expect "the outputs during the run" "$(lit | tr '\n' ';')" "DUMMY0 1280x1024+0+0;DUMMY1 1600x900+1280+0 primary;"
      expect "the window" "$(window_place)" "1538,260 1084x380"
      escape
      read_back after
      [ "$before" = "$(state)" ] || { diff <(echo "$before") <(state) >&2; fail "$case: the display is not back as it was"; }
      ;;
    primary-smaller)
      # The teacher's screen is smaller than 1600x900: growing it must not cover the projector.
      reset
      xrandr --output DUMMY0 --mode 1280x720 --fb 1280x720 && xrandr --output DUMMY1 --mode 1280x1024 --right-of DUMMY0 ||
        fail "cannot set up the outputs"
      before=$(state)
      read_back before
      start_program
      read_back during
      expect "the outputs during the run" "$(lit | tr '\n' ';')" "DUMMY0 1600x900+0+0 primary;DUMMY1 1280x1024+1600+0;"
      expect_no_overlap_nor_dead_area
      escape
      read_back after
      [ "$before" = "$(state)" ] || { diff <(echo "$before") <(state) >&2; fail "$case: the display is not back as it was"; }
      ;;
    *)
      fail "unknown case $case"
      ;;
  esac
  echo "ok: $case"
done
