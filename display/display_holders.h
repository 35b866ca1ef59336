// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// The copies of the program that hold a display switch, as the record lists them: whichever copy
// ends last puts the display back. A copy is named by a token of its own, random, so that no two
// copies share one, on any machine or in any PID namespace. Whether the copy behind a token still
// lives its platform tells from something the system releases by itself when the copy dies (an
// X selection owned by the copy's connection, a lock on a file, a named mutex), never from names
// or numbers that can change, wrap or be forged.
struct Holder {
    std::string token;  // 32 lowercase hexadecimal digits
    bool operator==(const Holder&) const = default;
};

// A new token, from the system's source of randomness.
std::string NewHolderToken();

// "holder TOKEN" and back; false for a line that is not exactly one.
std::string FormatHolder(const Holder& holder);
bool ParseHolder(const std::string& line, Holder& holder);
bool IsHolderToken(const std::string& text);
