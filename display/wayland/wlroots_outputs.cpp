// SPDX-License-Identifier: GPL-3.0-or-later
// wlroots compositors (sway, Wayfire, labwc, Hyprland): zwlr_output_manager_v1, over a
// Wayland connection of its own to $WAYLAND_DISPLAY. The heads and their modes are read after
// the manager's done; a configuration enables every enabled head with its mode (a listed one,
// else a custom mode, which these compositors make where the output can show it) and place.

#include "wayland_backends.h"
#include "compositor_outputs.h"
#include "wayland_connection.h"

#include <wlr-output-management-unstable-v1-client-protocol.h>
#include <xdg-output-unstable-v1-client-protocol.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reads the outputs of a wlroots compositor into an OutputLayout and puts a wanted layout back on
// them. Read and Apply each open a connection, and ReadHeads binds the objects and waits while the
// listeners fill a Heads through the data pointers given to them. Read passes that to ToLayout,
// which joins each head to the wl_output of the same name; Apply takes from it the serial and the
// head and mode objects its request must name. No protocol object outlives the call, so heads are
// matched between calls by name alone.
struct Mode {
    zwlr_output_mode_v1* object = nullptr;
    OutputMode mode;
};

struct Head {
    zwlr_output_head_v1* object = nullptr;
    std::string name;
    std::vector<std::unique_ptr<Mode>> modes;
    // Points into `modes`; null where the compositor named no mode, which ToLayout takes for a
    // custom mode.
    Mode* current = nullptr;
    bool enabled = false;
    int x = 0, y = 0;
    int transform = 0;
    double scale = 1;
};

// An output as wl_output tells of it: the only place that gives the size of a custom mode,
// which the manager names no mode object for (a headless output has nothing else). Its place
// comes from xdg_output: wlroots sends wl_output's geometry as 0,0 for every output.
struct WlOutput {
    wl_output* object = nullptr;
    zxdg_output_v1* logical = nullptr;
    std::string name;
    OutputMode current;
    int transform = 0;
    // True once xdg_output has told a position, so that a real 0,0 differs from one never told.
    bool placed = false;
    int x = 0, y = 0;
    // Width in the compositor's layout units, after scale and turn; 0 until told.
    int logicalWidth = 0;
};

// Everything the manager tells until its done.
struct Heads {
    zwlr_output_manager_v1* manager = nullptr;
    std::vector<std::unique_ptr<Head>> heads;
    // In the order the compositor announced them, the first one first.
    std::vector<std::unique_ptr<WlOutput>> outputs;
    zxdg_output_manager_v1* logical = nullptr;
    // Names the state the manager last described; a configuration must be made with it, and the
    // compositor cancels one whose serial is out of date.
    std::uint32_t serial = 0;
    bool done = false;
    ~Heads() {
        // Modes go before their head, and xdg_outputs before their wl_output. The whole Heads must
        // go before its WaylandConnection: Read and Apply declare it after the connection, so it
        // is destroyed first.
        for (auto& head : heads) {
            for (auto& mode : head->modes) zwlr_output_mode_v1_destroy(mode->object);
            zwlr_output_head_v1_destroy(head->object);
        }
        for (auto& output : outputs) {
            if (output->logical != nullptr) zxdg_output_v1_destroy(output->logical);
            wl_output_destroy(output->object);
        }
        if (logical != nullptr) zxdg_output_manager_v1_destroy(logical);
        if (manager != nullptr) zwlr_output_manager_v1_destroy(manager);
    }
};

// Handlers stand in the order of the protocol's events: geometry, mode, done, scale, name,
// description. The name comes only from version 4 on.
const wl_output_listener kOutputListener = {
    [](void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t transform) {
        static_cast<WlOutput*>(data)->transform = transform;
    },
    [](void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t refresh) {
        if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) static_cast<WlOutput*>(data)->current = {"", width, height, refresh, {}};
    },
    [](void*, wl_output*) {},
    [](void*, wl_output*, int32_t) {},
    [](void* data, wl_output*, const char* name) { static_cast<WlOutput*>(data)->name = name; },
    [](void*, wl_output*, const char*) {},
};

