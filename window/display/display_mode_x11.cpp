// RandR backend. Every step runs over a connection of its own, opened for the step and closed
// after it, so nothing here depends on the toolkit's connection or outlives a dead server.
//
// The configuration found before the first switch lives on the root window, in a property
// that also lists the copies of the program holding the switch. It outlives a copy that is
// killed outright, and it lets two copies share one switch: whichever ends last restores.

#include "display_mode.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr char kRecordAtom[] = "_NATURAL_CHAINS_SAVED_MODE";

// One CRTC as it was, and the screen around it.
struct Configuration {
    RROutput output = 0;
    RRCrtc crtc = 0;
    RRMode mode = 0;
    Rotation rotation = RR_Rotate_0;
    int x = 0;
    int y = 0;
    std::vector<RROutput> outputs;
    int screenWidth = 0;
    int screenHeight = 0;
    int screenWidthMm = 0;
    int screenHeightMm = 0;
};

// A copy of the program that holds the switch. The start time tells a live copy from an
// unrelated process that got the same pid later.
struct Holder {
    std::string host;
    long pid = 0;
    unsigned long long started = 0;

    bool operator==(const Holder&) const = default;
};

// What the root window property holds.
struct Record {
    Configuration original;
    std::vector<Holder> holders;
};

template <auto Free>
struct XFreer {
    template <typename T>
    void operator()(T* p) const { Free(p); }
};
using ScreenResourcesPtr = std::unique_ptr<XRRScreenResources, XFreer<XRRFreeScreenResources>>;
using OutputInfoPtr = std::unique_ptr<XRROutputInfo, XFreer<XRRFreeOutputInfo>>;
using CrtcInfoPtr = std::unique_ptr<XRRCrtcInfo, XFreer<XRRFreeCrtcInfo>>;

// --- Connection, errors, grab ---------------------------------------------------------------

// Xlib reports errors through process-wide handlers that end the process by default (one
// switch or restore runs at a time, the switch on a thread of its own). While our connection is open, its protocol errors are recorded instead, and a server that goes away
// leaves a dead connection rather than taking the program with it. Errors of any other
// connection go to the handlers that were there before.
Display* ourDisplay = nullptr;
int ourError = 0;
XErrorHandler errorHandlerBefore = nullptr;
XIOErrorHandler ioErrorHandlerBefore = nullptr;

int RecordError(Display* display, XErrorEvent* event) {
    if (display != ourDisplay) return errorHandlerBefore != nullptr ? errorHandlerBefore(display, event) : 0;
    if (ourError == 0) ourError = event->error_code;
    return 0;
}

int KeepProcessOnIoError(Display* display) {
    if (display != ourDisplay && ioErrorHandlerBefore != nullptr) return ioErrorHandlerBefore(display);
    return 0;
}

void KeepProcessOnIoErrorExit(Display*, void*) {}

class Connection {
public:
    explicit Connection(const char* name) : display_(XOpenDisplay(name)) {
        if (display_ == nullptr) return;
        ourDisplay = display_;
        ourError = 0;
        errorHandlerBefore = XSetErrorHandler(RecordError);
        ioErrorHandlerBefore = XSetIOErrorHandler(KeepProcessOnIoError);
        XSetIOErrorExitHandler(display_, KeepProcessOnIoErrorExit, nullptr);
    }
    ~Connection() {
        if (display_ == nullptr) return;
        XCloseDisplay(display_);
        XSetIOErrorHandler(ioErrorHandlerBefore);
        XSetErrorHandler(errorHandlerBefore);
        ourDisplay = nullptr;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* get() const { return display_; }

    // Waits for every request sent so far to be answered, and tells whether any failed.
    bool Failed() const {
        XSync(display_, False);
        return ourError != 0;
    }

private:
    Display* display_;
};

// Nobody else (another copy, a settings panel) sees the display between our reading it and
// our change.
class ServerGrab {
public:
    explicit ServerGrab(Display* display) : display_(display) { XGrabServer(display_); }
    ~ServerGrab() {
        XUngrabServer(display_);
        XSync(display_, False);
    }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

private:
    Display* display_;
};

// --- Holders ---------------------------------------------------------------------------------

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "?";
    std::string host(name);
    // The record separates its fields by spaces.
    std::replace_if(host.begin(), host.end(), [](char c) { return c == ' ' || c == '\n'; }, '_');
    return host.empty() ? "?" : host;
}

