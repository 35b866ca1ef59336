// SPDX-License-Identifier: GPL-3.0-or-later
// RandR backend. Every step runs over a connection of its own, opened for the step and closed
// after it, so nothing here depends on the toolkit's connection or outlives a dead server.
//
// The switch changes the primary output's mode and, with it, every output that mirrors it;
// outputs beside it move with its new edge, so nothing overlaps and no gap opens. Where a
// mirror offers no such mode nothing is switched: the window must fit on every screen the
// class looks at (SharedArea).
//
// The whole layout found before the first switch (every lit CRTC, the primary, the screen in
// pixels and millimetres) lives on the root window, in a property that also lists the copies
// of the program holding the switch. It outlives a copy that is killed outright, and it lets
// two copies share one switch: whichever ends last restores. The restore puts back that layout
// for the outputs still lit, keeps lit whatever was plugged in meanwhile, and sizes the screen
// by what is lit then; a failure after a CRTC went dark lights it again as it was.

#include "display_mode.h"
#include "display_holders.h"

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
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr char kRecordAtom[] = "_NATURAL_CHAINS_SAVED_MODE";

// One lit CRTC: its mode, place, rotation and the outputs it drives.
struct CrtcState {
    RRCrtc crtc = 0;
    RRMode mode = 0;
    Rotation rotation = RR_Rotate_0;
    int x = 0;
    int y = 0;
    std::vector<RROutput> outputs;

    bool operator==(const CrtcState&) const = default;
};

// Every lit CRTC and the screen around them.
struct Layout {
    std::vector<CrtcState> crtcs;
    RROutput primary = 0;
    int width = 0;
    int height = 0;
    int widthMm = 0;
    int heightMm = 0;
};

