// SPDX-License-Identifier: GPL-3.0-or-later
// Windows' primary display as a source of outputs for the switch protocol (layout_switch.h):
// its mode read and set with EnumDisplaySettingsA and ChangeDisplaySettingsA, for this session
// only. What a DEVMODE carries beyond the layout (colour depth, interlacing, orientation) rides
// in the mode's id, so that the restore hands back exactly the mode found, not one Windows
// chooses again.
//
// A copy ended from the Task Manager (TerminateProcess) cannot restore anything itself: the
// record, the same lines as on every platform, lives under
// HKEY_CURRENT_USER\Software\natural-chains\DisplayMode, and a holder is a named mutex of its
// copy's, which Windows lets go of when the process ends, however it ends.
#include "win32_outputs.h"

#include "layout_switch.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

static_assert(sizeof(DEVMODEA) == 156, "the ANSI display-mode record is 156 bytes");

namespace {

constexpr wchar_t kRecordKey[] = L"Software\\natural-chains\\DisplayMode";
constexpr char kRecordValue[] = "Record";
// Held for a step, so that two copies starting together see each other.
constexpr wchar_t kStepMutex[] = L"Local\\natural-chains-display-mode";

DEVMODEA EmptyMode() {
    DEVMODEA mode;
    std::memset(&mode, 0, sizeof mode);
    mode.dmSize = sizeof mode;
    return mode;
}

// "depth/refresh/flags/orientation": what the layout does not hold of a DEVMODE.
std::string ModeId(const DEVMODEA& mode) {
    const DWORD orientation = (mode.dmFields & DM_DISPLAYORIENTATION) != 0 ? mode.dmDisplayOrientation : 0;
    return std::to_string(mode.dmBitsPerPel) + "/" + std::to_string(mode.dmDisplayFrequency) + "/" +
           std::to_string(mode.dmDisplayFlags) + "/" + std::to_string(orientation);
}

OutputMode ToOutputMode(const DEVMODEA& mode) {
    return {ModeId(mode), static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight),
            static_cast<int>(mode.dmDisplayFrequency) * 1000, {}};
}

// The DEVMODE a listed mode stands for; nothing for an id this backend did not write.
std::optional<DEVMODEA> FromOutputMode(const OutputMode& mode) {
    unsigned long depth = 0, refresh = 0, flags = 0, orientation = 0;
    char rest = 0;
    if (std::sscanf(mode.id.c_str(), "%lu/%lu/%lu/%lu%c", &depth, &refresh, &flags, &orientation, &rest) != 4 ||
        orientation > 3 || mode.width <= 0 || mode.height <= 0)
        return std::nullopt;
    DEVMODEA wanted = EmptyMode();
    wanted.dmPelsWidth = static_cast<DWORD>(mode.width);
    wanted.dmPelsHeight = static_cast<DWORD>(mode.height);
    wanted.dmBitsPerPel = depth;
    wanted.dmDisplayFrequency = refresh;
    wanted.dmDisplayFlags = flags;
    wanted.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY | DM_DISPLAYFLAGS;
    if (orientation != 0) {
        wanted.dmDisplayOrientation = orientation;
        wanted.dmFields |= DM_DISPLAYORIENTATION;
    }
    return wanted;
}

// The primary display's device name ("\\.\DISPLAY1"), which the record names it by.
std::string PrimaryName() {
    DISPLAY_DEVICEA device;
    for (DWORD k = 0;; ++k) {
        std::memset(&device, 0, sizeof device);
        device.cb = sizeof device;
        if (!EnumDisplayDevicesA(nullptr, k, &device, 0)) return "DISPLAY";
        if ((device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) != 0) return device.DeviceName;
    }
}

std::wstring HolderMutex(const Holder& holder) {
    return L"Local\\natural-chains-holder-" + std::wstring(holder.token.begin(), holder.token.end());
}

class Win32Step final : public OutputsStep {
public:
    Win32Step() : mutex_(CreateMutexW(nullptr, FALSE, kStepMutex)) {
        if (mutex_ != nullptr) WaitForSingleObject(mutex_, 10000);
    }
    ~Win32Step() override {
        if (mutex_ == nullptr) return;
        ReleaseMutex(mutex_);
        CloseHandle(mutex_);
    }
    Win32Step(const Win32Step&) = delete;
    Win32Step& operator=(const Win32Step&) = delete;

