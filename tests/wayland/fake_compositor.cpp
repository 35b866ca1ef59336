// SPDX-License-Identifier: GPL-3.0-or-later
// A Wayland server for the tests that offers one output with two listed modes, 1920x1080 and
// 1600x900 at 60 Hz, through wlroots' or KDE's output management, and nothing else. It applies
// what a client configures (a listed mode and a place; wlroots' custom modes it refuses, as a
// compositor with real modes may) and writes the mode in force to a file after every change,
// adding a line to STATE_FILE.applied for each configuration it applies.
//
//   fake_compositor wlroots|kde STATE_FILE
//
// It listens on $WAYLAND_DISPLAY in $XDG_RUNTIME_DIR.

#include <wayland-server.h>

#include <kde-output-device-v2-server-protocol.h>
#include <kde-output-management-v2-server-protocol.h>
#include <wlr-output-management-unstable-v1-server-protocol.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Mode {
    int width;
    int height;
};
const Mode kModes[] = {{1920, 1080}, {1600, 900}};
constexpr int kRefresh = 60000;
constexpr char kName[] = "FAKE-1";

struct State {
    std::string file;
    int current = 0;
    int x = 0, y = 0;
    wl_display* display = nullptr;
    std::vector<wl_resource*> wlrManagers;
    std::vector<wl_resource*> kdeDevices;
    std::uint32_t serial = 1;
} state;

void Save() {
    std::ofstream(state.file) << kModes[state.current].width << 'x' << kModes[state.current].height << '\n';
}

// After a configuration a client asked for has been applied.
void Applied() {
    Save();
    std::ofstream(state.file + ".applied", std::ios::app)
        << kModes[state.current].width << 'x' << kModes[state.current].height << '+' << state.x << '+' << state.y << '\n';
}

void Unlist(std::vector<wl_resource*>& list, wl_resource* resource) {
    for (auto it = list.begin(); it != list.end(); ++it)
        if (*it == resource) {
            list.erase(it);
            return;
        }
}

// --- wlroots ---------------------------------------------------------------------------------

struct WlrHead {
    wl_resource* head;
    std::vector<wl_resource*> modes;
};
std::vector<WlrHead> wlrHeads;

struct WlrSettings {
    int mode = -1;
    bool custom = false;
    int x = 0, y = 0;
};

void SendWlrHead(wl_resource* manager) {
    wl_client* client = wl_resource_get_client(manager);
    wl_resource* head = wl_resource_create(client, &zwlr_output_head_v1_interface, wl_resource_get_version(manager), 0);
    wl_resource_set_implementation(head, nullptr, nullptr, [](wl_resource* r) {
        for (auto it = wlrHeads.begin(); it != wlrHeads.end(); ++it)
            if (it->head == r) {
                wlrHeads.erase(it);
                return;
            }
    });
    zwlr_output_manager_v1_send_head(manager, head);
    zwlr_output_head_v1_send_name(head, kName);
    zwlr_output_head_v1_send_description(head, "the tests' output");
    WlrHead entry{head, {}};
    for (const Mode& m : kModes) {
        wl_resource* mode = wl_resource_create(client, &zwlr_output_mode_v1_interface, wl_resource_get_version(head), 0);
        wl_resource_set_implementation(mode, nullptr, nullptr, nullptr);
        zwlr_output_head_v1_send_mode(head, mode);
        zwlr_output_mode_v1_send_size(mode, m.width, m.height);
        zwlr_output_mode_v1_send_refresh(mode, kRefresh);
        entry.modes.push_back(mode);
    }
    zwlr_output_head_v1_send_enabled(head, 1);
    zwlr_output_head_v1_send_current_mode(head, entry.modes[static_cast<std::size_t>(state.current)]);
    zwlr_output_head_v1_send_position(head, state.x, state.y);
    zwlr_output_head_v1_send_scale(head, wl_fixed_from_int(1));
    wlrHeads.push_back(entry);
    zwlr_output_manager_v1_send_done(manager, state.serial);
}

void AnnounceWlrChange() {
    for (const WlrHead& h : wlrHeads) {
        zwlr_output_head_v1_send_current_mode(h.head, h.modes[static_cast<std::size_t>(state.current)]);
        zwlr_output_head_v1_send_position(h.head, state.x, state.y);
    }
    for (wl_resource* manager : state.wlrManagers) zwlr_output_manager_v1_send_done(manager, state.serial);
}

int ModeIndexOf(wl_resource* mode) {
    for (const WlrHead& h : wlrHeads)
        for (std::size_t k = 0; k < h.modes.size(); ++k)
            if (h.modes[k] == mode) return static_cast<int>(k);
    return -1;
}

