// SPDX-License-Identifier: GPL-3.0-or-later
// The least a Qt Widgets program with this many controls costs to start: one window of the
// form's client size, forty labels and eleven buttons, and, before it is shown, the display
// switched to 1600 x 900 the plainest way there is (the primary output's mode, then the
// screen's size; no record, no guard, no checks), put back when it ends, SIGTERM included.
//
//   minimal_window [--no-switch]
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSocketNotifier>
#include <QWidget>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>
#endif

namespace {

// main creates the application, then the display switch, then the window, and runs the event loop.
// Locals are destroyed in reverse order, so the mode goes back after the window is gone and while
// the application object still exists. Outside Windows the switch uses an xcb connection of its
// own, and SIGTERM reaches the event loop through a pipe, so that exec returns and the destructors
// run.
constexpr int kWidth = 1600;
constexpr int kHeight = 900;

#if defined(_WIN32)
class PlainSwitch {
public:
    PlainSwitch() {
        DEVMODEA mode = {};
        mode.dmSize = sizeof mode;
        mode.dmPelsWidth = kWidth;
        mode.dmPelsHeight = kHeight;
        // Only the fields flagged here are taken from the structure; the zeros in the others ask
        // for nothing.
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
        // With flags 0 the change is not stored in the registry, which is what lets the destructor
        // return to the stored mode by passing nullptr.
        switched_ = ChangeDisplaySettingsA(&mode, 0) == DISP_CHANGE_SUCCESSFUL;
    }
    ~PlainSwitch() {
        if (switched_) ChangeDisplaySettingsA(nullptr, 0);
    }

private:
    bool switched_ = false;
};
#else
// xcb replies are allocated with malloc and belong to the caller. A failed request gives a null
// pointer, so callers test the result before using it.
template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> Take(Reply* reply) {
    return {reply, &std::free};
}

// The constructor saves the old state before it changes anything. Each early return leaves
// switched_ false, and the destructor then only disconnects.
class PlainSwitch {
public:
    PlainSwitch() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_) != 0) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        root_ = screen->root;
        width_ = screen->width_in_pixels;
        height_ = screen->height_in_pixels;
        widthMm_ = screen->width_in_millimeters;
        heightMm_ = screen->height_in_millimeters;
        // The "current" request returns what the server already knows, without the slow probing of
        // outputs that the plain one may do.
        const auto resources = Take(xcb_randr_get_screen_resources_current_reply(
            connection_, xcb_randr_get_screen_resources_current(connection_, root_), nullptr));
        const auto primary =
            Take(xcb_randr_get_output_primary_reply(connection_, xcb_randr_get_output_primary(connection_, root_), nullptr));
        if (!resources || !primary) return;
        const xcb_timestamp_t config = resources->config_timestamp;
        // Without a primary (some servers name none), the first output.
        const xcb_randr_output_t chosen = primary->output != XCB_NONE
                                              ? primary->output
                                              : *xcb_randr_get_screen_resources_current_outputs(resources.get());
        const auto output = Take(xcb_randr_get_output_info_reply(
            connection_, xcb_randr_get_output_info(connection_, chosen, config), nullptr));
        // An output without a CRTC shows nothing, so there is no mode to replace or put back.
        if (!output || output->crtc == XCB_NONE) return;
        crtc_ = output->crtc;
        const auto crtc =
            Take(xcb_randr_get_crtc_info_reply(connection_, xcb_randr_get_crtc_info(connection_, crtc_, config), nullptr));
        if (!crtc) return;
        mode_ = crtc->mode;
        rotation_ = crtc->rotation;
        // Setting a CRTC replaces its whole output list, so all its outputs are kept and sent
        // again; a mirrored one left out would go dark.
        outputs_.assign(xcb_randr_get_crtc_info_outputs(crtc.get()),
                        xcb_randr_get_crtc_info_outputs(crtc.get()) + xcb_randr_get_crtc_info_outputs_length(crtc.get()));
        const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(resources.get());
        const xcb_randr_mode_t* listed = xcb_randr_get_output_info_modes(output.get());
        xcb_randr_mode_t wanted = XCB_NONE;
        // The output lists only mode ids; their sizes are in the screen resources. The first match
        // in the output's own order wins, whatever its refresh rate.
        for (int k = 0; k < xcb_randr_get_output_info_modes_length(output.get()) && wanted == XCB_NONE; ++k)
            for (int m = 0; m < xcb_randr_get_screen_resources_current_modes_length(resources.get()); ++m)
                if (modes[m].id == listed[k] && modes[m].width == kWidth && modes[m].height == kHeight) wanted = listed[k];
        if (wanted == XCB_NONE) {
            std::fprintf(stderr, "minimal_window: the primary output lists no %dx%d mode\n", kWidth, kHeight);
            return;
        }
        // The picture first, within the screen as it is; then the screen shrinks around it.
        if (!SetCrtc(wanted)) return;
        switched_ = true;
        // Some servers report 0 mm, which RandR refuses: 96 DPI then.
        const auto mm = [](int mm, int pixels, int to) { return mm > 0 ? mm * to / pixels : to * 254 / 960; };
        // The millimetres shrink with the pixels to keep the DPI: 508 mm across 1920 pixels
        // becomes 508 * 1600 / 1920 = 423.
        xcb_randr_set_screen_size(connection_, root_, kWidth, kHeight, mm(widthMm_, width_, kWidth),
                                  mm(heightMm_, height_, kHeight));
        // Waiting for this reply makes sure the server has processed the resize before the window
        // is created.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    // The reverse order of the constructor: the screen grows first, because the server refuses a
    // mode that reaches outside it. SetCrtc waits for its reply, so both requests are through
    // before the disconnect.
    ~PlainSwitch() {
        if (switched_) {
            xcb_randr_set_screen_size(connection_, root_, width_, height_, widthMm_ > 0 ? widthMm_ : width_ * 254 / 960,
                                      heightMm_ > 0 ? heightMm_ : height_ * 254 / 960);
            SetCrtc(mode_);
        }
        xcb_disconnect(connection_);
    }
    PlainSwitch(const PlainSwitch&) = delete;
    PlainSwitch& operator=(const PlainSwitch&) = delete;

