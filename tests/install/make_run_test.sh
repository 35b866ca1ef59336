#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A newcomer's first command on a clean Debian 12: the release tarball unpacked in a clean
# bookworm chroot (tests/install/clean-chroot), make installed as the README asks, then
# `make run`. It must install only what building and running need (the groups build and run of
# tools/packages.txt, without their recommends), and the program it built must switch the
# private X server of tests/xserver/with-xserver to 1600x900 and put the mode back on Escape.
# Prints what it installed and how long it took to the window: facts for the README.
#
#   make_run_test.sh SOURCE_DIR
set -uo pipefail
source_dir=${1:?source directory}
title='Действия с натуральными числами'
# shellcheck source=clean-chroot
. "$(dirname "$0")/clean-chroot" make-run
root=$work/root
unpack_release "$root"
mount_proc "$root"
bind /tmp/.X11-unix "$root/tmp/.X11-unix"
screen() { xrandr --verbose | grep -v 'Timestamp:'; }

"$source_dir/tools/make-dist" "$work/dist" >"$work/dist.log" 2>&1 || { cat "$work/dist.log" >&2; fail "make-dist failed"; }
tar -C "$root/root" -xJf "$work"/dist/natural-chains-*.tar.xz || fail "cannot unpack the release tarball"
tree=$(cd "$root/root" && ls -d natural-chains-*)
in_chroot "$root" apt-get install -y -qq make >"$work/make.log" 2>&1 || { tail -20 "$work/make.log" >&2; fail "cannot install make"; }
packages() { in_chroot "$root" dpkg-query -W -f='${db:Status-Status} ${Package}\n' | awk '$1 == "installed" { print $2 }' | sort; }
packages >"$work/packages.before"

before=$(screen)
started=$(date +%s)
chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 DISPLAY="$DISPLAY" \
  sh -c "cd /root/$tree && exec make run" </dev/null >"$work/make-run.log" 2>"$work/program.err" &
pid=$!
window=
for _ in $(seq 3000); do
  window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/make-run.log" >&2; fail "make run ended without a window"; }
  sleep 0.2
done
[ -n "$window" ] || { tail -20 "$work/make-run.log" >&2; fail "make run showed no window in 10 minutes"; }
echo "make run in a clean bookworm showed the window after $(($(date +%s) - started)) s"
sleep 0.5
xrandr | grep -q "^$WITH_XSERVER_OUTPUT connected.* 1600x900+0+0" || fail "the screen is not at 1600x900 while the program runs"
close_with_escape "$window" "make run" "$work/make-run.log"
diff <(echo "$before") <(screen) >"$work/diff" || { cat "$work/diff" >&2; fail "the screen is not as before after Escape"; }

# Only the groups build and run, and all of them.
packages >"$work/packages.after"
comm -13 "$work/packages.before" "$work/packages.after" >"$work/new"
wanted() { "$root/root/$tree/tools/install-deps" --list "$@" || fail "install-deps cannot list $*"; }
# Of alternatives (a|b), one.
for entry in $(wanted build run); do
  found=
  for name in ${entry//|/ }; do grep -qx "$name" "$work/packages.after" && found=1; done
  [ -n "$found" ] || fail "make run did not install ${entry//|/ or }"
done
# Another group's package may come as a dependency of these, but none is asked for.
in_chroot "$root" apt-mark showmanual | sort >"$work/asked"
for name in $(wanted tests real-environment windows packaging release-chroot benchmarks | tr '|' '\n'); do
  grep -qx "${name%%:*}" "$work/new" && grep -qx "${name%%:*}" "$work/asked" &&
    fail "make run installed $name, which only the tests, the Windows build or packaging need"
done
in_chroot "$root" dpkg --print-foreign-architectures | grep -q . && fail "make run added a foreign architecture to dpkg"
grep '^install-deps: ' "$work/make-run.log"
echo "make run in a clean bookworm: $(wc -l <"$work/new") packages installed, $(wc -l <"$work/make-run.log") lines of" \
  "output; the program switched to 1600x900 and put the mode back on Escape"
