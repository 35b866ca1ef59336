#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up time and memory of the program against a plain Qt Widgets window, on a real X
# server. Run it inside tests/xserver/with-xserver (make bench does):
#
#   startup.sh [--wine] BUILD_DIR [RUNS] [SUMMARY_FILE]
#
# Each run starts three windows once each, through bench/startup_probe: BUILD_DIR/natural-chains;
# BUILD_DIR/bench/minimal_window, the plain window, which switches the display to 1600 x 900
# before it is shown as the program must (the floor the budgets judge by); and the same plain
# window with --no-switch ("bare"), to show what the switch itself costs. The order turns round
# by one each run. The probe reads the time from just
# before the exec to the first top-level window being mapped (MapNotify on the root window)
# and to the first drawing into it (the server's DAMAGE report), both read with a monotonic
# clock at ms resolution and better, and to the complete frame (the first moment the window's
# pixels, read back at each drawing, equal what they are one second after the first drawing);
# then RSS and PSS from /proc/PID/smaps_rollup at the end of that second, of the window's
# process and every process it started (the program's display guard). A first run of each warms the
# caches and is not counted. Prints every run, then for each figure, against the plain window
# and then against the bare one, the median and spread (min-max) of each, the program's mean
# and 80th percentile against the other's (a machine that slows down for a while slows all
# three alike), and, beside, the mean, median and 80th percentile of the runs' own ratios.
# SUMMARY_FILE, when given, gets "figure program minimal program_mean minimal_mean program_p80
# minimal_p80 ratio_mean ratio_median ratio_p80" lines (the first two the medians), the
# figures against the bare window named bare_map_ms and so on.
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
fi
screen_size() { xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*x[0-9]*\) pixels.*/\1/p'; }
screen=$(screen_size)
read -r found_output found_size found_mm < <("$root/bench/screen-as-found" read)
# What a start ended by SIGTERM leaves under Wine: the switched screen and the record of the
# mode to go back to. On Linux every window puts the screen back itself; one that did not
# would start the next window on a switched screen, so the run stops.
put_back() {
  if [ -z "$wine" ]; then
    local now
    now=$(screen_size)
    [ "$now" = "$screen" ] || { echo "startup.sh: a start left the screen at $now, not $screen" >&2; exit 1; }
    return 0
  fi
  "$root/bench/screen-as-found" put-back "$found_output" "$found_size" "$found_mm" || exit 1
  wine reg delete 'HKCU\Software\natural-chains' /f >/dev/null 2>&1 || true
}

measure() {  # measure NAME COMMAND...: appends "map paint final rss pss" to $work/NAME
  local line name=$1
  shift
  line=$("$probe" --settle-ms 1000 -- "${start[@]}" "$@") || { echo "startup.sh: $* did not start" >&2; exit 1; }
  echo "$line" >>"$work/$name"
  put_back
}

printf '%-4s %-16s %9s %9s %9s %9s %9s\n' run window map_ms paint_ms final_ms rss_kb pss_kb
windows=(program minimal bare)
for run in $(seq 0 "$runs"); do
  # Each run turns the order round by one, so that each window follows each other in turn.
  order=("${windows[@]:$((run % 3))}" "${windows[@]:0:$((run % 3))}")
  for name in "${order[@]}"; do
    case $name in
      program) command=("$program") ;;
      minimal) command=("$minimal") ;;
      bare) command=("$minimal" --no-switch) ;;
    esac
    if [ "$run" -eq 0 ]; then
      "$probe" --settle-ms 0 -- "${start[@]}" "${command[@]}" >/dev/null
      put_back
      continue
    fi
    measure "$name" "${command[@]}"
    printf '%-4s %-16s %9s %9s %9s %9s %9s\n' "$run" "$name" $(tail -n 1 "$work/$name")
  done
done

# mean, median, p80, min and max of column $2 (default 1) of file $1, the percentiles
# interpolated as the switch benchmark's are
distribution() {
  sort -g -k "${2:-1},${2:-1}" "$1" | awk -v c="${2:-1}" '{ v[NR] = $c; sum += $c } END {
    split("0.5 0.8", ps, " ")
    m = sum / NR; printf (m >= 1000 ? "%.0f" : "%.2f"), m
    for (k = 1; k <= 2; ++k) {
      at = ps[k] * (NR - 1); low = int(at); high = low + 1 < NR ? low + 1 : low
      q = v[low + 1] + (v[high + 1] - v[low + 1]) * (at - low)
      printf (q >= 1000 ? " %.0f" : " %.2f"), q
    }
    printf " %s %s\n", v[1], v[NR] }'
}

# summarise OTHER PREFIX: the program against the window OTHER, figure by figure; the
# summary lines' figures get PREFIX
summarise() {
  echo
  printf '%-10s %-24s %-24s %-17s %-17s %s\n' figure 'program median (min-max)' "$1 median (min-max)" \
    "mean: program/$1" "p80: program/$1" 'ratio per run: mean median p80'
  local column=1 figure
  for figure in map_ms paint_ms final_ms rss_kb pss_kb; do
    read -r pmean pm pp80 plo phi < <(distribution "$work/program" "$column")
    read -r mmean mm mp80 mlo mhi < <(distribution "$work/$1" "$column")
    paste -d ' ' "$work/program" "$work/$1" |
      awk -v c="$column" -v n=5 '{ print $c / $(c + n) }' >"$work/ratios"
    read -r mean median p80 _ < <(distribution "$work/ratios")
    printf '%-10s %-24s %-24s %-17s %-17s %s %s %s\n' "$figure" "$pm ($plo-$phi)" "$mm ($mlo-$mhi)" \
      "$pmean/$mmean" "$pp80/$mp80" "$mean" "$median" "$p80"
    [ -z "$summary" ] || echo "$2$figure $pm $mm $pmean $mmean $pp80 $mp80 $mean $median $p80" >>"$summary"
    column=$((column + 1))
  done
}
[ -z "$summary" ] || : >"$summary"
summarise minimal ""
summarise bare bare_
