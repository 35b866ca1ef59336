#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The start-up comparison under Wine puts the screen back after each start ended by force: forty
# such ends (a switch to 1600x900 whose process is killed, as a Wine start is) leave the screen's
# pixels and millimetres as found. Runs inside tests/xserver/with-xserver --add-mode 1600x900.
#
#   screen_as_found_test.sh SCREEN_AS_FOUND PROBE
set -uo pipefail
tool=${1:?screen-as-found}
probe=${2:?display_mode_probe}
fail() { echo "FAIL: $*" >&2; exit 1; }
dimensions() { xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*x[0-9]*\) pixels (\([0-9]*x[0-9]*\) millimeters).*/\1 \2/p'; }
before=$(dimensions)
read -r output size mm < <("$tool" read)
[ "$size $mm" = "$before" ] || fail "read says $size $mm, xdpyinfo $before"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkfifo "$work/in"
exec 3<>"$work/in"  # held open: the probe waits on it until killed
for end in $(seq 40); do
  # The probe's own guard-less switch, killed where it waits: nothing of it puts the screen back.
  "$probe" switch wait <"$work/in" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 100); do [ "$(dimensions | cut -d' ' -f1)" = 1600x900 ] && break; sleep 0.02; done
  [ "$(dimensions | cut -d' ' -f1)" = 1600x900 ] || fail "end $end: the switch did not come"
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null
  "$tool" put-back "$output" "$size" "$mm" || fail "end $end: not put back"
done
[ "$(dimensions)" = "$before" ] || fail "after forty ends the screen is $(dimensions), not $before"
echo "forty forced ends, each put back: $(dimensions)"
