#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian packages as a Debian maintainer reviews them: built from debian/ with
# dpkg-buildpackage (tools/build-deb), lintian clean of errors and warnings on the .changes (the
# .deb, its -dbgsym, the .buildinfo), the binary hardened, the copyright file machine-readable
# (DEP-5), the files and dependencies right; then unpacked into a throw-away root with dpkg -x
# (nothing is registered with dpkg), the program started there on the X server of
# tests/xserver/with-xserver and closed with Escape, and the root removed again.
#
#   package_test.sh SOURCE_DIR APP_ID VERSION
set -uo pipefail
source_dir=${1:?source directory}
id=${2:?application id}
version=${3:?version}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=installed_tree.sh
. "$here/installed_tree.sh"
# shellcheck source=../xserver/display-reading
. "$here/../xserver/display-reading"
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

"$source_dir/tools/build-deb" "$work/out" || die "the packages did not build"
debian_version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
# The tests that need no display ran in the build, by dh_auto_test, and passed.
build_log="$work/out/natural-chains_${debian_version}_build.log"
grep -q '^   dh_auto_test' "$build_log" && grep -Eq '^100% tests passed, 0 tests failed out of [1-9][0-9]*$' "$build_log" ||
  die "dh_auto_test did not run the tests, or they failed: $(grep -E 'dh_auto_test|tests passed' "$build_log" | head -n 3)"
echo "--- dh_auto_test in the package build: $(grep -E '^100% tests passed' "$build_log")"
[ "${debian_version%-*}" = "$version" ] || die "debian/changelog is at $debian_version, the project at $version"
arch=$(dpkg --print-architecture)
deb="$work/out/natural-chains_${debian_version}_$arch.deb"
for made in "$deb" "$work/out/natural-chains-dbgsym_${debian_version}_$arch.deb" \
            "$work/out/natural-chains_${debian_version}_$arch.changes" "$work/out/natural-chains_${debian_version}_$arch.buildinfo"; do
  [ -f "$made" ] || die "no $(basename "$made"); made: $(ls "$work/out")"
done

# lintian: not a single error or warning, the informational tags shown.
echo "--- lintian --fail-on error,warning -I --pedantic"
lintian --fail-on error,warning -I --pedantic \
  "$work/out/natural-chains_${debian_version}_$arch.changes" 2>&1 | tee "$work/lintian.out"
[ "${PIPESTATUS[0]}" -eq 0 ] || die "lintian reports errors or warnings"

# The copyright file reads as DEP-5, every paragraph with a licence the file spells out.
/usr/bin/python3 - "$source_dir/debian/copyright" <<'PY' || die "debian/copyright is not machine-readable"
import sys
from debian import copyright
with open(sys.argv[1], encoding="utf-8") as f:
    c = copyright.Copyright(f, strict=True)
standalone = {p.license.synopsis for p in c.all_license_paragraphs()}
for p in c.all_files_paragraphs():
    if not p.license.text and p.license.synopsis not in standalone:
        sys.exit(f"{p.files}: licence {p.license.synopsis} is not spelled out")
print(f"--- debian/copyright: DEP-5, {len(list(c.all_files_paragraphs()))} files paragraphs")
PY

echo "--- dpkg-deb -I $(basename "$deb")"
dpkg-deb -I "$deb"
echo "--- dpkg-deb -c $(basename "$deb")"
dpkg-deb -c "$deb"

[ "$(dpkg-deb -f "$deb" Package)" = natural-chains ] || die "the package is not called natural-chains"
[ "$(dpkg-deb -f "$deb" Version)" = "$debian_version" ] || die "the package's version is not $debian_version"
[ "$(dpkg-deb -f "$deb" Section)" = education ] || die "the package's section is not education"
dpkg-deb -f "$deb" Maintainer | grep -vq noreply || die "the maintainer's address cannot receive mail"
# Every line of the description fits in 80 columns.
dpkg-deb -f "$deb" Description | awk '{ if (length($0) > 79) { print; bad = 1 } } END { exit bad }' ||
  die "a line of the description is 80 columns or more"

# Every package named in Depends (alternatives included), without its version.
depends=$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed -e 's/(.*)//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u)
for wanted in fonts-liberation2 qt6-qpa-plugins; do
  grep -qx "$wanted" <<<"$depends" || die "Depends lacks $wanted: $(dpkg-deb -f "$deb" Depends)"
done
# Qt's Wayland platform, for Wayland sessions without XWayland.
dpkg-deb -f "$deb" Recommends | tr ',' '\n' | sed 's/[[:space:]]//g' | grep -qx qt6-wayland ||
  die "Recommends lacks qt6-wayland: $(dpkg-deb -f "$deb" Recommends)"
