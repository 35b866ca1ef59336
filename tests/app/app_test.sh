#!/usr/bin/env bash
# One scenario of the real program on a real X server, driven from outside with xdotool
# (real input through XTEST) and looked at with xrandr and xwininfo. Runs inside
# tests/xserver/with-xserver, which sets up the server.
#
#   app_test.sh SCENARIO PROGRAM CLOSE_REQUEST SCREENSHOT_DIR
set -uo pipefail

scenario=${1:?scenario}
program=${2:?program}
close_request=${3:?close_request}
shots=${4:?screenshot directory}
title='Действия с натуральными числами'
work=$(mktemp -d "${TMPDIR:-/tmp}/natural-chains-app.XXXXXX")
pid=
cleanup() {
  [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -s "$work/program.err" ] && { echo "--- program's stderr"; cat "$work/program.err"; } >&2
  exit 1
}

# Everything RandR and the core protocol say about the screen, but the timestamps.
state() {
  xrandr --verbose | grep -v 'Timestamp:'
  xdpyinfo | grep 'dimensions:'
}

screen_size() { xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*x[0-9]*\) pixels.*/\1/p'; }

# Starts the program as a job of its own, so it gets SIGINT like a foreground one would,
# and waits for its window; sets $pid and $window.
start_program() {
  set -m
  "$program" </dev/null >"$work/program.out" 2>"$work/program.err" &
  pid=$!
  set +m
  window=$(timeout 20 xdotool search --sync --onlyvisible --name "$title" | head -n 1)
  [ -n "$window" ] || fail "no window titled '$title' appeared"
  # The first load happens when the window is shown; let it paint.
  sleep 0.5
}

# Waits for the program to end and checks its exit status is $1.
expect_exit() {
  local status
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the program is still running after $2"
  wait "$pid"
  status=$?
  pid=
  [ "$status" -eq "$1" ] || fail "the program exited with $status after $2, not $1"
}

# The window's client area at $1,$2, 1084 x 380.
expect_window_at() {
  local info x y w h
  info=$(xwininfo -id "$window")
  x=$(sed -n 's/ *Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/ *Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/ *Width: *//p' <<<"$info")
  h=$(sed -n 's/ *Height: *//p' <<<"$info")
  [ "$x,$y ${w}x$h" = "$1,$2 1084x380" ] || fail "window at $x,$y ${w}x$h, not $1,$2 1084x380"
}

# Moves the pointer to $1,$2 in the window's client area; presses button $3 there if given.
pointer_at() {
  local info x y
  info=$(xwininfo -id "$window")
  x=$(sed -n 's/ *Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/ *Absolute upper-left Y: *//p' <<<"$info")
  xdotool mousemove --sync $((x + $1)) $((y + $2))
  [ -z "${3:-}" ] || { xdotool click "$3"; sleep 0.3; }
}

# The middles of the visible reveal squares, found by their fill colour, in client coordinates.
reveal_squares() {
  xwd -silent -id "$window" | convert xwd:- txt:- |
    awk -F'[,: ]+' '/#F0CAA6/ { n[$1]++ } END { for (x in n) if (n[x] >= 20) print x }' | sort -n |
    awk 'NR == 1 || $1 > last + 1 { if (NR > 1) print int((first + last) / 2); first = $1 } { last = $1 }
         END { if (NR) print int((first + last) / 2) }'
}

shoot() {
  mkdir -p "$shots"
  xwd -silent -id "$window" | convert xwd:- "$shots/$1.png" || fail "cannot save $1.png"
}

# Closes the program one way, and checks the display is back exactly as before.
close_and_check() {
  local before=$1 how=$2 expected=0
  case $how in
    escape) pointer_at 540 190; xdotool key Escape ;;
    enter) pointer_at 540 190; xdotool key Return ;;  # "выход" has the focus at start
    button) pointer_at 992 336 1 ;;  # "выход"
    close-request) "$close_request" "$window" || fail "cannot send the close request" ;;
    SIGINT) kill -INT "$pid"; expected=130 ;;
    SIGTERM) kill -TERM "$pid"; expected=143 ;;
    SIGHUP) kill -HUP "$pid"; expected=129 ;;
    *) fail "unknown way to close: $how" ;;
  esac
  # A signal is obeyed after the display is put back: the program dies of it.
  expect_exit "$expected" "$how"
  diff <(echo "$before") <(state) >"$work/diff" || { cat "$work/diff" >&2; fail "display not restored after $how"; }
}

# Each scenario ends by passing; an error that abandons it falls through to the end.
pass() {
  echo "ok: $scenario"
  exit 0
}

case $scenario in
  escape | enter | button | close-request | SIGINT | SIGTERM | SIGHUP)
    before=$(state)
    [ "$(screen_size)" = 1920x1080 ] || fail "the server starts at $(screen_size)"
    start_program
    [ "$(screen_size)" = 1600x900 ] || fail "the screen is $(screen_size) while the program runs"
    xrandr --query | grep -q "^$WITH_XSERVER_OUTPUT connected.* 1600x900+0+0" || fail "the output is not at 1600x900"
    # Centred in 1600 x 900.
    expect_window_at 258 260
    close_and_check "$before" "$scenario"
    pass
    ;;
  no-mode)
    before=$(state)
    start_program
    diff <(echo "$before") <(state) >/dev/null || fail "the display changed, though it offers no 1600x900"
    expect_window_at 418 350
    # Still works: exercise 3, then close.
    pointer_at 968 82 1
    close_and_check "$before" escape
    pass
    ;;
  screenshots)
    before=$(state)
    start_program
    shoot start
    pointer_at 968 82 1  # "3"
    shoot exercise-3
    pointer_at 1016 178 1  # "10"
    squares=$(reveal_squares)
    [ "$(wc -w <<<"$squares")" -eq 4 ] || fail "exercise 10 shows reveal squares at '$squares', not four"
    for x in $squares; do pointer_at "$x" 220 1; done
    pointer_at 732 334 1  # "проверка"
    shoot exercise-10-uncovered
    close_and_check "$before" escape
    for shot in start exercise-3 exercise-10-uncovered; do
      [ "$(identify -format '%wx%h' "$shots/$shot.png")" = 1084x380 ] || fail "$shot.png is not 1084x380"
    done
    pass
    ;;
  *)
    fail "unknown scenario $scenario"
    ;;
esac
# Reached only if a failed expansion cut the scenario short.
fail "scenario $scenario stopped early"
