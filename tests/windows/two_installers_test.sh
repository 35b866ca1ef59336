#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The setup program and the MSI on one machine: whichever comes second takes the other's
# installation over (removes it first), so that Apps & features shows one entry at every moment
# and the last installer's uninstall leaves nothing. Both orders, on 64-bit Windows 10 under
# Wine. Runs inside tests/xserver/with-xserver.
#
#   two_installers_test.sh silent  SETUP.exe PACKAGE.msi
#   two_installers_test.sh dialogs SETUP.exe PACKAGE.msi SCREEN_PLACE.exe
#
# silent:  as GPO, SCCM or a technician's script installs (/S, /qn)
# dialogs: as a teacher does, pressing through the setup program's pages and its uninstaller's,
#          msiexec with its own windows: the setup program's question before it removes the
#          MSI (Cancel leaves everything as it was, status 1602; OK takes it over)
set -uo pipefail
mode=${1:?silent or dialogs}
setup=${2:?setup.exe}
msi=${3:?package.msi}
screen_place=${4:-}
title='Действия с натуральными числами'
# shellcheck source=../xserver/program-fixture
. "$(dirname "$0")/../xserver/program-fixture" two-installers
. "$(dirname "$0")/wine-env"
export WINEPREFIX=$work/prefix
trap 'timeout 20 wineserver -k 2>/dev/null; cleanup' EXIT
"$(dirname "$0")/make-wine-prefix" "$WINEPREFIX" x11 windows10-64 || fail "cannot make the Wine prefix"
c=$WINEPREFIX/drive_c
software='Software\WOW6432Node'
installed=$c/'Program Files (x86)'/natural-chains
# shellcheck source=installer-fixture
. "$(dirname "$0")/installer-fixture"
product=$(msiinfo export "$msi" Property | sed -n 's/^ProductCode\t\([^\r]*\).*/\1/p')
[ -n "$product" ] || fail "the MSI has no ProductCode"

# Presses, as a user would, the shown and enabled control (a button of a dialog) whose text is
# one of $1 ("A|B": English or Russian, as Windows' language gives), within a minute.
press() {
  local place left top width height
  for _ in $(seq 120); do
    place=$(wine "$screen_place" control "$1" 2>/dev/null | tr -d '\r')
    [ -n "$place" ] && break
    sleep 0.5
  done
  [ -n "$place" ] || { xwininfo -root -tree | grep -E '^ +0x.*"' >&2; fail "no control '$1' came $2"; }
  read -r left top width height <<<"$place"
  # Not --sync: the next page's button is often where the pointer already is, and xdotool
  # would wait for a move that does not come.
  xdotool mousemove $((left + width / 2)) $((top + height / 2)) click 1
  echo "$SECONDS s: pressed '$1' $2"
}
# Waits up to a minute for the installer $1 started in the background, expecting status $2.
expect_ended() {
  pid=$1
  expect_exit "$2" "$3" 60
}

# install_setup [over-msi]: the setup program, over an MSI's installation when told.
install_setup() {
  if [ "$mode" = silent ]; then
    wine "$setup" /S >"$work/setup.out" 2>&1 || fail "the setup program failed ($?): $(cat "$work/setup.out")"
    wineserver --wait
    return
  fi
  wine "$setup" >"$work/setup.out" 2>&1 &
  local setup_pid=$!
  [ -z "${1:-}" ] || press "OK|ОК" "to let the setup program remove the MSI"
  press "Next >|Далее >" "on the welcome page"
  press "I Agree|Принимаю" "on the licence page"
  press "Install|Установить" "on the folder page"
  # Once the files are in, the finish page, which would start the program; not here.
  press "Run $title|Запустить $title" "on the finish page"
  press "Finish|Готово" "on the finish page"
  expect_ended "$setup_pid" 0 "the setup program"
  # (On this test's own X server: the program's window would be there in a few seconds.)
  ! wait_for_window "$title" 5 >/dev/null || fail "the program was started from the finish page, unasked"
  wineserver --wait
}
# The setup program's question over an MSI's installation, answered Cancel: nothing changes.
cancel_setup_over_msi() {
  local was
  was=$(snapshot)
  wine "$setup" >"$work/setup.out" 2>&1 &
  local setup_pid=$!
  press "Cancel|Отмена" "to refuse the MSI's removal"
  expect_ended "$setup_pid" 1602 "the setup program cancelled"
  wineserver --wait
  [ "$(snapshot)" = "$was" ] || fail "the cancelled setup program changed: $(diff <(echo "$was") <(snapshot))"
}
uninstall_setup() {
  if [ "$mode" = silent ]; then
    uninstall_setup_in_place
    return
  fi
  # From Apps & features: the uninstaller starts a copy of itself outside the folder and ends.
  wine "$installed/uninstall.exe" >"$work/setup.out" 2>&1 || fail "the uninstaller did not start ($?)"
  press "Uninstall|Удалить" "on the uninstaller's confirmation page"
  press "Close|Закрыть" "once the uninstaller is done"
  for _ in $(seq 60); do
    [ -e "$installed" ] || break
    sleep 0.5
  done
  wineserver --wait
}
msiexec() {  # msiexec /i|/x WHAT
  local ui=/qn
  [ "$mode" = silent ] || ui=
  # shellcheck disable=SC2086 # no UI option when the dialogs are wanted
  wine msiexec "$1" "$(winepath -w "$msi")" $ui >"$work/msi.out" 2>&1 || fail "msiexec $1 $ui failed ($?): $(cat "$work/msi.out")"
  wineserver --wait
}
expect_entry() {  # expect_entry KEY WHEN: Apps & features shows one entry, that one
  local shown
  shown=$(entries)
  [ "$shown" = "$1" ] || fail "Apps & features shows [$(tr '\n' ' ' <<<"$shown")] $2, not $1 alone"
  [ -s "$installed/natural-chains.exe" ] || fail "no program installed $2"
}

before=$(snapshot)
[ -z "$(entries)" ] || fail "an entry before anything was installed"

msiexec /i
expect_entry "$product" "after the MSI"
[ "$mode" = silent ] || cancel_setup_over_msi
install_setup over-msi
expect_entry natural-chains "after the setup program over the MSI"
[ -s "$installed/uninstall.exe" ] || fail "the setup program over the MSI left no uninstaller"
uninstall_setup
[ -z "$(entries)" ] || fail "entries after the uninstall: $(entries | tr '\n' ' ')"
expect_nothing_left "$before" "$product"
echo "MSI, then setup program over it: one entry at each step, nothing left after the setup's uninstall"

install_setup
expect_entry natural-chains "after the setup program"
msiexec /i
expect_entry "$product" "after the MSI over the setup program"
[ ! -e "$installed/uninstall.exe" ] || fail "the MSI over the setup program left its uninstaller"
msiexec /x
[ -z "$(entries)" ] || fail "entries after the MSI's uninstall: $(entries | tr '\n' ' ')"
expect_nothing_left "$before" "$product"
[ ! -e "$installed" ] || fail "the program's folder is left: $(ls "$installed")"
echo "setup program, then MSI over it: one entry at each step, nothing left after the MSI's uninstall"
echo "ok"
