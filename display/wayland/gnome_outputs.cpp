// SPDX-License-Identifier: GPL-3.0-or-later
// GNOME (Mutter): the session bus interface org.gnome.Mutter.DisplayConfig, spoken with
// libdbus over a private connection of its own. GetCurrentState tells the monitors, their
// modes and the logical monitors they make up; ApplyMonitorsConfig with method 1 (temporary)
// changes them for the session only, with no "keep these settings?" dialog and nothing stored.

#include "wayland_backends.h"
#include "compositor_outputs.h"

#include <dbus/dbus.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Reads and sets Mutter's monitor layout over D-Bus. Each read or apply opens a bus connection,
// calls GetCurrentState and parses the reply through Reader into a MutterState. A read turns that
// state into an OutputLayout; an apply takes just the serial and the transforms from it and builds
// ApplyMonitorsConfig out of the wanted layout. Outputs at the same position count as mirrors, so
// they are spread into separate outputs on reading and gathered into one logical monitor on
// applying.
constexpr char kService[] = "org.gnome.Mutter.DisplayConfig";
constexpr char kPath[] = "/org/gnome/Mutter/DisplayConfig";
constexpr std::uint32_t kTemporary = 1;
constexpr std::uint32_t kLayoutLogical = 1;

// libdbus wants a private connection closed before its last reference is dropped, so the order of
// these two calls matters.
struct ConnectionCloser {
    void operator()(DBusConnection* c) const {
        dbus_connection_close(c);
        dbus_connection_unref(c);
    }
};
using ConnectionPtr = std::unique_ptr<DBusConnection, ConnectionCloser>;
struct MessageUnref {
    void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using MessagePtr = std::unique_ptr<DBusMessage, MessageUnref>;

// A private connection can be closed here without cutting off other users of the session bus in
// this process, which may share libdbus's common one. Returns null with `problem` set on failure.
ConnectionPtr SessionBus(std::string& problem) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (connection == nullptr) {
        problem = std::string("cannot reach the session bus: ") + (error.message != nullptr ? error.message : "?");
        dbus_error_free(&error);
        return nullptr;
    }
    // Connections from dbus_bus_get_private end the whole process when the bus goes away unless
    // this is turned off.
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    return ConnectionPtr(connection);
}

// Blocks for up to 5000 ms. An error reply from the other side also comes back as null with its
// text in `problem`, so callers need only test the pointer. The caller keeps its reference to
// `message`; the reply belongs to the returned pointer.
MessagePtr Call(DBusConnection* connection, DBusMessage* message, std::string& problem) {
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, message, 5000, &error);
    if (reply == nullptr) {
        problem = error.message != nullptr ? error.message : "no answer";
        dbus_error_free(&error);
    }
    return MessagePtr(reply);
}

// --- Reading the reply -----------------------------------------------------------------------

// Walks a DBusMessageIter; a value of the wrong type reads as zero or empty and marks it bad.
class Reader {
public:
    // The iterator points into the message, so the reply must outlive each Reader made from it.
    explicit Reader(DBusMessageIter iter) : iter_(iter) {}
    bool ok() const { return ok_; }
    bool AtEnd() { return dbus_message_iter_get_arg_type(&iter_) == DBUS_TYPE_INVALID; }

    template <typename T>
    T Basic(int type) {
        // The type is checked first because libdbus writes as many bytes as the value on the wire
        // has, whatever T is. A mismatch does not step forward; the cleared ok_ is what ends the
        // callers' loops, since AtEnd would stay false on the same value.
        T value{};
        if (dbus_message_iter_get_arg_type(&iter_) != type) {
            ok_ = false;
            return value;
        }
        dbus_message_iter_get_basic(&iter_, &value);
        dbus_message_iter_next(&iter_);
        return value;
    }
    std::string String() {
        // The text belongs to the message, so it is copied into a string of its own.
        const char* text = Basic<const char*>(DBUS_TYPE_STRING);
        return text != nullptr ? text : "";
    }
    std::uint32_t Uint() { return Basic<dbus_uint32_t>(DBUS_TYPE_UINT32); }
    std::int32_t Int() { return Basic<dbus_int32_t>(DBUS_TYPE_INT32); }
    double Double() { return Basic<double>(DBUS_TYPE_DOUBLE); }
    // A D-Bus boolean is read into the 32-bit dbus_bool_t; a C++ bool would be too small for what
    // libdbus writes.
    bool Bool() { return Basic<dbus_bool_t>(DBUS_TYPE_BOOLEAN) != 0; }

