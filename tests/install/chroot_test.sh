#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package on a clean Debian 12: installed with apt into a debootstrap chroot of
# bookworm from the mirror this machine uses, the program started there against the X server
# of tests/xserver/with-xserver and closed with Escape, then purged: the chroot's files
# afterwards are those before it was installed, one for one. Needs root (debootstrap, chroot,
# mounts).
#
#   chroot_test.sh SOURCE_DIR
#
# The clean chroots come from tests/install/clean-chroot, made once and kept.
set -uo pipefail
source_dir=${1:?source directory}
title='Действия с натуральными числами'
# shellcheck source=clean-chroot
. "$(dirname "$0")/clean-chroot" chroot
root=$work/root
in_root() { in_chroot "$root" "$@"; }

unpack_release "$root"
bind /proc "$root/proc"
bind /tmp/.X11-unix "$root/tmp/.X11-unix"

# Everything but what apt and dpkg keep for themselves, and the places of the running system.
files() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./dev -o -path ./sys -o -path ./run -o -path ./tmp \
    -o -path ./var/cache -o -path ./var/log -o -path ./var/lib/apt -o -path ./var/lib/dpkg \) -prune -o -print | sort)
}
# Built without the tests here (the package test runs them), as DEB_BUILD_OPTIONS=nocheck asks:
# none is built or run.
DEB_BUILD_OPTIONS=nocheck DEB_BUILD_PROFILES=nocheck "$source_dir/tools/build-deb" "$work/out" ||
  fail "the packages did not build"
! grep -Eq 'tests passed|Test project' "$work"/out/natural-chains_*_build.log || fail "nocheck did not keep the tests out of the build"
deb=$(ls "$work"/out/natural-chains_*_"$(dpkg --print-architecture)".deb)
cp "$deb" "$root/tmp/"
# What the package needs and recommends first, so that what its own install and purge do shows
# alone (the dependencies' maintainer scripts write files of their own that stay, as they should).
wanted=$(dpkg-deb -f "$deb" Depends)
recommended=$(dpkg-deb -f "$deb" Recommends)
in_root apt-get satisfy -y -qq "$wanted${recommended:+, $recommended}" >"$work/depends.log" 2>&1 ||
  { tail -20 "$work/depends.log" >&2; fail "apt-get cannot satisfy the package's dependencies in a clean bookworm"; }
before=$(files)
in_root apt-get install -y -qq "/tmp/$(basename "$deb")" >"$work/install.log" 2>&1 ||
  { tail -20 "$work/install.log" >&2; fail "apt-get could not install the package in a clean bookworm"; }
echo "installed in a clean bookworm: $(in_root dpkg-query -W -f='${Package} ${Version}' natural-chains), after" \
  "$(grep -c '^Setting up' "$work/depends.log") packages of its dependencies"

# Started there, shown on the X server outside.
chroot "$root" env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" LC_ALL=C.UTF-8 HOME=/root /usr/bin/natural-chains \
  </dev/null >/dev/null 2>"$work/program.err" &
pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name "^$title\$" | head -n 1)
[ -n "$window" ] || fail "the program installed in the chroot showed no window"
sleep 0.5
close_with_escape "$window" "the program in the chroot"
echo "the installed program ran and closed with Escape"

in_root apt-get purge -y -qq natural-chains >"$work/purge.log" 2>&1 || { cat "$work/purge.log" >&2; fail "apt-get purge failed"; }
in_root dpkg-query -W natural-chains >/dev/null 2>&1 && fail "dpkg still knows natural-chains after the purge"
after=$(files)
diff <(echo "$before") <(echo "$after") >"$work/diff" ||
  { sed 's/^/  /' "$work/diff" >&2; fail "the chroot's files differ after the purge"; }
echo "ok: installed, ran and purged in a clean bookworm; $(wc -l <<<"$before") files, the same before and after"
