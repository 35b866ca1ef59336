#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program's start and its ends (Escape, SIGTERM, SIGKILL with the guard's restore, and SIGKILL
# of the program and its guard, after which the next start puts the layout back) seen
# through RandR's own notifications of every CRTC change (CRTC_WATCH): no CRTC that shows a
# picture ever goes dark (mode None), and none is configured more than once in a transition. A
# projector that loses its signal resyncs for seconds, or jumps to another input. Runs inside
# tests/xserver/with-xserver --add-mode 1600x900 (LAYOUT one) or tests/xserver/with-xorg
# (side-by-side: a projector right of the teacher's screen; mirrored: both at 1024x768 showing
# one picture, with-xorg --size 1024x768).
#
#   no_dark_moment_test.sh PROGRAM CRTC_WATCH LAYOUT
set -uo pipefail

program=${1:?program}
crtc_watch=${2:?crtc_watch}
layout=${3:?layout}
title='Действия с натуральными числами'
# shellcheck source=../xserver/program-fixture
. "$(dirname "$0")/../xserver/program-fixture" "no-dark-$layout"
lit() { xrandr --query | awk '$2 == "connected" { for (i = 3; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+\+/) { print $1, $i; break } }' | tr '\n' ' '; }

case $layout in
  one) switched="$WITH_XSERVER_OUTPUT 1600x900+0+0 " ;;
  side-by-side)
    xrandr --addmode DUMMY1 1280x1024 && xrandr --output DUMMY1 --mode 1280x1024 --right-of DUMMY0 ||
      fail "cannot set up the projector"
    switched="DUMMY0 1600x900+0+0 DUMMY1 1280x1024+1600+0 "
    ;;
  mirrored)
    xrandr --addmode DUMMY1 1024x768 && xrandr --output DUMMY1 --mode 1024x768 --same-as DUMMY0 || fail "cannot mirror"
    switched="DUMMY0 1600x900+0+0 DUMMY1 1600x900+0+0 "
    ;;
  *) fail "unknown layout $layout" ;;
esac

"$crtc_watch" >>"$work/crtcs" 2>&1 &
watcher=$!
trap 'kill "$watcher" 2>/dev/null; cleanup' EXIT
for _ in $(seq 100); do grep -qx ready "$work/crtcs" && break; sleep 0.05; done
grep -qx ready "$work/crtcs" || fail "cannot watch the CRTCs: $(cat "$work/crtcs")"

lines() { wc -l <"$work/crtcs"; }
# Waits until the display reads as $1 says ($2 names it), then until the watcher has been quiet
# for 0.3 s, so that the notifications of this transition all fall before the next one.
settle() {
  local reached= count
  for _ in $(seq 100); do eval "$1" && { reached=1; break; }; sleep 0.05; done
  [ -n "$reached" ] || fail "the display did not reach $2: $(lit)"
  count=$(lines)
  for _ in $(seq 40); do
    sleep 0.3
    [ "$(lines)" = "$count" ] && return 0
    count=$(lines)
  done
  fail "the CRTCs do not settle after $2"
}

failures=0
# The CRTC notifications after line $2 up to line $3, for the transition $1: per CRTC that
# changed, how many configurations it went through and how often it went dark.
judge() {
  local verdict
  verdict=$(awk -v from="$2" -v to="$3" '
    $1 == "crtc" { config = $4 " " $6 " " $7 " " $9
      if (NR > from && NR <= to && config != last[$2]) {
        changes[$2]++
        if ($4 == 0 && last[$2] !~ /^0 /) dark[$2]++
      }
      last[$2] = config }
    END {
      bad = 0
      for (c in changes) {
        printf "crtc %s: %d configuration%s, %d dark; ", c, changes[c], changes[c] == 1 ? "" : "s", dark[c] + 0
        if (changes[c] > 1 || dark[c] > 0) bad = 1
      }
      if (bad) printf "BAD"
    }' "$work/crtcs")
  echo "$layout, $1: ${verdict:-no CRTC changed}"
  if [[ $verdict == *BAD ]]; then
    echo "FAIL: $layout, $1: a CRTC went dark or was configured more than once" >&2
    sed -n "$(($2 + 1)),$3p" "$work/crtcs" >&2
    failures=$((failures + 1))
  fi
}

# The program, and no pause after its window but until the CRTCs are quiet in the switched layout.
settle_seconds=0
start_switched() {
  start_program
  settle '[ "$(lit)" = "$switched" ]' "the switched layout $switched"
}

before=$(state)
for end in Escape SIGTERM SIGKILL SIGKILL-with-the-guard; do
  from=$(lines)
  start_switched
  switched_at=$(lines)
  judge "start (ended by $end)" "$from" "$switched_at"
  case $end in
    Escape) press_escape ;;
    SIGTERM) kill -TERM "$pid" ;;
    # The guard puts the display back.
    SIGKILL) kill -KILL "$pid" ;;
    # Nothing puts it back: the next start shares the record, its end restores.
    SIGKILL-with-the-guard)
      kill -KILL "$pid" "$(pgrep -P "$pid" -f -- --natural-chains-display-guard)"
      wait "$pid" 2>/dev/null
      start_switched
      judge "the next start after SIGKILL with the guard" "$switched_at" "$(lines)"
      switched_at=$(lines)
      press_escape
      ;;
  esac
  wait "$pid" 2>/dev/null
  pid=
  settle '[ "$(state)" = "$before" ]' "the layout found at the start"
  judge "end by $end" "$switched_at" "$(lines)"
done
[ "$failures" -eq 0 ] || fail "$failures transitions went dark or configured a CRTC more than once"
echo "ok: $layout"
