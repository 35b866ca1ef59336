#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One scenario of the real program on a real X server, driven from outside with xdotool
# (real input through XTEST) and looked at with xrandr and xwininfo. Runs inside
# tests/xserver/with-xserver, which sets up the server.
#
#   app_test.sh SCENARIO PROGRAM CLOSE_REQUEST SCREENSHOT_DIR DESIGN_SHEET SELECTION_OWNER
#
# DESIGN_SHEET (tests/window/design-sheet.txt) says where the design puts what is pressed.
# SELECTION_OWNER names the window that owns a selection (a copy's claim on the switch).
set -uo pipefail

scenario=${1:?scenario}
program=${2:?program}
close_request=${3:?close_request}
shots=${4:?screenshot directory}
sheet=${5:?design sheet}
selection_owner=${6:?selection_owner}
title='Действия с натуральными числами'
# shellcheck source=../xserver/program-fixture
. "$(dirname "$0")/../xserver/program-fixture" app

# Variables for the program alone, not for the tools looking at the display: NAME=VALUE...
program_env=()
# Its arguments.
program_args=()

# Every end is checked for a sanitizer's report too: an AddressSanitizer build runs these.
exit_checks_sanitizer=1

# A job of its own, so that it gets SIGINT as a foreground one would; its window is the one
# not there before.
start_program() {
  local others
  others=$(xdotool search --onlyvisible --name "$title" 2>/dev/null)
  set -m
  env "${program_env[@]}" "$program" "${program_args[@]}" </dev/null >>"$work/program.out" 2>>"$work/program.err" &
  pid=$!
  set +m
  window=
  for _ in $(seq 200); do
    window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | grep -vxF -- "$others" | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window titled '$title' appeared"
  # The first load happens when the window is shown; let it paint.
  sleep 0.5
}

# The guard the program $1 started for its display switch (display_guard.h).
guard_of() { pgrep -P "$1" -f -- --natural-chains-display-guard; }

# How many connections the process $1 holds to the X server: the server's ends are the sockets
# bound to its X11-unix address, and each of the process's sockets whose peer is one of them
# counts.
x_connections_of() {
  ss -xpn | awk -v pid="pid=$1," '
    $5 ~ /X11-unix/ { server[$6] = 1 }
    index($0, pid) { peer[NR] = $8 }
    END { n = 0; for (k in peer) if (peer[k] in server) n++; print n }'
}

# The window's client area at $1,$2, 1084 x 380.
expect_window_at() {
  local x y w h
  read -r x y w h <<<"$(window_geometry "$window")"
  [ "$x,$y ${w}x$h" = "$1,$2 1084x380" ] || fail "window at $x,$y ${w}x$h, not $1,$2 1084x380"
}

# Moves the pointer to $1,$2 in the window's client area; presses button $3 there if given.
pointer_at() {
  local x y
  read -r x y _ <<<"$(window_geometry "$window")"
  xdotool mousemove --sync $((x + $1)) $((y + $2))
  [ -z "${3:-}" ] || { xdotool click "$3"; sleep 0.3; }
}

# Control $1's place on the design sheet: "left top width height" in client coordinates.
place() {
  local found
  found=$(awk -v n="$1" '$1 == n { print $2, $3, $4, $5 }' "$sheet")
  [ -n "$found" ] || fail "the design sheet has no $1"
  echo "$found"
}

# Presses the middle of control $1 of the design sheet.
press() {
  local left top width height
  read -r left top width height <<<"$(place "$1")"
  pointer_at $((left + width / 2)) $((top + height / 2)) 1
}

# How many pixels of the window's rectangle X Y W H are of the kind $5: greenish (the marker's
# tick), green (0, 128, 0: «Верно!») or red (255, 0, 0: «Не готово!»).
count_pixels() {
  xwd -silent -id "$window" | convert xwd:- -crop "${3}x${4}+${1}+${2}" +repage -depth 8 txt:- |
    awk -v kind="$5" 'NR > 1 {
      split($2, c, /[(),]/); r = c[2]; g = c[3]; b = c[4]
      if (kind == "greenish") hit = g >= 100 && g - r >= 40 && g - b >= 40
      else if (kind == "green") hit = r == 0 && g == 128 && b == 0
      else hit = r == 255 && g == 0 && b == 0
      n += hit }
      END { print n + 0 }'
}

