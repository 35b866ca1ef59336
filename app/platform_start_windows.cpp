// SPDX-License-Identifier: GPL-3.0-or-later
// Windows has no other role to start in, no X display to read, and ends a program by its
// messages, which Qt turns into a quit of the event loop by itself.
#include "platform_start.h"

#include <windows.h>

#include <cstdio>
#include <string>

std::optional<int> RunAnotherRole(int, char*[]) { return std::nullopt; }

bool WriteToCaller(std::string_view text) {
    // Output redirected to a file or a pipe takes the bytes as they are.
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output != nullptr && output != INVALID_HANDLE_VALUE && GetFileType(output) != FILE_TYPE_CHAR)
        return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    // A console shows UTF-16 whatever its code page; the caller's, when the program has none.
    HANDLE console = output;
    DWORD mode = 0;
    if (console == nullptr || console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) {
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
        console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (console == INVALID_HANDLE_VALUE) return false;
    }
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    DWORD written = 0;
    return WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
           written == wide.size();
}

WindowSystemBeforeQt PrepareWindowSystem(int, char*[]) { return {}; }

void DisplayCheckDone() {}

OrderlyEnd::OrderlyEnd(QCoreApplication&) {}

OrderlyEnd::~OrderlyEnd() = default;

void OrderlyEnd::Finish() {}