// What the root window property holds: the output switched, the layout before the switch,
// and the copies holding it.
struct Record {
    RROutput output = 0;
    Layout original;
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

// --- The record on the root window -----------------------------------------------------------
//
// Plain text, readable with `xprop -root _NATURAL_CHAINS_SAVED_MODE`:
//   switched output=59
//   screen size=3200x1080 mm=846x286 primary=59
//   crtc 63 mode=61 rotation=1 x=0 y=0 outputs=59
//   crtc 64 mode=70 rotation=1 x=1920 y=0 outputs=60
//   holder host=pc1 pid=4711 started=123456

std::string Format(const Record& record) {
    const Layout& l = record.original;
    std::ostringstream out;
    out << "switched output=" << record.output << '\n';
    out << "screen size=" << l.width << 'x' << l.height << " mm=" << l.widthMm << 'x' << l.heightMm
        << " primary=" << l.primary << '\n';
    for (const CrtcState& c : l.crtcs) {
        out << "crtc " << c.crtc << " mode=" << c.mode << " rotation=" << c.rotation << " x=" << c.x << " y=" << c.y
            << " outputs=";
        for (std::size_t i = 0; i < c.outputs.size(); ++i) out << (i != 0 ? "," : "") << c.outputs[i];
        out << '\n';
    }
    for (const Holder& h : record.holders) out << FormatHolder(h) << '\n';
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
    Layout& layout = record.original;
    bool haveScreen = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        bool ok = true;
        if (kind == "switched") {
            ok = ForEachField(words, [&record](std::string_view key, std::string_view value) {
                return key != "output" || ToNumber(value, record.output);
            });
        } else if (kind == "screen") {
            ok = ForEachField(words, [&layout](std::string_view key, std::string_view value) {
                if (key == "size") return ToPair(value, layout.width, layout.height);
                if (key == "mm") return ToPair(value, layout.widthMm, layout.heightMm);
                if (key == "primary") return ToNumber(value, layout.primary);
                return true;
            });
            haveScreen = layout.width > 0 && layout.height > 0;
        } else if (kind == "crtc") {
            CrtcState& c = layout.crtcs.emplace_back();
            std::string id;
            ok = words >> id && ToNumber(id, c.crtc) &&
                 ForEachField(words, [&c](std::string_view key, std::string_view value) {
                     if (key == "mode") return ToNumber(value, c.mode);
                     if (key == "rotation") return ToNumber(value, c.rotation);
                     if (key == "x") return ToNumber(value, c.x);
                     if (key == "y") return ToNumber(value, c.y);
                     if (key == "outputs") {
                         for (std::size_t from = 0; from < value.size();) {
                             const std::size_t comma = std::min(value.find(',', from), value.size());
                             if (!ToNumber(value.substr(from, comma - from), c.outputs.emplace_back())) return false;
                             from = comma + 1;
                         }
                     }
                     return true;
                 }) &&
                 c.crtc != 0 && c.mode != 0 && !c.outputs.empty();
        } else if (kind == "holder") {
            ok = ParseHolder(line, record.holders.emplace_back());
        } else {
            ok = false;
        }
        if (!ok) return std::nullopt;
    }
    const bool switchedIsThere = std::any_of(layout.crtcs.begin(), layout.crtcs.end(), [&](const CrtcState& c) {
        return std::find(c.outputs.begin(), c.outputs.end(), record.output) != c.outputs.end();
    });
    if (!haveScreen || record.output == 0 || !switchedIsThere) return std::nullopt;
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

// --- Reading the layout ----------------------------------------------------------------------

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

bool IsSideways(Rotation rotation) { return (rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0; }

// A rectangle of the screen, in its pixels.
struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool Overlaps(const Box& other) const {
        return x < other.right() && other.x < right() && y < other.bottom() && other.y < bottom();
    }
};

// Where a CRTC's picture lies on the screen: its mode's size, turned with it.
Box BoxOf(const XRRScreenResources& resources, const CrtcState& c) {
    const XRRModeInfo* mode = FindMode(resources, c.mode);
    if (mode == nullptr) return {c.x, c.y, 0, 0};
    const bool sideways = IsSideways(c.rotation);
    return {c.x, c.y, static_cast<int>(sideways ? mode->height : mode->width),
            static_cast<int>(sideways ? mode->width : mode->height)};
}

bool Drives(const CrtcState& c, RROutput output) {
    return std::find(c.outputs.begin(), c.outputs.end(), output) != c.outputs.end();
}

const CrtcState* CrtcOf(const Layout& layout, RROutput output) {
    for (const CrtcState& c : layout.crtcs)
        if (Drives(c, output)) return &c;
    return nullptr;
}

const CrtcState* FindCrtc(const Layout& layout, RRCrtc crtc) {
    for (const CrtcState& c : layout.crtcs)
        if (c.crtc == crtc) return &c;
    return nullptr;
}

bool HasSize(const XRRScreenResources& resources, const CrtcState& c, int width, int height) {
    const XRRModeInfo* mode = FindMode(resources, c.mode);
    return mode != nullptr && static_cast<int>(mode->width) == width && static_cast<int>(mode->height) == height;
}

Layout ReadLayout(Display* display, XRRScreenResources& resources, bool hasPrimary) {
    Layout layout;
    for (int i = 0; i < resources.ncrtc; ++i) {
        CrtcInfoPtr info(XRRGetCrtcInfo(display, &resources, resources.crtcs[i]));
        if (!info || info->mode == 0 || info->noutput == 0) continue;
        layout.crtcs.push_back({resources.crtcs[i], info->mode, info->rotation, info->x, info->y,
                                std::vector<RROutput>(info->outputs, info->outputs + info->noutput)});
    }
    const Window root = DefaultRootWindow(display);
    if (hasPrimary) layout.primary = XRRGetOutputPrimary(display, root);
    const int screen = DefaultScreen(display);
    layout.width = DisplayWidth(display, screen);
    layout.height = DisplayHeight(display, screen);
    layout.widthMm = DisplayWidthMM(display, screen);
    layout.heightMm = DisplayHeightMM(display, screen);
    return layout;
}

std::string OutputName(Display* display, XRRScreenResources& resources, RROutput output) {
    OutputInfoPtr info(XRRGetOutputInfo(display, &resources, output));
    return info ? std::string(info->name, static_cast<std::size_t>(info->nameLen)) : "output " + std::to_string(output);
}

bool IsConnected(Display* display, XRRScreenResources& resources, RROutput output) {
    OutputInfoPtr info(XRRGetOutputInfo(display, &resources, output));
    return info && info->connection == RR_Connected;
}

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
RROutput PickOutput(Display* display, XRRScreenResources& resources, const Layout& layout) {
    if (layout.primary != 0 && CrtcOf(layout, layout.primary) != nullptr) return layout.primary;
    for (int i = 0; i < resources.noutput; ++i)
        if (CrtcOf(layout, resources.outputs[i]) != nullptr && IsConnected(display, resources, resources.outputs[i]))
            return resources.outputs[i];
    return 0;
}

// Of the modes every output of the CRTC lists at exactly width x height, the one whose refresh
// is nearest the refresh in force; 0 when they share none.
RRMode FindTargetMode(Display* display, XRRScreenResources& resources, const CrtcState& c, int width, int height) {
    const XRRModeInfo* now = FindMode(resources, c.mode);
    if (now == nullptr || c.outputs.empty()) return 0;
    std::vector<std::vector<RRMode>> listed;
    for (RROutput output : c.outputs) {
        OutputInfoPtr info(XRRGetOutputInfo(display, &resources, output));
        if (!info) return 0;
        listed.emplace_back(info->modes, info->modes + info->nmode);
    }
    RRMode best = 0;
    double bestDistance = 0;
    for (RRMode id : listed.front()) {
        const XRRModeInfo* mode = FindMode(resources, id);
        if (mode == nullptr || static_cast<int>(mode->width) != width || static_cast<int>(mode->height) != height)
            continue;
        if (!std::all_of(listed.begin(), listed.end(), [id](const auto& modes) {
                return std::find(modes.begin(), modes.end(), id) != modes.end();
            }))
            continue;
        const double distance = std::abs(RefreshRate(*mode) - RefreshRate(*now));
        if (best == 0 || distance < bestDistance) {
            best = mode->id;
            bestDistance = distance;
        }
    }
    return best;
}

// The screen around every CRTC of layout, no smaller than the server allows; its millimetres
// keep the density of `density`.
void SizeScreen(Display* display, const XRRScreenResources& resources, const Layout& density, Layout& layout) {
    int right = 0;
    int bottom = 0;
    for (const CrtcState& c : layout.crtcs) {
        const Box box = BoxOf(resources, c);
        right = std::max(right, box.right());
        bottom = std::max(bottom, box.bottom());
    }
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    if (XRRGetScreenSizeRange(display, DefaultRootWindow(display), &minWidth, &minHeight, &maxWidth, &maxHeight)) {
        right = std::max(right, minWidth);
        bottom = std::max(bottom, minHeight);
    }
    layout.width = right;
    layout.height = bottom;
    auto scaled = [](int mm, int pixels, int to) {
        return mm > 0 && pixels > 0 ? static_cast<int>(std::lround(double(mm) * to / pixels)) : 0;
    };
    layout.widthMm = scaled(density.widthMm, density.width, right);
    layout.heightMm = scaled(density.heightMm, density.height, bottom);
}

bool SameCrtcs(std::vector<CrtcState> a, std::vector<CrtcState> b) {
    auto byId = [](const CrtcState& l, const CrtcState& r) { return l.crtc < r.crtc; };
    std::sort(a.begin(), a.end(), byId);
    std::sort(b.begin(), b.end(), byId);
    return a == b;
}

bool Matches(const Layout& now, const Layout& wanted) {
    return SameCrtcs(now.crtcs, wanted.crtcs) && now.width == wanted.width && now.height == wanted.height &&
           now.widthMm == wanted.widthMm && now.heightMm == wanted.heightMm &&
           (wanted.primary == 0 || now.primary == wanted.primary);
}

std::string Describe(const XRRScreenResources& resources, const CrtcState& c) {
    std::ostringstream out;
    if (const XRRModeInfo* mode = FindMode(resources, c.mode))
        out << mode->width << 'x' << mode->height << '@' << std::lround(RefreshRate(*mode)) << "Hz";
    else
        out << "mode " << c.mode;
    out << " at " << c.x << ',' << c.y;
    return out.str();
}

std::string Describe(Display* display, XRRScreenResources& resources, const Layout& layout) {
    std::string text;
    for (const CrtcState& c : layout.crtcs) {
        for (RROutput output : c.outputs) text += (text.empty() ? "" : ", ") + OutputName(display, resources, output);
        text += " " + Describe(resources, c);
    }
    return text.empty() ? "no output lit" : text;
}

// --- Planning the switch and the restore -----------------------------------------------------

struct SwitchPlan {
    Layout target;        // no CRTCs: nothing is switched
    std::string problem;  // why not, for stderr
    Box shared;           // where the window is to lie, switched or not
};

// The output's CRTC, and every other CRTC showing part of its picture (a mirror), in mode
// width x height at their places; the CRTCs right of or below it moved by its change, so they
// stay beside it. Nothing when a mirror lacks the mode: the window then has to fit the part
// of the picture that every mirror shows.
SwitchPlan PlanSwitch(Display* display, XRRScreenResources& resources, const Layout& now, RROutput output,
                      int width, int height) {
    SwitchPlan plan;
    const CrtcState* own = CrtcOf(now, output);
    const Box ownBox = BoxOf(resources, *own);
    plan.shared = ownBox;
    std::vector<const CrtcState*> showing{own};
    for (const CrtcState& c : now.crtcs) {
        if (&c == own || !BoxOf(resources, c).Overlaps(ownBox)) continue;
        showing.push_back(&c);
        const Box mirror = BoxOf(resources, c);
        const int left = std::max(plan.shared.x, mirror.x);
        const int top = std::max(plan.shared.y, mirror.y);
        plan.shared = {left, top, std::min(plan.shared.right(), mirror.right()) - left,
                       std::min(plan.shared.bottom(), mirror.bottom()) - top};
    }
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    Layout target = now;
    for (const CrtcState* c : showing) {
        const RRMode mode = FindTargetMode(display, resources, *c, width, height);
        if (mode == 0) {
            std::string names;
            for (RROutput o : c->outputs) names += (names.empty() ? "" : ", ") + OutputName(display, resources, o);
            plan.problem = c == own && showing.size() == 1
                               ? "the display " + names + " lists no " + size + " mode; staying at " +
                                     Describe(resources, *own)
                               : names + (c == own ? "" : ", which shows the same picture,") + " lists no " + size +
                                     " mode, so nothing is switched; the window is drawn to fit every screen "
                                     "showing it";
            return plan;
        }
        target.crtcs[static_cast<std::size_t>(c - now.crtcs.data())].mode = mode;
    }
    if (std::all_of(showing.begin(), showing.end(), [&](const CrtcState* c) { return HasSize(resources, *c, width, height); })) {
        plan.shared = ownBox;
        return plan;  // already there
    }
    const Box ownAfter = BoxOf(resources, target.crtcs[static_cast<std::size_t>(own - now.crtcs.data())]);
    const int dx = ownAfter.width - ownBox.width;
    const int dy = ownAfter.height - ownBox.height;
    for (std::size_t k = 0; k < now.crtcs.size(); ++k) {
        if (std::find(showing.begin(), showing.end(), &now.crtcs[k]) != showing.end()) continue;
        const Box box = BoxOf(resources, now.crtcs[k]);
        if (box.x >= ownBox.right()) target.crtcs[k].x += dx;
        if (box.y >= ownBox.bottom()) target.crtcs[k].y += dy;
    }
    SizeScreen(display, resources, now, target);
    plan.target = std::move(target);
    plan.shared = ownAfter;
    return plan;
}

// What to put back: the layout found for every output still lit (and the switched one, lit
// again if it went dark), the primary as it was; an output lit since, kept lit with its mode,
// moved back with the switched output's edge, or beside the rest should it overlap. The
// screen is exactly as found when the same CRTCs are lit, else just big enough for them.
Layout PlanRestore(Display* display, XRRScreenResources& resources, const Record& record, const Layout& now) {
    const Layout& original = record.original;
    Layout target;
    target.primary = original.primary != 0 && IsConnected(display, resources, original.primary) ? original.primary
                                                                                                 : now.primary;
    for (const CrtcState& c : original.crtcs) {
        const CrtcState* lit = FindCrtc(now, c.crtc);
        const bool switched = Drives(c, record.output);
        if ((switched && IsConnected(display, resources, record.output)) || (lit != nullptr && lit->outputs == c.outputs))
            target.crtcs.push_back(c);
    }
    const CrtcState* ownBefore = CrtcOf(original, record.output);
    const CrtcState* ownNow = CrtcOf(now, record.output);
    const Box before = ownBefore != nullptr ? BoxOf(resources, *ownBefore) : Box{};
    const Box after = ownNow != nullptr ? BoxOf(resources, *ownNow) : before;
    for (const CrtcState& c : now.crtcs) {
        const bool taken = FindCrtc(target, c.crtc) != nullptr ||
                           std::any_of(c.outputs.begin(), c.outputs.end(),
                                       [&](RROutput o) { return CrtcOf(target, o) != nullptr; });
        if (taken) continue;
        CrtcState moved = c;
        const Box box = BoxOf(resources, c);
        if (ownNow != nullptr && box.x >= after.right()) moved.x -= after.width - before.width;
        if (ownNow != nullptr && box.y >= after.bottom()) moved.y -= after.height - before.height;
        const Box placed = BoxOf(resources, moved);
        int right = 0;
        bool overlaps = false;
        for (const CrtcState& t : target.crtcs) {
            right = std::max(right, BoxOf(resources, t).right());
            overlaps = overlaps || BoxOf(resources, t).Overlaps(placed);
        }
        if (overlaps || moved.x < 0 || moved.y < 0) {
            moved.x = right;
            moved.y = 0;
        }
        target.crtcs.push_back(moved);
    }
    if (SameCrtcs(target.crtcs, original.crtcs)) {
        target.width = original.width;
        target.height = original.height;
        target.widthMm = original.widthMm;
        target.heightMm = original.heightMm;
    } else {
        SizeScreen(display, resources, original, target);
    }
    return target;
}

// --- Setting the layout ----------------------------------------------------------------------

bool SetCrtc(Display* display, XRRScreenResources& resources, const Connection& connection, RRCrtc crtc,
             const CrtcState* state) {
    std::vector<RROutput> outputs = state != nullptr ? state->outputs : std::vector<RROutput>{};
    const Status status =
        state != nullptr
            ? XRRSetCrtcConfig(display, &resources, crtc, CurrentTime, state->x, state->y, state->mode,
                               state->rotation, outputs.data(), static_cast<int>(outputs.size()))
            : XRRSetCrtcConfig(display, &resources, crtc, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
    return status == RRSetConfigSuccess && !connection.Failed();
}

// From one layout to another: every CRTC that changes or goes goes dark first, so that the
// screen may shrink under it; then the screen takes its size, and the CRTCs light up anew.
bool Apply(Display* display, XRRScreenResources& resources, const Connection& connection, const Layout& from,
           const Layout& to) {
    for (const CrtcState& c : from.crtcs) {
        const CrtcState* next = FindCrtc(to, c.crtc);
        if ((next == nullptr || !(*next == c)) && !SetCrtc(display, resources, connection, c.crtc, nullptr)) return false;
    }
    // RandR refuses a size of 0 mm, which some servers report; 96 DPI stands in for it.
    auto mm = [](int mm, int pixels) { return mm > 0 ? mm : static_cast<int>(std::lround(pixels * 25.4 / 96)); };
    XRRSetScreenSize(display, DefaultRootWindow(display), to.width, to.height, mm(to.widthMm, to.width),
                     mm(to.heightMm, to.height));
    if (connection.Failed()) return false;
    for (const CrtcState& c : to.crtcs) {
        const CrtcState* before = FindCrtc(from, c.crtc);
        if ((before == nullptr || !(*before == c)) && !SetCrtc(display, resources, connection, c.crtc, &c)) return false;
    }
    if (to.primary != 0 && to.primary != from.primary) XRRSetOutputPrimary(display, DefaultRootWindow(display), to.primary);
    return !connection.Failed();
}

// After a failed Apply: back to `wanted` from whatever is lit now, or at least every CRTC of it
// lit again as it was, so that no screen is left dark.
bool Relight(Display* display, XRRScreenResources& resources, const Connection& connection, const Layout& wanted,
             bool hasPrimary) {
    const Layout now = ReadLayout(display, resources, hasPrimary);
    if (Apply(display, resources, connection, now, wanted)) return true;
    const Layout after = ReadLayout(display, resources, hasPrimary);
    XRRSetScreenSize(display, DefaultRootWindow(display), std::max(after.width, wanted.width),
                     std::max(after.height, wanted.height), std::max(after.widthMm, wanted.widthMm),
                     std::max(after.heightMm, wanted.heightMm));
    bool lit = !connection.Failed();
    for (const CrtcState& c : wanted.crtcs)
        if (FindCrtc(after, c.crtc) == nullptr) lit = SetCrtc(display, resources, connection, c.crtc, &c) && lit;
    return lit;
}

// --- The switch ------------------------------------------------------------------------------

class X11DisplayModeSwitch final : public DisplayModeSwitch {
public:
    explicit X11DisplayModeSwitch(DisplayModeDiagnostics diagnostics) : diagnostics_(std::move(diagnostics)) {}
    ~X11DisplayModeSwitch() override { Restore(); }

    bool SetDisplayMode(std::uint16_t width, std::uint16_t height) override;
    void Restore() override;
    std::optional<Area> SharedArea() const override { return shared_; }
    void RestoreAbandoned(long pid) override;

private:
    void Tell(const std::string& message) const {
        if (diagnostics_) diagnostics_("display mode: " + message);
    }
    // Takes the holders that `gone` picks off the record of the display `name` and, when no
    // copy holds the switch after that, puts the layout back.
    void RestoreFor(const std::string& name, const std::function<bool(const Holder&)>& gone, bool abandoned);
    // Puts back the record's layout; false when the server refused.
    bool PutBack(Display* display, XRRScreenResources& resources, const Connection& connection, const Record& record,
                 bool hasPrimary);

    DisplayModeDiagnostics diagnostics_;
    bool holding_ = false;        // listed as a holder in the root record
    std::string displayName_;     // the display switched, for the restore
    std::optional<Area> shared_;
};

bool X11DisplayModeSwitch::PutBack(Display* display, XRRScreenResources& resources, const Connection& connection,
                                   const Record& record, bool hasPrimary) {
    const Layout now = ReadLayout(display, resources, hasPrimary);
    const Layout target = PlanRestore(display, resources, record, now);
    // Already as it was (put back by hand, say): no need to blank the screen for it.
    if (Matches(now, target)) return true;
    if (Apply(display, resources, connection, now, target)) return true;
    Tell("the X server refused to put back " + Describe(display, resources, target));
    if (!Relight(display, resources, connection, now, hasPrimary))
        Tell("and could not light again " + Describe(display, resources, now));
    return false;
}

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
    const bool hasPrimary = major > 1 || minor >= 3;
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
    Layout now = ReadLayout(display, *resources, hasPrimary);
    if (record) {
        const std::string host = HostName();
        std::erase_if(record->holders, [&](const Holder& h) { return !IsRunning(h, host); });
        const CrtcState* own = CrtcOf(now, record->output);
        if (record->holders.empty() && own == nullptr) {
            // A copy killed outright left the screen dark (an output came or went meanwhile):
            // light it again as it was before that copy switched, then start afresh.
            if (PutBack(display, *resources, connection, *record, hasPrimary)) {
                Tell("put back the layout a copy that ended without restoring had left: " +
                     Describe(display, *resources, record->original));
                rootRecord.Remove();
            }
            record.reset();
            now = ReadLayout(display, *resources, hasPrimary);
        } else if (record->holders.empty() && !HasSize(*resources, *own, width, height)) {
            // Nobody holds the switch and the display shows another size: it was put back by hand.
            record.reset();
        }
    }

    // With a record, another copy switched and still runs or was killed: the layout to go back
    // to is the one it found, not the one in force now.
    const bool shared = record.has_value();
    const RROutput output = shared ? record->output : PickOutput(display, *resources, now);
    if (output == 0 || CrtcOf(now, output) == nullptr) {
        Tell("no connected output shows a picture; mode left as it is");
        return false;
    }
    const SwitchPlan plan = PlanSwitch(display, *resources, now, output, width, height);
    const Box area = plan.shared;
    shared_ = Area{area.x, area.y, area.width, area.height};
    if (!plan.problem.empty()) Tell(plan.problem);
    if (!shared && plan.target.crtcs.empty()) return false;

    // The record goes first: a copy killed before the switch leaves a record that the next
    // start sees as stale, never a switched display that nobody knows how to put back.
    Record next = shared ? *record : Record{output, now, {}};
    next.holders.push_back(Self());
    rootRecord.Write(next);
    holding_ = true;
    displayName_ = DisplayString(display);
    if (plan.target.crtcs.empty()) return false;

    if (Apply(display, *resources, connection, now, plan.target)) return true;
    Tell("the X server refused " + Describe(display, *resources, plan.target) + "; staying at " +
         Describe(display, *resources, now));
    if (!Relight(display, *resources, connection, now, hasPrimary))
        Tell("and could not light again " + Describe(display, *resources, now));
    const CrtcState* own = CrtcOf(now, output);
    const Box ownBox = BoxOf(*resources, *own);
    shared_ = Area{ownBox.x, ownBox.y, ownBox.width, ownBox.height};
    if (!shared) {
        rootRecord.Remove();
        holding_ = false;
    }
    return false;
}

void X11DisplayModeSwitch::Restore() {
    if (!holding_) return;
    holding_ = false;
    const Holder self = Self();
    RestoreFor(displayName_, [&self](const Holder& h) { return h == self; }, false);
}

void X11DisplayModeSwitch::RestoreAbandoned(long pid) {
    // The copy has ended; its process may linger unreaped, so it goes by host and pid alone.
    const std::string host = HostName();
    RestoreFor(XDisplayName(nullptr), [&](const Holder& h) { return h.host == host && h.pid == pid; }, true);
}

void X11DisplayModeSwitch::RestoreFor(const std::string& name, const std::function<bool(const Holder&)>& gone,
                                      bool abandoned) {
    Connection connection(name.c_str());
    Display* display = connection.get();
    if (display == nullptr) {
        if (!abandoned) Tell("the X display \"" + name + "\" has gone; nothing to put back");
        return;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    const bool hasPrimary = XRRQueryExtension(display, &event, &error) && XRRQueryVersion(display, &major, &minor) &&
                            (major > 1 || minor >= 3);
    const Window root = DefaultRootWindow(display);
    const ServerGrab grab(display);
    const RootRecord rootRecord(display, root);
    // Without the holder's entry this is not the server it switched, but one that took its
    // display number after it went away (or another copy restored already).
    std::optional<Record> record = rootRecord.Read();
    if (!record || std::erase_if(record->holders, gone) == 0) {
        // A copy that ended before it switched has nothing here.
        if (!abandoned) Tell("the X display \"" + name + "\" holds no record of this switch; nothing to put back");
        return;
    }
    const std::string host = HostName();
    std::erase_if(record->holders, [&](const Holder& h) { return !IsRunning(h, host); });
    if (!record->holders.empty()) {
        // Another copy still runs on the switched display; the last one to end restores.
        rootRecord.Write(*record);
        return;
    }
    ScreenResourcesPtr resources(XRRGetScreenResourcesCurrent(display, root));
    if (!resources) {
        Tell("the X server lists no screen resources; the mode was not put back");
        return;
    }
    if (PutBack(display, *resources, connection, *record, hasPrimary)) {
        rootRecord.Remove();
        if (abandoned) Tell("put the display back after the program ended without doing so");
    }
}

}  // namespace

std::unique_ptr<DisplayModeSwitch> MakeX11DisplayModeSwitch(DisplayModeDiagnostics diagnostics) {
    return std::make_unique<X11DisplayModeSwitch>(std::move(diagnostics));
}
