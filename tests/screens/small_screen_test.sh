#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program on a screen smaller than its window that offers no 1600 x 900 (run inside
# tests/xserver/with-xserver --size 1024x600): the window comes up drawn smaller in proportion,
# wholly on the screen, and every kind of control takes a real press (xdotool, through XTEST)
# at its place in the shrunk design; "выход" ends the program and the display is unchanged.
#
#   small_screen_test.sh PROGRAM SCREENSHOT_DIR
set -uo pipefail
program=${1:?program}
shots=${2:?screenshot directory}
here=$(cd "$(dirname "$0")" && pwd)
title='Действия с натуральными числами'
# shellcheck source=../xserver/program-fixture
. "$here/../xserver/program-fixture" small

[ "$(screen_size)" = 1024x600 ] || fail "the server starts at $(screen_size), not 1024x600"
before=$(state)

set -m
"$program" </dev/null >"$work/program.out" 2>"$work/program.err" &
pid=$!
set +m
window=$(timeout 20 xdotool search --sync --onlyvisible --name "$title" | head -n 1)
[ -n "$window" ] || fail "no window titled '$title' appeared"
sleep 0.5
read -r left top width height <<<"$(window_geometry "$window")"
echo "window at $left,$top, ${width}x$height on a 1024x600 screen"
[ "$left" -ge 0 ] && [ "$top" -ge 0 ] && [ $((left + width)) -le 1024 ] && [ $((top + height)) -le 600 ] ||
  fail "the window at $left,$top ${width}x$height does not lie within the 1024x600 screen"
[ "$width" -lt 1084 ] || fail "the window is ${width} wide: not drawn smaller"
# In proportion: the design's 1084 x 380 to within a pixel of height.
diff=$((width * 380 - height * 1084))
[ "${diff#-}" -le 1084 ] || fail "${width}x$height is out of the design's proportion 1084 x 380"

# A point of the design (client coordinates of the 1084 x 380 window) on the screen.
at() { awk -v w="$width" -v x="$1" -v y="$2" -v l="$left" -v t="$top" \
  'BEGIN { s = w / 1084; printf "%d %d", l + x * s + 0.5, t + y * s + 0.5 }'; }
press() {
  # shellcheck disable=SC2046 # at prints two numbers
  xdotool mousemove --sync $(at "$1" "$2") click 1
  sleep 0.3
}
grab() { xwd -silent -id "$window" | convert xwd:- "$work/now.png" || fail "cannot grab the window"; }
# Pixels of the last grab inside the design rectangle $1,$2 $3x$4 for which the awk condition
# $5 on r, g, b holds.
count() {
  local geometry
  geometry=$(awk -v w="$width" -v x="$1" -v y="$2" -v cw="$3" -v ch="$4" \
    'BEGIN { s = w / 1084; printf "%dx%d+%d+%d", cw * s, ch * s, x * s + 0.5, y * s + 0.5 }')
  convert "$work/now.png" -crop "$geometry" +repage txt:- |
    awk -F'[(),]+' "NR > 1 { r = \$3; g = \$4; b = \$5; if ($5) n++ } END { print n + 0 }"
}
# The middles of the visible reveal squares, by their fill colour, in design coordinates.
reveal_squares() {
  convert "$work/now.png" txt:- |
    awk -F'[,: ]+' '/#F0CAA6/ { n[$1]++ } END { for (x in n) if (n[x] >= 15) print x }' | sort -n |
    awk -v w="$width" 'NR == 1 || $1 > last + 1 { if (NR > 1) print int((first + last) / 2 * 1084 / w); first = $1 }
         { last = $1 } END { if (NR) print int((first + last) / 2 * 1084 / w) }'
}
dark='r < 90 && g < 90 && b < 90'
green='g >= 100 && r < 70 && b < 70'
red='r >= 190 && g < 70 && b < 70'
message_area=(472 316 300 40)  # the check message "otvet" and around it, in the window

mkdir -p "$shots"
grab
cp "$work/now.png" "$shots/small-screen-start.png"

# Exercise 2 withholds value 1: a press on its box uncovers the digits.
press 1016 50  # "2"
grab
hidden=$(count 56 168 70 26 "$dark")
press 91 180  # value box 1
grab
shown=$(count 56 168 70 26 "$dark")
echo "value box 1 of exercise 2: $hidden dark pixels, $shown after a press"
[ "$shown" -gt $((hidden + 20)) ] || fail "value box 1 of exercise 2 shows no digits after a press ($hidden, then $shown dark pixels)"

# Exercise 10: four reveal squares; the check says "Не готово!" in red, then "Верно!" in green.
press 1016 178  # "10"
grab
squares=$(reveal_squares)
[ "$(wc -w <<<"$squares")" -eq 4 ] || fail "exercise 10 shows reveal squares at '$squares', not four"
press 732 334  # "проверка"
grab
reds=$(count "${message_area[@]}" "$red")
echo "exercise 10, nothing uncovered, checked: $reds red pixels in the message"
[ "$reds" -gt 10 ] || fail "no red message after checking an exercise with nothing uncovered"
for x in $squares; do press "$x" 220; done
press 732 334
grab
greens=$(count "${message_area[@]}" "$green")
reds=$(count "${message_area[@]}" "$red")
echo "exercise 10, all uncovered, checked: $greens green and $reds red pixels in the message"
[ "$greens" -gt 10 ] || fail "no green message after uncovering all of exercise 10"
[ "$reds" -le 10 ] || fail "the red message stays after uncovering all of exercise 10"
cp "$work/now.png" "$shots/small-screen-exercise-10-uncovered.png"

press 992 336  # "выход"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program still runs after a press on \"выход\""
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || fail "the program exited with $status after \"выход\""
diff <(echo "$before") <(state) >"$work/diff" || { cat "$work/diff" >&2; fail "the display changed"; }
echo "ok: the whole window on a 1024x600 screen"
