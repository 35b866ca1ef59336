#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A whole lesson of the program against the plain window, on a real X server: each driven by
# bench/lesson_probe through the same seeded presses (2,000 exercise switches, 5,000 presses
# inside exercises), one after the other, both on the same two processors. Run it inside
# tests/xserver/with-xserver (make bench does):
#
#   lesson.sh BUILD_DIR [SUMMARY_FILE]
#
# Prints each one's figures; SUMMARY_FILE, when given, gets "figure program plain" lines
# (lesson_probe's figures, the program's with its display guard counted).
set -euo pipefail

build=${1:?build directory}
summary=${2:-}
root=$(cd "$(dirname "$0")/.." && pwd)
probe=$build/bench/lesson_probe
for binary in "$probe" "$build/natural-chains" "$build/bench/minimal_window"; do
  [ -f "$binary" ] || { echo "lesson.sh: $binary is missing (make bench)" >&2; exit 2; }
done
[ -n "${DISPLAY:-}" ] || { echo "lesson.sh: no DISPLAY; run it inside tests/xserver/with-xserver" >&2; exit 2; }
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
work=$(mktemp -d "${TMPDIR:-/tmp}/natural-chains-lesson.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The first two processors this shell may run on: both windows get the same ones.
cpus=$(python3 -c 'import os; print(",".join(str(c) for c in sorted(os.sched_getaffinity(0))[:2]))')
for who in program plain; do
  case $who in
    program) command=("$build/natural-chains") ;;
    plain) command=("$build/bench/minimal_window") ;;
  esac
  taskset -c "$cpus" "$probe" "$root/tests/window/design-sheet.txt" -- "${command[@]}" >"$work/$who.out" ||
    { echo "lesson.sh: the lesson of the $who window failed" >&2; exit 1; }
  echo "== $who ($(basename "${command[0]}"), processors $cpus)"
  grep -v '^sample' "$work/$who.out"
done
if [ -n "$summary" ]; then
  join <(grep -v '^sample' "$work/program.out" | sort) <(grep -v '^sample' "$work/plain.out" | sort) >"$summary"
fi
