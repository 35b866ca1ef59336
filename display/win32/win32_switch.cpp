// SPDX-License-Identifier: GPL-3.0-or-later
// ChangeDisplaySettingsA backend. The switch names only the size, so the system picks depth and
// refresh; the restore hands back the complete record read before the switch, so those come
// back as they were instead of being chosen again.
//
// A copy ended from the Task Manager (TerminateProcess) cannot restore anything itself. So
// before it switches, a copy writes the mode it found, and itself as a holder of the switch,
// under HKEY_CURRENT_USER\Software\natural-chains\DisplayMode. A holder is a token with a
// named mutex of its copy's, which Windows lets go of when the copy's process ends, however it
// ends. The next start finds the record with no living holder and the display still at the
// switched size, and puts back the mode recorded, not the one in force; a record whose display
// was set to another size by hand, or which names a mode the display does not offer, is stale
// and dropped. Several copies share one record; the last to end restores. A copy's own end puts
// back the mode it found, kept in memory, whatever became of the record.

#include "display_mode.h"
#include "display_holders.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

static_assert(sizeof(DEVMODEA) == 156, "the ANSI display-mode record is 156 bytes");

namespace {

constexpr wchar_t kRecordKey[] = L"Software\\natural-chains\\DisplayMode";
constexpr char kOriginalValue[] = "Original";  // the DEVMODEA found before the first switch
constexpr char kHoldersValue[] = "Holders";    // a holder line each (display_holders.h)
// Held while a copy reads and writes the record, so two copies starting together see each other.
constexpr wchar_t kRecordMutex[] = L"Local\\natural-chains-display-mode";

struct Record {
    DEVMODEA original{};
    std::vector<Holder> holders;
};

class RecordLock {
public:
    RecordLock() : mutex_(CreateMutexW(nullptr, FALSE, kRecordMutex)) {
        if (mutex_ != nullptr) WaitForSingleObject(mutex_, 10000);
    }
    ~RecordLock() {
        if (mutex_ == nullptr) return;
        ReleaseMutex(mutex_);
        CloseHandle(mutex_);
    }
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;

private:
    HANDLE mutex_;
};

// Nothing at all for a record that does not read cleanly: a wrong original is worse than none.
std::optional<Record> ReadRecord() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRecordKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    Record record;
    DWORD type = 0;
    DWORD size = sizeof record.original;
    bool clean = RegQueryValueExA(key, kOriginalValue, nullptr, &type, reinterpret_cast<BYTE*>(&record.original),
                                  &size) == ERROR_SUCCESS &&
                 type == REG_BINARY && size == sizeof record.original;
    char holders[4096] = {};
    size = sizeof holders - 1;
    clean = clean && RegQueryValueExA(key, kHoldersValue, nullptr, &type, reinterpret_cast<BYTE*>(holders), &size) ==
                         ERROR_SUCCESS &&
            type == REG_SZ;
    RegCloseKey(key);
    if (!clean) return std::nullopt;
    std::istringstream lines(holders);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        if (!ParseHolder(line, record.holders.emplace_back())) return std::nullopt;
    }
    return record;
}

bool WriteRecord(const Record& record) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRecordKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    std::string holders;
    for (const Holder& h : record.holders) holders += FormatHolder(h) + "\n";
    const bool written =
        RegSetValueExA(key, kOriginalValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&record.original),
                       sizeof record.original) == ERROR_SUCCESS &&
        RegSetValueExA(key, kHoldersValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(holders.c_str()),
                       static_cast<DWORD>(holders.size() + 1)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return written;
}

void RemoveRecord() {
    RegDeleteKeyW(HKEY_CURRENT_USER, kRecordKey);
    // The program's own key goes too when nothing else is in it.
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\natural-chains");
}

std::optional<DEVMODEA> CurrentMode() {
    DEVMODEA current;
    std::memset(&current, 0, sizeof current);
    current.dmSize = sizeof current;
    if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &current)) return std::nullopt;
    return current;
}

bool HasSize(const DEVMODEA& mode, std::uint16_t width, std::uint16_t height) {
    return mode.dmPelsWidth == width && mode.dmPelsHeight == height;
}

bool SameMode(const DEVMODEA& a, const DEVMODEA& b) {
    return a.dmPelsWidth == b.dmPelsWidth && a.dmPelsHeight == b.dmPelsHeight && a.dmBitsPerPel == b.dmBitsPerPel &&
           a.dmDisplayFrequency == b.dmDisplayFrequency;
}

std::string Describe(const DEVMODEA& mode) {
    return std::to_string(mode.dmPelsWidth) + "x" + std::to_string(mode.dmPelsHeight) + " at " +
           std::to_string(mode.dmDisplayFrequency) + " Hz";
}

std::wstring HolderMutex(const Holder& holder) {
    return L"Local\\natural-chains-holder-" + std::wstring(holder.token.begin(), holder.token.end());
}

bool IsRunning(const Holder& holder) {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, HolderMutex(holder).c_str());
    if (mutex == nullptr) return false;
    CloseHandle(mutex);
    return true;
}

// Whether the display offers the recorded mode: a record naming another is not of this display.
bool Offered(const DEVMODEA& mode) {
    DEVMODEA listed;
    for (DWORD k = 0;; ++k) {
        std::memset(&listed, 0, sizeof listed);
        listed.dmSize = sizeof listed;
        if (!EnumDisplaySettingsA(nullptr, k, &listed)) return false;
        if (SameMode(listed, mode)) return true;
    }
}

