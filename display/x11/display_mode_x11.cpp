// SPDX-License-Identifier: GPL-3.0-or-later
// RandR backend. Every step runs over a connection of its own, closed after it, so nothing here
// depends on the toolkit's connection or outlives a dead server; the first switch takes over
// the one the program's start-up check opened (display_check.h). Its questions go out in a
// few batches, each answered in one round trip, not one by one.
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
#include "display_check.h"
#include "display_holders.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr char kRecordAtom[] = "_NATURAL_CHAINS_SAVED_MODE";

using CrtcId = xcb_randr_crtc_t;
using ModeId = xcb_randr_mode_t;
using OutputId = xcb_randr_output_t;

// One lit CRTC: its mode, place, rotation and the outputs it drives.
struct CrtcState {
    CrtcId crtc = 0;
    ModeId mode = 0;
    std::uint16_t rotation = XCB_RANDR_ROTATION_ROTATE_0;
    int x = 0;
    int y = 0;
    std::vector<OutputId> outputs;

    bool operator==(const CrtcState&) const = default;
};

// Every lit CRTC and the screen around them.
struct Layout {
    std::vector<CrtcState> crtcs;
    OutputId primary = 0;
    int width = 0;
    int height = 0;
    int widthMm = 0;
    int heightMm = 0;
};

// What the root window property holds: the output switched, the layout before the switch,
// and the copies holding it.
struct Record {
    OutputId output = 0;
    Layout original;
    std::vector<Holder> holders;
};

struct ModeInfo {
    ModeId id = 0;
    int width = 0;
    int height = 0;
    std::uint32_t dotClock = 0;
    std::uint32_t hTotal = 0;
    std::uint32_t vTotal = 0;
    std::uint32_t modeFlags = 0;
};

struct OutputInfo {
    OutputId id = 0;
    std::string name;
    bool connected = false;
    std::vector<ModeId> modes;
};

// What the server offers, read once a step: none of it changes under the step's server grab
// but what the step itself sets.
struct Resources {
    xcb_timestamp_t configTimestamp = 0;
    std::vector<ModeInfo> modes;
    std::vector<CrtcId> crtcs;
    std::vector<OutputInfo> outputs;  // in the server's order
    int minWidth = 0;
    int minHeight = 0;
};

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

// --- Connection, errors, grab ---------------------------------------------------------------

// An error of any request, or a connection the server closed, makes every later check fail:
// a step that went wrong halfway is never taken for one that went through.
class Connection {
public:
    explicit Connection(const std::string& name) : connection_(TakeCheckedConnection(name, screenNumber_)) {
        if (connection_ == nullptr) connection_ = xcb_connect(name.c_str(), &screenNumber_);
        if (xcb_connection_has_error(connection_) != 0) return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int k = 0; k < screenNumber_ && screens.rem > 0; ++k) xcb_screen_next(&screens);
        if (screens.rem > 0) screen_ = screens.data;
    }
    ~Connection() { xcb_disconnect(connection_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool open() const { return screen_ != nullptr; }
    xcb_connection_t* get() const { return connection_; }
    xcb_window_t root() const { return screen_->root; }
    // The screen as the server described it when the step began.
    const xcb_screen_t& screen() const { return *screen_; }

    // The reply to a request, or nothing when it failed (which is then noted).
    template <typename Reply, typename Cookie>
    ReplyPtr<Reply> Answer(Reply* (*reply)(xcb_connection_t*, Cookie, xcb_generic_error_t**), Cookie cookie) {
        xcb_generic_error_t* error = nullptr;
        ReplyPtr<Reply> answer(reply(connection_, cookie, &error));
        if (error != nullptr) failed_ = true;
        std::free(error);
        return answer;
    }

    void Check(xcb_void_cookie_t cookie) {
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            failed_ = true;
            std::free(error);
        }
    }

    // Whether any request answered so far failed. Errors of requests without a reply arrive
    // in order among the replies, so everything sent before the last reply is covered.
    bool Failed() {
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) {
            if (event->response_type == 0) failed_ = true;
            std::free(event);
        }
        return failed_ || xcb_connection_has_error(connection_) != 0;
    }

    // Waits for every request sent so far to be answered, and tells whether any failed.
    bool Synced() {
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        return !Failed();
    }

