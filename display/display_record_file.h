// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "display_holders.h"

// The record of a Wayland backend's switch, a file in $XDG_RUNTIME_DIR, which lives as long as
// the session: the configuration found before the first switch, in lines of the backend's own,
// and the copies holding the switch. Like the X11 record on the root window it lets the last
// copy restore and the next start put back what a killed copy left.
struct SwitchRecord {
    std::vector<std::string> original;  // the backend's lines, none starting with "holder"
    std::vector<Holder> holders;
};

class SwitchRecordFile {
public:
    // natural-chains-<backend>.record in $XDG_RUNTIME_DIR; nowhere without one.
    explicit SwitchRecordFile(const std::string& backend);
    ~SwitchRecordFile();
    SwitchRecordFile(const SwitchRecordFile&) = delete;
    SwitchRecordFile& operator=(const SwitchRecordFile&) = delete;

    bool usable() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // Held from here to the destructor: two copies starting together see each other.
    void Lock();

    // Nothing for a record that is not there or does not read cleanly.
    std::optional<SwitchRecord> Read() const;
    bool Write(const SwitchRecord& record) const;
    void Remove() const;

private:
    std::string path_;
    int lock_ = -1;
};