class Win32DisplayModeSwitch final : public DisplayModeSwitch {
public:
    explicit Win32DisplayModeSwitch(DisplayModeDiagnostics diagnostics)
        : diagnostics_(std::move(diagnostics)), self_{NewHolderToken()} {}
    ~Win32DisplayModeSwitch() override {
        Restore();
        Release();
    }

    bool SetDisplayMode(std::uint16_t width, std::uint16_t height) override;
    RestoreResult Restore() override;

private:
    void Tell(const std::string& message) const {
        if (diagnostics_) diagnostics_("display mode: " + message);
    }
    bool Claim() {
        if (claim_ == nullptr) claim_ = CreateMutexW(nullptr, FALSE, HolderMutex(self_).c_str());
        return claim_ != nullptr;
    }
    void Release() {
        if (claim_ != nullptr) CloseHandle(claim_);
        claim_ = nullptr;
    }

    DisplayModeDiagnostics diagnostics_;
    const Holder self_;
    HANDLE claim_ = nullptr;  // this copy's mutex: it lives as long as the process holds it
    bool holding_ = false;    // listed as a holder in the record
    DEVMODEA original_{};     // what this copy found: what its end puts back
};

bool Win32DisplayModeSwitch::SetDisplayMode(std::uint16_t width, std::uint16_t height) {
    if (holding_) return false;
    const RecordLock lock;
    const std::optional<DEVMODEA> now = CurrentMode();
    if (!now) {
        Tell("cannot read the mode in force, so it could not be put back; mode left as it is");
        return false;
    }
    std::optional<Record> record = ReadRecord();
    if (record) {
        std::erase_if(record->holders, [](const Holder& h) { return !IsRunning(h); });
        if (!Offered(record->original)) {
            Tell("the record of the switch names " + Describe(record->original) +
                 ", which the display does not offer; it is dropped");
            record.reset();
        } else if (record->holders.empty() && !HasSize(*now, width, height)) {
            // Nobody holds the switch and the display shows another size: it was put back by hand.
            record.reset();
        }
    }
    // With a record, another copy switched and still runs or was ended: the mode to go back to
    // is the one it found, not the one in force now.
    const bool shared = record.has_value();
    const bool atSize = HasSize(*now, width, height);
    // Asking for the size in force could still change depth or refresh.
    if (!shared && atSize) return false;

    // The record goes first: a copy ended before the switch leaves a record that the next
    // start sees as stale, never a switched display that nobody knows how to put back.
    Record next = shared ? *record : Record{*now, {}};
    if (!Claim()) {
        Tell("cannot hold the switch (no mutex of its own); a copy ended by force cannot be undone by the next");
    } else {
        next.holders.push_back(self_);
        if (!WriteRecord(next))
            Tell("cannot write the record of the switch; a copy ended by force cannot be undone by the next");
    }
    holding_ = true;
    original_ = next.original;
    if (atSize) return false;

    DEVMODEA wanted;
    std::memset(&wanted, 0, sizeof wanted);
    wanted.dmSize = sizeof wanted;
    wanted.dmPelsWidth = width;
    wanted.dmPelsHeight = height;
    wanted.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    static_assert((DM_PELSWIDTH | DM_PELSHEIGHT) == 0x00180000);
    // Flags 0: for this session only, nothing stored in the saved settings.
    if (ChangeDisplaySettingsA(&wanted, 0) == DISP_CHANGE_SUCCESSFUL) return true;
    Tell("the system refused " + std::to_string(width) + "x" + std::to_string(height) + "; staying at " + Describe(*now));
    if (!shared) {
        RemoveRecord();
        holding_ = false;
        Release();
    }
    return false;
}

DisplayModeSwitch::RestoreResult Win32DisplayModeSwitch::Restore() {
    if (!holding_) return RestoreResult::NothingHeld;
    holding_ = false;
    const RecordLock lock;
    std::optional<Record> record = ReadRecord();
    DEVMODEA original = original_;
    if (record) {
        std::erase(record->holders, self_);
        std::erase_if(record->holders, [](const Holder& h) { return !IsRunning(h); });
        if (!record->holders.empty()) {
            // Another copy still runs on the switched display; the last one to end restores.
            WriteRecord(*record);
            Release();
            return RestoreResult::LeftToOtherCopies;
        }
    }
    Release();
    // Already as it was (put back by hand, say): no need to blank the screen for it.
    const std::optional<DEVMODEA> now = CurrentMode();
    if (!(now && SameMode(*now, original)) && ChangeDisplaySettingsA(&original, 0) != DISP_CHANGE_SUCCESSFUL) {
        Tell("the system refused to put back " + Describe(original));
        return RestoreResult::Failed;
    }
    // Read back: a driver that said yes and did otherwise has not put the mode back.
    const std::optional<DEVMODEA> after = CurrentMode();
    if (!after || !SameMode(*after, original)) {
        Tell("the system took " + Describe(original) + " but shows " + (after ? Describe(*after) : "no mode"));
        return RestoreResult::Failed;
    }
    RemoveRecord();
    return RestoreResult::Restored;
}

}  // namespace

std::unique_ptr<DisplayModeSwitch> MakeWin32DisplayModeSwitch(DisplayModeDiagnostics diagnostics) {
    return std::make_unique<Win32DisplayModeSwitch>(std::move(diagnostics));
}