private:
    int screenNumber_ = 0;
    xcb_connection_t* connection_;
    xcb_screen_t* screen_ = nullptr;
    bool failed_ = false;
};

// Nobody else (another copy, a settings panel) sees the display between our reading it and
// our change.
class ServerGrab {
public:
    explicit ServerGrab(Connection& connection) : connection_(connection) { xcb_grab_server(connection_.get()); }
    ~ServerGrab() {
        xcb_ungrab_server(connection_.get());
        connection_.Synced();
    }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

private:
    Connection& connection_;
};

// Whether the server has RandR 1.2 (and 1.3, with the primary output), asked as the first
// question of a step.
struct RandrVersion {
    bool usable = false;
    bool hasPrimary = false;
};

class VersionQuestion {
public:
    explicit VersionQuestion(Connection& connection) : connection_(connection) {
        const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection.get(), &xcb_randr_id);
        present_ = randr != nullptr && randr->present != 0;
        if (present_) cookie_ = xcb_randr_query_version(connection.get(), 1, 3);
    }
    // Whether the server has the extension at all (then RandR requests may be sent).
    bool asked() const { return present_; }
    RandrVersion Answer() {
        if (!present_) return {};
        const auto version = connection_.Answer(xcb_randr_query_version_reply, cookie_);
        if (!version || (version->major_version == 1 && version->minor_version < 2)) return {};
        return {true, version->major_version > 1 || version->minor_version >= 3};
    }

private:
    Connection& connection_;
    bool present_ = false;
    xcb_randr_query_version_cookie_t cookie_{};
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
    // Asks for the property's atom; the answer is awaited only when the record is first used.
    explicit RootRecord(Connection& connection)
        : connection_(connection),
          atomCookie_(xcb_intern_atom(connection.get(), 0, static_cast<std::uint16_t>(std::strlen(kRecordAtom)),
                                      kRecordAtom)) {}

    // Sends the read, so that its answer comes with the next one awaited.
    void Ask() {
        if (asked_ || Atom() == XCB_ATOM_NONE) return;
        cookie_ = xcb_get_property(connection_.get(), 0, connection_.root(), Atom(), XCB_ATOM_STRING, 0, 16384);
        asked_ = true;
    }

    std::optional<Record> Read() {
        Ask();
        if (!asked_) return std::nullopt;
        asked_ = false;
        const auto reply = connection_.Answer(xcb_get_property_reply, cookie_);
        std::string text;
        if (reply && reply->type == XCB_ATOM_STRING && reply->format == 8)
            text.assign(static_cast<const char*>(xcb_get_property_value(reply.get())),
                        static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
        return Parse(text);
    }

    void Write(const Record& record) {
        if (Atom() == XCB_ATOM_NONE) return;
        const std::string text = Format(record);
        xcb_change_property(connection_.get(), XCB_PROP_MODE_REPLACE, connection_.root(), Atom(), XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(text.size()), text.data());
    }

    void Remove() {
        if (Atom() != XCB_ATOM_NONE) xcb_delete_property(connection_.get(), connection_.root(), Atom());
    }

private:
    xcb_atom_t Atom() {
        if (!atomKnown_) {
            const auto reply = connection_.Answer(xcb_intern_atom_reply, atomCookie_);
            atom_ = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
            atomKnown_ = true;
        }
        return atom_;
    }

    Connection& connection_;
    xcb_intern_atom_cookie_t atomCookie_;
    bool atomKnown_ = false;
    xcb_atom_t atom_ = XCB_ATOM_NONE;
    bool asked_ = false;
    xcb_get_property_cookie_t cookie_{};
};

// --- Reading the layout ----------------------------------------------------------------------