const struct zwlr_output_configuration_head_v1_interface kWlrSettingsImplementation = {
    [](wl_client*, wl_resource* r, wl_resource* mode) {
        static_cast<WlrSettings*>(wl_resource_get_user_data(r))->mode = ModeIndexOf(mode);
    },
    [](wl_client*, wl_resource* r, int32_t, int32_t, int32_t) {
        static_cast<WlrSettings*>(wl_resource_get_user_data(r))->custom = true;
    },
    [](wl_client*, wl_resource* r, int32_t x, int32_t y) {
        auto* s = static_cast<WlrSettings*>(wl_resource_get_user_data(r));
        s->x = x;
        s->y = y;
    },
    [](wl_client*, wl_resource*, int32_t) {},
    [](wl_client*, wl_resource*, wl_fixed_t) {},
};

struct WlrConfiguration {
    std::uint32_t serial;
    std::vector<wl_resource*> settings;
};

const struct zwlr_output_configuration_v1_interface kWlrConfigurationImplementation = {
    [](wl_client* client, wl_resource* r, uint32_t id, wl_resource*) {
        auto* c = static_cast<WlrConfiguration*>(wl_resource_get_user_data(r));
        wl_resource* settings = wl_resource_create(client, &zwlr_output_configuration_head_v1_interface,
                                                   wl_resource_get_version(r), id);
        wl_resource_set_implementation(settings, &kWlrSettingsImplementation, new WlrSettings,
                                       [](wl_resource* s) { delete static_cast<WlrSettings*>(wl_resource_get_user_data(s)); });
        c->settings.push_back(settings);
    },
    [](wl_client*, wl_resource*, wl_resource*) {},
    [](wl_client*, wl_resource* r) {
        auto* c = static_cast<WlrConfiguration*>(wl_resource_get_user_data(r));
        if (c->serial != state.serial) {
            zwlr_output_configuration_v1_send_cancelled(r);
            return;
        }
        for (wl_resource* s : c->settings) {
            const auto* settings = static_cast<WlrSettings*>(wl_resource_get_user_data(s));
            if (settings->custom || settings->mode < 0) {
                zwlr_output_configuration_v1_send_failed(r);
                return;
            }
            state.current = settings->mode;
            state.x = settings->x;
            state.y = settings->y;
        }
        ++state.serial;
        Applied();
        zwlr_output_configuration_v1_send_succeeded(r);
        AnnounceWlrChange();
    },
    [](wl_client*, wl_resource* r) { zwlr_output_configuration_v1_send_succeeded(r); },
    [](wl_client*, wl_resource* r) { wl_resource_destroy(r); },
};

const struct zwlr_output_manager_v1_interface kWlrManagerImplementation = {
    [](wl_client* client, wl_resource* r, uint32_t id, uint32_t serial) {
        wl_resource* configuration =
            wl_resource_create(client, &zwlr_output_configuration_v1_interface, wl_resource_get_version(r), id);
        wl_resource_set_implementation(configuration, &kWlrConfigurationImplementation, new WlrConfiguration{serial, {}},
                                       [](wl_resource* c) { delete static_cast<WlrConfiguration*>(wl_resource_get_user_data(c)); });
    },
    [](wl_client*, wl_resource* r) { zwlr_output_manager_v1_send_finished(r); },
};

