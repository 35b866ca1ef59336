#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# bench/judge-budgets on results written here: a run within every budget passes; a budget
# missed, and every figure it judges or shows made missing, empty or no number, fails.
#
#   judge_budgets_test.sh JUDGE
set -uo pipefail
judge=${1:?judge-budgets}
work=$(mktemp -d "${TMPDIR:-/tmp}/judge-budgets.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A run within every budget.
good() {
  rm -rf "$work/results"
  mkdir -p "$work/results"
  cat >"$work/results/model.csv" <<'CSV'
name,iterations,real_time,cpu_time,time_unit,bytes_per_second,items_per_second,label,error_occurred,error_message
"BM_Primer_median",10,1520.5,1519,ns,,,,,
CSV
  cat >"$work/results/window.csv" <<'CSV'
name,iterations,real_time,cpu_time,time_unit,bytes_per_second,items_per_second,label,error_occurred,error_message
"BM_Switch_median",5,210.25,209,us,,,,,
CSV
  local way
  for way in in_order back_and_forth; do
    cat <<TXT
switch_form_${way}_mean 900.00
switch_form_${way}_p80 950.00
switch_floor_${way}_mean 1000.00
switch_floor_${way}_p80 1000.00
paint_form_${way}_p50 300.00
paint_form_${way}_p90 390.00
paint_form_${way}_pass_spread 1.200
paint_floor_${way}_pass_spread 1.100
TXT
  done >"$work/results/switch.txt"
  echo "primer_model_mean 3.50" >>"$work/results/switch.txt"
  local figure
  for figure in map_ms paint_ms final_ms rss_kb pss_kb bare_map_ms bare_paint_ms bare_final_ms bare_rss_kb bare_pss_kb; do
    echo "$figure 104 100 104.0 100.0 104.5 100.0 1.04 1.04 1.045"
  done >"$work/results/startup.txt"
  cat >"$work/results/lesson.txt" <<'TXT'
action_ms_end 0.39 0.26
action_ms_start 0.40 0.26
anon_end_kb 10000 9200
anon_start_kb 9700 9200
cpu_ms_per_action 0.38 0.14
rss_end_kb 44500 40500
rss_start_kb 44400 40500
threads_came_and_went 0 0
threads_end 3 3
TXT
}

judge() { "$judge" "$work/results" >"$work/out" 2>&1; }

good
judge || { cat "$work/out" >&2; fail "a run within every budget failed"; }
grep -q FAIL "$work/out" && fail "a run within every budget shows a FAIL row"

# Each budget missed by its figure alone.
for missed in 'switch_form_in_order_mean 1100.00' 'switch_form_back_and_forth_p80 1200.00' \
              'paint_form_in_order_pass_spread 1.600' 'primer_model_mean 20.00'; do
  good
  sed -i "s/^${missed%% *} .*/$missed/" "$work/results/switch.txt"
  judge && fail "the budget of ${missed%% *} was missed, yet the run passed"
done
for figure in final_ms rss_kb; do
  good
  sed -i "s/^$figure .*/$figure 130 100 130.0 100.0 131 100 1.30 1.30 1.31/" "$work/results/startup.txt"
  judge && fail "the budget of $figure was missed, yet the run passed"
done
# Closer misses: the complete frame at 1.06 of the plain window's (at the mean, then at the
# 80th percentile alone), the memory at 1.12.
for missed in 'final_ms 106 100 106.0 100.0 104.0 100.0 1.06 1.06 1.04' 'final_ms 104 100 104.0 100.0 106.0 100.0 1.04 1.04 1.06' \
              'rss_kb 112 100 112.0 100.0 112.0 100.0 1.12 1.12 1.12'; do
  good
  sed -i "s/^${missed%% *} .*/$missed/" "$work/results/startup.txt"
  judge && fail "${missed%% *} at ${missed#* } missed its budget, yet the run passed"
done

# The lesson's budgets, each missed alone: memory at the end 1.12 of the plain window's, the
# last thousand presses 1.2 times as slow as the first, a thread that came and went.
for missed in 'rss_end_kb 45400 40500' 'action_ms_end 0.48 0.26' 'threads_came_and_went 2 0'; do
  good
  sed -i "s/^${missed%% *} .*/$missed/" "$work/results/lesson.txt"
  judge && fail "the lesson's ${missed%% *} at ${missed#* } missed its budget, yet the run passed"
done
# Every figure of the lesson a row judges or shows, broken in either column, or missing.
for figure in $(good; awk '{ print $1 }' "$work/results/lesson.txt"); do
  for column in 2 3; do
    # The plain window's start and end times and thread count are shown only through the
    # program's rows; each is still read.
    case $figure:$column in threads_came_and_went:3) continue ;; esac
    for broken in '' 'oops'; do
      good
      awk -v f="$figure" -v c="$column" -v b="$broken" '$1 == f { $c = b } { print }' "$work/results/lesson.txt" \
        >"$work/lesson" && mv "$work/lesson" "$work/results/lesson.txt"
      judge && fail "lesson.txt's $figure column $column given as '$broken', yet the run passed"
    done
  done
  good
  sed -i "/^$figure /d" "$work/results/lesson.txt"
  judge && fail "lesson.txt without $figure passed"
