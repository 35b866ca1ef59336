// SPDX-License-Identifier: GPL-3.0-or-later
// Who holds a switch, on a POSIX system: /proc tells whether a process still runs and when it
// started.
#include "display_holders.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// The state letter of the process in /proc (R, S, Z for a zombie ...), or 0 where it cannot tell.
char ProcessState(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : 0;
}

// Clock ticks since boot at which the process started, or 0 where /proc cannot tell.
unsigned long long StartTime(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold spaces; the fields after it are plain. Start time is
    // the 20th of them.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    for (int i = 0; i < 20 && fields >> field; ++i) {}
    return std::strtoull(field.c_str(), nullptr, 10);
}

}  // namespace

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "?";
    std::string host(name);
    std::replace_if(host.begin(), host.end(), [](char c) { return c == ' ' || c == '\n'; }, '_');
    return host.empty() ? "?" : host;
}

Holder Self() {
    const long pid = static_cast<long>(getpid());
    return {HostName(), pid, StartTime(pid)};
}

bool IsRunning(const Holder& holder, const std::string& localHost) {
    if (holder.host != localHost) return true;
    if (holder.pid <= 0) return false;
    if (kill(static_cast<pid_t>(holder.pid), 0) != 0 && errno != EPERM) return false;
    if (ProcessState(holder.pid) == 'Z') return false;
    const unsigned long long started = StartTime(holder.pid);
    return holder.started == 0 || started == 0 || started == holder.started;
}

