// SPDX-License-Identifier: GPL-3.0-or-later
// The entry points of natural-chains-wayland.so.

#include <utility>

#include "wayland_backends.h"

extern "C" {

// Gives the program plain C functions to ask which Wayland backend fits and to make its switch,
// with backends passed as ints. GNOME is asked first, and only without it are the compositor's
// globals looked at.
__attribute__((visibility("default"))) int NaturalChainsWaylandBackendOffered(const char* waylandDisplay) {
    if (GnomeDisplayConfigOffered()) return static_cast<int>(DisplayBackend::Gnome);
    return static_cast<int>(WaylandGlobalOffered(waylandDisplay));
}

__attribute__((visibility("default"))) DisplayModeSwitch* NaturalChainsMakeWaylandSwitch(
    int backend, DisplayModeDiagnostics diagnostics) {
    // Ownership leaves the unique_ptr here, as only a raw pointer crosses the C boundary; the
    // caller must delete it.
    switch (static_cast<DisplayBackend>(backend)) {
    case DisplayBackend::Gnome: return MakeGnomeDisplayModeSwitch(std::move(diagnostics)).release();
    case DisplayBackend::Kde: return MakeKdeDisplayModeSwitch(std::move(diagnostics)).release();
    case DisplayBackend::Wlroots: return MakeWlrootsDisplayModeSwitch(std::move(diagnostics)).release();
    default: return nullptr;
    }
}

}  // extern "C"
