// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// Where a Wayland backend keeps the switch protocol's record (layout_switch.h): a file in
// $XDG_RUNTIME_DIR, which lives as long as the session, as the X11 record lives on the root
// window. A lock file beside it is held for a whole step, so that two copies starting or ending
// together see each other.
class SwitchRecordFile {
public:
    // natural-chains-<backend>.record in $XDG_RUNTIME_DIR; nowhere without one.
    explicit SwitchRecordFile(const std::string& backend);
    ~SwitchRecordFile();
    SwitchRecordFile(const SwitchRecordFile&) = delete;
    SwitchRecordFile& operator=(const SwitchRecordFile&) = delete;

    bool usable() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // Held from here to the destructor.
    void Lock();

    // The record's lines; none when it is not there.
    std::vector<std::string> Read() const;
    bool Write(const std::vector<std::string>& lines) const;
    void Remove() const;

private:
    std::string path_;
    int lock_ = -1;
};
