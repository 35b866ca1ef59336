#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up time and memory of the program against a plain Qt Widgets window, on a real X
# server. Run it inside tests/xserver/with-xserver (make bench does):
#
#   startup.sh [--wine] BUILD_DIR [RUNS] [SUMMARY_FILE]
#
# Each run starts BUILD_DIR/natural-chains and BUILD_DIR/bench/minimal_window once each, in
# turns that alternate which goes first, through bench/startup_probe: the time from just
# before the exec to the first top-level window being mapped (MapNotify on the root window)
# and to the first drawing into it (the server's DAMAGE report), both read with a monotonic
# clock at ms resolution and better, and to the final frame (the drawing from which on the
# window's pixels stay as they are one second after the first drawing); then RSS
# and PSS from /proc/PID/smaps_rollup at the end of that second. A first run of each warms the
# caches and is not counted. Prints every run, then the median and spread (min-max) of each
# figure, and the ratio to the minimal window as the mean, median and 80th percentile of the
# runs' own ratios, each run's starts being neighbours in time, so a machine that slows down
# for a while slows both. SUMMARY_FILE, when given, gets "figure program minimal mean median
# p80" lines (the two medians, then the three of the ratio).
#
# --wine: BUILD_DIR is the Windows build (make windows): natural-chains.exe and
# bench/minimal_window.exe run under Wine, in a prefix of its own whose server stays up
# between the starts; the probe is the Linux bench build's (STARTUP_PROBE, default
# build-bench/bench/startup_probe). After each start the screen's size and the program's
# record of it are put back, as the probe ends it the hard way.
set -euo pipefail

wine=
if [ "${1:-}" = --wine ]; then
  wine=wine
  shift
fi
build=${1:?build directory}
runs=${2:-15}
summary=${3:-}
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -n "$wine" ]; then
  program=$build/natural-chains.exe
  minimal=$build/bench/minimal_window.exe
  probe=${STARTUP_PROBE:-$root/build-bench/bench/startup_probe}
  command -v wine >/dev/null || { echo "startup.sh: wine is missing" >&2; exit 2; }
else
  program=$build/natural-chains
  minimal=$build/bench/minimal_window
  probe=$build/bench/startup_probe
fi
for binary in "$program" "$minimal" "$probe"; do
  [ -f "$binary" ] || { echo "startup.sh: $binary is missing (make bench, make windows)" >&2; exit 2; }
done
[ -n "${DISPLAY:-}" ] || { echo "startup.sh: no DISPLAY; run it inside tests/xserver/with-xserver" >&2; exit 2; }
# Qt asks for it and complains on stderr without it.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

work=$(mktemp -d "${TMPDIR:-/tmp}/natural-chains-startup.XXXXXX")
trap 'rm -rf "$work"' EXIT

start=()  # the command before the program's path
if [ -n "$wine" ]; then
  . "$root/tests/windows/wine-env"
  export WINEPREFIX=$work/prefix
  trap 'timeout 20 wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
  "$root/tests/windows/make-wine-prefix" "$WINEPREFIX" x11 2>/dev/null ||
    { echo "startup.sh: cannot make a Wine prefix" >&2; exit 1; }
  wineserver -p
  start=(wine)
  screen=$(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*x[0-9]*\) pixels.*/\1/p')
fi
# What a start ended by SIGTERM leaves under Wine: the switched screen and the record of the
# mode to go back to.
put_back() {
  [ -n "$wine" ] || return 0
  xrandr -s "$screen" 2>/dev/null || true
  wine reg delete 'HKCU\Software\natural-chains' /f >/dev/null 2>&1 || true
}

measure() {  # measure NAME BINARY: appends "map paint final rss pss" to $work/NAME
  local line
  line=$("$probe" --settle-ms 1000 -- "${start[@]}" "$2") || { echo "startup.sh: $2 did not start" >&2; exit 1; }
  echo "$line" >>"$work/$1"
  put_back
}

printf '%-4s %-16s %9s %9s %9s %9s %9s\n' run window map_ms paint_ms final_ms rss_kb pss_kb
for run in $(seq 0 "$runs"); do
  order=(program minimal)
  [ $((run % 2)) -eq 1 ] && order=(minimal program)
  for name in "${order[@]}"; do
    binary=${!name}
    if [ "$run" -eq 0 ]; then
      "$probe" --settle-ms 0 -- "${start[@]}" "$binary" >/dev/null
      put_back
      continue
    fi
    measure "$name" "$binary"
    printf '%-4s %-16s %9s %9s %9s %9s %9s\n' "$run" "$name" $(tail -n 1 "$work/$name")
  done
done

# mean, median and p80 of the numbers in file $1, the percentiles interpolated as the switch
# benchmark's are
ratio_stats() {
  sort -g "$1" | awk '{ v[NR] = $1; sum += $1 } END {
    split("0.5 0.8", ps, " ")
    printf "%.2f", sum / NR
    for (k = 1; k <= 2; ++k) {
      at = ps[k] * (NR - 1); low = int(at); high = low + 1 < NR ? low + 1 : low
      printf " %.2f", v[low + 1] + (v[high + 1] - v[low + 1]) * (at - low)
    }
    printf "\n" }'
}

# median and min-max of column $2 of file $1
stats() {
  sort -g -k "$2,$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%s %s %s\n", m, v[1], v[NR] }'
}

echo
printf '%-20s %-24s %-24s %s\n' figure 'program median (min-max)' 'minimal median (min-max)' \
  'ratio per run: mean median p80'
[ -z "$summary" ] || : >"$summary"
column=1
for figure in map_ms paint_ms final_ms rss_kb pss_kb; do
  read -r pm plo phi < <(stats "$work/program" "$column")
  read -r mm mlo mhi < <(stats "$work/minimal" "$column")
  paste -d ' ' "$work/program" "$work/minimal" |
    awk -v c="$column" -v n=5 '{ print $c / $(c + n) }' >"$work/ratios"
  read -r mean median p80 < <(ratio_stats "$work/ratios")
  printf '%-20s %-24s %-24s %s %s %s\n' "$figure" "$pm ($plo-$phi)" "$mm ($mlo-$mhi)" "$mean" "$median" "$p80"
  [ -z "$summary" ] || echo "$figure $pm $mm $mean $median $p80" >>"$summary"
  column=$((column + 1))
done
