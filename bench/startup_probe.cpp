// SPDX-License-Identifier: GPL-3.0-or-later
// Starts a program on the X display and reports, in milliseconds from just before the exec,
// when its first top-level window was mapped and when the program first drew into it, then
// its resident memory a while later; ends it with SIGTERM.
//
//   startup_probe [--settle-ms N] [--timeout-ms N] -- program [args...]
//   prints one line: map_ms paint_ms rss_kb pss_kb
// The program's standard output and error go to /dev/null, so only the probe's line remains.
//
// The probe watches the root window for new and mapped children and puts a DAMAGE object on
// every new top-level window before it can be mapped, so the first drawing into it is
// reported by the server itself as it happens. Needs a display without a window manager (a
// manager would map a frame of its own instead).
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A window can go before its DAMAGE object is made; that is no failure of the probe.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

struct Memory {
    long rssKb = -1;
    long pssKb = -1;
};

Memory ReadMemory(pid_t pid) {
    Memory memory;
    // The first line names the address range; then "Rss:   12345 kB" and the like.
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
        std::istringstream fields(line);
        std::string key;
        long value = 0;
        if (!(fields >> key >> value)) continue;
        if (key == "Rss:") memory.rssKb = value;
        if (key == "Pss:") memory.pssKb = value;
    }
    return memory;
}

void Stop(pid_t pid) {
    kill(pid, SIGTERM);
    for (int k = 0; k < 500; ++k) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

int Usage() {
    std::fprintf(stderr, "usage: startup_probe [--settle-ms N] [--timeout-ms N] -- program [args...]\n");
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    int settleMs = 1000;
    int timeoutMs = 20000;
    int first = 1;
    for (; first < argc; ++first) {
        if (std::strcmp(argv[first], "--") == 0) {
            ++first;
            break;
        }
        if (first + 1 >= argc) return Usage();
        if (std::strcmp(argv[first], "--settle-ms") == 0) settleMs = std::atoi(argv[++first]);
        else if (std::strcmp(argv[first], "--timeout-ms") == 0) timeoutMs = std::atoi(argv[++first]);
        else return Usage();
    }
    if (first >= argc) return Usage();

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "startup_probe: cannot open the display\n");
        return 2;
    }
    int damageEvent = 0;
    int damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "startup_probe: the display has no DAMAGE extension\n");
        return 2;
    }
    int major = 1;
    int minor = 1;
    XDamageQueryVersion(display, &major, &minor);
    XSetErrorHandler(IgnoreError);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const Clock::time_point start = Clock::now();
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[first], &quiet, nullptr, &argv[first], environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        std::fprintf(stderr, "startup_probe: cannot start %s\n", argv[first]);
        return 2;
    }

    Window mapped = None;
    std::optional<double> mapMs;
    std::optional<double> paintMs;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    while (!paintMs) {
        if (MillisecondsSince(start) > timeoutMs || waitpid(pid, nullptr, WNOHANG) == pid) {
            std::fprintf(stderr, "startup_probe: %s showed no painted window\n", argv[first]);
            if (waitpid(pid, nullptr, WNOHANG) == 0) Stop(pid);
            return 1;
        }
        if (XPending(display) == 0) {
            poll(&connection, 1, 50);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == CreateNotify && event.xcreatewindow.parent == root &&
            !event.xcreatewindow.override_redirect) {
            XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
            XFlush(display);
        } else if (event.type == MapNotify && event.xmap.event == root &&
                   !event.xmap.override_redirect && mapped == None) {
            mapped = event.xmap.window;
            mapMs = MillisecondsSince(start);
        } else if (event.type == damageEvent + XDamageNotify && mapped != None &&
                   reinterpret_cast<XDamageNotifyEvent&>(event).drawable == mapped) {
            paintMs = MillisecondsSince(start);
        }
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    const Memory memory = ReadMemory(pid);
    Stop(pid);
    XCloseDisplay(display);
    std::printf("%.2f %.2f %ld %ld\n", *mapMs, *paintMs, memory.rssKb, memory.pssKb);
    return memory.rssKb < 0 ? 1 : 0;
}