    // The contents of an array, struct or variant, and steps past it.
    Reader Enter(int type) {
        DBusMessageIter inner{};
        if (dbus_message_iter_get_arg_type(&iter_) != type) {
            ok_ = false;
            return Reader(inner, false);
        }
        // The inner iterator is taken before the outer one steps on. From then on the two are
        // independent, and a caller may leave the rest of a container unread without disturbing
        // what follows it.
        dbus_message_iter_recurse(&iter_, &inner);
        dbus_message_iter_next(&iter_);
        return Reader(inner, true);
    }
    void Skip() { dbus_message_iter_next(&iter_); }

    // a{sv}: the booleans and unsigned numbers it holds, by key.
    std::map<std::string, std::uint32_t> Properties() {
        std::map<std::string, std::uint32_t> found;
        Reader entries = Enter(DBUS_TYPE_ARRAY);
        while (entries.ok() && !entries.AtEnd()) {
            Reader entry = entries.Enter(DBUS_TYPE_DICT_ENTRY);
            const std::string key = entry.String();
            Reader value = entry.Enter(DBUS_TYPE_VARIANT);
            // The type is looked up before reading, so a value of another type, such as a string,
            // is left out of the map without marking anything bad.
            const int type = dbus_message_iter_get_arg_type(&value.iter_);
            if (type == DBUS_TYPE_BOOLEAN) found[key] = value.Bool() ? 1 : 0;
            if (type == DBUS_TYPE_UINT32) found[key] = value.Uint();
        }
        ok_ = ok_ && entries.ok();
        return found;
    }

private:
    Reader(DBusMessageIter iter, bool ok) : iter_(iter), ok_(ok) {}
    DBusMessageIter iter_;
    bool ok_ = true;
};

// What Mutter says of itself: a serial to apply against, and per logical monitor its place,
// scale, transform, whether it is primary and the connectors of the monitors in it.
struct LogicalMonitor {
    int x = 0, y = 0;
    double scale = 1;
    std::uint32_t transform = 0;
    bool primary = false;
    std::vector<std::string> connectors;
};
struct MutterState {
    std::uint32_t serial = 0;
    std::map<std::string, std::vector<OutputMode>> modes;  // by connector
    // A monitor with no mode in force has no entry here, and ToLayout leaves it out.
    std::map<std::string, OutputMode> current;
    std::vector<LogicalMonitor> logical;
    // Stands when the reply carries no layout-mode property.
    bool logicalLayout = true;
};

// The reads below follow the order of the reply's fields: serial, monitors, logical monitors,
// properties. Leaving one out or swapping two would shift those after it. Strings are copied on
// the way, so the state can outlive the reply.
std::optional<MutterState> GetCurrentState(DBusConnection* connection, std::string& problem) {
    MessagePtr call(dbus_message_new_method_call(kService, kPath, kService, "GetCurrentState"));
    MessagePtr reply = Call(connection, call.get(), problem);
    if (!reply) return std::nullopt;
    DBusMessageIter top;
    if (!dbus_message_iter_init(reply.get(), &top)) {
        problem = "an empty answer to GetCurrentState";
        return std::nullopt;
    }
    Reader r(top);
    MutterState state;
    state.serial = r.Uint();
    Reader monitors = r.Enter(DBUS_TYPE_ARRAY);
    while (monitors.ok() && !monitors.AtEnd()) {
        Reader monitor = monitors.Enter(DBUS_TYPE_STRUCT);
        Reader identity = monitor.Enter(DBUS_TYPE_STRUCT);
        // The connector comes first in the identity and is the key that ties modes, current mode
        // and logical monitors together; the other identity fields stay unread.
        const std::string connector = identity.String();
        Reader modes = monitor.Enter(DBUS_TYPE_ARRAY);
        while (modes.ok() && !modes.AtEnd()) {
            Reader mode = modes.Enter(DBUS_TYPE_STRUCT);
            OutputMode m;
            m.id = mode.String();
            m.width = mode.Int();
            m.height = mode.Int();
            // Mutter gives the rate in Hz as a double: 59.951 becomes 59951. Rounding keeps a
            // product that lands just below the whole number from losing one.
            m.refreshMilliHz = static_cast<int>(std::lround(mode.Double() * 1000));
            mode.Skip();  // preferred scale
            Reader scales = mode.Enter(DBUS_TYPE_ARRAY);
            while (scales.ok() && !scales.AtEnd()) m.scales.push_back(scales.Double());
            const auto properties = mode.Properties();
            state.modes[connector].push_back(m);
            if (const auto it = properties.find("is-current"); it != properties.end() && it->second != 0)
                state.current[connector] = m;
        }
    }
    Reader logicals = r.Enter(DBUS_TYPE_ARRAY);
    while (logicals.ok() && !logicals.AtEnd()) {
        Reader logical = logicals.Enter(DBUS_TYPE_STRUCT);
        LogicalMonitor l;
        l.x = logical.Int();
        l.y = logical.Int();
        l.scale = logical.Double();
        l.transform = logical.Uint();
        l.primary = logical.Bool();
        Reader specs = logical.Enter(DBUS_TYPE_ARRAY);
        while (specs.ok() && !specs.AtEnd()) l.connectors.push_back(specs.Enter(DBUS_TYPE_STRUCT).String());
        state.logical.push_back(l);
    }
    const auto properties = r.Properties();
    if (const auto it = properties.find("layout-mode"); it != properties.end()) state.logicalLayout = it->second == kLayoutLogical;
    // This reader has checked the types of the top-level fields, so a reply of another shape is
    // turned down here instead of passing as an empty layout.
    if (!r.ok()) {
        problem = "GetCurrentState answered in a form this program does not know";
        return std::nullopt;
    }
    return state;
}

