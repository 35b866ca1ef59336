#!/usr/bin/env bash
# The Debian package: built with CPack, its files and dependencies checked, unpacked into a
# throw-away root with dpkg -x (nothing is registered with dpkg, so it works as root and as
# anyone else and leaves the machine as it was), the unpacked program started on the X server
# that tests/xserver/with-xserver set up and closed with Escape, and the root removed again.
#
#   package_test.sh CPACK_CONFIG APP_ID VERSION
set -uo pipefail
config=${1:?CPackConfig.cmake}
id=${2:?application id}
version=${3:?version}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=installed_tree.sh
. "$here/installed_tree.sh"
title='Действия с натуральными числами'

work=$(mktemp -d "${TMPDIR:-/tmp}/natural-chains-package.XXXXXX")
pid=
cleanup() {
  [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
die() {
  fail "$*"
  [ -s "$work/program.err" ] && { echo "--- program's stderr"; cat "$work/program.err"; } >&2
  exit 1
}

dpkg-query -W natural-chains >/dev/null 2>&1 && die "natural-chains is installed on this machine already"

cpack --config "$config" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; die "cpack failed"; }
deb="$work/out/natural-chains_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || die "no $(basename "$deb"); cpack made: $(ls "$work/out")"
echo "--- dpkg-deb -I $(basename "$deb")"
dpkg-deb -I "$deb"
echo "--- dpkg-deb -c $(basename "$deb")"
dpkg-deb -c "$deb"

[ "$(dpkg-deb -f "$deb" Package)" = natural-chains ] || die "the package is not called natural-chains"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || die "the package's version is not $version"

# Every package named in Depends (alternatives included), without its version.
depends=$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed -e 's/(.*)//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u)
for wanted in fonts-liberation2 qt6-qpa-plugins; do
  grep -qx "$wanted" <<<"$depends" || die "Depends lacks $wanted: $(dpkg-deb -f "$deb" Depends)"
done
# All of them exist: this machine runs the program, so it has every one installed.
for name in $depends; do
  dpkg-query -W -f='${db:Status-Status}' "$name" 2>/dev/null | grep -qx installed ||
    die "Depends names $name, which is not installed here"
done

dpkg -x "$deb" "$work/root" || die "dpkg -x failed"
check_installed_tree "$work/root/usr" "$id" "$version" || die "the unpacked package is not right"
program="$work/root/usr/bin/natural-chains"

# Each library the program links comes from a package in Depends.
while read -r library; do
  path=$(ldd "$program" | awk -v lib="$library" '$1 == lib { print $3 }')
  [ -n "$path" ] || die "ldd cannot find $library"
  # dpkg knows a library by the path its package ships, with or without the /usr of merged-usr.
  owner=
  for candidate in "$path" "${path#/usr}" "/usr$path"; do
    owner=$(dpkg -S "$candidate" 2>/dev/null | head -n 1 | cut -d: -f1) && [ -n "$owner" ] && break
  done
  [ -n "$owner" ] || die "no package owns $path"
  grep -qx "$owner" <<<"$depends" || die "the program links $library from $owner, which Depends does not name"
done < <(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')

# The unpacked program runs, shows its icon, and carries the class the menu entry names.
set -m
"$program" </dev/null >"$work/program.out" 2>"$work/program.err" &
pid=$!
set +m
window=$(timeout 20 xdotool search --sync --onlyvisible --name "$title" | head -n 1)
[ -n "$window" ] || die "the unpacked program shows no window titled '$title'"
sleep 0.5
wm_class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = //p')
expected_class="\"natural-chains\", \"$(desktop_key "$work/root/usr/share/applications/$id.desktop" StartupWMClass)\""
echo "--- xprop WM_CLASS: $wm_class"
[ "$wm_class" = "$expected_class" ] || die "WM_CLASS is $wm_class, not $expected_class (the .desktop's StartupWMClass)"
icons=$(xprop -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
echo "--- xprop _NET_WM_ICON: $icons"
for size in 16 32 48; do
  grep -q "Icon ($size x $size)" <<<"$icons" || die "_NET_WM_ICON has no $size x $size icon: $icons"
done
# Real input through XTEST, with the pointer over the window, which gives it the keyboard.
geometry=$(xwininfo -id "$window")
x=$(sed -n 's/ *Absolute upper-left X: *//p' <<<"$geometry")
y=$(sed -n 's/ *Absolute upper-left Y: *//p' <<<"$geometry")
xdotool mousemove --sync $((x + 540)) $((y + 190)) key Escape
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && die "the unpacked program still runs after Escape"
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || die "the unpacked program exited with $status after Escape"

rm -rf "$work/root"
[ ! -e "$work/root" ] || die "the unpacked root could not be removed"
dpkg-query -W natural-chains >/dev/null 2>&1 && die "dpkg now knows natural-chains"
echo "ok: the package builds, unpacks, runs and goes"