// The resources, then every output's description and the screen's least size, each batch
// answered at once. Nothing when the server lists none.
std::optional<Resources> ReadResources(Connection& connection, xcb_randr_get_screen_resources_current_cookie_t cookie) {
    const auto reply = connection.Answer(xcb_randr_get_screen_resources_current_reply, cookie);
    if (!reply) return std::nullopt;
    Resources resources;
    resources.configTimestamp = reply->config_timestamp;
    const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(reply.get());
    for (int i = 0; i < xcb_randr_get_screen_resources_current_modes_length(reply.get()); ++i)
        resources.modes.push_back({modes[i].id, modes[i].width, modes[i].height, modes[i].dot_clock, modes[i].htotal,
                                   modes[i].vtotal, modes[i].mode_flags});
    const CrtcId* crtcs = xcb_randr_get_screen_resources_current_crtcs(reply.get());
    resources.crtcs.assign(crtcs, crtcs + xcb_randr_get_screen_resources_current_crtcs_length(reply.get()));
    const OutputId* outputs = xcb_randr_get_screen_resources_current_outputs(reply.get());
    const int outputCount = xcb_randr_get_screen_resources_current_outputs_length(reply.get());

    std::vector<xcb_randr_get_output_info_cookie_t> asked;
    for (int i = 0; i < outputCount; ++i)
        asked.push_back(xcb_randr_get_output_info(connection.get(), outputs[i], resources.configTimestamp));
    const auto range = xcb_randr_get_screen_size_range(connection.get(), connection.root());
    for (int i = 0; i < outputCount; ++i) {
        OutputInfo& output = resources.outputs.emplace_back();
        output.id = outputs[i];
        output.name = "output " + std::to_string(outputs[i]);
        const auto info = connection.Answer(xcb_randr_get_output_info_reply, asked[static_cast<std::size_t>(i)]);
        if (!info) continue;
        output.name.assign(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                           static_cast<std::size_t>(xcb_randr_get_output_info_name_length(info.get())));
        output.connected = info->connection == XCB_RANDR_CONNECTION_CONNECTED;
        const ModeId* listed = xcb_randr_get_output_info_modes(info.get());
        output.modes.assign(listed, listed + xcb_randr_get_output_info_modes_length(info.get()));
    }
    if (const auto sizes = connection.Answer(xcb_randr_get_screen_size_range_reply, range)) {
        resources.minWidth = sizes->min_width;
        resources.minHeight = sizes->min_height;
    }
    return resources;
}

const ModeInfo* FindMode(const Resources& resources, ModeId id) {
    for (const ModeInfo& mode : resources.modes)
        if (mode.id == id) return &mode;
    return nullptr;
}

const OutputInfo* FindOutput(const Resources& resources, OutputId id) {
    for (const OutputInfo& output : resources.outputs)
        if (output.id == id) return &output;
    return nullptr;
}

double RefreshRate(const ModeInfo& mode) {
    double lines = mode.vTotal;
    if ((mode.modeFlags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN) != 0) lines *= 2;
    if ((mode.modeFlags & XCB_RANDR_MODE_FLAG_INTERLACE) != 0) lines /= 2;
    return mode.hTotal != 0 && lines != 0 ? static_cast<double>(mode.dotClock) / (mode.hTotal * lines) : 0.0;
}

bool IsSideways(std::uint16_t rotation) { return (rotation & (XCB_RANDR_ROTATION_ROTATE_90 | XCB_RANDR_ROTATION_ROTATE_270)) != 0; }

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
Box BoxOf(const Resources& resources, const CrtcState& c) {
    const ModeInfo* mode = FindMode(resources, c.mode);
    if (mode == nullptr) return {c.x, c.y, 0, 0};
    const bool sideways = IsSideways(c.rotation);
    return {c.x, c.y, sideways ? mode->height : mode->width, sideways ? mode->width : mode->height};
}

bool Drives(const CrtcState& c, OutputId output) {
    return std::find(c.outputs.begin(), c.outputs.end(), output) != c.outputs.end();
}

const CrtcState* CrtcOf(const Layout& layout, OutputId output) {
    for (const CrtcState& c : layout.crtcs)
        if (Drives(c, output)) return &c;
    return nullptr;
}

const CrtcState* FindCrtc(const Layout& layout, CrtcId crtc) {
    for (const CrtcState& c : layout.crtcs)
        if (c.crtc == crtc) return &c;
    return nullptr;
}

