// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "layout_switch.h"

// The files a Wayland backend keeps in $XDG_RUNTIME_DIR, which lives as long as the session:
// the switch protocol's record (natural-chains-<backend>-<compositor>.record, wayland_socket.h;
// as the X11 record lives on the
// root window), a lock beside it held for a whole step, and one lock file a copy, locked for as
// long as the copy holds the switch: the kernel lets go of that lock the moment the copy dies.
//
// Only a folder owned by this user and writable by nobody else is used, and in it only regular
// files of this user's, opened without following links and without blocking, read no further
// than a record can reach, and written to a new file of their own before they take the old one's
// place: another user's planted links, fifos or huge files change nothing here.
class RuntimeFolder {
public:
    RuntimeFolder();
    // Why the folder cannot be used ("XDG_RUNTIME_DIR is not set" ...); empty when it can.
    const std::string& problem() const { return problem_; }
    bool usable() const { return problem_.empty(); }
    std::string Path(const std::string& name) const { return path_ + "/" + name; }

    RecordText Read(const std::string& name) const;
    bool Write(const std::string& name, const std::vector<std::string>& lines, std::string& problem) const;
    void Remove(const std::string& name) const;

    // A lock file of this user's, open (created where `create`); -1, with `problem` set, when it
    // is not there or is not a plain file of this user's.
    int OpenLock(const std::string& name, bool create, std::string& problem) const;

private:
    std::string path_;
    std::string problem_;
};

// The record's lock, held from construction to destruction; nothing is held where the folder
// or the lock file cannot be used.
class StepLock {
public:
    StepLock(const RuntimeFolder& folder, const std::string& name);
    ~StepLock();
    StepLock(const StepLock&) = delete;
    StepLock& operator=(const StepLock&) = delete;

private:
    int fd_ = -1;
};

// This copy's claim: a lock file of its own, locked while it holds the switch.
class HolderLock {
public:
    HolderLock() = default;
    ~HolderLock() { Release(); }
    HolderLock(const HolderLock&) = delete;
    HolderLock& operator=(const HolderLock&) = delete;

    bool Claim(const RuntimeFolder& folder, const Holder& holder, std::string& problem);
    void Release();

private:
    int fd_ = -1;
    std::string path_;
};

// Whether the copy that claimed `holder` still holds its lock, and what the process holding it
// runs; a lock found let go of is removed.
HolderState HolderStateOf(const RuntimeFolder& folder, const Holder& holder);