// Clock ticks since boot at which the process started, or 0 where /proc cannot tell.
unsigned long long StartTime(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold spaces; the fields after it are plain. Start time is
    // the 20th of them.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    for (int i = 0; i < 20 && fields >> field; ++i) {}
    return std::strtoull(field.c_str(), nullptr, 10);
}

Holder Self() {
    const long pid = static_cast<long>(getpid());
    return {HostName(), pid, StartTime(pid)};
}

bool RemoveOne(std::vector<Holder>& holders, const Holder& holder) {
    const auto found = std::find(holders.begin(), holders.end(), holder);
    if (found == holders.end()) return false;
    holders.erase(found);
    return true;
}

// A copy on another machine cannot be asked, so it counts as running.
bool IsRunning(const Holder& holder, const std::string& localHost) {
    if (holder.host != localHost) return true;
    if (holder.pid <= 0) return false;
    if (kill(static_cast<pid_t>(holder.pid), 0) != 0 && errno != EPERM) return false;
    const unsigned long long started = StartTime(holder.pid);
    return holder.started == 0 || started == 0 || started == holder.started;
}

// --- The record on the root window -----------------------------------------------------------
//
// Plain text, readable with `xprop -root _NATURAL_CHAINS_SAVED_MODE`:
//   original output=59 crtc=63 mode=61 rotation=1 x=0 y=0 outputs=59 screen=1920x1080 mm=508x286
//   holder host=pc1 pid=4711 started=123456

std::string Format(const Record& record) {
    const Configuration& c = record.original;
    std::ostringstream out;
    out << "original output=" << c.output << " crtc=" << c.crtc << " mode=" << c.mode
        << " rotation=" << c.rotation << " x=" << c.x << " y=" << c.y << " outputs=";
    for (std::size_t i = 0; i < c.outputs.size(); ++i) out << (i != 0 ? "," : "") << c.outputs[i];
    out << " screen=" << c.screenWidth << 'x' << c.screenHeight << " mm=" << c.screenWidthMm << 'x'
        << c.screenHeightMm << '\n';
    for (const Holder& h : record.holders)
        out << "holder host=" << h.host << " pid=" << h.pid << " started=" << h.started << '\n';
    return out.str();
}

// A whole decimal number, with nothing before or after it.
template <typename T>
bool ToNumber(std::string_view text, T& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool ToPair(std::string_view text, int& first, int& second) {
    const auto x = text.find('x');
    return x != std::string_view::npos && ToNumber(text.substr(0, x), first) && ToNumber(text.substr(x + 1), second);
}

// Hands each key=value word of the rest of the line to use; false when a word is not one, or
// use rejects it.
template <typename Use>
bool ForEachField(std::istringstream& words, Use use) {
    std::string word;
    while (words >> word) {
        const auto eq = word.find('=');
        if (eq == std::string::npos) return false;
        if (!use(std::string_view(word).substr(0, eq), std::string_view(word).substr(eq + 1))) return false;
    }
    return true;
}

// Nothing at all for a record that does not read cleanly: a wrong original is worse than none.
std::optional<Record> Parse(const std::string& text) {
    Record record;
    bool haveOriginal = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        bool ok = true;
        if (kind == "original") {
            Configuration& c = record.original;
            ok = ForEachField(words, [&c](std::string_view key, std::string_view value) {
                if (key == "output") return ToNumber(value, c.output);
                if (key == "crtc") return ToNumber(value, c.crtc);
                if (key == "mode") return ToNumber(value, c.mode);
                if (key == "rotation") return ToNumber(value, c.rotation);
                if (key == "x") return ToNumber(value, c.x);
                if (key == "y") return ToNumber(value, c.y);
                if (key == "screen") return ToPair(value, c.screenWidth, c.screenHeight);
                if (key == "mm") return ToPair(value, c.screenWidthMm, c.screenHeightMm);
                if (key == "outputs") {
                    for (std::size_t from = 0; from < value.size();) {
                        const std::size_t comma = std::min(value.find(',', from), value.size());
                        if (!ToNumber(value.substr(from, comma - from), c.outputs.emplace_back())) return false;
                        from = comma + 1;
                    }
                }
                return true;
            });
            haveOriginal = c.output != 0 && c.crtc != 0 && c.mode != 0 && c.screenWidth > 0 && c.screenHeight > 0;
        } else if (kind == "holder") {
            Holder& h = record.holders.emplace_back();
            ok = ForEachField(words, [&h](std::string_view key, std::string_view value) {
                if (key == "host") h.host = value;
                if (key == "pid") return ToNumber(value, h.pid);
                if (key == "started") return ToNumber(value, h.started);
                return true;
            });
        }
        if (!ok) return std::nullopt;
    }
    if (!haveOriginal) return std::nullopt;
    return record;
}