bool HasSize(const Resources& resources, const CrtcState& c, int width, int height) {
    const ModeInfo* mode = FindMode(resources, c.mode);
    return mode != nullptr && mode->width == width && mode->height == height;
}

// Every lit CRTC, the primary, and the screen as the server described it when the step began.
Layout ReadLayout(Connection& connection, const Resources& resources, bool hasPrimary) {
    std::vector<xcb_randr_get_crtc_info_cookie_t> asked;
    for (CrtcId crtc : resources.crtcs)
        asked.push_back(xcb_randr_get_crtc_info(connection.get(), crtc, resources.configTimestamp));
    xcb_randr_get_output_primary_cookie_t primary{};
    if (hasPrimary) primary = xcb_randr_get_output_primary(connection.get(), connection.root());
    Layout layout;
    for (std::size_t k = 0; k < asked.size(); ++k) {
        const auto info = connection.Answer(xcb_randr_get_crtc_info_reply, asked[k]);
        if (!info || info->mode == 0 || info->num_outputs == 0) continue;
        const OutputId* outputs = xcb_randr_get_crtc_info_outputs(info.get());
        layout.crtcs.push_back({resources.crtcs[k], info->mode, info->rotation, info->x, info->y,
                                std::vector<OutputId>(outputs, outputs + info->num_outputs)});
    }
    if (hasPrimary)
        if (const auto reply = connection.Answer(xcb_randr_get_output_primary_reply, primary))
            layout.primary = reply->output;
    const xcb_screen_t& screen = connection.screen();
    layout.width = screen.width_in_pixels;
    layout.height = screen.height_in_pixels;
    layout.widthMm = screen.width_in_millimeters;
    layout.heightMm = screen.height_in_millimeters;
    return layout;
}

std::string OutputName(const Resources& resources, OutputId output) {
    const OutputInfo* info = FindOutput(resources, output);
    return info != nullptr ? info->name : "output " + std::to_string(output);
}

bool IsConnected(const Resources& resources, OutputId output) {
    const OutputInfo* info = FindOutput(resources, output);
    return info != nullptr && info->connected;
}

// Its mode changes are make-believe: the compositor scales instead.
bool IsXWayland(bool hasXWaylandExtension, const Resources& resources) {
    return hasXWaylandExtension || std::any_of(resources.outputs.begin(), resources.outputs.end(), [](const OutputInfo& o) {
               return std::string_view(o.name).starts_with("XWAYLAND");
           });
}

// The primary output, or else the first connected one that shows a picture.
OutputId PickOutput(const Resources& resources, const Layout& layout) {
    if (layout.primary != 0 && CrtcOf(layout, layout.primary) != nullptr) return layout.primary;
    for (const OutputInfo& output : resources.outputs)
        if (CrtcOf(layout, output.id) != nullptr && output.connected) return output.id;
    return 0;
}

