// SPDX-License-Identifier: GPL-3.0-or-later
// KDE Plasma (KWin): kde_output_management_v2 and one kde_output_device_v2 global per output,
// over a Wayland connection of its own to $WAYLAND_DISPLAY. Each device tells its modes, the
// mode in force, its place and whether it is enabled, ending with done; a configuration sets
// the modes and places and is applied, answered by applied or failed. KWin lists every mode
// an output can show and makes no others.

#include "wayland_backends.h"
#include "compositor_outputs.h"
#include "wayland_connection.h"

#include <kde-output-device-v2-client-protocol.h>
#include <kde-output-management-v2-client-protocol.h>
#include <kde-primary-output-v1-client-protocol.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reads and sets KWin's outputs over Wayland. ReadDevices binds the globals and attaches
// listeners, whose callbacks fill the structs below while events are dispatched. ToLayout turns
// the result into an OutputLayout, and Apply matches a wanted layout against a fresh reading to
// build one configuration. The listeners keep raw pointers to the structs, so these are held by
// unique_ptr and stay in place when a vector grows. In Read and Apply the connection is declared
// before the devices, so that the protocol objects are destroyed while it still exists.
struct Mode {
    kde_output_device_mode_v2* object = nullptr;
    OutputMode mode;
};

struct Device {
    kde_output_device_v2* object = nullptr;
    std::string name;
    std::vector<std::unique_ptr<Mode>> modes;
    // Points into `modes`; null until the compositor names a mode in force that is in the list.
    Mode* current = nullptr;
    bool enabled = false;
    // Set by the device's done event, which closes a full description; ReadDevices waits for it on
    // each device.
    bool done = false;
    int x = 0, y = 0;
    int transform = 0;
    double scale = 1;
};

// What a configuration came to.
enum class Outcome { Waiting, Applied, Failed };

struct Devices {
    kde_output_management_v2* management = nullptr;
    kde_primary_output_v1* primaryOutput = nullptr;
    std::string primary;
    std::vector<std::unique_ptr<Device>> devices;
    // The destructor also runs when ReadDevices gives up halfway, so the two globals may still be
    // null here.
    ~Devices() {
        for (auto& device : devices) {
            for (auto& mode : device->modes) kde_output_device_mode_v2_destroy(mode->object);
            kde_output_device_v2_destroy(device->object);
        }
        if (primaryOutput != nullptr) kde_primary_output_v1_destroy(primaryOutput);
        if (management != nullptr) kde_output_management_v2_destroy(management);
    }
};

// This table is filled by position, so the entries must keep the protocol's order: size, refresh,
// preferred, removed. The last two are ignored.
const kde_output_device_mode_v2_listener kModeListener = {
    [](void* data, kde_output_device_mode_v2*, int32_t width, int32_t height) {
        auto* m = static_cast<Mode*>(data);
        m->mode.width = width;
        m->mode.height = height;
    },
    [](void* data, kde_output_device_mode_v2*, int32_t refresh) { static_cast<Mode*>(data)->mode.refreshMilliHz = refresh; },
    [](void*, kde_output_device_mode_v2*) {},
    [](void*, kde_output_device_mode_v2*) {},
};

