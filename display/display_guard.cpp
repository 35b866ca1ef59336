// SPDX-License-Identifier: GPL-3.0-or-later
#include "display_guard.h"

#include "display_holders.h"
#include "platform_switch.h"
#include "program_module.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

constexpr char kGuardRole[] = "--natural-chains-display-guard";
constexpr char kGuardProgram[] = "natural-chains-display-guard";
// What the program writes to the guard once the display is back: anything else, or nothing
// before the pipe closes, means it went without restoring.
constexpr char kRestored = 'R';
// What the program found, handed over after its switch: kFound, the length of the text in
// decimal, a newline, then the text (a layout's lines, each ending in a newline).
constexpr char kFound = 'L';
// No layout comes near this; a longer text is not read.
constexpr std::size_t kFoundMost = 64 * 1024;
// The read end of the pipe, in the guard.
constexpr int kGuardFd = 3;
// The guard's exit status, after the pipe closed without kRestored: what its restore did.
constexpr int kGuardRestored = 0;
constexpr int kGuardFailed = 1;
constexpr int kGuardLeftToOthers = 3;
constexpr int kGuardNothingHeld = 4;
// How long the program waits for its guard to end: a guard stopped (SIGSTOP) or stuck is left.
constexpr auto kGuardWait = std::chrono::seconds(5);
// The call: ROLE BACKEND X_DISPLAY TOKEN PARENT_PID; an X display of "-" is none.
constexpr int kGuardArgs = 6;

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
    GuardedDisplayModeSwitch(std::unique_ptr<DisplayModeSwitch> inner, DisplayBackend backend, std::string xDisplay)
        : inner_(std::move(inner)), backend_(backend), xDisplay_(std::move(xDisplay)) {}
    ~GuardedDisplayModeSwitch() override { Restore(); }

    bool SetDisplayMode(std::uint16_t width, std::uint16_t height) override {
        StartGuard();
        const bool switched = inner_->SetDisplayMode(width, height);
        TellFound();
        return switched;
    }

    RestoreResult Restore() override {
        const RestoreResult result = inner_->Restore();
        if (result != RestoreResult::Failed) {
            EndGuard(true);
            return result;
        }
        // A restore that failed here (the connection that held the claim is gone, say) is the
        // guard's to try, over a connection of its own; what it did is the answer.
        return EndGuard(false).value_or(result);
    }

    std::optional<Area> SharedArea() const override { return inner_->SharedArea(); }
    std::optional<Area> AreaAtStart() const override { return inner_->AreaAtStart(); }
    std::string HolderToken() const override { return inner_->HolderToken(); }
    std::vector<std::string> FoundLayout() const override { return inner_->FoundLayout(); }
    RestoreResult RestoreAbandoned(const std::string& token, const std::vector<std::string>& found) override {
        return inner_->RestoreAbandoned(token, found);
    }

