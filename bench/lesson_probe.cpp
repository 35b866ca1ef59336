// SPDX-License-Identifier: GPL-3.0-or-later
// A whole lesson, driven from outside as a pupil's mouse would: starts a program on the X
// display, waits for its window, then presses where the window's design puts the exercise
// buttons, the chain's boxes and «проверка», in a fixed order drawn from a seed, each press
// through XTEST. After each press the probe pings the window twice (_NET_WM_PING, which Qt
// answers from its event loop): the second answer comes once the press and the repaint it
// asked for are done, so the time to it is the time the press took. Every 250 presses it reads
// the memory of the program and of every process it started (the display guard) and the
// program's threads; at the end it waits a pause longer than any pool keeps an idle thread,
// and reads the threads again.
//
//   lesson_probe [--seed N] [--switches N] [--presses N] [--pause-s N] [--every N] SHEET -- program [args...]
//
// SHEET is the design's places (tests/window/design-sheet.txt). Prints "name value" lines:
// rss_start_kb, rss_end_kb, anon_start_kb, anon_end_kb (after the first press and after the
// last), threads_end, threads_came_and_went (started after the first press and ended before the
// end of the pause), action_ms_start and action_ms_end (the median time of the first and the
// last thousand presses), cpu_ms_per_action, and one "sample ACTIONS RSS_KB ANON_KB THREADS"
// line each 250 presses (or --every). Needs a display without a window manager.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process_family.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Place {
    int x = 0;  // the middle, in the window's client coordinates
    int y = 0;
};

std::map<std::string, Place> ReadSheet(const char* path) {
    std::map<std::string, Place> places;
    std::ifstream sheet(path);
    std::string line;
    while (std::getline(sheet, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name;
        int left = 0, top = 0, width = 0, height = 0;
        if (fields >> name >> left >> top >> width >> height) places[name] = {left + width / 2, top + height / 2};
    }
    return places;
}

std::set<long> Threads(pid_t pid) {
    std::set<long> tids;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
        tids.insert(std::stol(entry.path().filename().string()));
    return tids;
}

// The program's own processor time, in milliseconds (utime and stime, /proc/PID/stat's 14th and
// 15th fields).
double CpuMs(pid_t pid) {
    const std::vector<std::string> fields = StatFields(pid);
    if (fields.size() < 13) return 0;
    return (std::stod(fields[11]) + std::stod(fields[12])) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The mapped top-level window of process pid or one it started (by _NET_WM_PID: a program run
// through a wrapper), once there is one.
Window FindWindow(Display* display, pid_t pid, const Atom pidAtom) {
    const std::vector<pid_t> family = Family(pid);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    for (unsigned k = 0; k < count && found == 0; ++k) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[k], &attributes) || attributes.map_state != IsViewable) continue;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[k], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            data != nullptr && items == 1 && format == 32 &&
            std::find(family.begin(), family.end(), static_cast<pid_t>(*reinterpret_cast<long*>(data))) != family.end())
            found = children[k];
        if (data != nullptr) XFree(data);
    }
    if (children != nullptr) XFree(children);
    return found;
}