const zxdg_output_v1_listener kLogicalListener = {
    [](void* data, zxdg_output_v1*, int32_t x, int32_t y) {
        auto* output = static_cast<WlOutput*>(data);
        output->placed = true;
        output->x = x;
        output->y = y;
    },
    [](void* data, zxdg_output_v1*, int32_t width, int32_t) { static_cast<WlOutput*>(data)->logicalWidth = width; },
    [](void*, zxdg_output_v1*) {},
    [](void* data, zxdg_output_v1*, const char* name) {
        auto* output = static_cast<WlOutput*>(data);
        // A name wl_output has told already is kept. This one fills in where the compositor's
        // wl_output is older than version 4; without it ToLayout could not match the output to its
        // head.
        if (output->name.empty()) output->name = name;
    },
    [](void*, zxdg_output_v1*, const char*) {},
};

const zwlr_output_mode_v1_listener kModeListener = {
    [](void* data, zwlr_output_mode_v1*, int32_t width, int32_t height) {
        auto* m = static_cast<Mode*>(data);
        m->mode.width = width;
        m->mode.height = height;
    },
    [](void* data, zwlr_output_mode_v1*, int32_t refresh) { static_cast<Mode*>(data)->mode.refreshMilliHz = refresh; },
    [](void*, zwlr_output_mode_v1*) {},
    [](void*, zwlr_output_mode_v1*) {},
};

// The last three handlers are for events new in version 2, the highest ReadHeads binds. Binding a
// later version needs handlers for its new events too, since libwayland aborts on an event with no
// handler.
const zwlr_output_head_v1_listener kHeadListener = {
    [](void* data, zwlr_output_head_v1*, const char* name) { static_cast<Head*>(data)->name = name; },
    [](void*, zwlr_output_head_v1*, const char*) {},
    [](void*, zwlr_output_head_v1*, int32_t, int32_t) {},
    [](void* data, zwlr_output_head_v1*, zwlr_output_mode_v1* object) {
        auto* head = static_cast<Head*>(data);
        // Each Mode has its own allocation, so the address given to the listener, and the one kept
        // in `current`, stay good as the vector grows.
        auto& mode = head->modes.emplace_back(std::make_unique<Mode>());
        mode->object = object;
        // Added within this handler, before the mode's own events are dispatched; added later, its
        // size and refresh would be lost.
        zwlr_output_mode_v1_add_listener(object, &kModeListener, mode.get());
    },
    [](void* data, zwlr_output_head_v1*, int32_t enabled) { static_cast<Head*>(data)->enabled = enabled != 0; },
    [](void* data, zwlr_output_head_v1*, zwlr_output_mode_v1* object) {
        auto* head = static_cast<Head*>(data);
        for (auto& mode : head->modes)
            if (mode->object == object) head->current = mode.get();
    },
    [](void* data, zwlr_output_head_v1*, int32_t x, int32_t y) {
        auto* head = static_cast<Head*>(data);
        head->x = x;
        head->y = y;
    },
    [](void* data, zwlr_output_head_v1*, int32_t transform) { static_cast<Head*>(data)->transform = transform; },
    [](void* data, zwlr_output_head_v1*, wl_fixed_t scale) { static_cast<Head*>(data)->scale = wl_fixed_to_double(scale); },
    [](void*, zwlr_output_head_v1*) {},
    [](void*, zwlr_output_head_v1*, const char*) {},
    [](void*, zwlr_output_head_v1*, const char*) {},
    [](void*, zwlr_output_head_v1*, const char*) {},
};

const zwlr_output_manager_v1_listener kManagerListener = {
    [](void* data, zwlr_output_manager_v1*, zwlr_output_head_v1* object) {
        auto* heads = static_cast<Heads*>(data);
        auto& head = heads->heads.emplace_back(std::make_unique<Head>());
        head->object = object;
        zwlr_output_head_v1_add_listener(object, &kHeadListener, head.get());
    },
    [](void* data, zwlr_output_manager_v1*, uint32_t serial) {
        // May run again when the outputs change; the serial of the last run is the one Apply uses.
        auto* heads = static_cast<Heads*>(data);
        heads->serial = serial;
        heads->done = true;
    },
    [](void*, zwlr_output_manager_v1*) {},
};

