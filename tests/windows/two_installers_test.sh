#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The setup program and the MSI on one machine: whichever comes second takes the other's
# installation over (removes it first, silently), so that Apps & features shows one entry at
# every moment and the last installer's uninstall leaves nothing. Both orders, silently (/S,
# /qn), on 64-bit Windows 10 under Wine. Runs inside tests/xserver/with-xserver.
#
#   two_installers_test.sh SETUP.exe PACKAGE.msi
set -uo pipefail
setup=${1:?setup.exe}
msi=${2:?package.msi}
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

install_setup() { wine "$setup" /S >"$work/setup.out" 2>&1 || fail "the setup program failed ($?): $(cat "$work/setup.out")"; wineserver --wait; }
install_msi() { wine msiexec /i "$(winepath -w "$msi")" /qn >"$work/msi.out" 2>&1 || fail "msiexec /i /qn failed ($?): $(cat "$work/msi.out")"; wineserver --wait; }
expect_entry() {  # expect_entry KEY WHEN: Apps & features shows one entry, that one
  local shown
  shown=$(entries)
  [ "$shown" = "$1" ] || fail "Apps & features shows [$(tr '\n' ' ' <<<"$shown")] $2, not $1 alone"
  [ -s "$installed/natural-chains.exe" ] || fail "no program installed $2"
}

before=$(snapshot)
[ -z "$(entries)" ] || fail "an entry before anything was installed"

install_msi
expect_entry "$product" "after the MSI"
install_setup
expect_entry natural-chains "after the setup program over the MSI"
[ -s "$installed/uninstall.exe" ] || fail "the setup program over the MSI left no uninstaller"
uninstall_setup_in_place
[ -z "$(entries)" ] || fail "entries after the uninstall: $(entries | tr '\n' ' ')"
expect_nothing_left "$before" "$product"
echo "MSI, then setup program over it: one entry at each step, nothing left after the setup's uninstall"

install_setup
expect_entry natural-chains "after the setup program"
install_msi
expect_entry "$product" "after the MSI over the setup program"
[ ! -e "$installed/uninstall.exe" ] || fail "the MSI over the setup program left its uninstaller"
wine msiexec /x "$(winepath -w "$msi")" /qn >"$work/uninstall.out" 2>&1 || fail "msiexec /x /qn failed: $(cat "$work/uninstall.out")"
wineserver --wait
[ -z "$(entries)" ] || fail "entries after the MSI's uninstall: $(entries | tr '\n' ' ')"
expect_nothing_left "$before" "$product"
[ ! -e "$installed" ] || fail "the program's folder is left: $(ls "$installed")"
echo "setup program, then MSI over it: one entry at each step, nothing left after the MSI's uninstall"
echo "ok"