# Fails unless the marker stands beside the button of exercise $1 (the current one), and
# nowhere else beside the buttons.
expect_marker_beside() {
  local name left top width height at x others=0 k
  for k in $(seq 10); do
    name=$(exercise_button "$k")
    read -r left top width height <<<"$(place "$name")"
    # Left of the left column's buttons, right of the right column's.
    if [ "$left" -lt 990 ]; then x=$((left - 30)); else x=$((left + width)); fi
    at=$(count_pixels "$x" $((top - 3)) 30 $((height + 6)) greenish)
    if [ "$k" = "$1" ]; then
      [ "$at" -gt 20 ] || fail "the marker is not beside $name ($at green pixels there)"
    else
      others=$((others + at))
    fi
  done
  [ "$others" -eq 0 ] || fail "green pixels beside buttons other than $(exercise_button "$1") ($others)"
}

# Fails unless the check message shows in colour $1 (green or red), and nothing of the other.
expect_message() {
  local left top width height wanted other
  read -r left top width height <<<"$(place otvet)"
  wanted=$(count_pixels "$left" "$top" "$width" "$height" "$1")
  other=$(count_pixels "$left" "$top" "$width" "$height" "$([ "$1" = green ] && echo red || echo green)")
  [ "$wanted" -gt 20 ] && [ "$other" -eq 0 ] || fail "the message is not $1: $wanted $1 pixels, $other of the other"
}

# Presses the button of exercise $1 and checks the exercise loaded: the marker moved beside it.
choose() {
  press "$(exercise_button "$1")"
  expect_marker_beside "$1"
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
    button) press Btn_close ;;
    close-request) "$close_request" "$window" || fail "cannot send the close request" ;;
    # Ctrl+C and Ctrl+\ in a terminal reach the whole foreground group, the guard with it.
    SIGINT) kill -INT -- -"$pid"; expected=130 ;;
    SIGTERM) kill -TERM "$pid"; expected=143 ;;
    SIGHUP) kill -HUP "$pid"; expected=129 ;;
    # Not caught: the program dies at once, and its guard restores.
    SIGQUIT) kill -QUIT -- -"$pid"; expected=131 ;;
    *) fail "unknown way to close: $how" ;;
  esac
  # A signal is obeyed after the display is put back: the program dies of it.
  expect_exit "$expected" "$how"
  [ "$how" != SIGQUIT ] || for _ in $(seq 100); do [ "$(state)" = "$before" ] && break; sleep 0.02; done
  diff <(echo "$before") <(state) >"$work/diff" || { cat "$work/diff" >&2; fail "display not restored after $how"; }
}

# Checks that the run $1 ended with status 1 and said, on one line of stderr, that there is no
# display, as the extended regex $3 goes on.
expect_no_display() {
  local err="$work/$1.err"
  [ "$2" -eq 1 ] || fail "$1: exit status $2, not 1: $(cat "$err")"
  [ "$(wc -l <"$err")" -eq 1 ] || fail "$1: stderr is not one line: $(cat "$err")"
  grep -qxE "natural-chains: нет дисплея — $3" "$err" || fail "$1: stderr says $(cat "$err")"
  echo "$1: $(cat "$err")"
}

# Each scenario ends by passing; an error that abandons it falls through to the end.
pass() {
  echo "ok: $scenario"
  exit 0
}

