// SPDX-License-Identifier: GPL-3.0-or-later
// RandR, as one more source of outputs for the switch protocol (layout_switch.h): a step reads
// the CRTCs into the shared layout (each output lit by a CRTC an output of it, the CRTC its
// source), applies a layout in an order that never darkens a CRTC that stays lit
// (crtc_changes.h), and keeps the protocol's record and the copies' claims on the X display
// (x11_record.h); a claim whose owner the server shows to run another program does not count.
// Each step runs under a server grab; its questions go out in a few batches, each answered in
// one round trip.

#include "x11_outputs.h"

#include "crtc_changes.h"
#include "layout_switch.h"
#include "x11_connection.h"
#include "x11_record.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using CrtcId = xcb_randr_crtc_t;
using ModeId = xcb_randr_mode_t;
using OutputId = xcb_randr_output_t;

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
    std::vector<CrtcId> crtcs;  // those that can drive it
};

// What the server offers, read once a step: none of it changes under the step's grab.
struct Resources {
    xcb_timestamp_t configTimestamp = 0;
    std::vector<ModeInfo> modes;
    std::vector<CrtcId> crtcs;
    std::vector<OutputInfo> outputs;  // in the server's order
    int minWidth = 0;
    int minHeight = 0;
};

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
        const CrtcId* possible = xcb_randr_get_output_info_crtcs(info.get());
        output.crtcs.assign(possible, possible + xcb_randr_get_output_info_crtcs_length(info.get()));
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

const OutputInfo* FindOutputInfo(const Resources& resources, OutputId id) {
    for (const OutputInfo& output : resources.outputs)
        if (output.id == id) return &output;
    return nullptr;
}

const OutputInfo* FindOutputNamed(const Resources& resources, const std::string& name) {
    for (const OutputInfo& output : resources.outputs)
        if (output.name == name) return &output;
    return nullptr;
}

OutputMode ToOutputMode(const ModeInfo& mode) {
    return {std::to_string(mode.id), mode.width, mode.height,
            RefreshMilliHz(mode.dotClock, mode.hTotal, mode.vTotal, mode.modeFlags), {}};
}

template <typename Number>
std::optional<Number> Parsed(const std::string& text) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0') return std::nullopt;
    return static_cast<Number>(value);
}

// Its mode changes are make-believe: the compositor scales instead.
bool IsXWayland(bool hasXWaylandExtension, const Resources& resources) {
    return hasXWaylandExtension || std::any_of(resources.outputs.begin(), resources.outputs.end(), [](const OutputInfo& o) {
               return std::string_view(o.name).starts_with("XWAYLAND");
           });
}

// --- One step ----------------------------------------------------------------------------------

class X11Step final : public OutputsStep {
public:
    // Over the connection `held` of the copy's claim, or one of its own when that is null.
    // `known` is the screen as that copy last saw it (its connection's own description grows old).
    X11Step(const std::string& name, xcb_connection_t* held, int screen, std::optional<ScreenSize>* known)
        : name_(name),
          owned_(held == nullptr ? std::make_unique<Connection>(name) : std::make_unique<Connection>(held, screen)),
          connection_(*owned_),
          record_(connection_),
          known_(known) {}
    ~X11Step() override {
        if (known_ != nullptr) *known_ = screen_;
    }

    // The version, the grab, the resources and the record, in two batches.
    bool Start(std::string& problem);

    std::optional<OutputLayout> Read(std::string& problem) override;
    bool Apply(const OutputLayout& from, const OutputLayout& to, std::string& problem) override;

    RecordText ReadRecord() override { return record_.Read(); }
    bool WriteRecord(const std::vector<std::string>& lines, std::string& problem) override {
        if (record_.Write(lines)) return true;
        problem = "the root window of the X display \"" + name_ + "\"";
        return false;
    }
    void RemoveRecord() override { record_.Remove(); }
    std::string RecordPlace() const override { return "on the X display \"" + name_ + "\""; }