// The manager's whole description, or nothing with `problem` set.
std::unique_ptr<Heads> ReadHeads(WaylandConnection& wayland, std::string& problem) {
    auto heads = std::make_unique<Heads>();
    heads->manager = wayland.Bind<zwlr_output_manager_v1>(&zwlr_output_manager_v1_interface, 2);
    if (heads->manager == nullptr) {
        problem = "the compositor offers no zwlr_output_manager_v1";
        return nullptr;
    }
    zwlr_output_manager_v1_add_listener(heads->manager, &kManagerListener, heads.get());
    heads->logical = wayland.Bind<zxdg_output_manager_v1>(&zxdg_output_manager_v1_interface, 3);
    for (void* object : wayland.BindAll(&wl_output_interface, 4)) {
        auto& output = heads->outputs.emplace_back(std::make_unique<WlOutput>());
        output->object = static_cast<wl_output*>(object);
        wl_output_add_listener(output->object, &kOutputListener, output.get());
        // Without xdg_output the outputs stay unplaced, which ToLayout accepts for enabled heads
        // and for a lone output.
        if (heads->logical == nullptr) continue;
        output->logical = zxdg_output_manager_v1_get_xdg_output(heads->logical, output->object);
        zxdg_output_v1_add_listener(output->logical, &kLogicalListener, output.get());
    }
    if (!wayland.DispatchUntil([&] { return heads->done; })) {
        problem = "the compositor did not describe its outputs";
        return nullptr;
    }
    // The manager's done says nothing of the wl_output and xdg_output events, which may still be
    // on their way; the roundtrip waits until the compositor has handled the requests sent before
    // it.
    wl_display_roundtrip(wayland.display());
    return heads;
}

// The output switched is the one the compositor announced first that is lit: Qt's primary
// screen, and where sway opens windows until the pupil moves the focus (its manager lists
// heads newest first). Nothing, with `problem` set, where an output's place is not told.
std::optional<OutputLayout> ToLayout(const Heads& heads, std::string& problem) {
    OutputLayout layout;
    layout.logical = true;
    std::size_t switched = heads.outputs.size();
    for (const auto& head : heads.heads) {
        const WlOutput* shown = nullptr;
        std::size_t announced = heads.outputs.size();
        // A wl_output that has told no current mode has width 0 and does not count as showing the
        // head.
        for (std::size_t k = 0; k < heads.outputs.size(); ++k)
            if (heads.outputs[k]->name == head->name && heads.outputs[k]->current.width > 0) {
                shown = heads.outputs[k].get();
                announced = k;
            }
        // sway 1.7 calls a headless output disabled until its first change, though it shows it
        // (a wl_output is there only for an output in use): wl_output tells how big, xdg_output
        // where.
        if (!head->enabled && shown == nullptr) continue;
        Output o;
        o.name = head->name;
        for (const auto& mode : head->modes) {
            OutputMode m = mode->mode;
            // 1920 by 1080 at 60000 mHz gives "1920x1080@60000".
            m.id = std::to_string(m.width) + "x" + std::to_string(m.height) + "@" + std::to_string(m.refreshMilliHz);
            o.modes.push_back(m);
            if (mode.get() == head->current) o.mode = m;
        }
        if (head->current == nullptr) {
            // A custom mode: its size from wl_output.
            if (shown == nullptr) continue;
            o.mode = shown->current;
        }
        o.scale = head->scale;
        FromTransform(head->transform, o);
        if (head->enabled || shown == nullptr) {
            o.x = head->x;
            o.y = head->y;
        } else if (shown->placed) {
            // The head of an output called disabled tells neither its turn nor its scale:
            // wl_output the turn, xdg_output's logical width against the mode the scale.
            o.x = shown->x;
            o.y = shown->y;
            FromTransform(shown->transform, o);
            // With o.Width(false) at 2560 and a logical width of 1280 the scale is 2; a width
            // never told is 0 and must not be divided by.
            if (shown->logicalWidth > 0) o.scale = static_cast<double>(o.Width(false)) / shown->logicalWidth;
        } else if (heads.outputs.size() > 1) {
            // A lone output keeps Output's default place. With several, a made-up place could move
            // this one when the layout is applied, so the whole read fails.
            problem = "the compositor does not say where output " + head->name + " is";
            return std::nullopt;
        }
        // The manager may list a later output first: with two outputs `switched` starts at 2, the
        // head announced second (1) is marked, then the first (0) clears that mark and takes it. A
        // head with no wl_output keeps `announced` at 2 and is never marked.
        if (announced < switched) {
            switched = announced;
            for (Output& other : layout.outputs) other.primary = false;
            o.primary = true;
        }
        layout.outputs.push_back(o);
    }
    return layout;
}

