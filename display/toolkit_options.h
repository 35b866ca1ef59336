// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Qt's own options on the program's command line, read as Qt reads them before it starts: the
// start-up checks must see the platform and display Qt is going to use. An option is "-name" or
// "--name"; those below take the next argument as their value, whatever it looks like, so that
// `-title -platform` names a title, not a platform.
inline constexpr std::string_view kQtValueOptions[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry", "qwindowtitle",
    "title",    "qwindowicon",        "icon",          "display", "session",        "style",    "stylesheet"};

bool TakesQtValue(std::string_view option);

// The value of the last "-name" (or "--name") Qt reads off the command line; nothing when none.
std::optional<std::string> QtOptionValue(int argc, const char* const* argv, std::string_view name);

// An environment variable's value, "" when it is unset.
std::string EnvironmentValue(const char* name);