    HolderState StateOf(const Holder& holder) override { return HolderSelectionState(connection_, holder); }

private:
    std::vector<CrtcConfig> ReadCrtcs();
    // The CRTC configurations that show `to`; nothing, with `problem` set, when one cannot be.
    std::optional<std::vector<CrtcConfig>> Configs(const OutputLayout& to, const std::vector<CrtcConfig>& lit,
                                                   std::string& problem) const;
    bool Run(const std::vector<CrtcStep>& steps);
    // Back to `crtcs` on `screen` after a refusal: the same order, from wherever the refusal left
    // the CRTCs; failing that, every one of them lit again as it was.
    bool Relight(const std::vector<CrtcConfig>& crtcs, const ScreenSize& screen);

    std::string name_;
    std::unique_ptr<Connection> owned_;
    Connection& connection_;
    RootRecord record_;
    std::optional<ScreenSize>* known_;
    std::optional<ServerGrab> grab_;
    Resources resources_;
    bool hasPrimary_ = false;
    // The screen as this step set it last: nobody else changes it under the grab.
    ScreenSize screen_;
};

bool X11Step::Start(std::string& problem) {
    if (!connection_.open()) {
        problem = name_.empty() ? "no X display (DISPLAY is not set)" : "cannot reach the X display \"" + name_ + "\"";
        return false;
    }
    xcb_connection_t* c = connection_.get();
    xcb_prefetch_extension_data(c, &xcb_randr_id);
    const auto xwaylandCookie = xcb_query_extension(c, 8, "XWAYLAND");
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (randr == nullptr || randr->present == 0) {
        std::free(xcb_query_extension_reply(c, xwaylandCookie, nullptr));
        // A held connection learns only now that its server went away.
        problem = xcb_connection_has_error(c) != 0 ? "cannot reach the X display \"" + name_ + "\""
                                                   : "the X server has no RandR 1.2";
        return false;
    }
    const auto versionCookie = xcb_randr_query_version(c, 1, 3);
    // A connection held since it was made describes the screen as it was then: where the screen
    // has another size now (another client changed it), a connection made to ask describes it,
    // before the grab, under which none could be made.
    std::optional<ScreenSize> asked;
    if (known_ != nullptr) {
        const xcb_screen_t& setup = connection_.screen();
        const ScreenSize described = *known_ ? **known_
                                             : ScreenSize{setup.width_in_pixels, setup.height_in_pixels,
                                                          setup.width_in_millimeters, setup.height_in_millimeters};
        const auto now = connection_.Answer(xcb_get_geometry_reply, xcb_get_geometry(c, connection_.root()));
        if (now && (now->width != described.width || now->height != described.height)) {
            const Connection fresh(name_);
            if (fresh.open()) {
                const xcb_screen_t& s = fresh.screen();
                asked = ScreenSize{s.width_in_pixels, s.height_in_pixels, s.width_in_millimeters, s.height_in_millimeters};
            }
        }
    }
    grab_.emplace(connection_);
    const auto geometryCookie = xcb_get_geometry(c, connection_.root());
    const auto resourcesCookie = xcb_randr_get_screen_resources_current(c, connection_.root());
    record_.Ask();
    const auto xwayland = connection_.Answer(xcb_query_extension_reply, xwaylandCookie);
    const auto version = connection_.Answer(xcb_randr_query_version_reply, versionCookie);
    if (!version || (version->major_version == 1 && version->minor_version < 2)) {
        problem = xcb_connection_has_error(c) != 0 ? "cannot reach the X display \"" + name_ + "\""
                                                   : "the X server has no RandR 1.2";
        return false;
    }
    hasPrimary_ = version->major_version > 1 || version->minor_version >= 3;
    std::optional<Resources> resources = ReadResources(connection_, resourcesCookie);
    if (!resources) {
        problem = "the X server lists no screen resources";
        return false;
    }
    resources_ = std::move(*resources);
    if (IsXWayland(xwayland && xwayland->present != 0, resources_)) {
        problem = "XWayland cannot change modes";
        return false;
    }
    // The screen's millimetres are told only in a connection's description. A held connection
    // takes them from this copy's last step while the screen kept its size, else from the
    // connection made to ask; should the size have changed again since, the size as it is at the
    // density described.
    const auto geometry = connection_.Answer(xcb_get_geometry_reply, geometryCookie);
    if (!geometry) {
        problem = "the X server does not describe its screen";
        return false;
    }
    const xcb_screen_t& screen = connection_.screen();
    ScreenSize described{screen.width_in_pixels, screen.height_in_pixels, screen.width_in_millimeters,
                         screen.height_in_millimeters};
    if (known_ != nullptr && *known_) described = **known_;
    if (asked) described = *asked;
    screen_ = described.width == geometry->width && described.height == geometry->height
                  ? described
                  : ScreenAround({}, geometry->width, geometry->height, described);
    return true;
}

