// SPDX-License-Identifier: GPL-3.0-or-later
// Drives one display-mode switch from the command line, so that tests can look at the display
// from outside (xrandr) while it is switched, and kill it at any moment.
//
//   display_mode_probe [--backend x11|win32|none|wayland] [--display X_DISPLAY] STEP...
//   STEP: switch           switch to 1600x900, print "switched" or "unchanged"
//         restore          restore, print "restored" (the display read back as it was found),
//                          "left to another copy", "nothing to restore" or "not restored"
// The X display is $DISPLAY unless told.
//         wait             until a line (or end) on stdin, SIGINT, SIGTERM or SIGHUP, or 60 s
//         switch-and-wait  switch, wait, restore
// Each line is flushed at once. The exit status is 0, or 2 for a bad command line.

#include "platform_switch.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#if !defined(_WIN32)
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>
#endif

namespace {

constexpr int kWaitSeconds = 60;

#if defined(_WIN32)
void Wait() {
    std::string line;
    std::getline(std::cin, line);
}
#else
sigset_t EndSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// Stdin at its end (no terminal, /dev/null) leaves the signals and the timeout.
void Wait() {
    const sigset_t set = EndSignals();
    const int signals = signalfd(-1, &set, SFD_CLOEXEC);
    pollfd fds[2] = {{signals, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    nfds_t count = 2;
    for (;;) {
        const int ready = poll(fds, count, kWaitSeconds * 1000);
        if (ready <= 0) {
            std::cerr << "display_mode_probe: nothing came for " << kWaitSeconds << " s\n";
            break;
        }
        if (fds[0].revents != 0) break;
        char c = 0;
        const ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got == 1 && c == '\n') break;
        if (got <= 0) count = 1;
    }
    close(signals);
}
#endif

void Say(const char* line) {
    std::cout << line << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
    DisplayBackend backend = DisplayBackend::Win32;
#else
    // Blocked from the start, so that a signal during the switch is still seen by the wait;
    // and not ignored, as a shell's background commands would have them.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, SIG_DFL);
    const sigset_t set = EndSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
    DisplayBackend backend = DisplayBackend::X11;
#endif
    std::vector<std::string_view> steps(argv + 1, argv + argc);
    if (steps.size() >= 2 && steps[0] == "--backend") {
        if (steps[1] == "x11") backend = DisplayBackend::X11;
        else if (steps[1] == "win32") backend = DisplayBackend::Win32;
        else if (steps[1] == "none") backend = DisplayBackend::None;
#if !defined(_WIN32)
        // Whichever the Wayland session offers, as the program chooses.
        else if (steps[1] == "wayland") {
            const char* wayland = std::getenv("WAYLAND_DISPLAY");
            backend = WaylandBackendOffered(wayland != nullptr ? wayland : "");
        }
#endif
        else steps.clear();
        if (!steps.empty()) steps.erase(steps.begin(), steps.begin() + 2);
    }
    std::string xDisplay;
    if (const char* display = std::getenv("DISPLAY")) xDisplay = display;
    if (steps.size() >= 2 && steps[0] == "--display") {
        xDisplay = steps[1];
        steps.erase(steps.begin(), steps.begin() + 2);
    }
    for (std::string_view step : steps) {
        if (step != "switch" && step != "restore" && step != "wait" && step != "switch-and-wait") {
            steps.clear();
            break;
        }
    }
    if (steps.empty()) {
        std::cerr << "usage: display_mode_probe [--backend x11|win32|none|wayland] [--display X_DISPLAY] "
                     "switch|restore|wait|switch-and-wait...\n";
        return 2;
    }

    const auto modes = MakeBackendSwitch(backend, xDisplay, [](std::string_view message) {
        std::cerr << message << '\n';
    });
    for (std::string_view step : steps) {
        if (step == "switch" || step == "switch-and-wait") Say(modes->SetDisplayMode(1600, 900) ? "switched" : "unchanged");
        if (step == "wait" || step == "switch-and-wait") Wait();
        if (step == "restore" || step == "switch-and-wait") {
            switch (modes->Restore()) {
            case DisplayModeSwitch::RestoreResult::Restored: Say("restored"); break;
            case DisplayModeSwitch::RestoreResult::LeftToOtherCopies: Say("left to another copy"); break;
            case DisplayModeSwitch::RestoreResult::NothingHeld: Say("nothing to restore"); break;
            case DisplayModeSwitch::RestoreResult::Failed: Say("not restored"); break;
            }
        }
    }
    return 0;
}
