#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when the static library refers to any toolkit symbol, and when it cannot be read at all:
# a listing that failed proves nothing.
#
#   no_toolkit_symbols.sh NM LIBRARY
set -uo pipefail
nm=${1:?nm}
library=${2:?library}
[ -f "$library" ] || { echo "FAIL: $library is missing" >&2; exit 1; }
symbols=$("$nm" -C --undefined-only "$library") || { echo "FAIL: $nm could not list $library" >&2; exit 1; }
[ -n "$symbols" ] || { echo "FAIL: $nm listed no undefined symbol in $library, not even the C++ library's" >&2; exit 1; }
if toolkit=$(grep -E '\bQ[A-Z][A-Za-z]+|qt_' <<<"$symbols"); then
  echo "FAIL: $library refers to toolkit symbols:" >&2
  head -n 20 <<<"$toolkit" >&2
  exit 1
fi
echo "ok: $(wc -l <<<"$symbols") undefined symbols in $(basename "$library"), none of a toolkit"