class WlrootsOutputs final : public CompositorOutputs {
public:
    std::string Name() const override { return "wlroots"; }
    CustomModes Custom() const override { return CustomModes::Allowed; }

    std::optional<OutputLayout> Read(std::string& problem) override {
        WaylandConnection wayland;
        if (!wayland.Connected(problem)) return std::nullopt;
        const auto heads = ReadHeads(wayland, problem);
        if (!heads) return std::nullopt;
        return ToLayout(*heads, problem);
    }

    bool Apply(const OutputLayout&, const OutputLayout& to, std::string& problem) override {
        WaylandConnection wayland;
        if (!wayland.Connected(problem)) return false;
        // Read anew, since the objects of an earlier Read went with its connection and the serial
        // must be current.
        const auto heads = ReadHeads(wayland, problem);
        if (!heads) return false;
        zwlr_output_configuration_v1* configuration =
            zwlr_output_manager_v1_create_configuration(heads->manager, heads->serial);
        // The listener writes through this variable's address, so the configuration has to be
        // destroyed before the function returns.
        enum class Outcome { Waiting, Succeeded, Failed, Cancelled } outcome = Outcome::Waiting;
        static const zwlr_output_configuration_v1_listener listener = {
            [](void* data, zwlr_output_configuration_v1*) { *static_cast<Outcome*>(data) = Outcome::Succeeded; },
            [](void* data, zwlr_output_configuration_v1*) { *static_cast<Outcome*>(data) = Outcome::Failed; },
            [](void* data, zwlr_output_configuration_v1*) { *static_cast<Outcome*>(data) = Outcome::Cancelled; },
        };
        zwlr_output_configuration_v1_add_listener(configuration, &listener, &outcome);
        std::vector<zwlr_output_configuration_head_v1*> settings;
        for (const auto& head : heads->heads) {
            const Output* wanted = nullptr;
            for (const Output& o : to.outputs)
                if (o.name == head->name) wanted = &o;
            if (wanted == nullptr) {
                // A configuration must name every head, or the compositor raises a protocol error,
                // so an output absent from `to` is turned off rather than passed over.
                zwlr_output_configuration_v1_disable_head(configuration, head->object);
                continue;
            }
            zwlr_output_configuration_head_v1* set = zwlr_output_configuration_v1_enable_head(configuration, head->object);
            settings.push_back(set);
            // Of the modes with the wanted size the one nearest in refresh wins: for 59940 mHz,
            // 60000 (60 away) beats 50000 (9940 away), and on a tie the first listed stays. A
            // custom mode is asked for only where no listed mode has the size.
            const Mode* listed = nullptr;
            for (const auto& mode : head->modes)
                if (mode->mode.width == wanted->mode.width && mode->mode.height == wanted->mode.height &&
                    (listed == nullptr || std::abs(mode->mode.refreshMilliHz - wanted->mode.refreshMilliHz) <
                                              std::abs(listed->mode.refreshMilliHz - wanted->mode.refreshMilliHz)))
                    listed = mode.get();
            if (listed != nullptr)
                zwlr_output_configuration_head_v1_set_mode(set, listed->object);
            else
                zwlr_output_configuration_head_v1_set_custom_mode(set, wanted->mode.width, wanted->mode.height,
                                                                  wanted->mode.refreshMilliHz);
            zwlr_output_configuration_head_v1_set_position(set, wanted->x, wanted->y);
        }
        zwlr_output_configuration_v1_apply(configuration);
        // The listener sets `outcome` while events are handled here. No reply in time, or a broken
        // connection, leaves it Waiting, which is reported as "no answer".
        const bool answered = wayland.DispatchUntil([&] { return outcome != Outcome::Waiting; });
        for (auto* set : settings) zwlr_output_configuration_head_v1_destroy(set);
        zwlr_output_configuration_v1_destroy(configuration);
        if (outcome == Outcome::Succeeded) return true;
        problem = !answered ? "no answer" : outcome == Outcome::Cancelled ? "the outputs changed meanwhile" : "failed";
        return false;
    }
};

}  // namespace

// Making a WlrootsOutputs opens no connection; each Read or Apply opens its own.
std::unique_ptr<DisplayModeSwitch> MakeWlrootsDisplayModeSwitch(DisplayModeDiagnostics diagnostics) {
    return MakeCompositorSwitch(std::make_unique<WlrootsOutputs>(), std::move(diagnostics));
}
