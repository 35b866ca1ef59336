// SPDX-License-Identifier: GPL-3.0-or-later
// Who holds a switch, on Windows: a process id with the process's creation time, which together
// never name another process.
#include "display_holders.h"

#include <windows.h>

namespace {

unsigned long long CreationTime(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace

// The record lives in this user's registry on this machine: no host to tell apart.
std::string HostName() { return "-"; }

Holder Self() {
    return {HostName(), static_cast<long>(GetCurrentProcessId()), CreationTime(GetCurrentProcess())};
}

bool IsRunning(const Holder& holder, const std::string&) {
    if (holder.pid <= 0) return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(holder.pid));
    if (process == nullptr) return false;
    DWORD status = 0;
    const bool running =
        GetExitCodeProcess(process, &status) && status == STILL_ACTIVE && CreationTime(process) == holder.started;
    CloseHandle(process);
    return running;
}
