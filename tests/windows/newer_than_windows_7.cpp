// SPDX-License-Identifier: GPL-3.0-or-later
// A program that does not load on Windows 7: it imports a function the headers date to Windows 8,
// one they declare as if Windows 7 had it, and one of a DLL Windows 7 lacks. The import check
// must name all three.
#define _WIN32_WINNT 0x0A00
#define NTDDI_VERSION 0x0A000000
#include <windows.h>
#include <shellscalingapi.h>

int main() {
    POINTER_INPUT_TYPE type = PT_POINTER;
    GetPointerType(0, &type);
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    UINT x = 0, y = 0;
    GetDpiForMonitor(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), MDT_EFFECTIVE_DPI, &x, &y);
    return static_cast<int>(now.dwLowDateTime & 1) + static_cast<int>(x) + static_cast<int>(type);
}