void BindWlr(wl_client* client, void*, uint32_t version, uint32_t id) {
    wl_resource* manager = wl_resource_create(client, &zwlr_output_manager_v1_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(manager, &kWlrManagerImplementation, nullptr,
                                   [](wl_resource* r) { Unlist(state.wlrManagers, r); });
    state.wlrManagers.push_back(manager);
    SendWlrHead(manager);
}

// --- KDE -------------------------------------------------------------------------------------

struct KdeDevice {
    wl_resource* device;
    std::vector<wl_resource*> modes;
};
std::vector<KdeDevice> kdeDevices;

void SendKdeCurrent(const KdeDevice& d) {
    kde_output_device_v2_send_geometry(d.device, state.x, state.y, 0, 0, 0, "Tests", "Fake", 0);
    kde_output_device_v2_send_current_mode(d.device, d.modes[static_cast<std::size_t>(state.current)]);
    kde_output_device_v2_send_done(d.device);
}

void BindKdeDevice(wl_client* client, void*, uint32_t version, uint32_t id) {
    wl_resource* device = wl_resource_create(client, &kde_output_device_v2_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(device, nullptr, nullptr, [](wl_resource* r) {
        for (auto it = kdeDevices.begin(); it != kdeDevices.end(); ++it)
            if (it->device == r) {
                kdeDevices.erase(it);
                return;
            }
    });
    KdeDevice entry{device, {}};
    for (const Mode& m : kModes) {
        wl_resource* mode = wl_resource_create(client, &kde_output_device_mode_v2_interface, 1, 0);
        wl_resource_set_implementation(mode, nullptr, nullptr, nullptr);
        kde_output_device_v2_send_mode(device, mode);
        kde_output_device_mode_v2_send_size(mode, m.width, m.height);
        kde_output_device_mode_v2_send_refresh(mode, kRefresh);
        entry.modes.push_back(mode);
    }
    kde_output_device_v2_send_scale(device, wl_fixed_from_int(1));
    kde_output_device_v2_send_enabled(device, 1);
    if (version >= 2) kde_output_device_v2_send_name(device, kName);
    kdeDevices.push_back(entry);
    SendKdeCurrent(kdeDevices.back());
}

struct KdePending {
    int mode = -1;
    int x = 0, y = 0;
};

int KdeModeIndexOf(wl_resource* mode) {
    for (const KdeDevice& d : kdeDevices)
        for (std::size_t k = 0; k < d.modes.size(); ++k)
            if (d.modes[k] == mode) return static_cast<int>(k);
    return -1;
}

// Filled by request name on a value-initialised table, as the XML grows with KDE's releases;
// the requests of versions past the one offered never come.
struct kde_output_configuration_v2_interface MakeKdeConfigurationImplementation() {
    struct kde_output_configuration_v2_interface requests{};
    requests.enable = [](wl_client*, wl_resource*, wl_resource*, int32_t) {};
    requests.mode = [](wl_client*, wl_resource* r, wl_resource*, wl_resource* mode) {
        static_cast<KdePending*>(wl_resource_get_user_data(r))->mode = KdeModeIndexOf(mode);
    };
    requests.transform = [](wl_client*, wl_resource*, wl_resource*, int32_t) {};
    requests.position = [](wl_client*, wl_resource* r, wl_resource*, int32_t x, int32_t y) {
        auto* p = static_cast<KdePending*>(wl_resource_get_user_data(r));
        p->x = x;
        p->y = y;
    };
    requests.scale = [](wl_client*, wl_resource*, wl_resource*, wl_fixed_t) {};
    requests.apply = [](wl_client*, wl_resource* r) {
        const auto* p = static_cast<KdePending*>(wl_resource_get_user_data(r));
        if (p->mode < 0) {
            kde_output_configuration_v2_send_failed(r);
            return;
        }
        state.current = p->mode;
        state.x = p->x;
        state.y = p->y;
        Applied();
        kde_output_configuration_v2_send_applied(r);
        for (const KdeDevice& d : kdeDevices) SendKdeCurrent(d);
    };
    requests.destroy = [](wl_client*, wl_resource* r) { wl_resource_destroy(r); };
    requests.overscan = [](wl_client*, wl_resource*, wl_resource*, uint32_t) {};
    requests.set_vrr_policy = [](wl_client*, wl_resource*, wl_resource*, uint32_t) {};
    requests.set_rgb_range = [](wl_client*, wl_resource*, wl_resource*, uint32_t) {};
    requests.set_primary_output = [](wl_client*, wl_resource*, wl_resource*) {};
    requests.set_priority = [](wl_client*, wl_resource*, wl_resource*, uint32_t) {};
    return requests;
}
const struct kde_output_configuration_v2_interface kKdeConfigurationImplementation = MakeKdeConfigurationImplementation();

const struct kde_output_management_v2_interface kKdeManagementImplementation = {
    [](wl_client* client, wl_resource* r, uint32_t id) {
        wl_resource* configuration =
            wl_resource_create(client, &kde_output_configuration_v2_interface, wl_resource_get_version(r), id);
        wl_resource_set_implementation(configuration, &kKdeConfigurationImplementation, new KdePending,
                                       [](wl_resource* c) { delete static_cast<KdePending*>(wl_resource_get_user_data(c)); });
    },
};

void BindKdeManagement(wl_client* client, void*, uint32_t version, uint32_t id) {
    wl_resource* management = wl_resource_create(client, &kde_output_management_v2_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(management, &kKdeManagementImplementation, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "wlroots") != 0 && std::strcmp(argv[1], "kde") != 0)) {
        std::fprintf(stderr, "usage: fake_compositor wlroots|kde STATE_FILE\n");
        return 2;
    }
    state.file = argv[2];
    state.display = wl_display_create();
    const char* socket = std::getenv("WAYLAND_DISPLAY");
    if (state.display == nullptr || socket == nullptr || wl_display_add_socket(state.display, socket) != 0) {
        std::fprintf(stderr, "fake_compositor: cannot listen on $WAYLAND_DISPLAY\n");
        return 1;
    }
    if (std::strcmp(argv[1], "wlroots") == 0) {
        wl_global_create(state.display, &zwlr_output_manager_v1_interface, 2, nullptr, BindWlr);
    } else {
        wl_global_create(state.display, &kde_output_device_v2_interface, 2, nullptr, BindKdeDevice);
        wl_global_create(state.display, &kde_output_management_v2_interface, 2, nullptr, BindKdeManagement);
    }
    Save();
    wl_display_run(state.display);
    wl_display_destroy(state.display);
    return 0;
}
