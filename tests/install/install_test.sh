#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `cmake --install` into a temporary prefix puts exactly the program's files there, and they
# pass the desktop's own validators.
#
#   install_test.sh BUILD_DIR APP_ID VERSION LIBDIR
set -uo pipefail
build=${1:?build directory}
id=${2:?application id}
version=${3:?version}
libdir=${4:?library directory below the prefix}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=installed_tree.sh
. "$here/installed_tree.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/natural-chains-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; exit 1; }
check_installed_tree "$work/prefix" "$id" "$version" "$libdir" || exit 1
echo "ok: installed into a temporary prefix"
