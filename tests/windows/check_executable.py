#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What the Windows executable carries, read with mingw-w64's binutils: a 32-bit GUI program
that imports only DLLs of Windows itself, with the application icon, version information in
Russian and the manifest of an x86 program for Windows 7 to 11. Whether each import is there on
Windows 7 is check_windows7_imports.py's part.

    check_executable.py OBJDUMP WINDRES PROGRAM.exe VERSION TITLE
"""

import os
import re
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

# Every DLL a Windows 7 installation has; anything else (a C++ runtime, Qt, a thread
# library) would have to travel with the program.
SYSTEM_DLLS = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "d3d9.dll", "dwmapi.dll", "gdi32.dll", "imm32.dll",
    "kernel32.dll", "msvcrt.dll", "netapi32.dll", "ole32.dll", "oleaut32.dll", "opengl32.dll", "setupapi.dll",
    "shell32.dll", "shlwapi.dll", "user32.dll", "userenv.dll", "uxtheme.dll", "version.dll", "winmm.dll",
    "ws2_32.dll", "wtsapi32.dll",
}
ICON_SIDES = {16, 24, 32, 48, 256}
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10 and 11",
}


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def decoded(rc_string):
    """The text of an .rc string as windres writes it: "..." or L"..." with \\xNNNN escapes."""
    body = rc_string[2:-1] if rc_string.startswith("L") else rc_string[1:-1]
    return re.sub(r"\\x([0-9a-fA-F]{4})", lambda m: chr(int(m.group(1), 16)), body)


def compiled_resources(windres, program):
    """The program's resources as {(type, name): bytes}, read from windres's binary .res
    output, whose layout is fixed (unlike its .rc text, which guesses how to show data)."""
    with tempfile.TemporaryDirectory() as folder:
        res = os.path.join(folder, "program.res")
        subprocess.run([windres, "-i", program, "-O", "res", "-o", res], check=True, capture_output=True)
        with open(res, "rb") as file:
            data = file.read()
    resources = {}
    offset = 0
    while offset + 8 <= len(data):
        size, header = struct.unpack_from("<II", data, offset)
        fields = offset + 8
        type_id, fields = resource_id(data, fields)
        name, fields = resource_id(data, fields)
        body = offset + header
        if size:
            resources[(type_id, name)] = data[body:body + size]
        offset = (body + size + 3) & ~3
    return resources


def resource_id(data, offset):
    """A .res header's type or name: 0xFFFF and a number, or a NUL-ended UTF-16 string."""
    if struct.unpack_from("<H", data, offset)[0] == 0xFFFF:
        return struct.unpack_from("<H", data, offset + 2)[0], offset + 4
    end = offset
    while struct.unpack_from("<H", data, end)[0]:
        end += 2
    name = data[offset:end].decode("utf-16-le")
    return name, (end + 2 + 3) & ~3


def main(objdump, windres, program, version, title):
    headers = subprocess.run([objdump, "-p", program], check=True, capture_output=True, text=True).stdout
    check("file format pei-i386" in headers, "not a 32-bit (i386) Windows executable")
    subsystem = re.search(r"^Subsystem\s+0*(\d+)", headers, re.M)
    check(subsystem and subsystem.group(1) == "2", "not a GUI program (subsystem 2): it would open a console")
    imports = {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}
    foreign = sorted(imports - SYSTEM_DLLS)
    check(not foreign, f"imports DLLs that Windows does not have: {', '.join(foreign)}")
    print(f"imports {len(imports)} DLLs, all of Windows itself")

    resources = compiled_resources(windres, program)
    group = resources.get((14, "IDI_ICON1"))  # RT_GROUP_ICON
    check(group, "no application icon IDI_ICON1")
    count, = struct.unpack_from("<H", group, 4)
    entries = [struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i) for i in range(count)]
    sides = {width or 256 for width, _, _, _, _, bits, _, _ in entries if bits == 32}
    check(ICON_SIDES <= sides, f"the icon has sides {sorted(sides)}, not all of {sorted(ICON_SIDES)}")
    print(f"icon: {sorted(sides)} pixels, 32 bits")

    rc = subprocess.run([windres, "-i", program, "-O", "rc"], check=True, capture_output=True, text=True).stdout
    values = {name: decoded(text) for name, text in re.findall(r'VALUE "(\w+)", (L?"[^"]*")', rc)}
    check(values.get("FileDescription") == title, f"FileDescription is {values.get('FileDescription')!r}")
    check(values.get("ProductVersion") == version and values.get("FileVersion") == version,
          f"the version is {values.get('ProductVersion')!r}, not {version}")
    check(title in values.get("ProductName", ""), f"ProductName is {values.get('ProductName')!r}")
    check(re.search(r'VALUE "Translation", 0x419, 1200', rc), "the version information is not Russian in Unicode")
    print(f"version information: {values['ProductName']} {values['ProductVersion']}")

    manifest = resources.get((24, 1))  # RT_MANIFEST
    check(manifest, "no application manifest (resource 1 of type 24)")
    root = ElementTree.fromstring(manifest)
    text = ElementTree.tostring(root, encoding="unicode")
    check("Microsoft.Windows.Common-Controls" in text and 'version="6.0.0.0"' in text,
          "the manifest does not ask for version 6 of the common controls")
    identity = next(e for e in root if e.tag.endswith("assemblyIdentity"))
    check(identity.get("processorArchitecture") == "x86",
          f"the manifest's processor is {identity.get('processorArchitecture')!r}, not x86")
    named = {e.get("Id").lower() for e in root.iter() if e.tag.endswith("supportedOS")}
    missing = [name for id, name in SUPPORTED_OS.items() if id not in named]
    check(not missing, f"the manifest does not name Windows {', '.join(missing)}")
    aware = [e.text.strip().lower() for e in root.iter() if e.tag.endswith("}dpiAware")]
    check(aware == ["true/pm"], f"dpiAware is {aware}: Windows 7 to 8.1 read only it")
    awareness = [e.text for e in root.iter() if e.tag.endswith("dpiAwareness")]
    check(awareness and awareness[0].startswith("PerMonitorV2"), f"DPI awareness is {awareness}")
    print(f"manifest: x86, common controls 6, Windows 7 to 11, dpiAware {aware[0]}, dpiAwareness {awareness[0]}")

if __name__ == "__main__":
    if len(sys.argv) != 6:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    try:
        main(*sys.argv[1:])
    except (Failure, subprocess.SubprocessError, ElementTree.ParseError) as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)
    print("ok: the executable")
