// SPDX-License-Identifier: GPL-3.0-or-later
#if defined(_WIN32)
// rand_s: the system's own source (RtlGenRandom), from the C runtime every Windows has.
#define _CRT_RAND_S
#include <stdlib.h>
#endif

#include "display_holders.h"

#include <algorithm>
#include <array>
#include <cstdint>

#if !defined(_WIN32)
#include <sys/random.h>
#endif

namespace {

// Makes, writes and reads the random names by which copies of the program are told apart. System
// randomness is spelled out as lowercase hexadecimal, two digits a byte, and a holder's line is
// the prefix followed by that token. Reading checks the token by the same length and alphabet that
// making it yields.
constexpr std::size_t kTokenBytes = 16;
constexpr char kPrefix[] = "holder ";

bool RandomBytes(std::array<std::uint8_t, kTokenBytes>& bytes) {
#if defined(_WIN32)
    for (std::size_t k = 0; k < bytes.size(); k += 4) {
        unsigned int word = 0;
        if (rand_s(&word) != 0) return false;
        for (std::size_t b = 0; b < 4 && k + b < bytes.size(); ++b) bytes[k + b] = static_cast<std::uint8_t>(word >> (8 * b));
    }
    return true;
#else
    std::size_t got = 0;
    while (got < bytes.size()) {
        // getrandom may give fewer bytes than asked for, so each round goes on after those already
        // there.
        const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
#endif
}

}  // namespace

std::string NewHolderToken() {
    std::array<std::uint8_t, kTokenBytes> bytes{};
    // Without randomness the token is empty, which IsHolderToken refuses.
    if (!RandomBytes(bytes)) return {};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string token;
    for (std::uint8_t b : bytes) {
        token += kDigits[b >> 4];
        token += kDigits[b & 15];
    }
    return token;
}

bool IsHolderToken(const std::string& text) {
    return text.size() == 2 * kTokenBytes &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string FormatHolder(const Holder& holder) { return kPrefix + holder.token; }

bool ParseHolder(const std::string& line, Holder& holder) {
    if (!line.starts_with(kPrefix)) return false;
    // sizeof counts the prefix's closing zero byte, hence the minus one.
    const std::string token = line.substr(sizeof kPrefix - 1);
    if (!IsHolderToken(token)) return false;
    holder.token = token;
    return true;
}