done

# A figure missing, empty or no number: every name in switch.txt and every column of
# startup.txt that a row judges or shows, each given one of the broken forms in turn.
broken_forms=('' '-' 'oops' 'n/a' 'nan' '1.2.3')
turn=0
next_broken() { broken=${broken_forms[$((turn % ${#broken_forms[@]}))]}; turn=$((turn + 1)); }
for name in $(good; awk '{ print $1 }' "$work/results/switch.txt"); do
  next_broken
  good
  sed -i "s|^$name .*|$name $broken|" "$work/results/switch.txt"
  judge && fail "switch.txt's $name given as '$broken', yet the run passed"
done
for figure in map_ms paint_ms final_ms rss_kb pss_kb bare_map_ms bare_final_ms; do
  # The columns each figure's rows use: the medians for paint and PSS, the means for the
  # bare ones, everything for the budgeted three.
  case $figure in
    paint_ms | pss_kb) columns="2 3" ;;
    bare_*) columns="4 5" ;;
    *) columns="4 5 6 7 8 9 10" ;;
  esac
  for column in $columns; do
    next_broken
    good
    awk -v f="$figure" -v c="$column" -v b="$broken" '$1 == f { $c = b } { print }' "$work/results/startup.txt" \
      >"$work/startup" && mv "$work/startup" "$work/results/startup.txt"
    judge && fail "startup.txt's $figure column $column given as '$broken', yet the run passed"
  done
done

for name in switch_floor_in_order_mean paint_form_back_and_forth_pass_spread primer_model_mean; do
  good
  sed -i "/^$name /d" "$work/results/switch.txt"
  judge && fail "switch.txt without $name passed"
  grep -q 'FAIL (not measured)' "$work/out" || fail "switch.txt without $name: no row says it was not measured"
done
for figure in map_ms paint_ms final_ms rss_kb pss_kb bare_map_ms bare_final_ms; do
  good
  sed -i "/^$figure /d" "$work/results/startup.txt"
  judge && fail "startup.txt without $figure passed"
done
for file in model.csv window.csv switch.txt startup.txt lesson.txt; do
  good
  rm "$work/results/$file"
  judge && fail "the results without $file passed"
done
# A floor of 0 divides by nothing.
good
sed -i 's/^switch_floor_in_order_mean .*/switch_floor_in_order_mean 0.00/' "$work/results/switch.txt"
judge && fail "a floor of 0 passed"

[ "$failures" -eq 0 ] || exit 1
echo "ok: judge-budgets"