std::vector<CrtcConfig> X11Step::ReadCrtcs() {
    std::vector<xcb_randr_get_crtc_info_cookie_t> asked;
    for (CrtcId crtc : resources_.crtcs)
        asked.push_back(xcb_randr_get_crtc_info(connection_.get(), crtc, resources_.configTimestamp));
    std::vector<CrtcConfig> lit;
    for (std::size_t k = 0; k < asked.size(); ++k) {
        const auto info = connection_.Answer(xcb_randr_get_crtc_info_reply, asked[k]);
        if (!info || info->mode == 0 || info->num_outputs == 0) continue;
        const OutputId* outputs = xcb_randr_get_crtc_info_outputs(info.get());
        lit.push_back({resources_.crtcs[k], info->mode, info->x, info->y, info->width, info->height, info->rotation,
                       std::vector<std::uint32_t>(outputs, outputs + info->num_outputs)});
    }
    return lit;
}

std::optional<OutputLayout> X11Step::Read(std::string& problem) {
    xcb_randr_get_output_primary_cookie_t primaryCookie{};
    if (hasPrimary_) primaryCookie = xcb_randr_get_output_primary(connection_.get(), connection_.root());
    const std::vector<CrtcConfig> lit = ReadCrtcs();
    OutputId primary = 0;
    if (hasPrimary_)
        if (const auto reply = connection_.Answer(xcb_randr_get_output_primary_reply, primaryCookie)) primary = reply->output;
    if (connection_.Failed()) {
        problem = "the X server did not describe its CRTCs";
        return std::nullopt;
    }
    OutputLayout layout;
    layout.screen = screen_;
    for (const OutputInfo& info : resources_.outputs) {
        const auto crtc = std::find_if(lit.begin(), lit.end(), [&](const CrtcConfig& c) {
            return std::find(c.outputs.begin(), c.outputs.end(), info.id) != c.outputs.end();
        });
        if (crtc == lit.end()) {
            if (info.connected) layout.dark.push_back(info.name);
            continue;
        }
        Output o;
        o.name = info.name;
        o.source = std::to_string(crtc->crtc);
        // A CRTC shows one mode on all its outputs: only the modes every one of them lists.
        for (ModeId id : info.modes) {
            const bool shared = std::all_of(crtc->outputs.begin(), crtc->outputs.end(), [&](OutputId other) {
                const OutputInfo* o2 = FindOutputInfo(resources_, other);
                return o2 != nullptr && std::find(o2->modes.begin(), o2->modes.end(), id) != o2->modes.end();
            });
            if (const ModeInfo* mode = FindMode(resources_, id); shared && mode != nullptr) o.modes.push_back(ToOutputMode(*mode));
        }
        if (const ModeInfo* mode = FindMode(resources_, crtc->mode)) o.mode = ToOutputMode(*mode);
        o.x = crtc->x;
        o.y = crtc->y;
        FromRotation(crtc->rotation, o);
        o.primary = info.id == primary;
        layout.outputs.push_back(o);
    }
    return layout;
}

