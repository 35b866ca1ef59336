#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The test namespace gives back what its X servers took: one left running inside it is ended
# by force and leaves no lock file in the shared /tmp (its process number means nothing
# outside, and the display number would stay taken for every later server), while the lock of
# a server outside stays.
#
#   private_namespace_test.sh IN_PRIVATE_NAMESPACE
set -uo pipefail
namespace=${1:?in-private-namespace}
holder=
work=$(mktemp -d /tmp/private-namespace-test.XXXXXX)
cleanup() {
  [ -n "$holder" ] && { kill "$holder" 2>/dev/null; rm -f "/tmp/.X$outside-lock"; }
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -s "$work/server.log" ] && { echo "--- server.log"; tail -15 "$work/server.log"; } >&2
  exit 1
}
free_number() { local n=$1; while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done; echo "$n"; }

# Outside: a live process holding a lock, as a server outside does.
outside=$(free_number 50)
sleep 300 &
holder=$!
printf '%10d\n' "$holder" >"/tmp/.X$outside-lock"

# Inside: a server on the next free number, as an XWayland picks it, left running. (VNC on a
# socket of the test's own: Xtigervnc 1.15 refuses to start with no VNC listener at all.)
# shellcheck disable=SC2016
"$namespace" bash -c '
  n=$1; while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xtigervnc ":$n" -SecurityTypes None -rfbport -1 -rfbunixpath "$2/vnc.socket" -nolisten tcp \
    -geometry 640x480 </dev/null >"$2/server.log" 2>&1 &
  for _ in $(seq 100); do [ -S "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  [ -e "/tmp/.X$n-lock" ] || { echo "no server came on :$n" >&2; exit 1; }
  echo "$n"' inside "$outside" "$work" >"$work/said" || fail "the server inside did not start"
inside=$(tail -n 1 "$work/said")
[ "$inside" != "$outside" ] || fail "the server inside took the number :$outside held outside"
[ ! -e "/tmp/.X$inside-lock" ] || fail "the server ended inside left /tmp/.X$inside-lock"
[ -e "/tmp/.X$outside-lock" ] || fail "the lock held outside (:$outside) went with the namespace"
echo "a server ended inside (:$inside) left no lock; the one held outside (:$outside) stayed"
