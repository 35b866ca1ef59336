// SPDX-License-Identifier: GPL-3.0-or-later
#include "x11_record.h"

#include <xcb/res.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Keeps two things on an X server: a text record in a root window property, and a selection for
// each holder, whose ownership stands for a living copy. RootRecord sends its requests early and
// collects replies when needed; RecordFromProperty turns the raw property into lines, and
// RecordPropertyText does the reverse for writing. OwnHolderSelection claims a selection and
// HolderSelectionState looks up its owner, both building the atom from the holder's token so that
// they meet on the same name.
constexpr char kHolderAtomPrefix[] = "_NATURAL_CHAINS_HOLDER_";
// A property is read in 32-bit words.
constexpr std::uint32_t kRecordWords = kRecordBytes / 4;

// Without `create` the server only looks the name up, so asking about a holder that never claimed
// adds no atom, which would last as long as the server. None comes back for an unknown name and
// for a failed request alike.
xcb_atom_t HolderAtom(Connection& connection, const Holder& holder, bool create) {
    const std::string name = HolderSelection(holder);
    const auto reply = connection.Answer(
        xcb_intern_atom_reply,
        xcb_intern_atom(connection.get(), create ? 0 : 1, static_cast<std::uint16_t>(name.size()), name.c_str()));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The process of the client that made `resource`, as the X server learnt it from the local
// socket the client connected by (XRes 1.2); 0 for a client from another machine, or a server
// without XRes. Its errors are not the step's: they never mark the connection failed.
long ClientProcess(Connection& connection, xcb_window_t resource) {
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(connection.get(), &xcb_res_id);
    if (res == nullptr || res->present == 0) return 0;
    xcb_generic_error_t* error = nullptr;
    ReplyPtr<xcb_res_query_version_reply_t> version(
        xcb_res_query_version_reply(connection.get(), xcb_res_query_version(connection.get(), 1, 2), &error));
    // Resets the pointer as it frees, so the later free cannot meet the same block again.
    std::free(std::exchange(error, nullptr));
    // The client id query came with XRes 1.2, so a server answering 1.0 stops here.
    if (!version || (version->server_major == 1 && version->server_minor < 2)) return 0;
    const xcb_res_client_id_spec_t asked{resource, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    ReplyPtr<xcb_res_query_client_ids_reply_t> ids(
        xcb_res_query_client_ids_reply(connection.get(), xcb_res_query_client_ids(connection.get(), 1, &asked), &error));
    std::free(error);
    if (!ids) return 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem > 0; xcb_res_client_id_value_next(&it)) {
        // Which of the client's ids this answer gives, and its length in bytes.
        [[maybe_unused]] const auto& [id, bytes] = *it.data;
        // The length is counted in 32-bit words, so one is enough to make reading element 0 valid.
        if ((id.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 && xcb_res_client_id_value_value_length(it.data) >= 1)
            return static_cast<long>(xcb_res_client_id_value_value(it.data)[0]);
    }
    return 0;
}

}  // namespace

RecordText RecordFromProperty(std::uint32_t type, std::uint8_t format, std::uint32_t bytesAfter, std::string_view value) {
    // A missing property is an empty record, not a problem.
    if (type == XCB_ATOM_NONE) return {};
    if (type != XCB_ATOM_STRING || format != 8) return {{}, "it is not text"};
    if (bytesAfter > 0 || value.size() > kRecordBytes)
        return {{}, "it is longer than " + std::to_string(kRecordBytes) + " bytes"};
    RecordText record;
    // "a\n\nb" gives "a" (0 to 1), skips the empty piece at 2, then takes "b" (3 to 4), where no
    // newline is found and the size serves as the end.
    for (std::size_t from = 0; from < value.size();) {
        const std::size_t end = std::min(value.find('\n', from), value.size());
        if (end > from) record.lines.emplace_back(value.substr(from, end - from));
        from = end + 1;
    }
    return record;
}

// A line with a newline inside would read back as two, and an empty one would not read back.
std::string RecordPropertyText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + '\n';
    return text;
}

