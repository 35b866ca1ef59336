// SPDX-License-Identifier: GPL-3.0-or-later
// Starts a program on the X display and reports, in milliseconds from just before the exec,
// when its first top-level window was mapped, when the program first drew into it and when it
// first showed its complete frame (the window's pixels first equal to what they still are at
// the end of the settle period), then the resident memory of it and every process it started
// (the display guard), at that end; ends it with SIGTERM.
//
//   startup_probe [--settle-ms N] [--timeout-ms N] -- program [args...]
//   prints one line: map_ms paint_ms final_ms rss_kb pss_kb
// The program's standard output and error go to /dev/null, so only the probe's line remains.
//
// The probe watches the root window for new and mapped children and puts a DAMAGE object on
// every new top-level window before it can be mapped, so each drawing into it is reported by
// the server itself as it happens. At each report it takes the damage away and reads the
// window's pixels back; the complete frame is the first reading equal to the one taken at the
// end, whatever came between. Needs a display without a window manager (a
// manager would map a frame of its own instead).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include "process_family.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include <cstring>
#include <filesystem>
#include <iterator>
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

// A digest of the window's pixels as the server holds them now; 0 when they cannot be read
// (the window is off the screen or gone).
std::uint64_t Pixels(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return 0;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    std::uint64_t hash = 1469598103934665603ULL ^ static_cast<std::uint64_t>(image->width) << 32 ^
                         static_cast<std::uint64_t>(image->height);
    const auto rowBytes = static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->bits_per_pixel) / 8;
    for (int y = 0; y < image->height; ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(image->data) + y * image->bytes_per_line;
        for (std::size_t x = 0; x < rowBytes; ++x) hash = (hash ^ row[x]) * 1099511628211ULL;
    }
    XDestroyImage(image);
    return hash == 0 ? 1 : hash;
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
    struct Frame {
        double ms;
        std::uint64_t pixels;
    };
    std::vector<Frame> frames;
    const auto handle = [&](XEvent& event) {
        if (event.type == CreateNotify && event.xcreatewindow.parent == root &&
            !event.xcreatewindow.override_redirect) {
            XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
            XFlush(display);
        } else if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect &&
                   mapped == None) {
            mapped = event.xmap.window;
            mapMs = MillisecondsSince(start);
        } else if (event.type == damageEvent + XDamageNotify && mapped != None &&
                   reinterpret_cast<XDamageNotifyEvent&>(event).drawable == mapped) {
            const double at = MillisecondsSince(start);
            if (!paintMs) paintMs = at;
            // Taken away first, so drawing after this reading reports again.
            XDamageSubtract(display, reinterpret_cast<XDamageNotifyEvent&>(event).damage, None, None);
            frames.push_back({at, Pixels(display, mapped)});
        }
    };
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    // Until the first drawing, then for the settle period after it.
    for (;;) {
        const double now = MillisecondsSince(start);
        if (paintMs && now >= *paintMs + settleMs) break;
        if (!paintMs && (now > timeoutMs || waitpid(pid, nullptr, WNOHANG) == pid)) {
            std::fprintf(stderr, "startup_probe: %s showed no painted window\n", argv[first]);
            if (waitpid(pid, nullptr, WNOHANG) == 0) Stop(pid);
            return 1;
        }
        if (XPending(display) == 0) {
            poll(&connection, 1, 10);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        handle(event);
    }
    // The last reading, after every drawing the server has reported so far: a drawing that
    // comes between the two syncs is handled and the window read again.
    std::uint64_t last = 0;
    for (int round = 0; round < 100; ++round) {
        XSync(display, False);
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            handle(event);
        }
        last = Pixels(display, mapped);
        XSync(display, False);
        if (XPending(display) == 0) break;
    }
    if (last == 0 || frames.back().pixels != last) {
        std::fprintf(stderr, "startup_probe: cannot read the final frame of %s's window\n", argv[first]);
        Stop(pid);
        return 1;
    }
    const double finalMs =
        std::find_if(frames.begin(), frames.end(), [last](const Frame& frame) { return frame.pixels == last; })->ms;

    const Memory memory = ReadMemory(pid);
    Stop(pid);
    XCloseDisplay(display);
    std::printf("%.2f %.2f %.2f %ld %ld\n", *mapMs, *paintMs, finalMs, memory.rssKb, memory.pssKb);
    return memory.rssKb < 0 ? 1 : 0;
}