private:
    // Without a guard the switch still goes ahead: this copy puts back what it found; only a
    // forced end could not be undone, which is said.
    static void SayNoGuard(int error) {
        std::fprintf(stderr, "natural-chains: display mode: cannot start the display guard (%s); a forced end could not be undone\n",
                     std::strerror(error));
    }

    void StartGuard() {
        if (guard_ > 0 || inner_->HolderToken().empty()) return;
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return SayNoGuard(errno);
        // The read end goes to the guard as fd 3; a pipe that got fd 3 itself moves first, as
        // a dup2 onto the same descriptor would keep its close-on-exec.
        if (ends[0] == kGuardFd) {
            const int moved = fcntl(ends[0], F_DUPFD_CLOEXEC, kGuardFd + 1);
            const int error = errno;
            close(ends[0]);
            if (moved < 0) {
                close(ends[1]);
                return SayNoGuard(error);
            }
            ends[0] = moved;
        }
        const std::string program = GuardProgram();
        const std::string display = xDisplay_.empty() ? "-" : xDisplay_;
        const std::string token = inner_->HolderToken();
        const std::string parent = std::to_string(getpid());
        const char* const argv[] = {program.c_str(), kGuardRole, BackendName(backend_), display.c_str(),
                                    token.c_str(),   parent.c_str(), nullptr};
        static_assert(std::size(argv) == kGuardArgs + 1);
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
            return SayNoGuard(failed);
        }
        guard_ = child;
        pipe_ = ends[1];
    }

    // Tells the guard the display is back (restored) or closes its pipe without a word, so that
    // it restores itself; then waits a short while for it to end. What the guard did, when it
    // was left to restore and ended in time.
    std::optional<RestoreResult> EndGuard(bool restored) {
        if (guard_ <= 0) return std::nullopt;
        if (restored) WriteWithoutBrokenPipe(pipe_, kRestored);
        close(std::exchange(pipe_, -1));
        const pid_t guard = std::exchange(guard_, 0);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + kGuardWait;
        pid_t ended = 0;
        while ((ended = waitpid(guard, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (ended != guard) {
            std::fprintf(stderr, "natural-chains: display mode: the display guard (process %ld) does not end; it is left\n",
                         static_cast<long>(guard));
            return std::nullopt;
        }
        if (restored || !WIFEXITED(status)) return std::nullopt;
        switch (WEXITSTATUS(status)) {
        case kGuardRestored: return RestoreResult::Restored;
        case kGuardLeftToOthers: return RestoreResult::LeftToOtherCopies;
        // Nothing to do for the guard (no record) leaves the display as the program's restore did.
        case kGuardNothingHeld: return std::nullopt;
        default: return RestoreResult::Failed;
        }
    }

    // Hands the guard what this copy found, so that it can put that back should the record be
    // lost: kFound, the length in decimal and a newline, then the lines.
    void TellFound() {
        const std::vector<std::string> lines = inner_->FoundLayout();
        if (guard_ <= 0 || lines.empty()) return;
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        const std::string message = kFound + std::to_string(text.size()) + "\n" + text;
        WriteWithoutBrokenPipe(pipe_, message);
    }

    static void WriteWithoutBrokenPipe(int fd, char byte) { WriteWithoutBrokenPipe(fd, std::string(1, byte)); }
    // A guard that died has closed its end: the write then fails (EPIPE) rather than ending
    // the program by SIGPIPE.
    static void WriteWithoutBrokenPipe(int fd, const std::string& bytes) {
        sigset_t pipeSignal;
        sigset_t previous;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
        ssize_t written = 0;
        for (std::size_t at = 0; at < bytes.size(); at += static_cast<std::size_t>(written)) {
            while ((written = write(fd, bytes.data() + at, bytes.size() - at)) < 0 && errno == EINTR) {}
            if (written <= 0) break;
        }
        if (written < 0 && errno == EPIPE && !sigismember(&previous, SIGPIPE)) {
            const timespec none{};
            while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {}
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

    std::unique_ptr<DisplayModeSwitch> inner_;
    DisplayBackend backend_;
    std::string xDisplay_;
    pid_t guard_ = 0;
    int pipe_ = -1;
};

int Refuse(const std::string& why) {
    std::fprintf(stderr, "natural-chains (guard): refused: %s\n", why.c_str());
    return 2;
}

// Whether the process `pid` holds the other end of the pipe on fd 3: an end of the same pipe
// among its descriptors.
bool HoldsOtherEnd(long pid, ino_t pipe) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* fds = opendir(folder.c_str());
    if (fds == nullptr) return false;
    const std::string wanted = "pipe:[" + std::to_string(pipe) + "]";
    bool found = false;
    while (dirent* entry = readdir(fds)) {
        char target[64] = {};
        const std::string link = folder + "/" + entry->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string_view(target, static_cast<std::size_t>(n)) == wanted) found = true;
    }
    closedir(fds);
    return found;
}

// One byte from the pipe; nothing at its end or on an error.
// The guard waits through the whole lesson, and keeps mapped only what it touches from now on:
// each page of a file it read but never wrote (the C library's code, mostly, mapped 64 kB around
// every page it used) is let go, and read again from the page cache one page at a time should the
// guard wake. A mapping with a page of its own (written relocations, data) stays as it is.
void LetGoOfUnwrittenPages() {
    std::FILE* smaps = std::fopen("/proc/self/smaps", "re");
    if (smaps == nullptr) return;
    // Read whole first: reading touches the C library again, letting go must come last.
    struct Range {
        unsigned long from = 0;
        unsigned long to = 0;
        bool candidate = false;
    };
    static Range ranges[256];
    std::size_t count = 0;
    char line[512];
    while (std::fgets(line, sizeof line, smaps) != nullptr) {
        unsigned long from = 0;
        unsigned long to = 0;
        char permissions[8] = {};
        int pathAt = 0;
        if (std::sscanf(line, "%lx-%lx %7s %*s %*s %*s %n", &from, &to, permissions, &pathAt) == 3) {
            if (count == std::size(ranges)) break;
            // A file's pages this process never wrote: not writable, named by a path.
            ranges[count++] = {from, to, permissions[1] != 'w' && pathAt > 0 && line[pathAt] == '/'};
        } else if (long kb = 0; count > 0 && std::sscanf(line, "Anonymous: %ld kB", &kb) == 1 && kb != 0) {
            ranges[count - 1].candidate = false;
        }
    }
    std::fclose(smaps);
    for (std::size_t k = 0; k < count; ++k) {
        if (!ranges[k].candidate || ranges[k].to <= ranges[k].from) continue;
        void* start = reinterpret_cast<void*>(ranges[k].from);
        madvise(start, ranges[k].to - ranges[k].from, MADV_RANDOM);
        madvise(start, ranges[k].to - ranges[k].from, MADV_DONTNEED);
    }
}

std::optional<char> ReadByte() {
    char byte = 0;
    ssize_t got = 0;
    while ((got = read(kGuardFd, &byte, 1)) < 0 && errno == EINTR) {}
    return got == 1 ? std::optional<char>(byte) : std::nullopt;
}

// After kFound: the length, a newline and the text, split into its lines.
std::optional<std::vector<std::string>> ReadFound() {
    std::size_t length = 0;
    for (int digits = 0;; ++digits) {
        const std::optional<char> c = ReadByte();
        if (!c || digits > 6) return std::nullopt;
        if (*c == '\n' && digits > 0) break;
        if (*c < '0' || *c > '9') return std::nullopt;
        length = length * 10 + static_cast<std::size_t>(*c - '0');
    }
    if (length > kFoundMost) return std::nullopt;
    std::string text(length, '\0');
    for (std::size_t at = 0; at < length;) {
        const ssize_t got = read(kGuardFd, text.data() + at, length - at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        at += static_cast<std::size_t>(got);
    }
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) return std::nullopt;
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace

std::unique_ptr<DisplayModeSwitch> Guarded(std::unique_ptr<DisplayModeSwitch> inner, DisplayBackend backend,
                                           const std::string& xDisplay) {
    if (backend == DisplayBackend::None || backend == DisplayBackend::Win32) return inner;
    return std::make_unique<GuardedDisplayModeSwitch>(std::move(inner), backend, xDisplay);
}

bool IsDisplayGuard(int argc, char** argv) { return argc >= 2 && std::strcmp(argv[1], kGuardRole) == 0; }

int RunDisplayGuard(int argc, char** argv) {
    if (argc != kGuardArgs || std::strcmp(argv[1], kGuardRole) != 0)
        return Refuse("the call is not " + std::string(kGuardRole) + " BACKEND X_DISPLAY TOKEN PARENT_PID");
    const std::optional<DisplayBackend> backend = BackendNamed(argv[2]);
    if (!backend) return Refuse("no backend \"" + std::string(argv[2]) + "\"");
    const std::string display = std::strcmp(argv[3], "-") == 0 ? "" : argv[3];
    const std::string token = argv[4];
    if (!IsHolderToken(token)) return Refuse("\"" + token + "\" is not a holder's token");
    char* end = nullptr;
    const long parent = std::strtol(argv[5], &end, 10);
    if (end == argv[5] || *end != '\0' || parent <= 1 || parent != static_cast<long>(getppid()))
        return Refuse("it was not started by the copy it names (" + std::string(argv[5]) + ")");
    struct stat pipe {};
    if (fstat(kGuardFd, &pipe) != 0 || !S_ISFIFO(pipe.st_mode))
        return Refuse("descriptor 3 is not the pipe of the copy that started it");
    if (!HoldsOtherEnd(parent, pipe.st_ino)) return Refuse("its parent does not hold the other end of its pipe");
    // The terminal's signals are for the program, which restores and then tells the guard;
    // the guard goes when the pipe closes.
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(number, SIG_IGN);
    std::vector<std::string> found;
    for (;;) {
        LetGoOfUnwrittenPages();
        const std::optional<char> said = ReadByte();
        if (said == kRestored) return kGuardRestored;
        if (said != kFound) break;
        // A text that does not read whole leaves what came before.
        if (std::optional<std::vector<std::string>> lines = ReadFound(); lines) found = std::move(*lines);
        else break;
    }
    auto left = MakeBackendSwitch(*backend, display, [](std::string_view line) {
        std::fprintf(stderr, "natural-chains (guard): %.*s\n", static_cast<int>(line.size()), line.data());
    });
    switch (left->RestoreAbandoned(token, found)) {
    case DisplayModeSwitch::RestoreResult::Restored: return kGuardRestored;
    case DisplayModeSwitch::RestoreResult::LeftToOtherCopies: return kGuardLeftToOthers;
    case DisplayModeSwitch::RestoreResult::NothingHeld: return kGuardNothingHeld;
    case DisplayModeSwitch::RestoreResult::Failed: break;
    }
    return kGuardFailed;
}
