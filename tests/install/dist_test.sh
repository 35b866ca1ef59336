#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The release as a maintainer takes it: tools/make-dist run in two clones of this checkout, in
# folders of different names and depths, gives the same tarball bit for bit; it holds the
# tracked files and nothing else (no debian/, no build tree); the source package built from it
# unpacks with dpkg-source and is lintian clean (no error, no warning).
#
#   dist_test.sh SOURCE_DIR VERSION
set -uo pipefail
source_dir=${1:?source dir}
version=${2:?version}
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

git -C "$source_dir" rev-parse HEAD >/dev/null 2>&1 || fail "$source_dir is not a git checkout"
git clone --quiet "$source_dir" "$work/one" || fail "cannot clone $source_dir"
git clone --quiet "$source_dir" "$work/a/much/deeper/second clone" || fail "cannot clone $source_dir again"
# Checked out at another time, as another machine would.
find "$work/a/much/deeper/second clone" -exec touch -h -d '2001-02-03 04:05:06' {} +
for clone in "$work/one" "$work/a/much/deeper/second clone"; do
  (cd "$clone" && umask 077 && tools/make-dist "$clone/out") || fail "make-dist failed in $clone"
done
tarball=natural-chains-$version.tar.xz
one=$work/one/out/$tarball
two="$work/a/much/deeper/second clone/out/$tarball"
cmp "$one" "$two" || fail "the two clones give different tarballs"
echo "the same $tarball from both clones: $(sha256sum <"$one" | cut -c1-16)…, $(stat -c %s "$one") bytes"

listing=$(tar -tJvf "$one") || fail "the tarball does not read"
expected=$(cd "$work/one" && git ls-files | grep -v '^debian/' | sed "s|^|natural-chains-$version/|" | sort)
actual=$(tar -tJf "$one" | grep -v '/$' | sort)
[ "$actual" = "$expected" ] ||
  fail "the tarball's files are not the tracked ones:$(diff <(echo "$expected") <(echo "$actual") | head -n 20 | sed 's/^/\n  /')"
grep -qv ' 0/0 ' <<<"$listing" && fail "an entry is not owned by 0/0: $(grep -v ' 0/0 ' <<<"$listing" | head -n 3)"
# One time for every entry: the newest entry of debian/changelog.
[ "$(awk '{ print $4, $5 }' <<<"$listing" | sort -u | wc -l)" -eq 1 ] || fail "the entries carry different times"

dsc=$(ls "$work/one/out/"*.dsc) || fail "no .dsc written"
(cd "$work" && dpkg-source --extract "$dsc" unpacked >/dev/null) || fail "dpkg-source cannot unpack $dsc"
[ -f "$work/unpacked/debian/control" ] && [ -f "$work/unpacked/CMakeLists.txt" ] ||
  fail "the unpacked source lacks debian/control or CMakeLists.txt"
echo "--- lintian -I -E --pedantic $(basename "$dsc")"
report=$(lintian -I -E --pedantic "$dsc" 2>&1 | grep -v 'running with root privileges')
echo "$report"
grep -q '^[EW]: ' <<<"$report" && fail "lintian finds errors or warnings in the source package"
echo "ok: the tarball and the source package of $version"