class RootRecord {
public:
    RootRecord(Display* display, Window root)
        : display_(display), root_(root), atom_(XInternAtom(display, kRecordAtom, False)) {}

    std::optional<Record> Read() const {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long left = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, root_, atom_, 0, 16384, False, XA_STRING, &type, &format, &count,
                               &left, &data) != Success)
            return std::nullopt;
        std::string text;
        if (data != nullptr && type == XA_STRING && format == 8) text.assign(reinterpret_cast<char*>(data), count);
        if (data != nullptr) XFree(data);
        return Parse(text);
    }

    void Write(const Record& record) const {
        const std::string text = Format(record);
        XChangeProperty(display_, root_, atom_, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    }

    void Remove() const { XDeleteProperty(display_, root_, atom_); }

private:
    Display* display_;
    Window root_;
    Atom atom_;
};

// --- Reading and setting modes ---------------------------------------------------------------

const XRRModeInfo* FindMode(const XRRScreenResources& resources, RRMode id) {
    for (int i = 0; i < resources.nmode; ++i)
        if (resources.modes[i].id == id) return &resources.modes[i];
    return nullptr;
}

double RefreshRate(const XRRModeInfo& mode) {
    double lines = mode.vTotal;
    if ((mode.modeFlags & RR_DoubleScan) != 0) lines *= 2;
    if ((mode.modeFlags & RR_Interlace) != 0) lines /= 2;
    return mode.hTotal != 0 && lines != 0 ? static_cast<double>(mode.dotClock) / (mode.hTotal * lines) : 0.0;
}

bool HasSize(const XRRScreenResources& resources, const Configuration& c, int width, int height) {
    const XRRModeInfo* mode = FindMode(resources, c.mode);
    return mode != nullptr && static_cast<int>(mode->width) == width && static_cast<int>(mode->height) == height;
}

