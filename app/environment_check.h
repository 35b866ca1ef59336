// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What Qt reads from the command line and the environment before the window exists, checked
// before Qt starts: some values make it crash, hang without a window or abort with a core
// dump, and the program says a sentence instead.

// The scale factors the program lets Qt have: far outside them Qt breaks (0.001 crashes its
// painting, 0.0001 and 1000 leave the window unmapped), and the two variables' factors
// multiplied within these bounds still give a window that works.
inline constexpr double kLeastScaleFactor = 0.1;
inline constexpr double kGreatestScaleFactor = 10;

// Why Qt cannot be given `factor`, one scale factor as QT_SCALE_FACTOR or an entry of
// QT_SCREEN_SCALE_FACTORS holds it, read as Qt reads it: "is not a positive number" (nor nan,
// nor infinite), "is outside the range 0.1 to 10"; empty when it can.
std::string ScaleFactorFault(std::string_view factor);

// The line to say about QT_SCALE_FACTOR holding `value`, which is then to be ignored; nothing
// when Qt can have it. An empty value is said too.
std::optional<std::string> ScaleFactorIgnored(std::string_view value);

// The same for QT_SCREEN_SCALE_FACTORS, a factor for each screen ("2;1" or "HDMI-1=2;DP-1=1"),
// ignored as a whole when any of its factors is refused. Empty entries, as in "HDMI-1=2;", say
// nothing, nor does an empty list: Qt skips them.
std::optional<std::string> ScreenScaleFactorsIgnored(std::string_view value);

// Takes each of the two variables that is refused out of the environment, before Qt reads
// it, and returns their lines.
std::vector<std::string> IgnoreUnusableScaleFactors();

// The platforms Qt is going to try, in order: those of the last "-platform" on the command
// line, or else of QT_QPA_PLATFORM when it is not empty, a list separated by ';' (as in
// "wayland;xcb") whose empty entries Qt skips, each name without the options after ':'.
// Nothing when no platform is named: Qt takes its default then.
std::optional<std::vector<std::string>> NamedPlatforms(int argc, const char* const* argv);

// The platform plugins Qt finds for this command line and environment, by their names, from
// their metadata: none is loaded. Sorted, each once.
std::vector<std::string> AvailablePlatforms(int argc, const char* const* argv);

// Empty when one of `named` is among `available` (Qt matches names whatever their case);
// otherwise one line for stderr, in Russian and then English, naming them and listing those
// that are there.
std::string PlatformMissing(const std::vector<std::string>& named, const std::vector<std::string>& available);

// The start-up check: empty when no platform is named or one of those named is there, or else
// PlatformMissing's line. Looks for the plugins only when a platform is named.
std::string NamedPlatformMissing(int argc, const char* const* argv);

// A Wayland session as Qt is going to meet it, read before Qt starts.
struct WaylandSession {
    std::optional<std::vector<std::string>> named;  // NamedPlatforms
    bool waylandDisplay = false;                    // WAYLAND_DISPLAY (or WAYLAND_SOCKET) set
    bool xDisplay = false;                          // DISPLAY set, or "-display" given
    std::string compositor;                         // the compositor's socket, as said
    bool compositorReachable = false;
};

// The session of this command line and environment; the compositor is not looked at.
WaylandSession WaylandSessionOf(int argc, const char* const* argv);

// Whether Qt can start only through Wayland here: no platform named in a Wayland session
// without an X server (Qt tries Wayland, then X11, which cannot connect), or Wayland alone named.
bool OnlyThroughWayland(const WaylandSession& session);

// Why Qt would find no platform to start on, where it can start only through Wayland. Empty when
// it can, or when another platform may serve (the X display and the named platforms are checked
// on their own); otherwise one line for stderr, in Russian and then English: Qt's Wayland
// platform is not installed (qt6-wayland), or the compositor cannot be reached.
std::string WaylandUnusable(const WaylandSession& session, const std::vector<std::string>& available);

// What the command line asks for instead of the window. The program reads nothing else from it:
// every other argument is ignored, and Qt's own options (read as Qt reads them, with their
// values) stay Qt's, so that the value of one is never taken for a request.
enum class CommandLineRequest { Window, Usage, Version };
CommandLineRequest RequestOnCommandLine(int argc, const char* const* argv);

// The texts for standard output: how to call the program, in Russian and English, and its
// version as built ("natural-chains 1.0.0").
std::string UsageText();
std::string VersionText();
