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

before=$(state)
start_program
[ "$(screen_size)" = 1600x900 ] || fail "the screen was not switched"

xdotool windowclose "$window" || fail "xdotool cannot destroy the window"
expect_exit 0 "its window was destroyed" 5
diff <(echo "$before") <(state) >"$work/diff" || { cat "$work/diff" >&2; fail "display not restored after the window was destroyed"; }
# «выход» ends the program without a word, and so must this (the test server's runtime folder
# aside, which Qt names).
grep -v '^QStandardPaths: ' "$work/program.err" | grep . && fail "the program wrote the above to standard error"
echo "ok: the window destroyed, the program ended with status 0 and the display is back"