bool IsSideways(Rotation rotation) { return (rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0; }

// Its mode changes are make-believe: the compositor scales instead.
bool IsXWayland(Display* display, XRRScreenResources& resources) {
    int opcode = 0;
    int event = 0;
    int error = 0;
    if (XQueryExtension(display, "XWAYLAND", &opcode, &event, &error)) return true;
    for (int i = 0; i < resources.noutput; ++i) {
        OutputInfoPtr info(XRRGetOutputInfo(display, &resources, resources.outputs[i]));
        if (info && std::string_view(info->name, static_cast<std::size_t>(info->nameLen)).starts_with("XWAYLAND"))
            return true;
    }
    return false;
}

// The primary output, or else the first connected one that shows a picture.
RROutput PickOutput(Display* display, Window root, XRRScreenResources& resources, bool hasPrimary) {
    auto shows = [&](RROutput output) {
        OutputInfoPtr info(XRRGetOutputInfo(display, &resources, output));
        return info && info->connection == RR_Connected && info->crtc != 0;
    };
    if (hasPrimary) {
        const RROutput primary = XRRGetOutputPrimary(display, root);
        if (primary != 0 && shows(primary)) return primary;
    }
    for (int i = 0; i < resources.noutput; ++i)
        if (shows(resources.outputs[i])) return resources.outputs[i];
    return 0;
}

std::optional<Configuration> ReadConfiguration(Display* display, XRRScreenResources& resources, RROutput output) {
    OutputInfoPtr info(XRRGetOutputInfo(display, &resources, output));
    if (!info || info->crtc == 0) return std::nullopt;
    CrtcInfoPtr crtc(XRRGetCrtcInfo(display, &resources, info->crtc));
    if (!crtc || crtc->mode == 0) return std::nullopt;
    Configuration c;
    c.output = output;
    c.crtc = info->crtc;
    c.mode = crtc->mode;
    c.rotation = crtc->rotation;
    c.x = crtc->x;
    c.y = crtc->y;
    c.outputs.assign(crtc->outputs, crtc->outputs + crtc->noutput);
    const int screen = DefaultScreen(display);
    c.screenWidth = DisplayWidth(display, screen);
    c.screenHeight = DisplayHeight(display, screen);
    c.screenWidthMm = DisplayWidthMM(display, screen);
    c.screenHeightMm = DisplayHeightMM(display, screen);
    return c;
}

// Of the modes the output lists at exactly width x height, the one whose refresh is nearest
// the refresh in force; 0 when it lists none.
RRMode FindTargetMode(Display* display, XRRScreenResources& resources, const Configuration& current,
                      int width, int height) {
    OutputInfoPtr info(XRRGetOutputInfo(display, &resources, current.output));
    const XRRModeInfo* now = FindMode(resources, current.mode);
    if (!info || now == nullptr) return 0;
    RRMode best = 0;
    double bestDistance = 0;
    for (int i = 0; i < info->nmode; ++i) {
        const XRRModeInfo* mode = FindMode(resources, info->modes[i]);
        if (mode == nullptr || static_cast<int>(mode->width) != width || static_cast<int>(mode->height) != height)
            continue;
        const double distance = std::abs(RefreshRate(*mode) - RefreshRate(*now));
        if (best == 0 || distance < bestDistance) {
            best = mode->id;
            bestDistance = distance;
        }
    }
    return best;
}

// The new mode on the same CRTC, at the same place and rotation. The screen becomes the box
// around every lit CRTC, so other monitors keep their modes and places; its millimetres
// scale with its pixels, keeping the DPI.
Configuration Switched(Display* display, XRRScreenResources& resources, const Configuration& original,
                       const XRRModeInfo& mode) {
    Configuration target = original;
    target.mode = mode.id;
    int width = static_cast<int>(IsSideways(original.rotation) ? mode.height : mode.width);
    int height = static_cast<int>(IsSideways(original.rotation) ? mode.width : mode.height);
    int right = original.x + width;
    int bottom = original.y + height;
    for (int i = 0; i < resources.ncrtc; ++i) {
        if (resources.crtcs[i] == original.crtc) continue;
        CrtcInfoPtr other(XRRGetCrtcInfo(display, &resources, resources.crtcs[i]));
        if (!other || other->mode == 0) continue;
        right = std::max(right, other->x + static_cast<int>(other->width));
        bottom = std::max(bottom, other->y + static_cast<int>(other->height));
    }
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    if (XRRGetScreenSizeRange(display, DefaultRootWindow(display), &minWidth, &minHeight, &maxWidth, &maxHeight)) {
        right = std::max(right, minWidth);
        bottom = std::max(bottom, minHeight);
    }
    target.screenWidth = right;
    target.screenHeight = bottom;
    target.screenWidthMm = static_cast<int>(std::lround(double(original.screenWidthMm) * right / original.screenWidth));
    target.screenHeightMm = static_cast<int>(std::lround(double(original.screenHeightMm) * bottom / original.screenHeight));
    return target;
}

// Puts the CRTC and the screen in the given state: the CRTC goes dark first, so that the screen
// may shrink under it, and lights up again in the new mode.
bool Apply(Display* display, XRRScreenResources& resources, const Connection& connection, const Configuration& c) {
    if (XRRSetCrtcConfig(display, &resources, c.crtc, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0) !=
            RRSetConfigSuccess ||
        connection.Failed())
        return false;
    // RandR refuses a size of 0 mm, which some servers report; 96 DPI stands in for it.
    auto mm = [](int mm, int pixels) { return mm > 0 ? mm : static_cast<int>(std::lround(pixels * 25.4 / 96)); };
    XRRSetScreenSize(display, DefaultRootWindow(display), c.screenWidth, c.screenHeight,
                     mm(c.screenWidthMm, c.screenWidth), mm(c.screenHeightMm, c.screenHeight));
    if (connection.Failed()) return false;
    std::vector<RROutput> outputs = c.outputs;
    return XRRSetCrtcConfig(display, &resources, c.crtc, CurrentTime, c.x, c.y, c.mode, c.rotation, outputs.data(),
                            static_cast<int>(outputs.size())) == RRSetConfigSuccess &&
           !connection.Failed();
}

bool Matches(Display* display, XRRScreenResources& resources, const Configuration& wanted) {
    const std::optional<Configuration> now = ReadConfiguration(display, resources, wanted.output);
    return now && now->crtc == wanted.crtc && now->mode == wanted.mode && now->rotation == wanted.rotation &&
           now->x == wanted.x && now->y == wanted.y && now->outputs == wanted.outputs &&
           now->screenWidth == wanted.screenWidth && now->screenHeight == wanted.screenHeight &&
           now->screenWidthMm == wanted.screenWidthMm && now->screenHeightMm == wanted.screenHeightMm;
}

std::string Describe(const XRRScreenResources& resources, const Configuration& c) {
    std::ostringstream out;
    if (const XRRModeInfo* mode = FindMode(resources, c.mode))
        out << mode->width << 'x' << mode->height << '@' << std::lround(RefreshRate(*mode)) << "Hz";
    else
        out << "mode " << c.mode;
    return out.str();
}

// --- The switch ------------------------------------------------------------------------------

class X11DisplayModeSwitch final : public DisplayModeSwitch {
public:
    explicit X11DisplayModeSwitch(DisplayModeDiagnostics diagnostics) : diagnostics_(std::move(diagnostics)) {}
    ~X11DisplayModeSwitch() override { Restore(); }

    bool SetDisplayMode(std::uint16_t width, std::uint16_t height) override;
    void Restore() override;

private:
    void Tell(const std::string& message) const {
        if (diagnostics_) diagnostics_("display mode: " + message);
    }

    DisplayModeDiagnostics diagnostics_;
    bool holding_ = false;        // listed as a holder in the root record
    std::string displayName_;     // the display switched, for the restore
};

bool X11DisplayModeSwitch::SetDisplayMode(std::uint16_t width, std::uint16_t height) {
    if (holding_) return false;
    Connection connection(nullptr);
    Display* display = connection.get();
    if (display == nullptr) {
        const std::string name = XDisplayName(nullptr);
        Tell(name.empty() ? "no X display (DISPLAY is not set); mode left as it is"
                          : "cannot open the X display \"" + name + "\"; mode left as it is");
        return false;
    }
    // Asked of the core protocol first: libXrandr keeps a little memory for good when it finds
    // its extension missing.
    int opcode = 0, event = 0, error = 0, major = 0, minor = 0;
    if (!XQueryExtension(display, "RANDR", &opcode, &event, &error) || !XRRQueryExtension(display, &event, &error) ||
        !XRRQueryVersion(display, &major, &minor) || (major == 1 && minor < 2)) {
        Tell("the X server has no RandR 1.2; mode left as it is");
        return false;
    }
    const Window root = DefaultRootWindow(display);
    const ServerGrab grab(display);
    ScreenResourcesPtr resources(XRRGetScreenResourcesCurrent(display, root));
    if (!resources) {
        Tell("the X server lists no screen resources; mode left as it is");
        return false;
    }
    if (IsXWayland(display, *resources)) {
        Tell("XWayland cannot change modes; mode left as it is");
        return false;
    }

    const RootRecord rootRecord(display, root);
    std::optional<Record> record = rootRecord.Read();
    if (record) {
        const std::string host = HostName();
        std::erase_if(record->holders, [&](const Holder& h) { return !IsRunning(h, host); });
        // Nobody holds the switch and the display shows another size: it was put back by hand.
        const std::optional<Configuration> now = ReadConfiguration(display, *resources, record->original.output);
        if (record->holders.empty() && !(now && HasSize(*resources, *now, width, height))) record.reset();
    }

    // With a record, another copy switched and still runs or was killed: the mode to go back
    // to is the one it found, not the one in force now.
    const bool shared = record.has_value();
    Record next = shared ? *record : Record{};
    const RROutput output = shared ? next.original.output : PickOutput(display, root, *resources, major > 1 || minor >= 3);
    const std::optional<Configuration> now = output != 0 ? ReadConfiguration(display, *resources, output) : std::nullopt;
    if (!now) {
        Tell("no connected output shows a picture; mode left as it is");
        return false;
    }
    const bool atSize = HasSize(*resources, *now, width, height);
    if (!shared && atSize) return false;
    const XRRModeInfo* mode = atSize ? nullptr : FindMode(*resources, FindTargetMode(display, *resources, *now, width, height));
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (!atSize && mode == nullptr) Tell("the display lists no " + size + " mode; staying at " + Describe(*resources, *now));
    if (!shared && mode == nullptr) return false;

    // The record goes first: a copy killed before the switch leaves a record that the next
    // start sees as stale, never a switched display that nobody knows how to put back.
    if (!shared) next.original = *now;
    next.holders.push_back(Self());
    rootRecord.Write(next);
    holding_ = true;
    displayName_ = DisplayString(display);
    if (mode == nullptr) return false;

    if (Apply(display, *resources, connection, Switched(display, *resources, *now, *mode))) return true;
    Tell("the X server refused " + size + "; staying at " + Describe(*resources, *now));
    if (!Apply(display, *resources, connection, *now)) Tell("and could not put back " + Describe(*resources, *now));
    if (!shared) {
        rootRecord.Remove();
        holding_ = false;
    }
    return false;
}

void X11DisplayModeSwitch::Restore() {
    if (!holding_) return;
    holding_ = false;
    Connection connection(displayName_.c_str());
    Display* display = connection.get();
    if (display == nullptr) {
        Tell("the X display \"" + displayName_ + "\" has gone; nothing to put back");
        return;
    }
    const Window root = DefaultRootWindow(display);
    const ServerGrab grab(display);
    const RootRecord rootRecord(display, root);
    // Without our own entry this is not the server we switched, but one that took its display
    // number after it went away.
    std::optional<Record> record = rootRecord.Read();
    if (!record || !RemoveOne(record->holders, Self())) {
        Tell("the X display \"" + displayName_ + "\" holds no record of this switch; nothing to put back");
        return;
    }
    const std::string host = HostName();
    std::erase_if(record->holders, [&](const Holder& h) { return !IsRunning(h, host); });
    if (!record->holders.empty()) {
        // Another copy still runs on the switched display; the last one to end restores.
        rootRecord.Write(*record);
        return;
    }
    const Configuration& original = record->original;
    ScreenResourcesPtr resources(XRRGetScreenResourcesCurrent(display, root));
    if (!resources) {
        Tell("the X server lists no screen resources; the mode was not put back");
        return;
    }
    // Already as it was (put back by hand, say): no need to blank the screen for it.
    if (!Matches(display, *resources, original) && !Apply(display, *resources, connection, original)) {
        Tell("the X server refused to put back " + Describe(*resources, original));
        return;
    }
    rootRecord.Remove();
}

}  // namespace

std::unique_ptr<DisplayModeSwitch> MakeX11DisplayModeSwitch(DisplayModeDiagnostics diagnostics) {
    return std::make_unique<X11DisplayModeSwitch>(std::move(diagnostics));
}
