#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The tests on real servers, on the servers, desktops and screen reader of another Debian
# release: in a clean chroot of it (tests/install/clean-chroot) the release tarball is
# unpacked, tools/install-deps installs what building, running and these tests need, and
# every suite but the Windows one is built; then the suites that start X servers, window
# managers, compositors and Orca run there (the chroot tests themselves stay outside). The
# display-free suites run in that release by the source package's build
# (source_package_test.sh). Needs root.
#
#   release_suites_test.sh SOURCE_DIR RELEASE      (trixie, bookworm)
set -uo pipefail
source_dir=${1:?source directory}
release=${2:?release}
# shellcheck source=clean-chroot
. "$(dirname "$0")/clean-chroot" "suites-$release"
jobs=$(nproc)
root=$work/root
# The chroot's root a mount point of its own (unshare and bwrap-like helpers ask), with the
# devices, shared memory (Wayland buffers), pseudo-terminals and a /tmp of its own.
mkdir -p "$root"
bind "$root" "$root"
unpack_release "$root" "$release"
mount_proc "$root"
bind /dev/pts "$root/dev/pts"
bind /dev/shm "$root/dev/shm"
mount -t tmpfs tmpfs "$root/tmp" && mounted+=("$root/tmp") || fail "cannot mount a /tmp in the chroot"
cp /etc/resolv.conf "$root/etc/resolv.conf"

"$source_dir/tools/make-dist" "$work/dist" >"$work/dist.log" 2>&1 || { cat "$work/dist.log" >&2; fail "make-dist failed"; }
tar -C "$root/root" -xJf "$work"/dist/natural-chains-*.tar.xz || fail "cannot unpack the release tarball"
tree=/root/$(cd "$root/root" && ls -d natural-chains-*)
# A log without the passed tests and the desktop portal's complaints (it is started on the
# session bus of each desktop test and finds no portal back end there).
shown() {
  grep -vE '^ *Start +[0-9]+:|^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed |xdg-desktop-portal|portal\.desktop|^\(xdg-desktop-portal-gtk|^ *$' "$1"
}
step() {  # WHAT LOG COMMAND: runs COMMAND in the tree in the chroot
  local what=$1 log=$2
  shift 2
  started=$(date +%s)
  in_chroot "$root" sh -c "cd $tree && $*" </dev/null >"$work/$log" 2>&1 ||
    { shown "$work/$log" | tail -300 >&2; fail "$what failed on $release"; }
  echo "$release: $what in $(($(date +%s) - started)) s"
}
step "installing make" make.log apt-get install -y -qq --no-install-recommends make
step "tools/install-deps build run tests real-environment" deps.log tools/install-deps build run tests real-environment
grep '^install-deps: ' "$work/deps.log"
step "configuring every suite but the Windows one" configure.log \
  cmake --preset default -DNATURAL_CHAINS_TESTS=every-but-windows
step "building" build.log cmake --build --preset default -j "$jobs"
# The labels of the suites on real servers; the chroot tests need a chroot of their own.
in_chroot "$root" sh -c "cd $tree && ctest --preset default -N -L 'xserver|wayland' -E '^install[.]'" \
  >"$work/listed" 2>&1 || { cat "$work/listed" >&2; fail "ctest cannot list the suites"; }
for wanted in desktops.window_manager.mutter desktops.window_manager.kwin app.orca_reads_the_whole_chain_and_nothing_withheld \
  wayland.gnome_switches_centres_and_restores_even_after_sigkill; do
  grep -q " $wanted\$" "$work/listed" || { cat "$work/listed" >&2; fail "$wanted is not among the suites built on $release"; }
done
step "the suites on real servers" ctest.log \
  ctest --preset default -j "$jobs" -L "'xserver|wayland'" -E "'^install[.]'"
grep -E '^[0-9]+% tests passed' "$work/ctest.log"
echo "ok: on $release's own servers, desktops and screen reader, $(grep -c 'Test *#' "$work/listed") tests pass"