// Each monitor an output; the monitors of one logical monitor (mirrors) share its place.
OutputLayout ToLayout(const MutterState& state) {
    OutputLayout layout;
    layout.logical = state.logicalLayout;
    for (const LogicalMonitor& l : state.logical) {
        for (const std::string& connector : l.connectors) {
            const auto current = state.current.find(connector);
            if (current == state.current.end()) continue;
            Output o;
            o.name = connector;
            // The lookup cannot throw: GetCurrentState adds a mode to this connector's list before
            // it can record it as current.
            o.modes = state.modes.at(connector);
            o.mode = current->second;
            o.x = l.x;
            o.y = l.y;
            o.scale = l.scale;
            // Transform 5, for example, gives one quarter turn (5 & 3) and a reflection (5 & 4).
            FromTransform(static_cast<int>(l.transform), o);
            o.primary = l.primary;
            layout.outputs.push_back(o);
        }
    }
    return layout;
}

// --- Writing the configuration ---------------------------------------------------------------

class MutterOutputs final : public CompositorOutputs {
public:
    std::string Name() const override { return "gnome"; }

    std::optional<OutputLayout> Read(std::string& problem) override {
        const ConnectionPtr bus = SessionBus(problem);
        if (!bus) return std::nullopt;
        const std::optional<MutterState> state = GetCurrentState(bus.get(), problem);
        if (!state) return std::nullopt;
        return ToLayout(*state);
    }

