// SPDX-License-Identifier: GPL-3.0-or-later
#include "display_guard.h"

#include "program_module.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

extern char** environ;

namespace {

constexpr char kGuardRole[] = "--natural-chains-display-guard";
constexpr char kGuardProgram[] = "natural-chains-display-guard";
// What the program writes to the guard once the display is back: anything else, or nothing
// before the pipe closes, means it went without restoring.
constexpr char kRestored = 'R';
// The read end of the pipe, in the guard.
constexpr int kGuardFd = 3;

constexpr std::pair<DisplayBackend, const char*> kBackendNames[] = {
    {DisplayBackend::X11, "x11"},
    {DisplayBackend::Gnome, "gnome"},
    {DisplayBackend::Kde, "kde"},
    {DisplayBackend::Wlroots, "wlroots"},
};

const char* BackendName(DisplayBackend backend) {
    for (const auto& [b, name] : kBackendNames)
        if (b == backend) return name;
    return "none";
}

std::optional<DisplayBackend> BackendNamed(std::string_view name) {
    for (const auto& [backend, n] : kBackendNames)
        if (name == n) return backend;
    return std::nullopt;
}

// The guard's own small program, installed (NATURAL_CHAINS_GUARD_FOLDER, relative to the
// program's folder) or beside the program in its build tree; failing both, the program itself
// in the guard role (main() hands over), which loads everything the program links.
std::string GuardProgram() {
    if (const std::string folder = ProgramFolder(); !folder.empty()) {
        for (const std::string& candidate : {folder + NATURAL_CHAINS_GUARD_FOLDER "/" + kGuardProgram,
                                             folder + kGuardProgram})
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "/proc/self/exe";
}

class GuardedDisplayModeSwitch final : public DisplayModeSwitch {
public:
    GuardedDisplayModeSwitch(std::unique_ptr<DisplayModeSwitch> inner, DisplayBackend backend)
        : inner_(std::move(inner)), backend_(backend) {}
    ~GuardedDisplayModeSwitch() override { Restore(); }

    bool SetDisplayMode(std::uint16_t width, std::uint16_t height) override {
        StartGuard();
        return inner_->SetDisplayMode(width, height);
    }

    RestoreResult Restore() override {
        const RestoreResult result = inner_->Restore();
        DismissGuard();
        return result;
    }

    std::optional<Area> SharedArea() const override { return inner_->SharedArea(); }
    void RestoreAbandoned(long pid) override { inner_->RestoreAbandoned(pid); }

private:
    void StartGuard() {
        if (guard_ > 0) return;
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return;
        // The read end goes to the guard as fd 3; a pipe that got fd 3 itself moves first, as
        // a dup2 onto the same descriptor would keep its close-on-exec.
        if (ends[0] == kGuardFd) {
            const int moved = fcntl(ends[0], F_DUPFD_CLOEXEC, kGuardFd + 1);
            close(ends[0]);
            if (moved < 0) {
                close(ends[1]);
                return;
            }
            ends[0] = moved;
        }
        const std::string program = GuardProgram();
        const std::string parent = std::to_string(getpid());
        const char* const argv[] = {program.c_str(), kGuardRole, BackendName(backend_), parent.c_str(), nullptr};
        // Spawned, not forked: a fork would mark every page of this process copy-on-write, and
        // the window, built meanwhile, would then pay a fault for each page it writes.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[0], kGuardFd);
        // Nothing else of this process stays open in the guard, which lives as long as the
        // program: a descriptor without close-on-exec held there (libdbus's autolaunch pipe
        // is one) would never see its other end close, and its reader would wait for ever.
        posix_spawn_file_actions_addclosefrom_np(&actions, kGuardFd + 1);
        pid_t child = 0;
        const int failed =
            posix_spawn(&child, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(ends[0]);
        if (failed != 0) {
            close(ends[1]);
            return;
        }
        guard_ = child;
        pipe_ = ends[1];
    }

    void DismissGuard() {
        if (guard_ <= 0) return;
        const char restored = kRestored;
        while (write(pipe_, &restored, 1) < 0 && errno == EINTR) {}
        close(pipe_);
        int status = 0;
        while (waitpid(guard_, &status, 0) < 0 && errno == EINTR) {}
        guard_ = 0;
        pipe_ = -1;
    }

    std::unique_ptr<DisplayModeSwitch> inner_;
    DisplayBackend backend_;
    pid_t guard_ = 0;
    int pipe_ = -1;
};

}  // namespace

std::unique_ptr<DisplayModeSwitch> Guarded(std::unique_ptr<DisplayModeSwitch> inner, DisplayBackend backend) {
    if (backend == DisplayBackend::None || backend == DisplayBackend::Win32) return inner;
    return std::make_unique<GuardedDisplayModeSwitch>(std::move(inner), backend);
}

bool IsDisplayGuard(int argc, char** argv) { return argc == 4 && std::strcmp(argv[1], kGuardRole) == 0; }

int RunDisplayGuard(int argc, char** argv) {
    if (!IsDisplayGuard(argc, argv)) return EXIT_FAILURE;
    const std::optional<DisplayBackend> backend = BackendNamed(argv[2]);
    char* end = nullptr;
    const long parent = std::strtol(argv[3], &end, 10);
    if (!backend || end == argv[3] || *end != '\0' || parent <= 0) return EXIT_FAILURE;
    // The terminal's signals are for the program, which restores and then tells the guard;
    // the guard goes when the pipe closes.
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(number, SIG_IGN);
    char said = 0;
    ssize_t got = 0;
    while ((got = read(kGuardFd, &said, 1)) < 0 && errno == EINTR) {}
    if (got == 1 && said == kRestored) return EXIT_SUCCESS;
    auto display = MakeDisplayModeSwitch(*backend, [](std::string_view line) {
        std::fprintf(stderr, "natural-chains (guard): %.*s\n", static_cast<int>(line.size()), line.data());
    });
    display->RestoreAbandoned(parent);
    return EXIT_SUCCESS;
}
