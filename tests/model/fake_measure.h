// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "chain_layout.h"

// Widths by text, with every other text measuring `otherWidth`; counts the calls so a test
// can see what was measured.
struct FakeMeasure {
    std::map<std::string, int, std::less<>> widths;
    int otherWidth = 20;

    TextMeasure AsMeasure() const {
        return [this](std::string_view text) {
            auto found = widths.find(text);
            return found == widths.end() ? otherWidth : found->second;
        };
    }
};

// Roughly like the chain font: 16 px for every character (UTF-8 code point).
inline int SixteenPerCharacter(std::string_view text) {
    int characters = 0;
    for (unsigned char byte : text)
        if ((byte & 0xC0) != 0x80) ++characters;
    return 16 * characters;
}