case $scenario in
  escape | enter | button | close-request | SIGINT | SIGTERM | SIGHUP | SIGQUIT | ignored-arguments)
    how=$scenario
    # Arguments it does not know change nothing: it starts, switches and closes as without them.
    [ "$scenario" = ignored-arguments ] && { program_args=(--colour red lesson.txt -x -- --help); how=escape; }
    before=$(state)
    [ "$(screen_size)" = 1920x1080 ] || fail "the server starts at $(screen_size)"
    start_program
    [ "$(screen_size)" = 1600x900 ] || fail "the screen is $(screen_size) while the program runs"
    xrandr --query | grep -q "^$WITH_XSERVER_OUTPUT connected.* 1600x900+0+0" || fail "the output is not at 1600x900"
    # Centred in 1600 x 900.
    expect_window_at 258 260
    # Qt's and the display switch's, which holds the switch by a selection of its own: the one the
    # start-up check opened, kept.
    [ "$(x_connections_of "$pid")" = 2 ] || { ss -xpn >&2; fail "the program holds $(x_connections_of "$pid") connections to the X server, not 2"; }
    close_and_check "$before" "$how"
    pass
    ;;
  asked)
    # Asked what it is, the program answers on stdout and ends, without a window or a switch:
    # no window is created on the server meanwhile, and the display reads exactly as before.
    before=$(state)
    xev -root -event substructure >"$work/events" 2>&1 &
    watcher=$!
    sleep 0.5
    for option in --help -h --version -v; do
      "$program" "$option" </dev/null >"$work/asked.out" 2>"$work/asked.err"
      status=$?
      [ "$status" -eq 0 ] || fail "$option: exit status $status: $(cat "$work/asked.err")"
      [ ! -s "$work/asked.err" ] || fail "$option: stderr says $(cat "$work/asked.err")"
      case $option in
        -h | --help)
          [ "$(head -n 1 "$work/asked.out")" = "Использование / usage: natural-chains [-h | --help] [-v | --version]" ] &&
            grep -q '^  -v, --version ' "$work/asked.out" || fail "$option printed: $(cat "$work/asked.out")" ;;
        *) [ "$(cat "$work/asked.out")" = "natural-chains ${NATURAL_CHAINS_VERSION:?}" ] || fail "$option printed: $(cat "$work/asked.out")" ;;
      esac
      diff <(echo "$before") <(state) >"$work/diff" || { cat "$work/diff" >&2; fail "the display changed on $option"; }
      echo "$option: status 0, $(wc -l <"$work/asked.out") lines on stdout, the display as before"
    done
    # Standard output that cannot be written is an error, said on stderr.
    "$program" --version >/dev/full 2>"$work/asked.err" && fail "--version into a full device exited 0"
    grep -qx 'natural-chains: cannot write on standard output' "$work/asked.err" ||
      fail "--version into a full device said: $(cat "$work/asked.err")"
    sleep 0.3
    kill "$watcher"
    ! grep -E 'CreateNotify|MapNotify' "$work/events" >&2 || fail "a window was created while the program only answered"
    pass
    ;;
  no-mode)
    before=$(state)
    start_program
    diff <(echo "$before") <(state) >/dev/null || fail "the display changed, though it offers no 1600x900"
    # One line says why, on a server that has RandR to ask.
    if [ -n "${WITH_XSERVER_OUTPUT:-}" ]; then
      grep -qx "natural-chains: display mode: the display $WITH_XSERVER_OUTPUT lists no 1600x900 mode; staying at 1920x1080@60Hz at 0,0" \
        "$work/program.err" || fail "stderr does not say why the screen was not switched: $(cat "$work/program.err")"
    else
      grep -qx "natural-chains: display mode: the X server has no RandR 1.2; mode left as it is" "$work/program.err" ||
        fail "stderr does not say why the screen was not switched: $(cat "$work/program.err")"
    fi
    expect_window_at 418 350
    # Still works: exercise 3, then close.
    choose 3
    close_and_check "$before" escape
    pass
    ;;
  without-modules)
    # A copy of the program with its guard but without its Wayland module, on a machine where
    # Qt has no SVG image plugin (its plugins folder holds the platforms alone): it runs all
    # the same, switched on X11, its pictures read from their PNGs at a scale step and said
    # to be missing between the steps, and unswitched where the Wayland backends were wanted.
    mkdir -p "$work/alone/plugins"
    cp "$program" "$(dirname "$program")/natural-chains-display-guard" "$work/alone/"
    platforms=$(qtpaths6 --plugin-dir 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)/platforms
    [ -d "$platforms" ] || fail "no Qt platform plugins at $platforms"
    ln -s "$platforms" "$work/alone/plugins/platforms"
    printf '[Paths]\nPlugins = plugins\n' >"$work/alone/qt.conf"
    program=$work/alone/natural-chains
    before=$(state)
    start_program
    [ "$(screen_size)" = 1600x900 ] || fail "the screen is $(screen_size) while the program runs without its modules"
    expect_window_at 258 260
    choose 3
    ! grep -q "is left out" "$work/program.err" || fail "a picture was left out at 100 %: $(cat "$work/program.err")"
    close_and_check "$before" escape
    : >"$work/program.err"
    program_env=(QT_SCALE_FACTOR=1.1)
    start_program
    for picture in marker arrow owl; do
      grep -q "^natural-chains: the picture :/pictures/$picture.svg is left out at [0-9]*x[0-9]*: " "$work/program.err" ||
        fail "stderr does not say the $picture picture is missing at 110 %: $(cat "$work/program.err")"
    done
    close_and_check "$before" escape
    : >"$work/program.err"
    program_env=(WAYLAND_DISPLAY=wayland-none-here)
    start_program
    diff <(echo "$before") <(state) >/dev/null || fail "the display changed without the Wayland backends"
    grep -qx "natural-chains: display mode: the Wayland backends are missing (cannot find natural-chains-wayland.so (looked for .*)); mode left as it is" \
      "$work/program.err" || fail "stderr does not say the Wayland backends are missing: $(cat "$work/program.err")"
    close_and_check "$before" escape
    pass
    ;;
  screenshots)
    before=$(state)
    start_program
    shoot start
    expect_marker_beside 1
    choose 3
    shoot exercise-3
    choose 10
    squares=$(reveal_squares)
    [ "$(wc -w <<<"$squares")" -eq 4 ] || fail "exercise 10 shows reveal squares at '$squares', not four"
    press SpeedButton1
    expect_message red
    read -r _ top _ height <<<"$(place pup_1)"
    for x in $squares; do pointer_at "$x" $((top + height / 2)) 1; done
    press SpeedButton1
    expect_message green
    shoot exercise-10-uncovered
    close_and_check "$before" escape
    for shot in start exercise-3 exercise-10-uncovered; do
      [ "$(identify -format '%wx%h' "$shots/$shot.png")" = 1084x380 ] || fail "$shot.png is not 1084x380"
    done
    pass
    ;;
  no-display)
    # Nothing to connect to: no DISPLAY, or one where no server listens. Qt alone would abort.
    dead=32000
    while [ -e "/tmp/.X11-unix/X$dead" ]; do dead=$((dead + 1)); done
    env -u DISPLAY "$program" </dev/null >/dev/null 2>"$work/unset.err"
    expect_no_display unset $? 'переменная DISPLAY не задана / no display: DISPLAY is not set'
    DISPLAY=":$dead" "$program" </dev/null >/dev/null 2>"$work/dead.err"
    expect_no_display dead $? "не удалось подключиться к X-серверу «:$dead» / no display: cannot connect to X server ':$dead'"
    # On another platform the program does not ask for an X server: it runs until stopped.
    QT_QPA_PLATFORM=offscreen env -u DISPLAY "$program" </dev/null >/dev/null 2>"$work/program.err" &
    pid=$!
    sleep 1
    kill -TERM "$pid"
    expect_exit 143 "SIGTERM on the offscreen platform"
    ! grep -q 'no display' "$work/program.err" || fail "the offscreen platform was refused: $(cat "$work/program.err")"
    pass
    ;;
  refused)
    # The server lets in only clients that show its cookie; this one shows none.
    before=$(state)
    XAUTHORITY=/dev/null "$program" </dev/null >/dev/null 2>"$work/refused.err"
    expect_no_display refused $? "X-сервер «$DISPLAY» отказал в подключении / no display: X server '$DISPLAY' refused the connection: .+"
    diff <(echo "$before") <(state) >/dev/null || fail "the display changed"
    pass
    ;;
  server-gone)
    start_program
    [ "$(screen_size)" = 1600x900 ] || fail "the screen is $(screen_size) while the program runs"
    kill -TERM "$WITH_XSERVER_PID"
    # Qt ends the program when its connection breaks: no hang, and no signal (no core dump).
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && fail "the program still runs 10 s after its X server went away"
    wait "$pid"
    status=$?
    pid=
    [ "$status" -ge 1 ] && [ "$status" -lt 128 ] || fail "the program ended with $status, not an exit status of its own"
    no_sanitizer_report
    echo "ended with exit status $status: $(grep -m 1 'X11' "$work/program.err")"
    pass
    ;;
  two-copies-first-ends-first | two-copies-second-ends-first)
    # A pupil starts the program twice: the mode found before the first is the one to end at.
    before=$(state)
    start_program
    first=("$pid" "$window")
    start_program
    second=("$pid" "$window")
    [ "$(screen_size)" = 1600x900 ] || fail "the screen is $(screen_size) with two copies running"
    [ "$(record | grep -o holder | wc -l)" -eq 2 ] || fail "the record does not list both copies: $(record)"
    if [ "$scenario" = two-copies-first-ends-first ]; then ends=("${first[@]}" "${second[@]}"); else ends=("${second[@]}" "${first[@]}"); fi
    "$close_request" "${ends[1]}" || fail "cannot send the close request"
    pid=${ends[0]}
    expect_exit 0 "closing one copy"
    [ "$(screen_size)" = 1600x900 ] || fail "the screen is $(screen_size) while the other copy still runs"
    "$close_request" "${ends[3]}" || fail "cannot send the close request"
    pid=${ends[2]}
    expect_exit 0 "closing the other copy"
    diff <(echo "$before") <(state) >"$work/diff" || { cat "$work/diff" >&2; fail "not back at the mode found before the first copy"; }
    [ -z "$(record)" ] || fail "the root window still holds $(record)"
    pass
    ;;
  first-killed-with-its-guard-then-the-other-escapes)
    # Two copies run; the first and its guard are killed together, so neither restores. The
    # second, ending by Escape, sees the first's claim gone and puts back what was found.
    before=$(state)
    start_program
    first=$pid
    first_guard=$(guard_of "$first")
    [ -n "$first_guard" ] || fail "the first copy runs without a guard"
    start_program
    [ "$(record | grep -o holder | wc -l)" -eq 2 ] || fail "the record does not list both copies: $(record)"
    kill -KILL "$first" "$first_guard"
    wait "$first" 2>/dev/null
    sleep 0.5
    [ "$(screen_size)" = 1600x900 ] || fail "the screen is $(screen_size) while the second copy runs"
    pointer_at 540 190
    xdotool key Escape
    expect_exit 0 "Escape in the second copy"
    diff <(echo "$before") <(state) >"$work/diff" || { cat "$work/diff" >&2; fail "not back at the mode found before the first copy"; }
    [ -z "$(record)" ] || fail "the root window still holds $(record)"
    pass
    ;;
  two-copies-together)
    # Started at the same moment: one switches, the other joins it, and neither takes the
    # switch for the desktop's change of the screen.
    before=$(state)
    "$program" </dev/null >/dev/null 2>"$work/first.err" &
    first=$!
    "$program" </dev/null >/dev/null 2>"$work/second.err" &
    second=$!
    for _ in $(seq 100); do
      [ "$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | wc -l)" -eq 2 ] && break
      sleep 0.1
    done
    [ "$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | wc -l)" -eq 2 ] || fail "two windows did not come"
    sleep 1
    [ "$(screen_size)" = 1600x900 ] || fail "the screen is $(screen_size) with two copies running"
    kill -TERM "$first" "$second"
    for copy in "$first" "$second"; do
      pid=$copy
      expect_exit 143 "SIGTERM to copies started together"
    done
    diff <(echo "$before") <(state) >"$work/diff" || { cat "$work/diff" >&2; fail "not back at the mode found before"; }
    cat "$work/first.err" "$work/second.err" >>"$work/program.err"
    ! grep -q "changed the screen" "$work/program.err" || fail "a copy took the other's switch for the desktop's"
    pass
    ;;
  SIGINT-anytime | SIGTERM-anytime | SIGHUP-anytime)
    # From right after the start to a running window: the display always ends as it was, and
    # the program dies of the signal, whether it caught it or it came before the handler.
    signal=${scenario%-anytime}
    program_file=$(readlink -f "$program")
    expected=$((128 + $(kill -l "$signal")))
    # The default build switches about 90 ms after its exec, an AddressSanitizer build later.
    for delay in 0 0.02 0.05 0.075 0.09 0.1 0.15 0.2 0.4 mapped; do
      when="$delay s after the exec"
      [ "$delay" != mapped ] || when="once the window is mapped"
      before=$(state)
      if [ "$delay" = mapped ]; then
        start_program
      else
        set -m
        "$program" </dev/null >/dev/null 2>>"$work/program.err" &
        pid=$!
        set +m
        # Counted from the exec, so that the signal meets the program, not the shell forking it.
        for _ in $(seq 5000); do [ "$(readlink "/proc/$pid/exe")" = "$program_file" ] && break; done
        [ "$(readlink "/proc/$pid/exe")" = "$program_file" ] || fail "the program did not start"
        [ "$delay" = 0 ] || sleep "$delay"
      fi
      kill -s "$signal" "$pid"
      expect_exit "$expected" "$signal $when"
      diff <(echo "$before") <(state) >"$work/diff" || { cat "$work/diff" >&2; fail "display not restored after $signal $when"; }
      [ -z "$(record)" ] || fail "after $signal $when the root window still holds $(record)"
      echo "$signal $when: exit $expected, display as before"
    done
    pass
    ;;
  refused-switch)
    # The server offers 1600x900 but refuses every change of it (REFUSE_MODE_CHANGE, preloaded,
    # answers so); an AddressSanitizer build needs its runtime loaded first.
    asan_runtime=$(ldd "$program" | awk '/libasan/ { print $3 }')
    program_env=("LD_PRELOAD=${asan_runtime:+$asan_runtime:}${REFUSE_MODE_CHANGE:?the preloaded library}")
    [ -z "${REFUSE_MODE_CHANGE_CALL:-}" ] || program_env+=("REFUSE_MODE_CHANGE_CALL=$REFUSE_MODE_CHANGE_CALL")
    [ -z "${REFUSE_SCREEN_SIZE_CALL:-}" ] || program_env+=("REFUSE_SCREEN_SIZE_CALL=$REFUSE_SCREEN_SIZE_CALL")
    before=$(state)
    start_program
    diff <(echo "$before") <(state) >"$work/diff" || { cat "$work/diff" >&2; fail "the display changed, though the switch was refused"; }
    [ -z "$(record)" ] || fail "a refused switch left a record: $(record)"
    grep -q "natural-chains: display mode: the X server refused .* 1600x900@60Hz at 0,0; staying at .* 1920x1080@60Hz at 0,0" \
      "$work/program.err" || fail "stderr does not say the switch was refused: $(cat "$work/program.err")"
    expect_window_at 418 350
    choose 3  # the program still works
    close_and_check "$before" escape
    pass
    ;;
  holder-connection-closed)
    # Another client closes the connection that holds the program's claim (xkill on the window
    # that owns its selection): the program's own restore cannot reach the display over it, so
    # its guard puts the display back, and Escape ends with status 0 and the record gone.
    before=$(state)
    start_program
    token=$(record | grep -o 'holder [0-9a-f]*' | head -n 1 | cut -d' ' -f2)
    [ -n "$token" ] || fail "the record names no holder: $(record)"
    owner=$("$selection_owner" "_NATURAL_CHAINS_HOLDER_$token") || fail "nobody owns the program's claim"
    xkill -id "$owner" >/dev/null || fail "xkill cannot close the connection of $owner"
    [ "$(screen_size)" = 1600x900 ] || fail "the screen is $(screen_size) before Escape"
    xdotool key --window "$window" Escape
    expect_exit 0 "Escape after its claim's connection was closed"
    diff <(echo "$before") <(state) >"$work/diff" || { cat "$work/diff" >&2; fail "the display was not put back"; }
    [ -z "$(record)" ] || fail "the record is left: $(record)"
    grep -q "the mode was not put back" "$work/program.err" || fail "the program did not say its own restore failed"
    grep -q "natural-chains (guard): display mode: put the display back" "$work/program.err" ||
      fail "the guard did not say it put the display back"
    pass
    ;;
  forged-holder)
    # Another client adds a holder of its making to the record and owns that holder's claim: it
    # is not this program (the X server shows its process), so Escape puts the display back all
    # the same, says why, and removes the record.
    before=$(state)
    start_program
    forged=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    text=$(printf '%b' "$(xprop -root _NATURAL_CHAINS_SAVED_MODE | sed 's/^[^"]*"//; s/"$//')")
    [ -n "$text" ] || fail "no record while the program runs"
    xprop -root -f _NATURAL_CHAINS_SAVED_MODE 8s -set _NATURAL_CHAINS_SAVED_MODE "$text"$'\n'"holder $forged"$'\n' ||
      fail "cannot add a holder to the record"
    record | grep -q "holder $forged" || fail "the forged holder is not in the record: $(record)"
    mkfifo "$work/forger.in"
    "$selection_owner" --own "_NATURAL_CHAINS_HOLDER_$forged" <"$work/forger.in" >"$work/forger.out" &
    exec 9>"$work/forger.in"
    for _ in $(seq 100); do [ -s "$work/forger.out" ] && break; sleep 0.05; done
    [ -s "$work/forger.out" ] || fail "the forger did not take its claim"
    xdotool key --window "$window" Escape
    expect_exit 0 "Escape with a forged holder in the record"
    exec 9>&-
    diff <(echo "$before") <(state) >"$work/diff" || { cat "$work/diff" >&2; fail "the display was left for the forged holder"; }
    [ -z "$(record)" ] || fail "the record is left: $(record)"
    grep -q "names a copy (${forged:0:8}...) whose claim another program holds" "$work/program.err" ||
      fail "stderr does not say the holder is another program's: $(cat "$work/program.err")"
    pass
    ;;
  refused-restore | refused-restore-twice)
    # The switch goes through and the program's own restore is refused (REFUSE_MODE_CHANGE_CALL=2):
    # its guard puts the display back and the program ends with 0. Refused to the guard as
    # well (twice): the program ends with 1, the record is kept, and the next start puts back
    # the mode first found.
    asan_runtime=$(ldd "$program" | awk '/libasan/ { print $3 }')
    program_env=("LD_PRELOAD=${asan_runtime:+$asan_runtime:}${REFUSE_MODE_CHANGE:?the preloaded library}"
      REFUSE_MODE_CHANGE_CALL=2)
    [ "$scenario" = refused-restore-twice ] && program_env+=(REFUSE_MODE_CHANGE_GUARD_CALL=1)
    before=$(state)
    start_program
    [ "$(screen_size)" = 1600x900 ] || fail "the screen is $(screen_size) while the program runs"
    xdotool key --window "$window" Escape
    if [ "$scenario" = refused-restore ]; then
      expect_exit 0 "Escape, its restore refused"
      diff <(echo "$before") <(state) >"$work/diff" || { cat "$work/diff" >&2; fail "the guard did not put the display back"; }
      [ -z "$(record)" ] || fail "the record is left: $(record)"
      grep -q "natural-chains (guard): display mode: put the display back" "$work/program.err" ||
        fail "the guard did not say it put the display back"
      grep -q "^natural-chains: display mode: the X server refused to put back" "$work/program.err" ||
        fail "the program did not say its restore was refused"
    else
      expect_exit 1 "Escape, the restore refused to the program and its guard"
      [ "$(screen_size)" = 1600x900 ] || fail "the screen is $(screen_size), though every restore was refused"
      [ -n "$(record)" ] || fail "no record is left for the next start"
      grep -q "natural-chains (guard): display mode: the X server refused to put back" "$work/program.err" ||
        fail "the guard did not say its restore was refused"
      grep -q "^natural-chains: display mode: the X server refused to put back" "$work/program.err" ||
        fail "the program did not say its restore was refused"
      program_env=()
      start_program
      close_and_check "$before" escape
    fi
    pass
    ;;
  few-descriptors)
    # ulimit -n 10, soft and hard: one line, status 1, no window, the screen as it was.
    before=$(state)
    (ulimit -n 10 && exec "$program") </dev/null >"$work/program.out" 2>"$work/program.err" &
    pid=$!
    expect_exit 1 "a start with 10 descriptors"
    grep -q "^natural-chains: only 10 files may be open at once (ulimit -n); it needs 64" "$work/program.err" ||
      fail "stderr does not say why it did not start: $(cat "$work/program.err")"
    diff <(echo "$before") <(state) >"$work/diff" || { cat "$work/diff" >&2; fail "the display changed"; }
    # Only the soft limit that low: the program raises it and runs as ever.
    : >"$work/program.err"
    program_env=(bash -c 'ulimit -S -n 10 && exec "$0" "$@"')
    start_program
    [ "$(screen_size)" = 1600x900 ] || fail "the screen is $(screen_size) with a soft limit of 10"
    [ "$(awk '/^Max open files/ { print $4 }' "/proc/$pid/limits")" -ge 64 ] || fail "the soft limit was not raised"
    close_and_check "$before" SIGTERM
    pass
    ;;
  no-guard)
    # No process can be started: no guard, which is said; the switch and the restore still work.
    asan_runtime=$(ldd "$program" | awk '/libasan/ { print $3 }')
    program_env=("LD_PRELOAD=${asan_runtime:+$asan_runtime:}${REFUSE_SPAWN:?the preloaded library}")
    before=$(state)
    start_program
    [ -z "$(guard_of "$pid")" ] || fail "a guard started"
    [ "$(screen_size)" = 1600x900 ] || fail "the screen is $(screen_size) without a guard"
    grep -q "cannot start the display guard (Resource temporarily unavailable); a forced end could not be undone" \
      "$work/program.err" || fail "nothing said of the guard: $(cat "$work/program.err")"
    close_and_check "$before" escape
    pass
    ;;
  guard-killed-then-escape | guard-stopped-then-escape)
    # The guard killed: Escape still restores, and ends with 0 (no SIGPIPE from telling a
    # guard that is gone). The guard stopped: the program waits for it only a while.
    before=$(state)
    start_program
    guard=$(guard_of "$pid")
    [ -n "$guard" ] || fail "the program runs without a guard"
    if [ "$scenario" = guard-killed-then-escape ]; then kill -KILL "$guard"; else kill -STOP "$guard"; fi
    sleep 0.2
    xdotool key --window "$window" Escape
    expect_exit 0 "Escape with the guard $([ "$scenario" = guard-killed-then-escape ] && echo killed || echo stopped)"
    diff <(echo "$before") <(state) >"$work/diff" || { cat "$work/diff" >&2; fail "the display was not put back"; }
    if [ "$scenario" = guard-stopped-then-escape ]; then
      grep -q "the display guard (process $guard) does not end" "$work/program.err" || fail "nothing said of the stopped guard"
      kill -CONT "$guard"
    fi
    pass
    ;;
  SIGKILL-after-the-record-went)
    # Another client removes the record from the root window while the program runs; then
    # SIGKILL. The guard puts back what the program told it it found, and says so.
    before=$(state)
    start_program
    [ -n "$(record)" ] || fail "no record while the program runs"
    xprop -root -remove _NATURAL_CHAINS_SAVED_MODE
    [ -z "$(record)" ] || fail "the record could not be removed"
    kill -KILL "$pid"
    expect_exit 137 SIGKILL
    for _ in $(seq 100); do [ "$(screen_size)" = 1920x1080 ] && break; sleep 0.02; done
    diff <(echo "$before") <(state) >"$work/diff" || { cat "$work/diff" >&2; fail "the guard did not put the display back"; }
    grep -q "natural-chains (guard): display mode: the record .* is gone; putting back what the program told its guard" \
      "$work/program.err" || fail "the guard did not say it went by what it was told"
    pass
    ;;
  SIGKILL-after-the-record-went-and-a-mode-set-by-hand)
    # The record removed, then a mode chosen by hand (1280x1024), then SIGKILL: the display no
    # longer shows the switch, and what the guard was told is not put over the choice.
    start_program
    xprop -root -remove _NATURAL_CHAINS_SAVED_MODE
    xrandr --output "$WITH_XSERVER_OUTPUT" --mode 1280x1024 || fail "cannot set 1280x1024 by hand"
    kill -KILL "$pid"
    expect_exit 137 SIGKILL
    sleep 1
    [ "$(screen_size)" = 1280x1024 ] || fail "the screen is $(screen_size) after SIGKILL, not the 1280x1024 set by hand"
    grep -q "natural-chains (guard): display mode: the record .* is gone and the display does not show the switch; it is left as it is" \
      "$work/program.err" || fail "the guard did not say why it left the display alone"
    pass
    ;;
  SIGKILL-after-the-first-mode-went)
    # The screen starts at a mode the user added (1920x1080 at 50 Hz), which is deleted while
    # the program has the screen at 1600x900; then SIGKILL. The guard puts back a listed mode
    # of the first size, as the program's own end would, rather than leave the screen switched.
    xrandr --output "$WITH_XSERVER_OUTPUT" --mode 1920x1080_50 || fail "cannot start at the added 1920x1080 at 50 Hz"
    start_program
    [ "$(screen_size)" = 1600x900 ] || fail "the screen is $(screen_size) while the program runs"
    xrandr --delmode "$WITH_XSERVER_OUTPUT" 1920x1080_50 && xrandr --rmmode 1920x1080_50 ||
      fail "cannot delete the first mode"
    kill -KILL "$pid"
    expect_exit 137 SIGKILL
    for _ in $(seq 100); do [ -z "$(record)" ] && [ "$(screen_size)" = 1920x1080 ] && break; sleep 0.02; done
    [ "$(screen_size)" = 1920x1080 ] || fail "the screen is $(screen_size) after SIGKILL, not back at 1920x1080"
    xrandr | grep -q "^$WITH_XSERVER_OUTPUT connected.* 1920x1080+0+0" || fail "the output is not at 1920x1080: $(xrandr)"
    [ -z "$(record)" ] || fail "the guard left the record $(record)"
    pass
    ;;
  SIGKILL-guarded)
    # A killed copy cannot restore; its guard does, at once.
    before=$(state)
    # The program gets a descriptor without close-on-exec (7); its guard, which outlives
    # everything the program opens, holds nothing but its standard streams and its pipe.
    exec 7</dev/null
    start_program
    exec 7<&-
    guard=$(guard_of "$pid")
    [ -n "$guard" ] || fail "the program runs without a guard"
    [ -e "/proc/$pid/fd/7" ] || fail "the program did not get descriptor 7"
    guard_fds=$(ls "/proc/$guard/fd" | sort -n | tr '\n' ' ')
    [ "$guard_fds" = "0 1 2 3 " ] || fail "the guard holds descriptors $guard_fds, not only 0 1 2 3"
    kill -KILL "$pid"
    t0=$(date +%s%N)
    expect_exit 137 SIGKILL
    for _ in $(seq 100); do [ -z "$(record)" ] && [ "$(screen_size)" = 1920x1080 ] && break; sleep 0.01; done
    ms=$((($(date +%s%N) - t0) / 1000000))
    diff <(echo "$before") <(state) >"$work/diff" || { cat "$work/diff" >&2; fail "the guard did not put the display back"; }
    [ -z "$(record)" ] || fail "the guard left the record $(record)"
    [ "$ms" -lt 1000 ] || fail "the guard took $ms ms"
    for _ in $(seq 100); do
      { ! kill -0 "$guard" 2>/dev/null || [ "$(awk '{ print $3 }' "/proc/$guard/stat" 2>/dev/null)" = Z ]; } && break
      sleep 0.01
    done
    kill -0 "$guard" 2>/dev/null && [ "$(awk '{ print $3 }' "/proc/$guard/stat" 2>/dev/null)" != Z ] && fail "the guard still runs"
    grep -q "natural-chains (guard): display mode: put the display back" "$work/program.err" || fail "the guard said nothing"
    echo "the guard put the display back $ms ms after SIGKILL"
    pass
    ;;
  SIGKILL)
    # The program and its guard killed together cannot restore; the next start knows from the
    # record what to go back to.
    before=$(state)
    start_program
    guard=$(guard_of "$pid")
    [ -n "$guard" ] || fail "the program runs without a guard"
    kill -KILL "$pid" "$guard"
    expect_exit 137 SIGKILL
    [ "$(screen_size)" = 1600x900 ] || fail "the screen is $(screen_size) after SIGKILL, not left at 1600x900"
    [ -n "$(record)" ] || fail "no record of the mode to go back to after SIGKILL"
    start_program
    expect_window_at 258 260
    close_and_check "$before" escape
    [ -z "$(record)" ] || fail "the root window still holds $(record)"
    pass
    ;;
  *)
    fail "unknown scenario $scenario"
    ;;
esac
# Reached only if a failed expansion cut the scenario short.
fail "scenario $scenario stopped early"