# All of them can be had: this machine runs the program, so for every entry it has one of the
# alternatives installed (a package installed for a second architecture too answers once for
# each). The alternatives are the names one thing has on each release (the SVG image plugin).
while read -r entry; do
  found=
  for name in ${entry//|/ }; do
    dpkg-query -W -f='${db:Status-Status}\n' "$name" 2>/dev/null | grep -qx installed && found=1
  done
  [ -n "$found" ] || die "Depends names $entry, of which nothing is installed here"
done < <(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed -e 's/([^)]*)//g' -e 's/[[:space:]]//g' | grep -v '^$')

dpkg -x "$deb" "$work/root" || die "dpkg -x failed"
libdir=lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
check_installed_tree "$work/root/usr" "$id" "$version" "$libdir" || die "the unpacked package is not right"
program="$work/root/usr/bin/natural-chains"
modules="$work/root/usr/$libdir/natural-chains"
for doc in copyright changelog.Debian.gz README.md.gz README.ru.md.gz; do
  [ -s "$work/root/usr/share/doc/natural-chains/$doc" ] || die "the package has no /usr/share/doc/natural-chains/$doc"
done

# Hardened by Debian's flags: every protection Debian 12's dpkg-buildflags gives is in. Its
# toolchain leaves two protections unconfirmable, even for a two-line program built with
# their flags (so no fault of this package's): stack clash ("unknown" without a large frame)
# and control-flow integrity (the C library's start files carry no IBT note).
echo "--- hardening-check usr/bin/natural-chains"
hardening-check "$program" | tee "$work/hardening.out"
for protection in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
                  "Read-only relocations" "Immediate binding"; do
  grep -q "^ $protection: yes" "$work/hardening.out" || die "hardening-check: $protection is not yes"
done
readelf --debug-dump=info "$program" >/dev/null 2>&1
readelf -S "$program" | grep -q '\.debug_info' && die "the binary still has its debug information (it goes to -dbgsym)"

# Each library the program and its modules link comes from a package in Depends.
for binary in "$program" "$modules"/*.so; do
  while read -r library; do
    # The dynamic loader, when it is named (thread-local storage asks it), is listed by its path.
    path=$(ldd "$binary" | awk -v lib="$library" '$1 == lib { print $3 } $1 ~ "/" lib "$" { print $1 }' | head -n 1)
    [ -n "$path" ] || die "ldd cannot find $library for $binary"
    # dpkg knows a library by the path its package ships, with or without the /usr of merged-usr.
    owner=
    for candidate in "$path" "${path#/usr}" "/usr$path"; do
      owner=$(dpkg -S "$candidate" 2>/dev/null | head -n 1 | cut -d: -f1) && [ -n "$owner" ] && break
    done
    [ -n "$owner" ] || die "no package owns $path"
    grep -qx "$owner" <<<"$depends" || die "${binary##*/} links $library from $owner, which Depends does not name"
  done < <(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
done

# The unpacked program runs, shows its icon, and carries the class the menu entry names.
set -m
"$program" </dev/null >"$work/program.out" 2>"$work/program.err" &
pid=$!
set +m
window=$(timeout 20 xdotool search --sync --onlyvisible --name "$title" | head -n 1)
[ -n "$window" ] || die "the unpacked program shows no window titled '$title'"
# Its display switch is guarded by the guard program it ships, found from the program's place.
guard=$(pgrep -P "$pid" -f -- --natural-chains-display-guard | head -n 1)
[ "$(readlink "/proc/$guard/exe" 2>/dev/null)" = "$work/root/usr/libexec/natural-chains/natural-chains-display-guard" ] ||
  die "the program's guard is not the one of the package: $(readlink "/proc/$guard/exe" 2>/dev/null)"
sleep 0.5
# Between the scale steps the pictures are read by Qt's SVG image plugin, which the program
# does not link: Depends names the package it comes in.
plugin="$(qtpaths6 --plugin-dir 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)/imageformats/libqsvg.so"
plugin_package=$(dpkg -S "$plugin" 2>/dev/null | head -n 1 | cut -d: -f1)
grep -qx "${plugin_package:-none}" <<<"$depends" ||
  die "Qt's SVG image plugin ($plugin) comes from ${plugin_package:-no package}, which Depends does not name"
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
read -r x y _ <<<"$(window_geometry "$window")"
xdotool mousemove --sync $((x + 540)) $((y + 190)) key Escape
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && die "the unpacked program still runs after Escape"
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || die "the unpacked program exited with $status after Escape"
grep -q 'left out\|missing' "$work/program.err" && die "the unpacked program lacks a module of its own"

rm -rf "$work/root"
[ ! -e "$work/root" ] || die "the unpacked root could not be removed"
dpkg-query -W natural-chains >/dev/null 2>&1 && die "dpkg now knows natural-chains"
echo "ok: the package builds, unpacks, runs and goes"
