#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Another client destroys the program's window (xdotool windowclose, which is XDestroyWindow):
# the program must end as «выход» ends it, with exit status 0 within a few seconds, and put the
# display back exactly as it was. Runs inside tests/xserver/with-xserver --add-mode 1600x900.
#
#   lost_window_test.sh PROGRAM
set -uo pipefail

program=${1:?program}
title='Действия с натуральными числами'
# shellcheck source=../xserver/program-fixture
. "$(dirname "$0")/../xserver/program-fixture" lost-window
state() { "$(dirname "$0")/../xserver/display-state"; }

before=$(state)
"$program" </dev/null >"$work/program.out" 2>"$work/program.err" &
pid=$!
window=$(program_window)
[ -n "$window" ] || fail "no window titled '$title' appeared"
sleep 1
[ "$(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*x[0-9]*\) pixels.*/\1/p')" = 1600x900 ] || fail "the screen was not switched"

xdotool windowclose "$window" || fail "xdotool cannot destroy the window"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program still runs 5 s after its window was destroyed"
wait "$pid" || fail "the program exited with $? after its window was destroyed"
pid=
diff <(echo "$before") <(state) >"$work/diff" || { cat "$work/diff" >&2; fail "display not restored after the window was destroyed"; }
# «выход» ends the program without a word, and so must this (the test server's runtime folder
# aside, which Qt names).
grep -v '^QStandardPaths: ' "$work/program.err" | grep . && fail "the program wrote the above to standard error"
echo "ok: the window destroyed, the program ended with status 0 and the display is back"
