#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fails unless a Windows executable loads on Windows 7 SP1: a 32-bit (PE32, i386) program whose
every import is there. Windows resolves the whole import table before any code runs, so one
function newer than the system, or one DLL it lacks, keeps the program from starting at all.

Which functions are newer than Windows 7 is derived from mingw-w64's own headers, by their
version guards: every function the program imports is declared once with _WIN32_WINNT and
NTDDI_VERSION set for Windows 7 and once for Windows 10, and one declared only for the later is
newer. A few declarations carry no guard or the wrong one; those functions are named below. The
DLLs must be among those Windows 7 SP1 has. The C runtime (msvcrt.dll) is Windows' own on every
version and is not looked into.

    check_windows7_imports.py OBJDUMP CXX PROGRAM.exe
"""

import re
import subprocess
import sys
import tempfile

# DLLs of Windows 7 SP1 a program of this kind may import; any other fails, among them those
# Windows 7 lacks (shcore.dll, the api-ms-win-core-* sets of Windows 8 and later, WinRT's).
WINDOWS_7_DLLS = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "d2d1.dll", "d3d9.dll", "dwmapi.dll",
    "dwrite.dll", "gdi32.dll", "gdiplus.dll", "imm32.dll", "iphlpapi.dll", "kernel32.dll", "mpr.dll",
    "msimg32.dll", "msvcrt.dll", "netapi32.dll", "ole32.dll", "oleaut32.dll", "opengl32.dll", "rpcrt4.dll",
    "secur32.dll", "setupapi.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "userenv.dll", "usp10.dll",
    "uxtheme.dll", "version.dll", "winmm.dll", "winspool.drv", "ws2_32.dll", "wtsapi32.dll",
}
NOT_LOOKED_INTO = {"msvcrt.dll"}

# Functions of Windows 8 and later that mingw-w64's headers declare without a version guard, or
# with the guard of Windows 7.
MISDATED_IN_HEADERS = {
    "GetSystemTimePreciseAsFileTime", "SetCoalescableTimer", "GetAutoRotationState",
    "GetDisplayAutoRotationPreferences", "GetDisplayAutoRotationPreferencesByProcessId",
    "SetDisplayAutoRotationPreferences",
}

# The headers that declare what those DLLs export.
HEADERS = """
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <aclapi.h>
#include <commctrl.h>
#include <commdlg.h>
#include <dwmapi.h>
#include <imm.h>
#include <lm.h>
#include <mmsystem.h>
#include <ntsecapi.h>
#include <objbase.h>
#include <ole2.h>
#include <oleauto.h>
#include <shellapi.h>
#include <shellscalingapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <userenv.h>
#include <uxtheme.h>
#include <winspool.h>
#include <wtsapi32.h>
"""

WINDOWS_7 = ("0x0601", "0x06010000")
WINDOWS_10 = ("0x0A00", "0x0A00000B")


def imports(objdump, program):
    """(format, {dll: [function, ...]}) as objdump reads the import table."""
    text = subprocess.run([objdump, "-p", program], check=True, capture_output=True, text=True).stdout
    form = re.search(r"file format (\S+)", text)
    table, dll = {}, None
    for line in text.splitlines():
        named = re.match(r"\s*DLL Name: (\S+)", line)
        if named:
            dll = named.group(1).lower()
            table.setdefault(dll, [])
            continue
        entry = re.match(r"\t[0-9a-f]+\t\s*\d+\s+(\S+)", line)
        if entry and dll:
            table[dll].append(entry.group(1))
    return (form.group(1) if form else "?"), table


def undeclared(cxx, names, version):
    """Of names, those the headers do not declare for the Windows version given."""
    winnt, ntddi = version
    source = f"#define _WIN32_WINNT {winnt}\n#define WINVER {winnt}\n#define NTDDI_VERSION {ntddi}\n" + HEADERS
    source += "".join(f"void* check_{k} = reinterpret_cast<void*>(&{name});\n" for k, name in enumerate(names))
    with tempfile.NamedTemporaryFile("w", suffix=".cpp") as unit:
        unit.write(source)
        unit.flush()
        result = subprocess.run([cxx, "-x", "c++", "-fsyntax-only", "-w", "-fmax-errors=0", unit.name],
                                capture_output=True, text=True)
    return {m.group(1) for m in re.finditer(r"[‘'](\w+)[’'] was not declared in this scope", result.stderr)}


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    objdump, cxx, program = sys.argv[1:]
    form, table = imports(objdump, program)
    problems = []
    if form != "pei-i386":
        problems.append(f"the program is {form}, not a 32-bit (pei-i386) one")
    missing_dlls = sorted(d for d in table if d not in WINDOWS_7_DLLS)
    if missing_dlls:
        problems.append("imports DLLs that Windows 7 SP1 does not have: " + ", ".join(missing_dlls))
    looked = sorted({f for d, fs in table.items() if d in WINDOWS_7_DLLS - NOT_LOOKED_INTO for f in fs})
    not_for_7 = undeclared(cxx, looked, WINDOWS_7)
    unknown = undeclared(cxx, sorted(not_for_7), WINDOWS_10)
    newer = sorted((not_for_7 - unknown) | (MISDATED_IN_HEADERS & set(looked)))
    if newer:
        owner = {f: d for d, fs in table.items() for f in fs}
        problems.append("imports functions newer than Windows 7: " + ", ".join(f"{owner[f]}!{f}" for f in newer))
    if unknown:
        problems.append("imports functions the headers do not declare at all, so their age is unknown: " +
                        ", ".join(sorted(unknown)))
    count = sum(len(fs) for fs in table.values())
    if problems:
        for problem in problems:
            print("FAIL: " + problem, file=sys.stderr)
        return 1
    print(f"ok: {form}, {count} functions from {len(table)} DLLs, each there on Windows 7 SP1 "
          f"({len(looked)} checked against the headers' version guards)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