// The listeners are filled by event name on a value-initialised table: the protocol's XML grows
// with KDE's releases (15 events of a device in Plasma 5.27's, 27 in 6.3's), and the events of
// versions past the one bound are never sent, so they stay empty whatever the XML holds.
kde_output_device_v2_listener MakeDeviceListener() {
    kde_output_device_v2_listener listener{};
    listener.geometry = [](void* data, kde_output_device_v2*, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                           const char* make, const char* model, int32_t transform) {
        auto* d = static_cast<Device*>(data);
        d->x = x;
        d->y = y;
        d->transform = transform;
        // Make and model stand in until a name event arrives. That event overwrites them, while a
        // later geometry event leaves a name already set alone.
        if (d->name.empty()) d->name = std::string(make) + " " + model;
    };
    listener.current_mode = [](void* data, kde_output_device_v2*, kde_output_device_mode_v2* object) {
        auto* d = static_cast<Device*>(data);
        // The mode is recognised by its protocol object, so it must have been announced by a mode
        // event before; an unknown one leaves `current` as it was.
        for (auto& mode : d->modes)
            if (mode->object == object) d->current = mode.get();
    };
    listener.mode = [](void* data, kde_output_device_v2*, kde_output_device_mode_v2* object) {
        auto* d = static_cast<Device*>(data);
        auto& mode = d->modes.emplace_back(std::make_unique<Mode>());
        mode->object = object;
        // The event has just created this object, and its size and refresh follow as events of its
        // own. The listener must be attached now, or those would be dispatched with nobody to take
        // them.
        kde_output_device_mode_v2_add_listener(object, &kModeListener, mode.get());
    };
    listener.done = [](void* data, kde_output_device_v2*) { static_cast<Device*>(data)->done = true; };
    listener.scale = [](void* data, kde_output_device_v2*, wl_fixed_t factor) {
        // Wayland's fixed-point numbers count in 1/256: a scale of 1.25 arrives as 320.
        static_cast<Device*>(data)->scale = wl_fixed_to_double(factor);
    };
    // Events with nothing of use still need an empty handler, because libwayland aborts the
    // program when an event arrives for a null entry.
    listener.edid = [](void*, kde_output_device_v2*, const char*) {};
    listener.enabled = [](void* data, kde_output_device_v2*, int32_t enabled) {
        static_cast<Device*>(data)->enabled = enabled != 0;
    };
    listener.uuid = [](void*, kde_output_device_v2*, const char*) {};
    listener.serial_number = [](void*, kde_output_device_v2*, const char*) {};
    listener.eisa_id = [](void*, kde_output_device_v2*, const char*) {};
    listener.capabilities = [](void*, kde_output_device_v2*, uint32_t) {};
    listener.overscan = [](void*, kde_output_device_v2*, uint32_t) {};
    listener.vrr_policy = [](void*, kde_output_device_v2*, uint32_t) {};
    listener.rgb_range = [](void*, kde_output_device_v2*, uint32_t) {};
    listener.name = [](void* data, kde_output_device_v2*, const char* name) { static_cast<Device*>(data)->name = name; };
    return listener;
}
// libwayland keeps the pointer to a listener table and does not copy it, so the table must last as
// long as the objects using it.
const kde_output_device_v2_listener kDeviceListener = MakeDeviceListener();

kde_output_configuration_v2_listener MakeConfigurationListener() {
    kde_output_configuration_v2_listener listener{};
    // The data pointer is the Outcome variable in Apply, which waits for it to change.
    listener.applied = [](void* data, kde_output_configuration_v2*) { *static_cast<Outcome*>(data) = Outcome::Applied; };
    listener.failed = [](void* data, kde_output_configuration_v2*) { *static_cast<Outcome*>(data) = Outcome::Failed; };
    return listener;
}
const kde_output_configuration_v2_listener kConfigurationListener = MakeConfigurationListener();

// Returns null with `problem` set when the management global is not offered or the devices are not
// all described.
std::unique_ptr<Devices> ReadDevices(WaylandConnection& wayland, std::string& problem) {
    auto devices = std::make_unique<Devices>();
    devices->management = wayland.Bind<kde_output_management_v2>(&kde_output_management_v2_interface, 2);
    if (devices->management == nullptr) {
        problem = "the compositor offers no kde_output_management_v2";
        return nullptr;
    }
    devices->primaryOutput = wayland.Bind<kde_primary_output_v1>(&kde_primary_output_v1_interface, 1);
    // This global is optional: without it `primary` stays empty and the outputs are still read.
    if (devices->primaryOutput != nullptr) {
        static const kde_primary_output_v1_listener listener = {
            [](void* data, kde_primary_output_v1*, const char* name) { static_cast<Devices*>(data)->primary = name; },
        };
        kde_primary_output_v1_add_listener(devices->primaryOutput, &listener, devices.get());
    }
    // Binding a version above 2 would bring further events, and each of those would need a handler
    // in MakeDeviceListener first.
    for (void* object : wayland.BindAll(&kde_output_device_v2_interface, 2)) {
        auto& device = devices->devices.emplace_back(std::make_unique<Device>());
        device->object = static_cast<kde_output_device_v2*>(object);
        kde_output_device_v2_add_listener(device->object, &kDeviceListener, device.get());
    }
    if (!wayland.DispatchUntil([&] {
            for (const auto& d : devices->devices)
                if (!d->done) return false;
            return true;
        })) {
        problem = "the compositor did not describe its outputs";
        return nullptr;
    }
    // The wait above looks at the devices alone. The round trip lets events still on their way,
    // such as the primary output's name, arrive before the result is used.
    wl_display_roundtrip(wayland.display());
    return devices;
}