std::optional<std::vector<CrtcConfig>> X11Step::Configs(const OutputLayout& to, const std::vector<CrtcConfig>& lit,
                                                        std::string& problem) const {
    std::vector<CrtcConfig> configs;
    const auto taken = [&](CrtcId id) {
        return std::any_of(configs.begin(), configs.end(), [&](const CrtcConfig& c) { return c.crtc == id; });
    };
    for (const Output& o : to.outputs) {
        const OutputInfo* info = FindOutputNamed(resources_, o.name);
        if (info == nullptr) {
            problem = "the X server has no output " + o.name;
            return std::nullopt;
        }
        // The mode by its id; failing that (a layout from elsewhere), a listed one of its size
        // and refresh.
        const ModeInfo* mode = nullptr;
        if (const auto id = Parsed<ModeId>(o.mode.id)) mode = FindMode(resources_, *id);
        if (mode == nullptr || mode->width != o.mode.width || mode->height != o.mode.height) {
            mode = nullptr;
            for (ModeId id : info->modes)
                if (const ModeInfo* m = FindMode(resources_, id);
                    m != nullptr && m->width == o.mode.width && m->height == o.mode.height &&
                    (mode == nullptr || std::abs(ToOutputMode(*m).refreshMilliHz - o.mode.refreshMilliHz) <
                                            std::abs(ToOutputMode(*mode).refreshMilliHz - o.mode.refreshMilliHz)))
                    mode = m;
        }
        if (mode == nullptr) {
            problem = o.name + " lists no " + std::to_string(o.mode.width) + "x" + std::to_string(o.mode.height) + " mode";
            return std::nullopt;
        }
        // The CRTC the layout names, else the one driving the output now, else a free one.
        std::optional<CrtcId> crtc = Parsed<CrtcId>(o.source);
        const auto canDrive = [&](CrtcId id) { return std::find(info->crtcs.begin(), info->crtcs.end(), id) != info->crtcs.end(); };
        if (crtc && !canDrive(*crtc)) crtc.reset();
        if (!crtc)
            for (const CrtcConfig& c : lit)
                if (std::find(c.outputs.begin(), c.outputs.end(), info->id) != c.outputs.end()) crtc = c.crtc;
        if (!crtc)
            for (CrtcId id : info->crtcs)
                if (!crtc && !taken(id) &&
                    std::none_of(lit.begin(), lit.end(), [&](const CrtcConfig& c) { return c.crtc == id; }))
                    crtc = id;
        if (!crtc) {
            problem = "no CRTC is free to light " + o.name;
            return std::nullopt;
        }
        const auto shared = std::find_if(configs.begin(), configs.end(), [&](const CrtcConfig& c) { return c.crtc == *crtc; });
        if (shared != configs.end()) {
            if (shared->mode != mode->id || shared->x != o.x || shared->y != o.y || shared->rotation != ToRotation(o)) {
                problem = o.name + " cannot show another picture than the outputs beside it on its CRTC";
                return std::nullopt;
            }
            shared->outputs.push_back(info->id);
            continue;
        }
        const bool sideways = o.Sideways();
        configs.push_back({*crtc, mode->id, o.x, o.y, sideways ? mode->height : mode->width,
                           sideways ? mode->width : mode->height, ToRotation(o), {info->id}});
    }
    // In the order of the server's CRTCs, as a reading lists them.
    std::sort(configs.begin(), configs.end(), [&](const CrtcConfig& a, const CrtcConfig& b) {
        return std::find(resources_.crtcs.begin(), resources_.crtcs.end(), a.crtc) <
               std::find(resources_.crtcs.begin(), resources_.crtcs.end(), b.crtc);
    });
    return configs;
}

bool X11Step::Run(const std::vector<CrtcStep>& steps) {
    for (const CrtcStep& step : steps) {
        if (step.kind == CrtcStep::Kind::Screen) {
            // RandR refuses a size of 0 mm, which some servers report; 96 DPI stands in for it.
            auto mm = [](int mm, int pixels) { return mm > 0 ? mm : RoundedToInt(pixels * 25.4 / 96); };
            const ScreenSize& s = step.screen;
            if (!connection_.Check(xcb_randr_set_screen_size_checked(
                    connection_.get(), connection_.root(), static_cast<std::uint16_t>(s.width),
                    static_cast<std::uint16_t>(s.height), static_cast<std::uint32_t>(mm(s.widthMm, s.width)),
                    static_cast<std::uint32_t>(mm(s.heightMm, s.height)))))
                return false;
            screen_ = {s.width, s.height, mm(s.widthMm, s.width), mm(s.heightMm, s.height)};
            continue;
        }
        const CrtcConfig& c = step.crtc;
        const auto reply = connection_.Answer(
            xcb_randr_set_crtc_config_reply,
            xcb_randr_set_crtc_config(connection_.get(), c.crtc, XCB_CURRENT_TIME, resources_.configTimestamp,
                                      static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), c.mode,
                                      c.mode == 0 ? std::uint16_t{XCB_RANDR_ROTATION_ROTATE_0} : c.rotation,
                                      static_cast<std::uint32_t>(c.outputs.size()), c.outputs.data()));
        if (!reply || reply->status != XCB_RANDR_SET_CONFIG_SUCCESS || connection_.Failed()) return false;
    }
    return true;
}