    // The layout being left is not needed, since the state is fetched afresh. Success means that
    // Mutter answered without an error; the content of the answer is not read.
    bool Apply(const OutputLayout&, const OutputLayout& to, std::string& problem) override {
        const ConnectionPtr bus = SessionBus(problem);
        if (!bus) return false;
        // The serial must be the latest, and the transforms come from what is in force.
        const std::optional<MutterState> state = GetCurrentState(bus.get(), problem);
        if (!state) return false;
        MessagePtr call(dbus_message_new_method_call(kService, kPath, kService, "ApplyMonitorsConfig"));
        DBusMessageIter args;
        dbus_message_iter_init_append(call.get(), &args);
        // libdbus appends basic values through a pointer, so each needs a variable of exactly the
        // wire's type.
        const dbus_uint32_t serial = state->serial;
        const dbus_uint32_t method = kTemporary;
        dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &serial);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &method);
        DBusMessageIter logicals;
        // Each entry holds x, y, scale, transform, the primary flag and the monitors shown there.
        // A container must be closed before its parent is appended to again, so the closing calls
        // below run from the innermost outwards.
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "(iiduba(ssa{sv}))", &logicals);
        // One logical monitor per place: mirrors stay together.
        std::vector<const Output*> placed;
        // With A at 0,0, B at 1920,0 and C at 0,0, A opens an entry that also takes in C, B opens
        // a second one, and C is then skipped because its place is taken.
        for (const Output& o : to.outputs) {
            bool done = false;
            for (const Output* p : placed) done = done || (p->x == o.x && p->y == o.y);
            if (done) continue;
            placed.push_back(&o);
            // The transform is looked up by connector in the fetched state, not rebuilt from the
            // output's turns and reflection. A connector in no logical monitor at present gets 0,
            // the normal orientation.
            std::uint32_t transform = 0;
            for (const LogicalMonitor& l : state->logical)
                for (const std::string& c : l.connectors)
                    if (c == o.name) transform = l.transform;
            DBusMessageIter logical;
            dbus_message_iter_open_container(&logicals, DBUS_TYPE_STRUCT, nullptr, &logical);
            const dbus_int32_t x = o.x, y = o.y;
            // Mirrors share one scale, and that of the first output listed at the place is used.
            const double scale = o.scale;
            const dbus_uint32_t turned = transform;
            // The flag is set if one of the outputs at this place is primary, even when it is not
            // the first, so the order of mirrors does not lose it.
            dbus_bool_t primary = FALSE;
            for (const Output& m : to.outputs)
                if (m.x == o.x && m.y == o.y && m.primary) primary = TRUE;
            dbus_message_iter_append_basic(&logical, DBUS_TYPE_INT32, &x);
            dbus_message_iter_append_basic(&logical, DBUS_TYPE_INT32, &y);
            dbus_message_iter_append_basic(&logical, DBUS_TYPE_DOUBLE, &scale);
            dbus_message_iter_append_basic(&logical, DBUS_TYPE_UINT32, &turned);
            dbus_message_iter_append_basic(&logical, DBUS_TYPE_BOOLEAN, &primary);
            DBusMessageIter monitors;
            dbus_message_iter_open_container(&logical, DBUS_TYPE_ARRAY, "(ssa{sv})", &monitors);
            // This pass goes over the whole list again and so includes the output that opened the
            // entry.
            for (const Output& m : to.outputs) {
                if (m.x != o.x || m.y != o.y) continue;
                DBusMessageIter monitor;
                dbus_message_iter_open_container(&monitors, DBUS_TYPE_STRUCT, nullptr, &monitor);
                const char* connector = m.name.c_str();
                // This is the id Mutter itself gave the mode, as stored by GetCurrentState, so
                // modes in `to` must keep the id they were read with.
                const char* mode = m.mode.id.c_str();
                dbus_message_iter_append_basic(&monitor, DBUS_TYPE_STRING, &connector);
                dbus_message_iter_append_basic(&monitor, DBUS_TYPE_STRING, &mode);
                // The signature demands a property map for each monitor, so an empty one is opened
                // and closed.
                DBusMessageIter none;
                dbus_message_iter_open_container(&monitor, DBUS_TYPE_ARRAY, "{sv}", &none);
                dbus_message_iter_close_container(&monitor, &none);
                dbus_message_iter_close_container(&monitors, &monitor);
            }
            dbus_message_iter_close_container(&logical, &monitors);
            dbus_message_iter_close_container(&logicals, &logical);
        }
        dbus_message_iter_close_container(&args, &logicals);
        // The call's last argument is likewise a map that must be there even with nothing in it.
        DBusMessageIter properties;
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &properties);
        dbus_message_iter_close_container(&args, &properties);
        return Call(bus.get(), call.get(), problem) != nullptr;
    }
};

}  // namespace

// Asks the bus whether the service name has an owner, without calling Mutter itself. No session
// bus means no, and the reason is dropped.
bool GnomeDisplayConfigOffered() {
    std::string problem;
    const ConnectionPtr bus = SessionBus(problem);
    if (!bus) return false;
    DBusError error;
    dbus_error_init(&error);
    // A failed query also returns false, so an error reads as not offered.
    const bool owned = dbus_bus_name_has_owner(bus.get(), kService, &error) != 0;
    dbus_error_free(&error);
    return owned;
}

std::unique_ptr<DisplayModeSwitch> MakeGnomeDisplayModeSwitch(DisplayModeDiagnostics diagnostics) {
    return MakeCompositorSwitch(std::make_unique<MutterOutputs>(), std::move(diagnostics));
}
