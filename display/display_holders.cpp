// SPDX-License-Identifier: GPL-3.0-or-later
#include "display_holders.h"

#include <cstdlib>
#include <sstream>

std::string FormatHolder(const Holder& h) {
    return "holder host=" + h.host + " pid=" + std::to_string(h.pid) + " started=" + std::to_string(h.started);
}

bool ParseHolder(const std::string& line, Holder& holder) {
    std::istringstream words(line);
    std::string word;
    if (!(words >> word) || word != "holder") return false;
    Holder h;
    while (words >> word) {
        const auto eq = word.find('=');
        if (eq == std::string::npos) return false;
        const std::string key = word.substr(0, eq);
        const std::string value = word.substr(eq + 1);
        char* end = nullptr;
        if (key == "host") {
            h.host = value;
        } else if (key == "pid") {
            h.pid = std::strtol(value.c_str(), &end, 10);
            if (end == value.c_str() || *end != '\0') return false;
        } else if (key == "started") {
            h.started = std::strtoull(value.c_str(), &end, 10);
            if (end == value.c_str() || *end != '\0') return false;
        }
    }
    holder = h;
    return true;
}
