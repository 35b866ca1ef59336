// SPDX-License-Identifier: GPL-3.0-or-later
#include "display_check.h"

#include "toolkit_options.h"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace {

// libxcb writes the refusal the server sends straight to file descriptor 2; this catches it
// so that it can go into the one line. No other thread runs yet to write there meanwhile.
class CapturedStderr {
public:
    // If the pipe cannot be made, stderr stays as it was and Take() returns an empty text.
    CapturedStderr() {
        if (pipe(pipe_) != 0) return;
        // This object keeps the write end open, so a blocking read would wait forever once the
        // pipe is empty instead of reporting its end.
        fcntl(pipe_[0], F_SETFL, O_NONBLOCK);
        saved_ = dup(STDERR_FILENO);
        if (saved_ < 0 || dup2(pipe_[1], STDERR_FILENO) < 0) Restore();
    }
    ~CapturedStderr() {
        Restore();
        for (int fd : pipe_)
            if (fd >= 0) close(fd);
    }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    // Puts stderr back and returns what was written meanwhile, as one line.
    std::string Take() {
        // Stderr goes back before anything is read, so later messages reach their usual place.
        Restore();
        std::string text;
        char buffer[512];
        ssize_t got = 0;
        // Ends when the pipe is empty, where read gives -1, or when the text has reached 4096
        // bytes.
        while (pipe_[0] >= 0 && (got = read(pipe_[0], buffer, sizeof buffer)) > 0 && text.size() < 4096)
            text.append(buffer, static_cast<std::size_t>(got));
        std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
        const auto first = text.find_first_not_of(' ');
        if (first == std::string::npos) return {};
        return text.substr(first, text.find_last_not_of(' ') - first + 1);
    }

private:
    // May be called repeatedly: saved_ turns -1 after the first time, so the destructor does
    // nothing more to stderr after Take().
    void Restore() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }

    int pipe_[2] = {-1, -1};
    int saved_ = -1;
};

// The connection that passed the last check, owned here until it is taken or let go; null when
// there is none.
struct CheckedConnection {
    std::string display;
    int screen = 0;
    xcb_connection_t* connection = nullptr;
};
CheckedConnection checked;

}  // namespace

// The command line wins over the environment. No value means that Qt is not headed for X through
// xcb; an empty string means that it is, but no display is named.
std::optional<std::string> XDisplayForQt(int argc, const char* const* argv) {
    std::string platform = QtOptionValue(argc, argv, "platform").value_or(EnvironmentValue("QT_QPA_PLATFORM"));
    // "xcb:option=value": the options do not change the platform.
    platform = platform.substr(0, platform.find(':'));
    if (platform.empty() && !EnvironmentValue("WAYLAND_DISPLAY").empty()) return std::nullopt;
    if (!platform.empty() && platform != "xcb") return std::nullopt;
    return QtOptionValue(argc, argv, "display").value_or(EnvironmentValue("DISPLAY"));
}

bool PreferXWayland(int argc, const char* const* argv) {
    if (EnvironmentValue("WAYLAND_DISPLAY").empty() || EnvironmentValue("DISPLAY").empty()) return false;
    // getenv is asked directly, so a variable set to an empty string also counts as a choice and
    // is left alone.
    if (QtOptionValue(argc, argv, "platform") || std::getenv("QT_QPA_PLATFORM") != nullptr) return false;
    // This changes the process's own environment, so it has an effect only before the platform is
    // read, by XDisplayForQt() as well.
    return setenv("QT_QPA_PLATFORM", "xcb", 1) == 0;
}

// An empty result means the display answered, and the open connection is then kept for
// TakeCheckedConnection().
std::string XDisplayUnreachable(const std::string& display) {
    if (display.empty()) return "нет дисплея — переменная DISPLAY не задана / no display: DISPLAY is not set";
    CapturedStderr capture;
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
    // xcb_connect returns an object even on failure, never null, so the error must be asked for,
    // and the failed object still has to be disconnected below.
    const bool failed = xcb_connection_has_error(connection) != 0;
    const std::string reason = capture.Take();
    // Any connection kept from an earlier check goes first, whatever this one found: otherwise it
    // would leak when overwritten, or outlive a failed check.
    LetGoCheckedConnection();
    if (!failed) {
        checked = {display, screen, connection};
        return {};
    }
    xcb_disconnect(connection);
    if (!reason.empty())
        return "нет дисплея — X-сервер «" + display + "» отказал в подключении / no display: X server '" + display +
               "' refused the connection: " + reason;
    return "нет дисплея — не удалось подключиться к X-серверу «" + display + "» / no display: cannot connect to X server '" +
           display + "'";
}

xcb_connection_t* TakeCheckedConnection(const std::string& display, int& screen) {
    // The name must match exactly; on a mismatch the kept connection stays where it is.
    if (checked.connection == nullptr || display != checked.display) return nullptr;
    screen = checked.screen;
    // Ownership passes to the caller, who must disconnect it; a second call gets null.
    return std::exchange(checked.connection, nullptr);
}

void LetGoCheckedConnection() {
    if (checked.connection != nullptr) xcb_disconnect(std::exchange(checked.connection, nullptr));
}
