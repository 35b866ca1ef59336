// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit_options.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

// Picks the values of Qt's options out of the command line, and reads environment variables with
// unset and empty alike.
bool TakesQtValue(std::string_view option) {
    return std::find(std::begin(kQtValueOptions), std::end(kQtValueOptions), option) != std::end(kQtValueOptions);
}

std::optional<std::string> QtOptionValue(int argc, const char* const* argv, std::string_view name) {
    std::optional<std::string> value;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (!arg.starts_with('-')) continue;
        arg.remove_prefix(arg.starts_with("--") ? 2 : 1);
        // A value option that ends the line has no value and is passed over, so `-platform xcb
        // -platform` still gives xcb.
        if (!TakesQtValue(arg) || i + 1 >= argc) continue;
        ++i;
        if (arg == name) value = argv[i];
    }
    return value;
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}