class Pinger {
public:
    Pinger(Display* display, Window window)
        : display_(display), window_(window), protocols_(XInternAtom(display, "WM_PROTOCOLS", False)),
          ping_(XInternAtom(display, "_NET_WM_PING", False)) {
        // Qt answers to the root window, for clients that select its structure.
        XSelectInput(display, DefaultRootWindow(display), StructureNotifyMask);
    }
    // Sends a ping and waits for its answer; false when none comes within the time.
    bool RoundTrip(std::chrono::milliseconds patience = std::chrono::milliseconds(5000)) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window_;
        event.xclient.message_type = protocols_;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(ping_);
        event.xclient.data.l[1] = ++stamp_;
        event.xclient.data.l[2] = static_cast<long>(window_);
        XSendEvent(display_, window_, False, NoEventMask, &event);
        XFlush(display_);
        const auto deadline = Clock::now() + patience;
        while (Clock::now() < deadline) {
            while (XPending(display_) > 0) {
                XEvent answer;
                XNextEvent(display_, &answer);
                if (answer.type == ClientMessage && answer.xclient.message_type == protocols_ &&
                    static_cast<Atom>(answer.xclient.data.l[0]) == ping_ && answer.xclient.data.l[1] == stamp_)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        return false;
    }

private:
    Display* display_;
    Window window_;
    Atom protocols_;
    Atom ping_;
    long stamp_ = 0;
};

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

int Usage() {
    std::fprintf(stderr,
                 "usage: lesson_probe [--seed N] [--switches N] [--presses N] [--pause-s N] [--every N] SHEET -- program "
                 "[args...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned seed = 2027;
    int switches = 2000;
    int presses = 5000;
    int pauseSeconds = 35;
    std::size_t every = 250;
    int k = 1;
    for (; k + 1 < argc && std::strncmp(argv[k], "--", 2) == 0 && std::strcmp(argv[k], "--") != 0; k += 2) {
        const int value = std::atoi(argv[k + 1]);
        if (std::strcmp(argv[k], "--seed") == 0) seed = static_cast<unsigned>(value);
        else if (std::strcmp(argv[k], "--switches") == 0) switches = value;
        else if (std::strcmp(argv[k], "--presses") == 0) presses = value;
        else if (std::strcmp(argv[k], "--pause-s") == 0) pauseSeconds = value;
        else if (std::strcmp(argv[k], "--every") == 0 && value > 0) every = static_cast<std::size_t>(value);
        else return Usage();
    }
    if (k + 2 >= argc || std::strcmp(argv[k + 1], "--") != 0) return Usage();
    const std::map<std::string, Place> places = ReadSheet(argv[k]);
    char** command = argv + k + 2;

    // The exercise buttons, and what a pupil presses inside an exercise.
    std::vector<std::string> buttons{"Btn_1", "Btn_2", "Btn_3"};
    for (int b = 1; b <= 7; ++b) buttons.push_back("Button" + std::to_string(b));
    std::vector<std::string> inside{"SpeedButton1"};
    for (int i = 1; i <= 5; ++i) inside.push_back("img_" + std::to_string(i));
    for (int j = 1; j <= 4; ++j) inside.push_back("pup_" + std::to_string(j));
    for (const auto& name : buttons)
        if (!places.count(name)) return std::fprintf(stderr, "lesson_probe: the sheet has no %s\n", name.c_str()), 2;
    for (const auto& name : inside)
        if (!places.count(name)) return std::fprintf(stderr, "lesson_probe: the sheet has no %s\n", name.c_str()), 2;
    std::mt19937 random(seed);
    std::vector<bool> isSwitch(static_cast<std::size_t>(switches + presses), false);
    std::fill(isSwitch.begin(), isSwitch.begin() + switches, true);
    std::shuffle(isSwitch.begin(), isSwitch.end(), random);
    std::vector<std::string> lesson;
    for (const bool s : isSwitch) {
        const auto& from = s ? buttons : inside;
        lesson.push_back(from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)]);
    }

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::fprintf(stderr, "lesson_probe: no X display\n"), 2;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor))
        return std::fprintf(stderr, "lesson_probe: the X server has no XTEST\n"), 2;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, command[0], &actions, nullptr, command, environ) != 0)
        return std::fprintf(stderr, "lesson_probe: cannot start %s\n", command[0]), 2;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window window = 0;
    for (int tries = 0; tries < 600 && window == 0; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        window = FindWindow(display, pid, pidAtom);
    }
    if (window == 0) {
        Stop(pid);
        return std::fprintf(stderr, "lesson_probe: %s showed no window\n", command[0]), 1;
    }
    // Let the first paint and the start-up work settle.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Window child = 0;
    int originX = 0, originY = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &originX, &originY, &child);
    Pinger pinger(display, window);
    if (!pinger.RoundTrip()) {
        Stop(pid);
        return std::fprintf(stderr, "lesson_probe: the window does not answer pings\n"), 1;
    }

    std::vector<double> times;
    times.reserve(lesson.size());
    std::set<long> before = Threads(pid);
    std::map<long, std::size_t> seenFrom;  // thread: the sample it was first seen at
    std::set<long> cameAndWent;
    std::set<long> last = before;
    Memory start;
    const auto sample = [&](std::size_t done) {
        const Memory memory = ReadMemory(pid);
        const std::set<long> now = Threads(pid);
        for (long tid : now)
            if (!before.count(tid) && !seenFrom.count(tid)) seenFrom[tid] = done;
        for (long tid : last)
            if (!now.count(tid) && seenFrom.count(tid)) cameAndWent.insert(tid);
        last = now;
        std::printf("sample %zu %ld %ld %zu\n", done, memory.rssKb, memory.anonKb, now.size());
        return memory;
    };
    double cpuStart = 0;
    for (std::size_t a = 0; a < lesson.size(); ++a) {
        const Place& p = places.at(lesson[a]);
        const auto t0 = Clock::now();
        XTestFakeMotionEvent(display, -1, originX + p.x, originY + p.y, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
        if (!pinger.RoundTrip() || !pinger.RoundTrip()) {
            Stop(pid);
            return std::fprintf(stderr, "lesson_probe: no answer after press %zu\n", a + 1), 1;
        }
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (a == 0) {
            // From the first press on: what the lesson costs, not the start.
            before = Threads(pid);
            last = before;
            start = ReadMemory(pid);
            cpuStart = CpuMs(pid);
            std::printf("sample 1 %ld %ld %zu\n", start.rssKb, start.anonKb, before.size());
        } else if ((a + 1) % every == 0) {
            sample(a + 1);
        }
    }
    const double cpu = CpuMs(pid) - cpuStart;
    const Memory end = ReadMemory(pid);
    std::this_thread::sleep_for(std::chrono::seconds(pauseSeconds));
    sample(lesson.size());
    const std::size_t threadsEnd = Threads(pid).size();
    Stop(pid);
    XCloseDisplay(display);

    const std::size_t block = std::min<std::size_t>(1000, times.size() / 2);
    std::printf("rss_start_kb %ld\nrss_end_kb %ld\nanon_start_kb %ld\nanon_end_kb %ld\n", start.rssKb, end.rssKb,
                start.anonKb, end.anonKb);
    std::printf("threads_end %zu\nthreads_came_and_went %zu\n", threadsEnd, cameAndWent.size());
    std::printf("action_ms_start %.4f\naction_ms_end %.4f\ncpu_ms_per_action %.4f\n",
                Median({times.begin() + 1, times.begin() + 1 + static_cast<long>(block)}),
                Median({times.end() - static_cast<long>(block), times.end()}), cpu / static_cast<double>(times.size() - 1));
    return 0;
}