bool X11Step::Relight(const std::vector<CrtcConfig>& crtcs, const ScreenSize& screen) {
    // Whether every CRTC shows what it showed, read back rather than taken from the answers.
    const auto lit = [&] {
        connection_.ClearFailures();
        const std::vector<CrtcConfig> now = ReadCrtcs();
        return std::all_of(crtcs.begin(), crtcs.end(),
                           [&](const CrtcConfig& c) { return std::find(now.begin(), now.end(), c) != now.end(); });
    };
    connection_.ClearFailures();
    Run(PlanCrtcChanges(ReadCrtcs(), screen_, crtcs, screen));
    if (lit()) return true;
    // Whatever else stays as it is: every CRTC at least lit again, on a screen that holds it.
    const std::vector<CrtcConfig> now = ReadCrtcs();
    const ScreenSize around = ScreenAround(crtcs, std::max(screen_.width, screen.width),
                                           std::max(screen_.height, screen.height), screen_);
    Run({{CrtcStep::Kind::Screen, around, {}}});
    for (const CrtcConfig& c : crtcs)
        if (std::find(now.begin(), now.end(), c) == now.end()) Run({{CrtcStep::Kind::Crtc, {}, c}});
    return lit();
}

bool X11Step::Apply(const OutputLayout& from, const OutputLayout& to, std::string& problem) {
    static_cast<void>(from);  // the CRTCs are read afresh: they, not a layout, are what is changed
    const std::vector<CrtcConfig> lit = ReadCrtcs();
    const ScreenSize before = screen_;
    const std::optional<std::vector<CrtcConfig>> wanted = Configs(to, lit, problem);
    if (!wanted) return false;
    const ScreenSize toScreen =
        to.screen ? *to.screen : ScreenAround(*wanted, resources_.minWidth, resources_.minHeight, before);
    if (!Run(PlanCrtcChanges(lit, before, *wanted, toScreen))) {
        problem = Relight(lit, before) ? "" : "and could not light every screen again as it was";
        return false;
    }
    OutputId primary = 0;
    for (const Output& o : to.outputs)
        if (const OutputInfo* info = FindOutputNamed(resources_, o.name); o.primary && info != nullptr) primary = info->id;
    if (hasPrimary_ && primary != 0) {
        const auto current = connection_.Answer(xcb_randr_get_output_primary_reply,
                                                xcb_randr_get_output_primary(connection_.get(), connection_.root()));
        if (current && current->output != primary) xcb_randr_set_output_primary(connection_.get(), connection_.root(), primary);
    }
    return connection_.Synced();
}

class X11Outputs final : public DisplayOutputs {
public:
    explicit X11Outputs(std::string name) : name_(std::move(name)) {}
    ~X11Outputs() override { Release(); }
    std::string Who() const override { return "the X server"; }
    std::unique_ptr<OutputsStep> Begin(std::string& problem) override {
        auto step = std::make_unique<X11Step>(name_, held_, heldScreen_, held_ != nullptr ? &known_ : nullptr);
        if (!step->Start(problem)) return nullptr;
        return step;
    }

    bool Claim(const Holder& holder, std::string& problem) override;
    void Release() override {
        if (held_ != nullptr) xcb_disconnect(std::exchange(held_, nullptr));
        known_.reset();
    }

private:
    std::string name_;
    // The connection that owns this copy's selection, kept open while the copy holds the switch.
    xcb_connection_t* held_ = nullptr;
    int heldScreen_ = 0;
    // The screen as this copy's last step left it.
    std::optional<ScreenSize> known_;
};

bool X11Outputs::Claim(const Holder& holder, std::string& problem) {
    if (held_ == nullptr) {
        held_ = TakeCheckedConnection(name_, heldScreen_);
        if (held_ == nullptr) held_ = xcb_connect(name_.c_str(), &heldScreen_);
    }
    if (OwnHolderSelection(held_, heldScreen_, holder, problem)) return true;
    Release();
    problem += " on the X display \"" + name_ + "\"";
    return false;
}

}  // namespace

std::unique_ptr<DisplayModeSwitch> MakeX11Switch(const std::string& xDisplay, DisplayModeDiagnostics diagnostics) {
    return MakeLayoutSwitch(std::make_unique<X11Outputs>(xDisplay), std::move(diagnostics));
}
