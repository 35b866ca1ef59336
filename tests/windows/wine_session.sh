#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs tests/app/pupil_session.py on the Windows program in a Wine prefix of its own, made on
# this test's X server and removed afterwards: 32-bit Windows 7 SP1, the oldest Windows the
# program is for.
#
#   wine_session.sh PYTHON PUPIL_SESSION PROGRAM.exe DESIGN_SHEET DISPLAY_STATE
set -uo pipefail
python=${1:?python}
session=${2:?pupil_session.py}
shift 2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/natural-chains-wine.XXXXXX") || exit 1
. "$(dirname "$0")/wine-env"
export WINEPREFIX=$prefix
trap 'timeout 20 wineserver -k 2>/dev/null; rm -rf "$prefix"' EXIT
"$(dirname "$0")/make-wine-prefix" "$prefix" x11 windows7-32 || exit 1
"$python" "$session" "$@" --wine