    std::optional<OutputLayout> Read(std::string& problem) override {
        DEVMODEA current = EmptyMode();
        if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &current)) {
            problem = "cannot read the mode in force, so it could not be put back";
            return std::nullopt;
        }
        Output o;
        o.name = PrimaryName();
        o.mode = ToOutputMode(current);
        o.primary = true;
        // The modes the switch may choose among: those of the depth and orientation in force.
        const bool turnable = (current.dmFields & DM_DISPLAYORIENTATION) != 0;
        for (DWORD k = 0;; ++k) {
            DEVMODEA listed = EmptyMode();
            if (!EnumDisplaySettingsA(nullptr, k, &listed)) break;
            const bool otherTurn = turnable && (listed.dmFields & DM_DISPLAYORIENTATION) != 0 &&
                                   listed.dmDisplayOrientation != current.dmDisplayOrientation;
            if (listed.dmBitsPerPel != current.dmBitsPerPel || otherTurn) continue;
            if (turnable) {
                listed.dmFields |= DM_DISPLAYORIENTATION;
                listed.dmDisplayOrientation = current.dmDisplayOrientation;
            }
            OutputMode mode = ToOutputMode(listed);
            if (!Listed(o, mode)) o.modes.push_back(std::move(mode));
        }
        OutputLayout layout;
        layout.outputs.push_back(std::move(o));
        return layout;
    }

    bool Apply(const OutputLayout&, const OutputLayout& to, std::string& problem) override {
        const Output* wanted = SwitchedOutput(to);
        std::optional<DEVMODEA> mode = wanted != nullptr ? FromOutputMode(wanted->mode) : std::nullopt;
        if (!mode) {
            problem = "no mode Windows lists";
            return false;
        }
        // Flags 0: for this session only, nothing stored in the saved settings.
        const LONG result = ChangeDisplaySettingsA(&*mode, 0);
        if (result == DISP_CHANGE_SUCCESSFUL) return true;
        problem = "ChangeDisplaySettingsA said " + std::to_string(result);
        return false;
    }

    RecordText ReadRecord() override {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kRecordKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
        std::vector<char> text(kRecordBytes + 1, '\0');
        DWORD type = 0;
        DWORD size = static_cast<DWORD>(kRecordBytes);
        const LONG read = RegQueryValueExA(key, kRecordValue, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size);
        RegCloseKey(key);
        if (read == ERROR_FILE_NOT_FOUND) return {};
        if (read == ERROR_MORE_DATA) return {{}, "it is longer than " + std::to_string(kRecordBytes) + " bytes"};
        if (read != ERROR_SUCCESS || type != REG_SZ) return {{}, "it is not text"};
        RecordText record;
        std::istringstream lines(std::string(text.data()));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) record.lines.push_back(line);
        return record;
    }

    bool WriteRecord(const std::vector<std::string>& lines, std::string& problem) override {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        HKEY key = nullptr;
        bool written = text.size() < kRecordBytes &&
                       RegCreateKeyExW(HKEY_CURRENT_USER, kRecordKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                       nullptr, &key, nullptr) == ERROR_SUCCESS;
        if (written) {
            written = RegSetValueExA(key, kRecordValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                     static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
            RegCloseKey(key);
        }
        if (!written) problem = "the record of the switch " + RecordPlace();
        return written;
    }

    void RemoveRecord() override {
        RegDeleteKeyW(HKEY_CURRENT_USER, kRecordKey);
        // The program's own key goes too when nothing else is in it.
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\natural-chains");
    }

    std::string RecordPlace() const override { return "in the registry (HKEY_CURRENT_USER\\Software\\natural-chains\\DisplayMode)"; }

    // Windows does not tell whose a mutex is: one that is there counts as its copy running.
    HolderState StateOf(const Holder& holder) override {
        HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, HolderMutex(holder).c_str());
        if (mutex == nullptr) return HolderState::Gone;
        CloseHandle(mutex);
        return HolderState::Running;
    }

private:
    HANDLE mutex_;
};

class Win32Outputs final : public DisplayOutputs {
public:
    ~Win32Outputs() override { Release(); }
    std::string Who() const override { return "the system"; }
    std::unique_ptr<OutputsStep> Begin(std::string&) override { return std::make_unique<Win32Step>(); }
    bool Claim(const Holder& holder, std::string& problem) override {
        if (claim_ == nullptr) claim_ = CreateMutexW(nullptr, FALSE, HolderMutex(holder).c_str());
        if (claim_ == nullptr) problem = "no mutex of its own";
        return claim_ != nullptr;
    }
    void Release() override {
        if (claim_ != nullptr) CloseHandle(claim_);
        claim_ = nullptr;
    }

private:
    HANDLE claim_ = nullptr;  // this copy's mutex: it lives as long as the process holds it
};

}  // namespace

std::unique_ptr<DisplayModeSwitch> MakeWin32Switch(DisplayModeDiagnostics diagnostics) {
    return MakeLayoutSwitch(std::make_unique<Win32Outputs>(), std::move(diagnostics));
}