std::string HolderSelection(const Holder& holder) { return kHolderAtomPrefix + holder.token; }

RootRecord::RootRecord(Connection& connection)
    : connection_(connection),
      atomCookie_(xcb_intern_atom(connection.get(), 0, static_cast<std::uint16_t>(std::strlen(kRecordAtom)), kRecordAtom)) {}

void RootRecord::Ask() {
    if (asked_ || Atom() == XCB_ATOM_NONE) return;
    cookie_ = xcb_get_property(connection_.get(), 0, connection_.root(), Atom(), XCB_ATOM_STRING, 0, kRecordWords);
    asked_ = true;
}

RecordText RootRecord::Read() {
    Ask();
    if (!asked_) return {};
    // A cookie's reply can be taken once, so the next Read must send a new request. An answer
    // asked for before a Write still holds the older text.
    asked_ = false;
    const auto reply = connection_.Answer(xcb_get_property_reply, cookie_);
    if (!reply) return {};
    return RecordFromProperty(reply->type, reply->format, reply->bytes_after,
                              {static_cast<const char*>(xcb_get_property_value(reply.get())),
                               static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))});
}

// Replaces the whole property and waits for the server's verdict. No lines leave an empty
// property, which reads back as no lines.
bool RootRecord::Write(const std::vector<std::string>& lines) {
    if (Atom() == XCB_ATOM_NONE) return false;
    const std::string text = RecordPropertyText(lines);
    return connection_.Check(xcb_change_property_checked(connection_.get(), XCB_PROP_MODE_REPLACE, connection_.root(),
                                                         Atom(), XCB_ATOM_STRING, 8,
                                                         static_cast<std::uint32_t>(text.size()), text.data()));
}

void RootRecord::Remove() {
    if (Atom() != XCB_ATOM_NONE) xcb_delete_property(connection_.get(), connection_.root(), Atom());
}

// Waits for the reply once and remembers even a failure, since the cookie cannot be awaited again.
xcb_atom_t RootRecord::Atom() {
    if (!atomKnown_) {
        const auto reply = connection_.Answer(xcb_intern_atom_reply, atomCookie_);
        atom_ = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        atomKnown_ = true;
    }
    return atom_;
}

bool OwnHolderSelection(xcb_connection_t* held, int screen, const Holder& holder, std::string& problem) {
    Connection connection(held, screen);
    if (!connection.open()) {
        problem = "cannot reach the X display";
        return false;
    }
    // An input-only window of no size, never mapped, owns the selection.
    const xcb_window_t window = xcb_generate_id(held);
    // X requires depth 0 and border 0 for an input-only window, and refuses a zero width or
    // height, hence 1 by 1.
    xcb_create_window(held, 0, window, connection.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t atom = HolderAtom(connection, holder, true);
    if (atom != XCB_ATOM_NONE) xcb_set_selection_owner(held, window, atom, XCB_CURRENT_TIME);
    // Taking a selection has no reply, so the owner is read back. Requests are handled in order,
    // so errors from the earlier ones have arrived by then too.
    const auto owner = connection.Answer(xcb_get_selection_owner_reply, xcb_get_selection_owner(held, atom));
    if (atom == XCB_ATOM_NONE || !owner || owner->owner != window || connection.Failed()) {
        problem = "the X server did not let this copy own a selection";
        return false;
    }
    return true;
}

HolderState HolderSelectionState(Connection& connection, const Holder& holder) {
    const xcb_atom_t atom = HolderAtom(connection, holder, false);
    if (atom == XCB_ATOM_NONE) return HolderState::Gone;
    const auto owner = connection.Answer(xcb_get_selection_owner_reply, xcb_get_selection_owner(connection.get(), atom));
    if (!owner || owner->owner == XCB_NONE) return HolderState::Gone;
    // Somebody owns the selection here, so a 0 passed on means an unknown process, not an absent
    // owner.
    return HeldBy(ClientProcess(connection, owner->owner));
}