private:
    // Puts the mode at the screen's origin with the saved rotation and outputs. An error (null
    // reply) and a refusal (another status) both give false.
    bool SetCrtc(xcb_randr_mode_t mode) {
        const auto reply = Take(xcb_randr_set_crtc_config_reply(
            connection_,
            xcb_randr_set_crtc_config(connection_, crtc_, XCB_CURRENT_TIME, XCB_CURRENT_TIME, 0, 0, mode, rotation_,
                                      static_cast<std::uint32_t>(outputs_.size()), outputs_.data()),
            nullptr));
        return reply && reply->status == XCB_RANDR_SET_CONFIG_SUCCESS;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_NONE;
    std::uint16_t width_ = 0, height_ = 0, widthMm_ = 0, heightMm_ = 0;
    xcb_randr_crtc_t crtc_ = XCB_NONE;
    xcb_randr_mode_t mode_ = XCB_NONE;
    std::uint16_t rotation_ = XCB_RANDR_ROTATION_ROTATE_0;
    std::vector<xcb_randr_output_t> outputs_;
    bool switched_ = false;
};

// SIGTERM (how the probe ends a start) quits the event loop, so that the display goes back.
int gQuitPipe[2] = {-1, -1};
// A signal handler may call write but not Qt's functions, so the quit itself is left to the
// notifier in main.
void QuitOnTerm(int) { static_cast<void>(!write(gQuitPipe[1], "q", 1)); }
#endif

}  // namespace

int main(int argc, char* argv[]) {
    // Read before QApplication, which takes its own options out of argv.
    const bool switchDisplay = !(argc > 1 && std::strcmp(argv[1], "--no-switch") == 0);
    QApplication application(argc, argv);
#if !defined(_WIN32)
    if (pipe(gQuitPipe) != 0) return 1;
    QSocketNotifier quit(gQuitPipe[0], QSocketNotifier::Read);
    QObject::connect(&quit, &QSocketNotifier::activated, &application, &QCoreApplication::quit);
    // Installed once the pipe exists and before the display is switched: a SIGTERM during the
    // switch waits in the pipe until the event loop runs.
    std::signal(SIGTERM, QuitOnTerm);
#endif
    std::unique_ptr<PlainSwitch> display;
    if (switchDisplay) display = std::make_unique<PlainSwitch>();
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal window"));
    window.setFixedSize(1084, 380);
    for (int k = 0; k < 40; ++k) {
        auto* label = new QLabel(QString::number(k + 1), &window);
        // Eight columns by five rows: the last label, k = 39, is at x = 790, y = 260 and ends at
        // 890, left of the buttons. The window owns its labels and buttons and deletes them.
        label->setGeometry(20 + 110 * (k % 8), 20 + 60 * (k / 8), 100, 30);
    }
    for (int k = 0; k < 11; ++k) {
        auto* button = new QPushButton(QString::number(k + 1), &window);
        button->setGeometry(940 + 50 * (k % 2), 20 + 32 * (k / 2), 40, 25);
    }
    window.show();
    return QApplication::exec();
}
