// SPDX-License-Identifier: GPL-3.0-or-later
// A Wayland server for the tests that offers one output with two listed modes, 1920x1080 and
// 1600x900 at 60 Hz, through wlroots' or KDE's output management, and nothing else. It applies
// what a client configures (a listed mode and a place; wlroots' custom modes it refuses, as a
// compositor with real modes may) and writes the first output's mode in force to a file after
// every change, adding a line to STATE_FILE.applied for each configuration it applies.
//
// wlroots-two offers two outputs side by side, FAKE-1 at 0,0 and FAKE-2 at 1920,0, as headless
// sway does: its manager lists the newer head first and calls both disabled, wl_output gives
// each a place of 0,0, and only xdg_output tells where they are. STATE_FILE.outputs holds
// "NAME WxH+X+Y" for each after every change.
//
//   fake_compositor wlroots|wlroots-two|kde STATE_FILE
//
// It listens on $WAYLAND_DISPLAY in $XDG_RUNTIME_DIR.

#include <wayland-server.h>

#include <kde-output-device-v2-server-protocol.h>
#include <kde-output-management-v2-server-protocol.h>
#include <wlr-output-management-unstable-v1-server-protocol.h>
#include <xdg-output-unstable-v1-server-protocol.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Keeps the outputs in one global state and lets Wayland clients read and change it. Binding a
// global creates a resource and sends it a description of the state. A client's configuration
// requests only collect values in an object owned by the configuration's resources; the apply
// request checks them, changes the outputs, writes the files, answers, and then sends the new
// state to the bound resources. All callbacks run one at a time inside wl_display_run, so the
// shared lists need no lock, but main must fill in the outputs before that loop starts.
struct Mode {
    int width;
    int height;
};
// A position in this array is the mode number used throughout: Output::current, the settings and
// the lists of mode resources all index by it.
const Mode kModes[] = {{1920, 1080}, {1600, 900}};
// Wayland gives refresh rates in mHz, so 60000 is 60 Hz.
constexpr int kRefresh = 60000;

// An output is known by its index in state.outputs, which also travels as user data. The lists
// hold the live resources bound to it, from any client, so that a change can be sent to each.
struct Output {
    std::string name;
    int current = 0;
    int x = 0, y = 0;
    std::vector<wl_resource*> wlOutputs;
    std::vector<wl_resource*> xdgOutputs;
};

struct State {
    std::string file;
    // Filled in main and not resized afterwards, which keeps indexes and references into it valid
    // while the display runs.
    std::vector<Output> outputs;
    bool sayDisabled = false;  // as headless sway: heads called disabled, places only in xdg_output
    wl_display* display = nullptr;
    std::vector<wl_resource*> wlrManagers;
    // Number of the current wlroots state. It goes out with each done event and rises when a
    // configuration is applied, so one built on older state can be recognised.
    std::uint32_t serial = 1;
} state;

std::string Describe(const Output& o) {
    return std::to_string(kModes[o.current].width) + 'x' + std::to_string(kModes[o.current].height);
}

// Rewrites the files from scratch, so they hold just the latest state. With two outputs the second
// file gets lines such as "FAKE-2 1920x1080+1920+0"; with one output it is not written.
void Save() {
    const Output& first = state.outputs.front();
    std::ofstream(state.file) << Describe(first) << '\n';
    if (state.outputs.size() < 2) return;
    std::ofstream all(state.file + ".outputs");
    for (const Output& o : state.outputs) all << o.name << ' ' << Describe(o) << '+' << o.x << '+' << o.y << '\n';
}

// After a configuration a client asked for has been applied.
void Applied() {
    Save();
    const Output& first = state.outputs.front();
    // Appended, unlike the state file, so a repeated configuration can be counted even when it
    // changes nothing. The line describes the first output, as in "1600x900+0+0", also when the
    // client configured the second.
    std::ofstream(state.file + ".applied", std::ios::app) << Describe(first) << '+' << first.x << '+' << first.y << '\n';
}

// Returns right after erasing, since erase invalidates the iterator. A resource that is not in the
// list leaves it unchanged.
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
    // Index into state.outputs.
    std::size_t output;
    // One resource for each entry of kModes, in the same order, so that Output::current picks the
    // matching one.
    std::vector<wl_resource*> modes;
};
// The heads of every bound manager together; each manager gets its own set, and a head's destroy
// handler takes its entry out.
std::vector<WlrHead> wlrHeads;

// What a client asked for one head. Mode -1 means that no listed mode was chosen, which makes
// apply fail; a head given no position is placed at 0,0.
struct WlrSettings {
    std::size_t output = 0;
    int mode = -1;
    bool custom = false;
    int x = 0, y = 0;
};

