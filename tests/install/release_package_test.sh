#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# make package RELEASE=...: tools/build-deb --release builds the Debian package for another
# Debian release in a clean chroot of it, so one admin machine serves both. What it leaves must
# be that release's: built against its Qt (the .buildinfo's Build-Depends), its display-free
# tests run there, and its libraries' names in Depends (Debian 13's 64-bit time names).
# Needs root.
#
#   release_package_test.sh SOURCE_DIR RELEASE      (trixie, bookworm)
set -uo pipefail
source_dir=${1:?source directory}
release=${2:?release}
# shellcheck source=clean-chroot
. "$(dirname "$0")/clean-chroot" "package-$release"
case $release in
  bookworm) qt=6.4 core=libqt6core6 ;;
  trixie) qt=6.8 core=libqt6core6t64 ;;
  *) fail "no expectations for $release" ;;
esac

"$source_dir/tools/build-deb" --release "$release" "$work/out" >"$work/build-deb.log" 2>&1 ||
  { tail -40 "$work/build-deb.log" >&2; fail "tools/build-deb --release $release failed"; }
cat "$work/build-deb.log"
deb=$(ls "$work"/out/natural-chains_*_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no package in $(ls "$work/out" | tr '\n' ' ')"
for kind in changes buildinfo; do ls "$work"/out/natural-chains_*."$kind" >/dev/null 2>&1 || fail "no .$kind written"; done
grep -Eq "^ qt6-base-dev \(= $qt[.]" "$work"/out/natural-chains_*.buildinfo ||
  fail "not built against Qt $qt: $(grep -A0 ' qt6-base-dev ' "$work"/out/natural-chains_*.buildinfo)"
depends=$(dpkg-deb -f "$deb" Depends)
grep -Eq "(^|, )$core( |,|$)" <<<"$depends" || fail "Depends names no $core: $depends"
grep -Eq '^[0-9]+% tests passed, 0 tests failed out of [1-9]' "$work"/out/natural-chains_*_build.log ||
  fail "the build ran no tests in $release"
echo "ok: built for $release against Qt $qt, its tests passed there; Depends: $depends"
