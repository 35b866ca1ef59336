// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "display_mode.h"

// The Wayland backends, built as the module natural-chains-wayland.so (program_module.h), so
// that a start on X11 never loads libwayland-client. The program reaches them through the two
// C entry points below only; the rest is the module's own.

std::unique_ptr<DisplayModeSwitch> MakeGnomeDisplayModeSwitch(DisplayModeDiagnostics diagnostics);
std::unique_ptr<DisplayModeSwitch> MakeKdeDisplayModeSwitch(DisplayModeDiagnostics diagnostics);
std::unique_ptr<DisplayModeSwitch> MakeWlrootsDisplayModeSwitch(DisplayModeDiagnostics diagnostics);
bool GnomeDisplayConfigOffered();
// Which output management the compositor on the Wayland display announces: Kde, Wlroots or None.
DisplayBackend WaylandGlobalOffered(const char* waylandDisplay);

inline constexpr char kWaylandModule[] = "natural-chains-wayland.so";
// int NaturalChainsWaylandBackendOffered(const char* waylandDisplay): WaylandBackendOffered's
// answer, a DisplayBackend.
inline constexpr char kWaylandOfferedSymbol[] = "NaturalChainsWaylandBackendOffered";
using WaylandOfferedEntry = int(const char* waylandDisplay);
// DisplayModeSwitch* NaturalChainsMakeWaylandSwitch(int backend, DisplayModeDiagnostics): the
// backend's switch, owned by the caller; null for a backend that is not the module's.
inline constexpr char kWaylandMakeSymbol[] = "NaturalChainsMakeWaylandSwitch";
using WaylandMakeEntry = DisplayModeSwitch*(int backend, DisplayModeDiagnostics diagnostics);