// Sends nothing when the heads are called disabled, because the protocol gives a current mode and
// a position only for enabled heads.
void SendWlrHeadState(const WlrHead& h) {
    const Output& o = state.outputs[h.output];
    if (!state.sayDisabled) {
        zwlr_output_head_v1_send_current_mode(h.head, h.modes[static_cast<std::size_t>(o.current)]);
        zwlr_output_head_v1_send_position(h.head, o.x, o.y);
    }
}

void SendWlrHeads(wl_resource* manager) {
    wl_client* client = wl_resource_get_client(manager);
    // Newest first, as wlroots lists them.
    for (std::size_t n = state.outputs.size(); n-- > 0;) {
        // Id 0 lets libwayland pick a server-side id, as this object is introduced by an event and
        // not by a client's request. With two outputs n runs 1, 0, so FAKE-2 comes before FAKE-1.
        wl_resource* head = wl_resource_create(client, &zwlr_output_head_v1_interface, wl_resource_get_version(manager), 0);
        wl_resource_set_implementation(head, nullptr, nullptr, [](wl_resource* r) {
            for (auto it = wlrHeads.begin(); it != wlrHeads.end(); ++it)
                if (it->head == r) {
                    wlrHeads.erase(it);
                    return;
                }
        });
        // The head event must come before any event on the head itself, since it is what tells the
        // client that the object exists. The same holds for each mode below.
        zwlr_output_manager_v1_send_head(manager, head);
        zwlr_output_head_v1_send_name(head, state.outputs[n].name.c_str());
        zwlr_output_head_v1_send_description(head, "the tests' output");
        WlrHead entry{head, n, {}};
        for (const Mode& m : kModes) {
            wl_resource* mode = wl_resource_create(client, &zwlr_output_mode_v1_interface, wl_resource_get_version(head), 0);
            wl_resource_set_implementation(mode, nullptr, nullptr, nullptr);
            zwlr_output_head_v1_send_mode(head, mode);
            zwlr_output_mode_v1_send_size(mode, m.width, m.height);
            zwlr_output_mode_v1_send_refresh(mode, kRefresh);
            entry.modes.push_back(mode);
        }
        zwlr_output_head_v1_send_enabled(head, state.sayDisabled ? 0 : 1);
        zwlr_output_head_v1_send_scale(head, wl_fixed_from_int(1));
        // Comes after the modes, because the current mode event refers to one of the mode
        // resources just sent.
        SendWlrHeadState(entry);
        wlrHeads.push_back(entry);
    }
    // Closes the batch and hands over the serial that the client must give back when it creates a
    // configuration.
    zwlr_output_manager_v1_send_done(manager, state.serial);
}

void SendWlOutput(const Output& o, wl_resource* r) {
    // The place is 0,0 whatever the output's x and y are; only SendXdgOutput tells the real one.
    wl_output_send_geometry(r, 0, 0, 0, 0, WL_OUTPUT_SUBPIXEL_UNKNOWN, "Tests", "Fake", WL_OUTPUT_TRANSFORM_NORMAL);
    for (int k = 0; k < 2; ++k)
        wl_output_send_mode(r, k == o.current ? WL_OUTPUT_MODE_CURRENT : 0, kModes[k].width, kModes[k].height, kRefresh);
    // Events newer than the version a client bound must not be sent to it: name came with version
    // 4, done with version 2.
    if (wl_resource_get_version(r) >= 4) wl_output_send_name(r, o.name.c_str());
    if (wl_resource_get_version(r) >= 2) wl_output_send_done(r);
}

void SendXdgOutput(const Output& o, wl_resource* r) {
    zxdg_output_v1_send_logical_position(r, o.x, o.y);
    zxdg_output_v1_send_logical_size(r, kModes[o.current].width, kModes[o.current].height);
    // From version 3 on, xdg_output has no done of its own in use and the wl_output's done
    // completes the change, so callers send that one afterwards.
    if (wl_resource_get_version(r) < 3) zxdg_output_v1_send_done(r);
}

// Expects the outputs and the serial to be updated already. The xdg_output events go before the
// wl_output ones, whose done event makes the new logical place take effect.
void AnnounceWlrChange() {
    for (const WlrHead& h : wlrHeads) SendWlrHeadState(h);
    for (const Output& o : state.outputs) {
        for (wl_resource* r : o.xdgOutputs) SendXdgOutput(o, r);
        for (wl_resource* r : o.wlOutputs) SendWlOutput(o, r);
    }
    // One done for each manager closes its heads' changes and gives it the new serial for its next
    // configuration.
    for (wl_resource* manager : state.wlrManagers) zwlr_output_manager_v1_send_done(manager, state.serial);
}