OutputLayout ToLayout(const Devices& devices) {
    OutputLayout layout;
    layout.logical = true;
    for (const auto& d : devices.devices) {
        // Outputs that are off are left out. Apply reads a missing name as off, so applying a
        // layout read earlier keeps them off.
        if (!d->enabled || d->current == nullptr) continue;
        Output o;
        o.name = d->name;
        for (const auto& mode : d->modes) {
            OutputMode m = mode->mode;
            // The id is put together from the numbers, as in 1920x1080@59940 for 59.94 Hz. Apply
            // does not look at it but compares size and refresh.
            m.id = std::to_string(m.width) + "x" + std::to_string(m.height) + "@" + std::to_string(m.refreshMilliHz);
            o.modes.push_back(m);
            if (mode.get() == d->current) o.mode = m;
        }
        o.x = d->x;
        o.y = d->y;
        o.scale = d->scale;
        FromTransform(d->transform, o);
        o.primary = d->name == devices.primary;
        layout.outputs.push_back(o);
    }
    return layout;
}

class KdeOutputs final : public CompositorOutputs {
public:
    std::string Name() const override { return "kde"; }

    std::optional<OutputLayout> Read(std::string& problem) override {
        WaylandConnection wayland;
        if (!wayland.Connected(problem)) return std::nullopt;
        const auto devices = ReadDevices(wayland, problem);
        if (!devices) return std::nullopt;
        return ToLayout(*devices);
    }

    // Sends on or off, the mode and the position of each device. Scale, transform and primary
    // output are not part of the configuration and are not sent.
    bool Apply(const OutputLayout&, const OutputLayout& to, std::string& problem) override {
        WaylandConnection wayland;
        if (!wayland.Connected(problem)) return false;
        // Protocol objects belong to one connection, so the devices must be read again here before
        // a configuration can refer to them.
        const auto devices = ReadDevices(wayland, problem);
        if (!devices) return false;
        kde_output_configuration_v2* configuration = kde_output_management_v2_create_configuration(devices->management);
        Outcome outcome = Outcome::Waiting;
        kde_output_configuration_v2_add_listener(configuration, &kConfigurationListener, &outcome);
        for (const auto& d : devices->devices) {
            const Output* wanted = nullptr;
            for (const Output& o : to.outputs)
                if (o.name == d->name) wanted = &o;
            kde_output_configuration_v2_enable(configuration, d->object, wanted != nullptr ? 1 : 0);
            if (wanted == nullptr) continue;
            // The size must match exactly and the nearest refresh wins: for 60000 wanted, 59940
            // (60 away) beats 50000 (10000 away). On a tie the mode listed first stays.
            const Mode* listed = nullptr;
            for (const auto& mode : d->modes)
                if (mode->mode.width == wanted->mode.width && mode->mode.height == wanted->mode.height &&
                    (listed == nullptr || std::abs(mode->mode.refreshMilliHz - wanted->mode.refreshMilliHz) <
                                              std::abs(listed->mode.refreshMilliHz - wanted->mode.refreshMilliHz)))
                    listed = mode.get();
            // The configuration is dropped before it was applied, so the settings already put in
            // for earlier devices take no effect either.
            if (listed == nullptr) {
                kde_output_configuration_v2_destroy(configuration);
                problem = d->name + " lists no " + std::to_string(wanted->mode.width) + "x" +
                          std::to_string(wanted->mode.height) + " mode";
                return false;
            }
            kde_output_configuration_v2_mode(configuration, d->object, listed->object);
            kde_output_configuration_v2_position(configuration, d->object, wanted->x, wanted->y);
        }
        kde_output_configuration_v2_apply(configuration);
        const bool answered = wayland.DispatchUntil([&] { return outcome != Outcome::Waiting; });
        // The listener writes to `outcome` on this stack frame, so the object goes before the
        // function returns.
        kde_output_configuration_v2_destroy(configuration);
        if (outcome == Outcome::Applied) return true;
        // Tells a refusal by the compositor from a wait that ended without an answer.
        problem = answered ? "failed" : "no answer";
        return false;
    }
};

}  // namespace

std::unique_ptr<DisplayModeSwitch> MakeKdeDisplayModeSwitch(DisplayModeDiagnostics diagnostics) {
    return MakeCompositorSwitch(std::make_unique<KdeOutputs>(), std::move(diagnostics));
}