// Of the modes every output of the CRTC lists at exactly width x height, the one whose refresh
// is nearest the refresh in force; 0 when they share none.
ModeId FindTargetMode(const Resources& resources, const CrtcState& c, int width, int height) {
    const ModeInfo* now = FindMode(resources, c.mode);
    if (now == nullptr || c.outputs.empty()) return 0;
    std::vector<const std::vector<ModeId>*> listed;
    for (OutputId output : c.outputs) {
        const OutputInfo* info = FindOutput(resources, output);
        if (info == nullptr) return 0;
        listed.push_back(&info->modes);
    }
    ModeId best = 0;
    double bestDistance = 0;
    for (ModeId id : *listed.front()) {
        const ModeInfo* mode = FindMode(resources, id);
        if (mode == nullptr || mode->width != width || mode->height != height) continue;
        if (!std::all_of(listed.begin(), listed.end(), [id](const std::vector<ModeId>* modes) {
                return std::find(modes->begin(), modes->end(), id) != modes->end();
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
void SizeScreen(const Resources& resources, const Layout& density, Layout& layout) {
    int right = resources.minWidth;
    int bottom = resources.minHeight;
    for (const CrtcState& c : layout.crtcs) {
        const Box box = BoxOf(resources, c);
        right = std::max(right, box.right());
        bottom = std::max(bottom, box.bottom());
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

std::string Describe(const Resources& resources, const CrtcState& c) {
    std::ostringstream out;
    if (const ModeInfo* mode = FindMode(resources, c.mode))
        out << mode->width << 'x' << mode->height << '@' << std::lround(RefreshRate(*mode)) << "Hz";
    else
        out << "mode " << c.mode;
    out << " at " << c.x << ',' << c.y;
    return out.str();
}

std::string Describe(const Resources& resources, const Layout& layout) {
    std::string text;
    for (const CrtcState& c : layout.crtcs) {
        for (OutputId output : c.outputs) text += (text.empty() ? "" : ", ") + OutputName(resources, output);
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
SwitchPlan PlanSwitch(const Resources& resources, const Layout& now, OutputId output,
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
        const ModeId mode = FindTargetMode(resources, *c, width, height);
        if (mode == 0) {
            std::string names;
            for (OutputId o : c->outputs) names += (names.empty() ? "" : ", ") + OutputName(resources, o);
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
    SizeScreen(resources, now, target);
    plan.target = std::move(target);
    plan.shared = ownAfter;
    return plan;
}

// What to put back: the layout found for every output still lit (and the switched one, lit
// again if it went dark), the primary as it was; an output lit since, kept lit with its mode,
// moved back with the switched output's edge, or beside the rest should it overlap. The
// screen is exactly as found when the same CRTCs are lit, else just big enough for them.
Layout PlanRestore(const Resources& resources, const Record& record, const Layout& now) {
    const Layout& original = record.original;
    Layout target;
    target.primary = original.primary != 0 && IsConnected(resources, original.primary) ? original.primary
                                                                                                 : now.primary;
    for (const CrtcState& c : original.crtcs) {
        const CrtcState* lit = FindCrtc(now, c.crtc);
        const bool switched = Drives(c, record.output);
        if ((switched && IsConnected(resources, record.output)) || (lit != nullptr && lit->outputs == c.outputs))
            target.crtcs.push_back(c);
    }
    const CrtcState* ownBefore = CrtcOf(original, record.output);
    const CrtcState* ownNow = CrtcOf(now, record.output);
    const Box before = ownBefore != nullptr ? BoxOf(resources, *ownBefore) : Box{};
    const Box after = ownNow != nullptr ? BoxOf(resources, *ownNow) : before;
    for (const CrtcState& c : now.crtcs) {
        const bool taken = FindCrtc(target, c.crtc) != nullptr ||
                           std::any_of(c.outputs.begin(), c.outputs.end(),
                                       [&](OutputId o) { return CrtcOf(target, o) != nullptr; });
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
        SizeScreen(resources, original, target);
    }
    return target;
}

// --- Setting the layout ----------------------------------------------------------------------

bool SetCrtc(Connection& connection, const Resources& resources, CrtcId crtc, const CrtcState* state) {
    const auto cookie =
        state != nullptr
            ? xcb_randr_set_crtc_config(connection.get(), crtc, XCB_CURRENT_TIME, resources.configTimestamp,
                                        static_cast<std::int16_t>(state->x), static_cast<std::int16_t>(state->y),
                                        state->mode, state->rotation, static_cast<std::uint32_t>(state->outputs.size()),
                                        state->outputs.data())
            : xcb_randr_set_crtc_config(connection.get(), crtc, XCB_CURRENT_TIME, resources.configTimestamp, 0, 0,
                                        XCB_NONE, XCB_RANDR_ROTATION_ROTATE_0, 0, nullptr);
    const auto reply = connection.Answer(xcb_randr_set_crtc_config_reply, cookie);
    return reply && reply->status == XCB_RANDR_SET_CONFIG_SUCCESS && !connection.Failed();
}

void SetScreenSize(Connection& connection, int width, int height, int widthMm, int heightMm) {
    connection.Check(xcb_randr_set_screen_size_checked(connection.get(), connection.root(),
                                                       static_cast<std::uint16_t>(width),
                                                       static_cast<std::uint16_t>(height),
                                                       static_cast<std::uint32_t>(widthMm),
                                                       static_cast<std::uint32_t>(heightMm)));
}

// From one layout to another: every CRTC that changes or goes goes dark first, so that the
// screen may shrink under it; then the screen takes its size, and the CRTCs light up anew.
bool Apply(Connection& connection, const Resources& resources, const Layout& from, const Layout& to) {
    for (const CrtcState& c : from.crtcs) {
        const CrtcState* next = FindCrtc(to, c.crtc);
        if ((next == nullptr || !(*next == c)) && !SetCrtc(connection, resources, c.crtc, nullptr)) return false;
    }
    // RandR refuses a size of 0 mm, which some servers report; 96 DPI stands in for it.
    auto mm = [](int mm, int pixels) { return mm > 0 ? mm : static_cast<int>(std::lround(pixels * 25.4 / 96)); };
    SetScreenSize(connection, to.width, to.height, mm(to.widthMm, to.width), mm(to.heightMm, to.height));
    if (connection.Failed()) return false;
    for (const CrtcState& c : to.crtcs) {
        const CrtcState* before = FindCrtc(from, c.crtc);
        if ((before == nullptr || !(*before == c)) && !SetCrtc(connection, resources, c.crtc, &c)) return false;
    }
    if (to.primary != 0 && to.primary != from.primary) {
        xcb_randr_set_output_primary(connection.get(), connection.root(), to.primary);
        return connection.Synced();
    }
    return !connection.Failed();
}

// Whether the server shows `wanted` now: the CRTCs and the primary read afresh, the screen's size
// in pixels asked anew (the connection's own description is the one from its start).
bool ReadsAs(Connection& connection, const Resources& resources, const Layout& wanted, bool hasPrimary) {
    const auto geometry = xcb_get_geometry(connection.get(), connection.root());
    Layout now = ReadLayout(connection, resources, hasPrimary);
    const auto root = connection.Answer(xcb_get_geometry_reply, geometry);
    if (!root) return false;
    now.width = root->width;
    now.height = root->height;
    return SameCrtcs(now.crtcs, wanted.crtcs) && now.width == wanted.width && now.height == wanted.height &&
           (wanted.primary == 0 || now.primary == wanted.primary);
}

// After a failed Apply: back to `wanted` from whatever is lit now, or at least every CRTC of it
// lit again as it was, so that no screen is left dark.
bool Relight(Connection& connection, const Resources& resources, const Layout& wanted, bool hasPrimary) {
    const Layout now = ReadLayout(connection, resources, hasPrimary);
    if (Apply(connection, resources, now, wanted)) return true;
    const Layout after = ReadLayout(connection, resources, hasPrimary);
    SetScreenSize(connection, std::max(after.width, wanted.width), std::max(after.height, wanted.height),
                  std::max(after.widthMm, wanted.widthMm), std::max(after.heightMm, wanted.heightMm));
    bool lit = !connection.Failed();
    for (const CrtcState& c : wanted.crtcs)
        if (FindCrtc(after, c.crtc) == nullptr) lit = SetCrtc(connection, resources, c.crtc, &c) && lit;
    return lit;
}

// The display this process's steps open: $DISPLAY, as the connection takes it.
std::string DisplayName() {
    const char* name = std::getenv("DISPLAY");
    return name != nullptr ? name : "";
}

// --- The switch ------------------------------------------------------------------------------

class X11DisplayModeSwitch final : public DisplayModeSwitch {
public:
    explicit X11DisplayModeSwitch(DisplayModeDiagnostics diagnostics) : diagnostics_(std::move(diagnostics)) {}
    ~X11DisplayModeSwitch() override { Restore(); }

    bool SetDisplayMode(std::uint16_t width, std::uint16_t height) override;
    RestoreResult Restore() override;
    std::optional<Area> SharedArea() const override { return shared_; }
    void RestoreAbandoned(long pid) override;

private:
    void Tell(const std::string& message) const {
        if (diagnostics_) diagnostics_("display mode: " + message);
    }
    // Takes the holders that `gone` picks off the record of the display `name` and, when no
    // copy holds the switch after that, puts the layout back.
    RestoreResult RestoreFor(const std::string& name, const std::function<bool(const Holder&)>& gone, bool abandoned);
    // Puts back the record's layout; false when the server refused.
    bool PutBack(Connection& connection, const Resources& resources, const Record& record, bool hasPrimary);

    DisplayModeDiagnostics diagnostics_;
    bool holding_ = false;        // listed as a holder in the root record
    std::string displayName_;     // the display switched, for the restore
    std::optional<Area> shared_;
};

bool X11DisplayModeSwitch::PutBack(Connection& connection, const Resources& resources, const Record& record,
                                   bool hasPrimary) {
    const Layout now = ReadLayout(connection, resources, hasPrimary);
    const Layout target = PlanRestore(resources, record, now);
    // Already as it was (put back by hand, say): no need to blank the screen for it.
    if (Matches(now, target)) return true;
    if (Apply(connection, resources, now, target)) {
        // Read back: a server that took every request and shows otherwise has not put it back.
        if (ReadsAs(connection, resources, target, hasPrimary)) return true;
        Tell("the X server took " + Describe(resources, target) + " but shows " +
             Describe(resources, ReadLayout(connection, resources, hasPrimary)));
        return false;
    }
    Tell("the X server refused to put back " + Describe(resources, target));
    if (!Relight(connection, resources, now, hasPrimary)) Tell("and could not light again " + Describe(resources, now));
    return false;
}

bool X11DisplayModeSwitch::SetDisplayMode(std::uint16_t width, std::uint16_t height) {
    if (holding_) return false;
    const std::string name = DisplayName();
    Connection connection(name);
    if (!connection.open()) {
        Tell(name.empty() ? "no X display (DISPLAY is not set); mode left as it is"
                          : "cannot open the X display \"" + name + "\"; mode left as it is");
        return false;
    }
    // First batch: whether RandR is there, the record's atom, whether this is XWayland.
    xcb_connection_t* c = connection.get();
    xcb_prefetch_extension_data(c, &xcb_randr_id);
    RootRecord rootRecord(connection);
    const auto xwaylandCookie = xcb_query_extension(c, 8, "XWAYLAND");
    VersionQuestion versionQuestion(connection);
    // Second: the version, then under the grab the resources and the record.
    std::optional<ServerGrab> grab;
    std::optional<xcb_randr_get_screen_resources_current_cookie_t> resourcesCookie;
    if (versionQuestion.asked()) {
        grab.emplace(connection);
        resourcesCookie = xcb_randr_get_screen_resources_current(c, connection.root());
        rootRecord.Ask();
    }
    const auto xwayland = connection.Answer(xcb_query_extension_reply, xwaylandCookie);
    const RandrVersion version = versionQuestion.Answer();
    if (!version.usable) {
        Tell("the X server has no RandR 1.2; mode left as it is");
        return false;
    }
    const bool hasPrimary = version.hasPrimary;
    const std::optional<Resources> found = ReadResources(connection, *resourcesCookie);
    if (!found) {
        Tell("the X server lists no screen resources; mode left as it is");
        return false;
    }
    const Resources& resources = *found;
    if (IsXWayland(xwayland && xwayland->present != 0, resources)) {
        Tell("XWayland cannot change modes; mode left as it is");
        return false;
    }

    std::optional<Record> record = rootRecord.Read();
    Layout now = ReadLayout(connection, resources, hasPrimary);
    if (record) {
        const std::string host = HostName();
        std::erase_if(record->holders, [&](const Holder& h) { return !IsRunning(h, host); });
        const CrtcState* own = CrtcOf(now, record->output);
        if (record->holders.empty() && own == nullptr) {
            // A copy killed outright left the screen dark (an output came or went meanwhile):
            // light it again as it was before that copy switched, then start afresh.
            if (PutBack(connection, resources, *record, hasPrimary)) {
                Tell("put back the layout a copy that ended without restoring had left: " +
                     Describe(resources, record->original));
                rootRecord.Remove();
            }
            record.reset();
            now = ReadLayout(connection, resources, hasPrimary);
        } else if (record->holders.empty() && !HasSize(resources, *own, width, height)) {
            // Nobody holds the switch and the display shows another size: it was put back by hand.
            record.reset();
        }
    }

    // With a record, another copy switched and still runs or was killed: the layout to go back
    // to is the one it found, not the one in force now.
    const bool shared = record.has_value();
    const OutputId output = shared ? record->output : PickOutput(resources, now);
    if (output == 0 || CrtcOf(now, output) == nullptr) {
        Tell("no connected output shows a picture; mode left as it is");
        return false;
    }
    const SwitchPlan plan = PlanSwitch(resources, now, output, width, height);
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
    displayName_ = name;
    if (plan.target.crtcs.empty()) return false;

    if (Apply(connection, resources, now, plan.target)) return true;
    Tell("the X server refused " + Describe(resources, plan.target) + "; staying at " + Describe(resources, now));
    if (!Relight(connection, resources, now, hasPrimary)) Tell("and could not light again " + Describe(resources, now));
    const CrtcState* own = CrtcOf(now, output);
    const Box ownBox = BoxOf(resources, *own);
    shared_ = Area{ownBox.x, ownBox.y, ownBox.width, ownBox.height};
    if (!shared) {
        rootRecord.Remove();
        holding_ = false;
    }
    return false;
}

DisplayModeSwitch::RestoreResult X11DisplayModeSwitch::Restore() {
    if (!holding_) return RestoreResult::NothingHeld;
    holding_ = false;
    const Holder self = Self();
    return RestoreFor(displayName_, [&self](const Holder& h) { return h == self; }, false);
}

void X11DisplayModeSwitch::RestoreAbandoned(long pid) {
    // The copy has ended; its process may linger unreaped, so it goes by host and pid alone.
    const std::string host = HostName();
    RestoreFor(DisplayName(), [&](const Holder& h) { return h.host == host && h.pid == pid; }, true);
}

DisplayModeSwitch::RestoreResult X11DisplayModeSwitch::RestoreFor(const std::string& name,
                                                                   const std::function<bool(const Holder&)>& gone,
                                                                   bool abandoned) {
    Connection connection(name);
    if (!connection.open()) {
        if (!abandoned) Tell("the X display \"" + name + "\" has gone; nothing to put back");
        return RestoreResult::Failed;
    }
    xcb_connection_t* c = connection.get();
    xcb_prefetch_extension_data(c, &xcb_randr_id);
    RootRecord rootRecord(connection);
    VersionQuestion versionQuestion(connection);
    // The grab, the record and the resources (should they be needed) in one batch.
    const ServerGrab grab(connection);
    rootRecord.Ask();
    std::optional<xcb_randr_get_screen_resources_current_cookie_t> resourcesCookie;
    if (versionQuestion.asked()) resourcesCookie = xcb_randr_get_screen_resources_current(c, connection.root());
    const bool hasPrimary = versionQuestion.Answer().hasPrimary;
    // Without the holder's entry this is not the server it switched, but one that took its
    // display number after it went away (or another copy restored already).
    std::optional<Record> record = rootRecord.Read();
    if (!record || std::erase_if(record->holders, gone) == 0) {
        // A copy that ended before it switched has nothing here.
        if (!abandoned) Tell("the X display \"" + name + "\" holds no record of this switch; nothing to put back");
        return abandoned ? RestoreResult::NothingHeld : RestoreResult::Failed;
    }
    const std::string host = HostName();
    std::erase_if(record->holders, [&](const Holder& h) { return !IsRunning(h, host); });
    if (!record->holders.empty()) {
        // Another copy still runs on the switched display; the last one to end restores.
        rootRecord.Write(*record);
        return RestoreResult::LeftToOtherCopies;
    }
    const std::optional<Resources> resources =
        resourcesCookie ? ReadResources(connection, *resourcesCookie) : std::nullopt;
    if (!resources) {
        Tell("the X server lists no screen resources; the mode was not put back");
        return RestoreResult::Failed;
    }
    if (!PutBack(connection, *resources, *record, hasPrimary)) return RestoreResult::Failed;
    rootRecord.Remove();
    if (abandoned) Tell("put the display back after the program ended without doing so");
    return RestoreResult::Restored;
}

}  // namespace

std::unique_ptr<DisplayModeSwitch> MakeX11DisplayModeSwitch(DisplayModeDiagnostics diagnostics) {
    return std::make_unique<X11DisplayModeSwitch>(std::move(diagnostics));
}
