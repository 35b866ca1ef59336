// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform_start.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <tuple>
#include <utility>

#include "display_check.h"
#include "environment_check.h"
#include "display_guard.h"
#include "quit_on_signal.h"
#include "wayland_socket.h"

std::optional<int> RunAnotherRole(int argc, char* argv[]) {
    if (IsDisplayGuard(argc, argv)) return RunDisplayGuard(argc, argv);
    // One heap for every thread: what the start-up thread reads (the font database) stays for
    // the program's life, and an arena of its own would keep a few hundred kilobytes more.
    mallopt(M_ARENA_MAX, 1);
    // A block as big as a picture of the group (a cache being drawn, 1.3 MB) goes back to the
    // system when freed: by default glibc raises this bound to the largest block freed, and the
    // next ones then stay in the heap for good, a few megabytes over a lesson.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    return std::nullopt;
}

bool WriteToCaller(std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

namespace {

// The window with its connections, fonts and plugins, the switch's and the guard's take some
// sixteen descriptors at once; with too few Qt waits for ever and the restore cannot connect.
constexpr rlim_t kDescriptorsNeeded = 64;

// Raises the limit of open files to what the program needs where the hard limit allows it;
// otherwise says why the program does not start.
std::string TooFewDescriptors() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= kDescriptorsNeeded) return {};
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= kDescriptorsNeeded) {
        limit.rlim_cur = kDescriptorsNeeded;
        if (setrlimit(RLIMIT_NOFILE, &limit) == 0) return {};
    }
    return "only " + std::to_string(limit.rlim_cur) + " files may be open at once (ulimit -n); it needs " +
           std::to_string(kDescriptorsNeeded) + ", so it does not start and the screen is left as it is";
}

// The compositor's socket (WaylandSocketPath) and whether it takes a connection. A socket
// handed over in WAYLAND_SOCKET is taken to be there.
std::pair<std::string, bool> WaylandCompositor() {
    if (std::getenv("WAYLAND_SOCKET") != nullptr) return {"WAYLAND_SOCKET", true};
    const std::string path = WaylandSocketPath();
    if (path.empty()) return {"WAYLAND_DISPLAY (XDG_RUNTIME_DIR is not set)", false};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return {path, false};
    path.copy(address.sun_path, path.size());
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return {path, false};
    const bool reached = connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(socket);
    return {path, reached};
}

std::string WaylandProblem(int argc, char* argv[]) {
    WaylandSession session = WaylandSessionOf(argc, argv);
    // Only where Qt can start through Wayland alone are the plugins and the compositor looked at.
    if (!OnlyThroughWayland(session)) return {};
    std::tie(session.compositor, session.compositorReachable) = WaylandCompositor();
    return WaylandUnusable(session, AvailablePlatforms(argc, argv));
}

}  // namespace

WindowSystemBeforeQt PrepareWindowSystem(int argc, char* argv[]) {
    WindowSystemBeforeQt prepared;
    if (prepared.problem = TooFewDescriptors(); !prepared.problem.empty()) return prepared;
    PreferXWayland(argc, argv);
    // Qt aborts with a core dump when it finds no platform that starts: a Wayland session it
    // cannot reach, or an X server missing or refusing it.
    if (prepared.problem = WaylandProblem(argc, argv); !prepared.problem.empty()) return prepared;
    if (const auto display = XDisplayForQt(argc, argv)) {
        prepared.problem = XDisplayUnreachable(*display);
        prepared.xDisplay = *display;
    }
    return prepared;
}

void DisplayCheckDone() { LetGoCheckedConnection(); }

OrderlyEnd::OrderlyEnd(QCoreApplication& application)
    : watch_(std::make_unique<QuitOnSignal>(std::initializer_list<int>{SIGINT, SIGTERM, SIGHUP})) {
    QObject::connect(static_cast<QuitOnSignal*>(watch_.get()), &QuitOnSignal::Caught, &application,
                     &QCoreApplication::quit);
}

OrderlyEnd::~OrderlyEnd() = default;

void OrderlyEnd::Finish() { static_cast<QuitOnSignal*>(watch_.get())->ReraiseCaught(); }
