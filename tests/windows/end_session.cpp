// SPDX-License-Identifier: GPL-3.0-or-later
// What Windows does to a program when the user logs off, for the tests under Wine: asks the
// program's window whether the session may end (WM_QUERYENDSESSION), tells it that it ends
// (WM_ENDSESSION), and as soon as that returns ends the process, as Windows does.
//
//   end_session.exe TITLE
//
// Exit status 0 when the window agreed and the process was ended, 1 otherwise.

#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fwprintf(stderr, L"usage: end_session.exe TITLE\n");
        return 2;
    }
    HWND window = FindWindowW(nullptr, argv[1]);
    if (window == nullptr) {
        // The title is Russian, which the console of a Windows program may not show.
        std::fprintf(stderr, "end_session: no window with the title given\n");
        return 1;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) {
        std::fwprintf(stderr, L"end_session: cannot open process %lu\n", pid);
        return 1;
    }
    DWORD_PTR agreed = 0;
    if (!SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &agreed) ||
        !agreed) {
        std::fwprintf(stderr, L"end_session: the window did not agree to end the session\n");
        return 1;
    }
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &ignored);
    TerminateProcess(process, 0);
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
    std::printf("end_session: the session ended for process %lu\n", pid);
    return 0;
}
