// SPDX-License-Identifier: GPL-3.0-or-later
#include "display_holders.h"

#include <algorithm>
#include <array>
#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#include <bcrypt.h>
#else
#include <sys/random.h>
#endif

namespace {

constexpr std::size_t kTokenBytes = 16;
constexpr char kPrefix[] = "holder ";

bool RandomBytes(std::array<std::uint8_t, kTokenBytes>& bytes) {
#if defined(_WIN32)
    return BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
#else
    std::size_t got = 0;
    while (got < bytes.size()) {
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
    const std::string token = line.substr(sizeof kPrefix - 1);
    if (!IsHolderToken(token)) return false;
    holder.token = token;
    return true;
}
