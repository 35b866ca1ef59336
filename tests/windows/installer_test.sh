#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows installer under Wine, as a school's technician uses it: installed silently, the
# program started from where it went, then uninstalled silently; afterwards the prefix holds
# no file and no registry key that the installation added. On 64-bit Windows 10 the 32-bit
# program goes into the 32-bit Program Files and its uninstall entry into the registry's 32-bit
# view; on 32-bit Windows 7 SP1 into the only ones there are. Runs inside
# tests/xserver/with-xserver (the installed program needs a screen).
#
#   installer_test.sh SETUP.exe|PACKAGE.msi VERSION windows10-64|windows7-32
#
# The NSIS installer runs with /S and its uninstaller with /S from a script that waits for it;
# the MSI, as Group Policy and
# deployment tools install it, with msiexec /i … /qn and msiexec /x … /qn.
set -uo pipefail

setup=${1:?setup.exe}
version=${2:?version}
windows=${3:?windows10-64 or windows7-32}
title='Действия с натуральными числами'
# shellcheck source=../xserver/program-fixture
. "$(dirname "$0")/../xserver/program-fixture" wine-installer
. "$(dirname "$0")/wine-env"
export WINEPREFIX=$work/prefix
trap 'timeout 20 wineserver -k 2>/dev/null; cleanup' EXIT
"$(dirname "$0")/make-wine-prefix" "$WINEPREFIX" x11 "$windows" || fail "cannot make the Wine prefix"

c=$WINEPREFIX/drive_c
case $windows in
  windows10-64) program_files='Program Files (x86)' software='Software\WOW6432Node' ;;
  *) program_files='Program Files' software=Software ;;
esac
installed=$c/$program_files/natural-chains
windows_folder="C:\\$program_files\\natural-chains"
shortcut=$c/ProgramData/Microsoft/Windows/'Start Menu'/Programs/"$title.lnk"
case $setup in
  *.msi)
    kind=msi
    product=$(msiinfo export "$setup" Property | sed -n 's/^ProductCode\t\([^\r]*\).*/\1/p')
    [ -n "$product" ] || fail "the MSI has no ProductCode"
    # Its texts as Windows shows them: the downgrade refusal, and the summary in Russian.
    refusal=$(msiinfo export "$setup" LaunchCondition | sed -n 's/^NOT WIX_DOWNGRADE_DETECTED\t\([^\r]*\).*/\1/p')
    [[ $refusal == "Уже установлена более новая версия программы «$title»."* ]] ||
      fail "the MSI refuses a downgrade with '$refusal'"
    summary=$(msiinfo suminfo "$setup")
    grep -qx "Comments: .*программы «$title»." <<<"$summary" || fail "the MSI's summary says: $(grep Comments <<<"$summary")"
    grep -qx "Template: Intel;1049" <<<"$summary" || fail "the MSI's summary says: $(grep Template <<<"$summary")"
    key_name=$product
    # Wine's Windows Installer puts a package's Start-menu entries in the user's menu even when
    # the package is per machine (ALLUSERS=1, which Windows follows for the menu too).
    shortcut=$c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/'Start Menu'/Programs/"$title.lnk" ;;
  *) kind=nsis key_name=natural-chains ;;
esac
uninstall_key="HKLM\\$software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$key_name"

# shellcheck source=installer-fixture
. "$(dirname "$0")/installer-fixture"
value() { uninstall_value "$uninstall_key" "$1"; }

before_files=$(snapshot)

if [ "$kind" = msi ]; then
  wine msiexec /i "$(winepath -w "$setup")" /qn >"$work/setup.out" 2>&1 || fail "msiexec /i /qn failed: $(cat "$work/setup.out")"
  files="natural-chains.exe LICENSE.txt README.txt"
else
  wine "$setup" /S >"$work/setup.out" 2>&1 || fail "the silent install failed: $(cat "$work/setup.out")"
  files="natural-chains.exe uninstall.exe LICENSE.txt README.txt"
fi
wineserver --wait
for file in $files; do
  [ -s "$installed/$file" ] || fail "the install has no $file"
done
cmp -s "$installed/natural-chains.exe" "$(dirname "$setup")/natural-chains.exe" || fail "the installed program is not the one built"
[ -s "$shortcut" ] || fail "no Start-menu entry for every user at $shortcut"
[ "$(value DisplayName)" = "$title" ] || fail "Apps & features shows '$(value DisplayName)'"
[ "$(value DisplayVersion)" = "$version" ] || fail "Apps & features says version '$(value DisplayVersion)'"
location=$(value InstallLocation)
[ "${location%\\}" = "$windows_folder" ] || fail "the uninstall key's InstallLocation is '$location', not $windows_folder"
if [ "$kind" = msi ]; then
  # An expandable string, which regedit exports as bytes: asked with reg.
  uninstall=$(wine reg query "$uninstall_key" /v UninstallString 2>/dev/null | tr -d '\r')
  grep -qi "msiexec.exe /X$product" <<<"$uninstall" || fail "the uninstall entry does not remove the MSI: $uninstall"
else
  value QuietUninstallString | grep -q 'uninstall.exe" /S$' || fail "no silent uninstall command: $(value QuietUninstallString)"
fi
grep -q 'github.com/naturalchains/natural-chains' "$installed/README.txt" || fail "README.txt does not say where the source is"
echo "installed: $(cd "$installed" && ls | tr '\n' ' '), the Start-menu entry and the uninstall key"

# The program as installed.
before=$(state)
wine "$windows_folder\\natural-chains.exe" </dev/null >"$work/program.out" 2>"$work/program.err" &
pid=$!
window=$(wait_for_window "$title" 60)
[ -n "$window" ] || fail "the installed program showed no window"
[ "$(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*x[0-9]*\) pixels.*/\1/p')" = 1600x900 ] || fail "the installed program did not switch the screen"
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --sync $((X + 540)) $((Y + 210)) click 1 key Escape
for _ in $(seq 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
wait "$pid" || fail "the installed program exited with $?"
pid=
diff <(echo "$before") <(state) >/dev/null || fail "the installed program did not put the display back"
echo "the installed program ran, switched the screen and put it back"

if [ "$kind" = msi ]; then
  wine msiexec /x "$(winepath -w "$setup")" /qn >"$work/uninstall.out" 2>&1 || fail "msiexec /x /qn failed: $(cat "$work/uninstall.out")"
else
  uninstall_setup_in_place
  # Done when the script returns: nothing waited for here. (Without _?= the uninstaller's copy
  # in the temporary folder, ~nsuN.tmp, still runs then.)
  ! pgrep -f 'nsu[0-9]*\.tmp' >/dev/null || fail "the uninstaller still runs when the uninstall script returns"
  [ ! -e "$installed" ] || fail "the program's folder is still there when the uninstall script returns: $(ls "$installed")"
  wine reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstall key is still there when the uninstall script returns"
fi
expect_nothing_left "$before_files" "${product:-}"
[ ! -e "$installed" ] && [ ! -e "$shortcut" ] || fail "the uninstall left the program's folder or its Start-menu entry"
echo "ok: installed, ran and uninstalled; nothing of it is left"
