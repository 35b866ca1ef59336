#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The release as Debian's tools take it, in a clean chroot of a Debian release
# (tests/install/clean-chroot): autopkgtest builds the source package from the release tarball
# there (installing its Build-Depends, running the tests that need no display by
# dh_auto_test), installs what it built and runs debian/tests/ (the program switches a private
# X server of that release to 1600x900 and back); then that release's lintian finds nothing
# wrong with the packages built. Needs root.
#
#   source_package_test.sh SOURCE_DIR RELEASE      (bookworm, trixie)
set -uo pipefail
source_dir=${1:?source directory}
release=${2:?release}
# shellcheck source=clean-chroot
. "$(dirname "$0")/clean-chroot" "source-package-$release"

"$source_dir/tools/make-dist" "$work/dist" >"$work/dist.log" 2>&1 || { cat "$work/dist.log" >&2; fail "make-dist failed"; }
testbed=$work/testbed
unpack_release "$testbed" "$release"
mount_proc "$testbed"
cp /etc/resolv.conf "$testbed/etc/resolv.conf"
autopkgtest --build-parallel="$(nproc)" --output-dir "$work/results" "$work"/dist/natural-chains_*.dsc \
  -- chroot "$testbed" >"$work/autopkgtest.log" 2>&1
status=$?
grep -E '^   dh_auto_test|^[0-9]+% tests passed|^switched:|^closed by Escape|^switch-and-restore ' "$work/autopkgtest.log"
[ "$status" -eq 0 ] || { tail -40 "$work/autopkgtest.log" >&2; fail "autopkgtest on $release ended with $status"; }
grep -q '^   dh_auto_test' "$work/autopkgtest.log" && grep -Eq '^100% tests passed, 0 tests failed' "$work/autopkgtest.log" ||
  fail "the source package's build on $release ran no tests"
grep -Eq '^switch-and-restore +PASS$' "$work/autopkgtest.log" || fail "debian/tests/switch-and-restore did not pass on $release"

# The release's own lintian on what was built there: no error, no warning.
mkdir -p "$testbed/tmp/built"
find "$work/results" -name 'natural-chains*.deb' -exec cp -t "$testbed/tmp/built/" {} +
ls "$testbed"/tmp/built/natural-chains*.deb >/dev/null 2>&1 ||
  { find "$work/results" >&2; fail "autopkgtest kept no package built on $release"; }
cp "$work"/dist/natural-chains_*.dsc "$work"/dist/natural-chains_*.tar.xz "$testbed/tmp/built/"
in_chroot "$testbed" apt-get install -y -qq --no-install-recommends lintian >"$work/lintian-install.log" 2>&1 ||
  { tail -20 "$work/lintian-install.log" >&2; fail "cannot install lintian on $release"; }
in_chroot "$testbed" sh -c 'lintian --fail-on error,warning /tmp/built/*.deb /tmp/built/*.dsc' \
  >"$work/lintian.out" 2>&1 || { cat "$work/lintian.out" >&2; fail "lintian of $release finds errors or warnings"; }
sed 's/^/  lintian: /' "$work/lintian.out"
echo "ok: in a clean $release the source package builds, passes its tests and its autopkgtest, and lintian finds it clean"
