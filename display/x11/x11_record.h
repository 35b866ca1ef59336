// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "display_holders.h"
#include "layout_switch.h"
#include "x11_connection.h"

// What the switch protocol keeps on an X display: the record in a property of the root window
// (readable with `xprop -root _NATURAL_CHAINS_SAVED_MODE`), and a copy's claim as a selection
// of its own, owned by a window on a connection the copy keeps open, which the server lets go
// the moment that client is gone, whatever its host, PID namespace or name.

inline constexpr char kRecordAtom[] = "_NATURAL_CHAINS_SAVED_MODE";

// The record's lines from the property as the server gave it: its type (an atom; 0 for none),
// its format, what is left unread past `value`. Nothing, with `problem` set, for a property
// that is not 8-bit text or is longer than the record may be. Empty lines are no lines.
RecordText RecordFromProperty(std::uint32_t type, std::uint8_t format, std::uint32_t bytesAfter, std::string_view value);
// The property's text for the record's lines: each ended by a newline.
std::string RecordPropertyText(const std::vector<std::string>& lines);

// The selection a holder's copy owns: "_NATURAL_CHAINS_HOLDER_" and its token.
std::string HolderSelection(const Holder& holder);

// The record on the root window, over a step's connection.
class RootRecord {
public:
    // Asks for the property's atom; the answer is awaited only when the record is first used.
    explicit RootRecord(Connection& connection);
    // Sends the read, so that its answer comes with the next one awaited.
    void Ask();
    RecordText Read();
    bool Write(const std::vector<std::string>& lines);
    void Remove();

private:
    xcb_atom_t Atom();

    Connection& connection_;
    xcb_intern_atom_cookie_t atomCookie_;
    bool atomKnown_ = false;
    xcb_atom_t atom_ = XCB_ATOM_NONE;
    bool asked_ = false;
    xcb_get_property_cookie_t cookie_{};
};

// Makes the copy's claim: its selection owned on `held` (screen `screen`), which the copy keeps
// open while it holds the switch; false, with `problem` set, where the server does not let it.
bool OwnHolderSelection(xcb_connection_t* held, int screen, const Holder& holder, std::string& problem);
// Whose the claim is now: gone when nobody owns the selection, else as the owner's process
// tells (HeldBy), learnt through XRes.
HolderState HolderSelectionState(Connection& connection, const Holder& holder);
