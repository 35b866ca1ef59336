// SPDX-License-Identifier: GPL-3.0-or-later
// Where a window's client area lies on the screen, in the screen's own pixels, for the tests
// under Wine: what the frame around it takes differs with the scale, the client area does not
// lie about it.
//
//   client_area.exe TITLE      prints "left top width height"
//
// Exit status 0 when the window was found, 1 otherwise.

#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: client_area.exe TITLE\n");
        return 2;
    }
    // Otherwise a scaled desktop would answer in 96-dpi units for a program that draws in pixels.
    SetProcessDPIAware();
    HWND window = FindWindowW(nullptr, argv[1]);
    RECT client{};
    POINT origin{0, 0};
    if (window == nullptr || !GetClientRect(window, &client) || !ClientToScreen(window, &origin)) {
        // The title is Russian, which the console of a Windows program may not show.
        std::fprintf(stderr, "client_area: no window with the title given\n");
        return 1;
    }
    std::printf("%ld %ld %ld %ld\n", origin.x, origin.y, client.right - client.left, client.bottom - client.top);
    return 0;
}