const WlrHead* HeadOf(wl_resource* head) {
    for (const WlrHead& h : wlrHeads)
        if (h.head == head) return &h;
    return nullptr;
}

// Looks through the modes of all heads, because the request names only the mode. The result does
// not depend on the head, as each lists kModes in the same order; -1 means that the resource is
// unknown.
int ModeIndexOf(wl_resource* mode) {
    for (const WlrHead& h : wlrHeads)
        for (std::size_t k = 0; k < h.modes.size(); ++k)
            if (h.modes[k] == mode) return static_cast<int>(k);
    return -1;
}

// The handlers are matched by position, so they must keep the protocol's order: set_mode,
// set_custom_mode, set_position, set_transform, set_scale. They only note values in WlrSettings;
// nothing changes before apply. Transform and scale are accepted and ignored.
const struct zwlr_output_configuration_head_v1_interface kWlrSettingsImplementation = {
    [](wl_client*, wl_resource* r, wl_resource* mode) {
        static_cast<WlrSettings*>(wl_resource_get_user_data(r))->mode = ModeIndexOf(mode);
    },
    [](wl_client*, wl_resource* r, int32_t, int32_t, int32_t) {
        // The size asked for is dropped: the mark alone makes apply refuse the whole
        // configuration.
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
    // The serial the client passed at creation, compared with state.serial at apply.
    std::uint32_t serial;
    // Refers to the settings resources without owning them; each one's destroy handler deletes its
    // WlrSettings.
    std::vector<wl_resource*> settings;
};

// In protocol order: enable_head, disable_head, apply, test, destroy. Disabling a head is ignored,
// and test answers succeeded without looking at the settings.
const struct zwlr_output_configuration_v1_interface kWlrConfigurationImplementation = {
    [](wl_client* client, wl_resource* r, uint32_t id, wl_resource* head) {
        auto* c = static_cast<WlrConfiguration*>(wl_resource_get_user_data(r));
        wl_resource* settings = wl_resource_create(client, &zwlr_output_configuration_head_v1_interface,
                                                   wl_resource_get_version(r), id);
        // A head that is not in wlrHeads gives null, and its settings then go to output 0.
        const WlrHead* h = HeadOf(head);
        // The resource owns the settings: the handler deletes them when it is destroyed, also when
        // the client disconnects.
        wl_resource_set_implementation(settings, &kWlrSettingsImplementation, new WlrSettings{h ? h->output : 0},
                                       [](wl_resource* s) { delete static_cast<WlrSettings*>(wl_resource_get_user_data(s)); });
        c->settings.push_back(settings);
    },
    [](wl_client*, wl_resource*, wl_resource*) {},
    [](wl_client*, wl_resource* r) {
        auto* c = static_cast<WlrConfiguration*>(wl_resource_get_user_data(r));
        // Of two configurations made with serial 1, applying the first raises the serial to 2, so
        // the second is cancelled and its client has to start from the new state.
        if (c->serial != state.serial) {
            zwlr_output_configuration_v1_send_cancelled(r);
            return;
        }
        // Checks every head before the next loop changes any, so a configuration with one unusable
        // head leaves all outputs as they were.
        for (wl_resource* s : c->settings) {
            const auto* settings = static_cast<WlrSettings*>(wl_resource_get_user_data(s));
            if (settings->custom || settings->mode < 0) {
                zwlr_output_configuration_v1_send_failed(r);
                return;
            }
        }
        for (wl_resource* s : c->settings) {
            const auto* settings = static_cast<WlrSettings*>(wl_resource_get_user_data(s));
            Output& o = state.outputs[settings->output];
            o.current = settings->mode;
            o.x = settings->x;
            o.y = settings->y;
        }
        // Raised before AnnounceWlrChange, which sends the new value. The files are written before
        // the client hears succeeded, so a test that waits for that answer finds them up to date.
        ++state.serial;
        Applied();
        zwlr_output_configuration_v1_send_succeeded(r);
        AnnounceWlrChange();
    },
    [](wl_client*, wl_resource* r) { zwlr_output_configuration_v1_send_succeeded(r); },
    [](wl_client*, wl_resource* r) { wl_resource_destroy(r); },
};

// In protocol order: create_configuration, then stop, which is answered with finished.
const struct zwlr_output_manager_v1_interface kWlrManagerImplementation = {
    [](wl_client* client, wl_resource* r, uint32_t id, uint32_t serial) {
        wl_resource* configuration =
            wl_resource_create(client, &zwlr_output_configuration_v1_interface, wl_resource_get_version(r), id);
        // The serial is stored as given; a stale one is noticed only at apply.
        wl_resource_set_implementation(configuration, &kWlrConfigurationImplementation, new WlrConfiguration{serial, {}},
                                       [](wl_resource* c) { delete static_cast<WlrConfiguration*>(wl_resource_get_user_data(c)); });
    },
    [](wl_client*, wl_resource* r) { zwlr_output_manager_v1_send_finished(r); },
};

// Sends the full list of heads at once, without waiting for a request. The manager is also listed,
// so that it gets a done event after later changes.
void BindWlr(wl_client* client, void*, uint32_t version, uint32_t id) {
    wl_resource* manager = wl_resource_create(client, &zwlr_output_manager_v1_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(manager, &kWlrManagerImplementation, nullptr,
                                   [](wl_resource* r) { Unlist(state.wlrManagers, r); });
    state.wlrManagers.push_back(manager);
    SendWlrHeads(manager);
}

const struct wl_output_interface kWlOutputImplementation = {
    [](wl_client*, wl_resource* r) { wl_resource_destroy(r); },
};

void BindWlOutput(wl_client* client, void* data, uint32_t version, uint32_t id) {
    // The user data is the output's index cast to a pointer, as main passes it, so output 0
    // arrives as a null pointer.
    auto& o = state.outputs[reinterpret_cast<std::uintptr_t>(data)];
    wl_resource* r = wl_resource_create(client, &wl_output_interface, static_cast<int>(version), id);
    // libwayland takes a plain function pointer, so the handler cannot capture the index and reads
    // it back from the resource's user data.
    wl_resource_set_implementation(r, &kWlOutputImplementation, data, [](wl_resource* gone) {
        Unlist(state.outputs[reinterpret_cast<std::uintptr_t>(wl_resource_get_user_data(gone))].wlOutputs, gone);
    });
    o.wlOutputs.push_back(r);
    SendWlOutput(o, r);
}

const struct zxdg_output_v1_interface kXdgOutputImplementation = {
    [](wl_client*, wl_resource* r) { wl_resource_destroy(r); },
};

const struct zxdg_output_manager_v1_interface kXdgManagerImplementation = {
    [](wl_client*, wl_resource* r) { wl_resource_destroy(r); },
    [](wl_client* client, wl_resource* r, uint32_t id, wl_resource* output) {
        // The wl_output carries its output's index as user data, which ties the new xdg_output to
        // the same output.
        void* index = wl_resource_get_user_data(output);
        auto& o = state.outputs[reinterpret_cast<std::uintptr_t>(index)];
        wl_resource* xdg = wl_resource_create(client, &zxdg_output_v1_interface, wl_resource_get_version(r), id);
        wl_resource_set_implementation(xdg, &kXdgOutputImplementation, index, [](wl_resource* gone) {
            Unlist(state.outputs[reinterpret_cast<std::uintptr_t>(wl_resource_get_user_data(gone))].xdgOutputs, gone);
        });
        o.xdgOutputs.push_back(xdg);
        SendXdgOutput(o, xdg);
        // Completes the logical place just sent for clients whose xdg_output is version 3, where
        // SendXdgOutput sends no done.
        if (wl_resource_get_version(output) >= 2) wl_output_send_done(output);
    },
};

void BindXdgManager(wl_client* client, void*, uint32_t version, uint32_t id) {
    wl_resource* manager = wl_resource_create(client, &zxdg_output_manager_v1_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(manager, &kXdgManagerImplementation, nullptr, nullptr);
}

// --- KDE -------------------------------------------------------------------------------------

struct KdeDevice {
    wl_resource* device;
    // In the order of kModes, as for the wlroots heads.
    std::vector<wl_resource*> modes;
};
std::vector<KdeDevice> kdeDevices;

// Describes the first output, the only one there is in kde mode. The done event makes the client
// take the place and the mode together.
void SendKdeCurrent(const KdeDevice& d) {
    const Output& o = state.outputs.front();
    kde_output_device_v2_send_geometry(d.device, o.x, o.y, 0, 0, 0, "Tests", "Fake", 0);
    kde_output_device_v2_send_current_mode(d.device, d.modes[static_cast<std::size_t>(o.current)]);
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
        // Introduces the mode to the client, so it precedes the mode's own size and refresh
        // events.
        kde_output_device_v2_send_mode(device, mode);
        kde_output_device_mode_v2_send_size(mode, m.width, m.height);
        kde_output_device_mode_v2_send_refresh(mode, kRefresh);
        entry.modes.push_back(mode);
    }
    kde_output_device_v2_send_scale(device, wl_fixed_from_int(1));
    kde_output_device_v2_send_enabled(device, 1);
    // The name event exists from version 2 of the device on.
    if (version >= 2) kde_output_device_v2_send_name(device, state.outputs.front().name.c_str());
    kdeDevices.push_back(entry);
    SendKdeCurrent(kdeDevices.back());
}

// Values collected until apply. Mode -1 means none was chosen; without a position request the
// output goes to 0,0.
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
    // The device argument is left unused, as there is one output to configure.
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
        // A configuration that sets only a position fails here too, before anything is changed.
        // There is no serial to compare, unlike with wlroots.
        if (p->mode < 0) {
            kde_output_configuration_v2_send_failed(r);
            return;
        }
        Output& o = state.outputs.front();
        o.current = p->mode;
        o.x = p->x;
        o.y = p->y;
        // Written before the applied event, so the files are current when the client hears of it.
        // The devices then get the new state, whichever client bound them.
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
// libwayland keeps the pointer to a handler table and does not copy it, so the filled table has to
// outlive the resources using it.
const struct kde_output_configuration_v2_interface kKdeConfigurationImplementation = MakeKdeConfigurationImplementation();

const struct kde_output_management_v2_interface kKdeManagementImplementation = {
    [](wl_client* client, wl_resource* r, uint32_t id) {
        wl_resource* configuration =
            wl_resource_create(client, &kde_output_configuration_v2_interface, wl_resource_get_version(r), id);
        // One KdePending for each configuration, owned by its resource and deleted with it.
        wl_resource_set_implementation(configuration, &kKdeConfigurationImplementation, new KdePending,
                                       [](wl_resource* c) { delete static_cast<KdePending*>(wl_resource_get_user_data(c)); });
    },
};

// Sends nothing on binding: the outputs are described through the separate device global.
void BindKdeManagement(wl_client* client, void*, uint32_t version, uint32_t id) {
    wl_resource* management = wl_resource_create(client, &kde_output_management_v2_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(management, &kKdeManagementImplementation, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    // A wrong number of arguments leaves the kind empty, which ends in the usage message, so
    // argv[2] exists further down.
    const std::string kind = argc == 3 ? argv[1] : "";
    if (kind != "wlroots" && kind != "wlroots-two" && kind != "kde") {
        std::fprintf(stderr, "usage: fake_compositor wlroots|wlroots-two|kde STATE_FILE\n");
        return 2;
    }
    state.file = argv[2];
    state.outputs.push_back({"FAKE-1", 0, 0, 0, {}, {}});
    if (kind == "wlroots-two") {
        // Starts at x 1920, directly right of FAKE-1, which is 1920 wide in mode 0.
        state.outputs.push_back({"FAKE-2", 0, 1920, 0, {}, {}});
        state.sayDisabled = true;
    }
    state.display = wl_display_create();
    const char* socket = std::getenv("WAYLAND_DISPLAY");
    // The tests run left to right: the socket is added only with a display and a name at hand, and
    // a nonzero result means that it could not be opened.
    if (state.display == nullptr || socket == nullptr || wl_display_add_socket(state.display, socket) != 0) {
        std::fprintf(stderr, "fake_compositor: cannot listen on $WAYLAND_DISPLAY\n");
        return 1;
    }
    if (kind == "kde") {
        // The version given here caps what a client can bind, and with it the requests that can
        // arrive.
        wl_global_create(state.display, &kde_output_device_v2_interface, 2, nullptr, BindKdeDevice);
        wl_global_create(state.display, &kde_output_management_v2_interface, 2, nullptr, BindKdeManagement);
    } else {
        wl_global_create(state.display, &zwlr_output_manager_v1_interface, 2, nullptr, BindWlr);
    }
    if (kind == "wlroots-two") {
        // Passes the index itself as the data pointer, for BindWlOutput to turn back into a
        // number.
        for (std::uintptr_t k = 0; k < state.outputs.size(); ++k)
            wl_global_create(state.display, &wl_output_interface, 4, reinterpret_cast<void*>(k), BindWlOutput);
        wl_global_create(state.display, &zxdg_output_manager_v1_interface, 3, nullptr, BindXdgManager);
    }
    // Comes after the socket is open, so once the file appears a client can connect. It also
    // records the starting mode before any change.
    Save();
    // Runs until wl_display_terminate, which nothing here calls, so the process is normally ended
    // from outside.
    wl_display_run(state.display);
    wl_display_destroy(state.display);
    return 0;
}
