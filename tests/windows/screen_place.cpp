// SPDX-License-Identifier: GPL-3.0-or-later
// Where something lies on the screen, in the screen's own pixels, for the tests under Wine that
// look and press as a user would (with xdotool, on the X server Wine draws on):
//
//   screen_place.exe window TITLE        the client area of the window titled TITLE
//   screen_place.exe control TEXT[|TEXT…] a shown, enabled control of any window whose text,
//                                        without its '&' marks, is one of those given (a
//                                        dialog's button, in one language or the other)
//
// Prints "left top width height"; exit status 0 when found, 1 when not, 2 on a wrong call.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void Print(RECT screen) {
    std::printf("%ld %ld %ld %ld\n", screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top);
}

struct Search {
    std::vector<std::wstring> texts;
    HWND found = nullptr;
};

std::wstring TextOf(HWND control) {
    wchar_t text[256] = {};
    GetWindowTextW(control, text, 256);
    std::wstring shown;
    for (const wchar_t* at = text; *at != L'\0'; ++at)
        if (*at != L'&') shown += *at;
    return shown;
}

BOOL CALLBACK LookAtControl(HWND control, LPARAM search) {
    auto& wanted = *reinterpret_cast<Search*>(search);
    if (!IsWindowVisible(control) || !IsWindowEnabled(control)) return TRUE;
    const std::wstring text = TextOf(control);
    for (const std::wstring& one : wanted.texts)
        if (text == one) {
            wanted.found = control;
            return FALSE;
        }
    return TRUE;
}

BOOL CALLBACK LookInWindow(HWND window, LPARAM search) {
    if (IsWindowVisible(window)) EnumChildWindows(window, LookAtControl, search);
    return reinterpret_cast<Search*>(search)->found == nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring what = argc == 3 ? argv[1] : L"";
    if (what != L"window" && what != L"control") {
        std::fprintf(stderr, "usage: screen_place.exe window TITLE | control TEXT[|TEXT...]\n");
        return 2;
    }
    // Otherwise a scaled desktop would answer in 96-dpi units for a program that draws in pixels.
    SetProcessDPIAware();
    if (what == L"window") {
        HWND window = FindWindowW(nullptr, argv[2]);
        RECT client{};
        POINT origin{0, 0};
        if (window == nullptr || !GetClientRect(window, &client) || !ClientToScreen(window, &origin)) {
            // The title is Russian, which the console of a Windows program may not show.
            std::fprintf(stderr, "screen_place: no window with the title given\n");
            return 1;
        }
        Print({origin.x, origin.y, origin.x + client.right, origin.y + client.bottom});
        return 0;
    }
    Search search;
    std::wstring texts = argv[2];
    for (std::size_t at = 0;;) {
        const std::size_t bar = texts.find(L'|', at);
        search.texts.push_back(texts.substr(at, bar == std::wstring::npos ? bar : bar - at));
        if (bar == std::wstring::npos) break;
        at = bar + 1;
    }
    EnumWindows(LookInWindow, reinterpret_cast<LPARAM>(&search));
    RECT place{};
    if (search.found == nullptr || !GetWindowRect(search.found, &place)) {
        std::fprintf(stderr, "screen_place: no control shown with the text given\n");
        return 1;
    }
    Print(place);
    return 0;
}
