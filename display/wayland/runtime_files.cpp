// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Keeps small text records and lock files in the session's runtime folder, refusing to read or
// lock one that is not a plain file of this user's. The constructor judges the folder once, and
// the methods ask usable() before touching it. Records are replaced whole by a rename. Locks are
// flock locks on open descriptors: StepLock waits its turn, HolderLock marks one running copy, and
// HolderStateOf tests that mark, looking the holder up in /proc/locks. Both sides build the same
// file name from the holder's token, so they meet on one file.
std::string HolderFile(const Holder& holder) { return "natural-chains-holder-" + holder.token + ".lock"; }

// Whether an open file is a plain file of this user's.
bool OwnPlainFile(int fd, std::string& problem, struct stat* info = nullptr) {
    // Asks the open descriptor, not the path, so the answer stays true of the file later read or
    // locked even if the name is moved to another file meanwhile.
    struct stat local {};
    struct stat& st = info != nullptr ? *info : local;
    if (fstat(fd, &st) != 0) {
        problem = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        problem = "it is not a plain file";
        return false;
    }
    if (st.st_uid != getuid()) {
        problem = "it belongs to another user";
        return false;
    }
    return true;
}

// open(2) of a file in the folder, never through a link, never waiting on a fifo.
int OpenIn(const std::string& path, int flags, std::string& problem) {
    // O_NOFOLLOW refuses a link only in the last part of the path and makes open fail with ELOOP;
    // 0600 counts only when O_CREAT is among the flags.
    const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) problem = errno == ELOOP ? "it is a link" : std::strerror(errno);
    return fd;
}

}  // namespace

RuntimeFolder::RuntimeFolder() {
    // The first check that fails leaves its reason in problem_, and usable() is true just while
    // that is empty.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr) {
        problem_ = "XDG_RUNTIME_DIR is not set";
        return;
    }
    path_ = runtime;
    if (path_.empty() || path_.front() != '/') {
        problem_ = "XDG_RUNTIME_DIR is not an absolute path (\"" + path_ + "\")";
        return;
    }
    struct stat st {};
    if (stat(path_.c_str(), &st) != 0) {
        problem_ = path_ + " (XDG_RUNTIME_DIR) is not there";
    } else if (!S_ISDIR(st.st_mode)) {
        problem_ = path_ + " (XDG_RUNTIME_DIR) is not a folder";
    } else if (st.st_uid != getuid()) {
        problem_ = path_ + " (XDG_RUNTIME_DIR) belongs to another user";
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        problem_ = path_ + " (XDG_RUNTIME_DIR) can be written by others";
    } else if (access(path_.c_str(), W_OK | X_OK) != 0) {
        problem_ = path_ + " (XDG_RUNTIME_DIR) cannot be written";
    }
}

RecordText RuntimeFolder::Read(const std::string& name) const {
    if (!usable()) return {{}, problem_};
    std::string problem;
    const int fd = OpenIn(Path(name), O_RDONLY, problem);
    // A missing record is an ordinary state and comes back with no lines and no problem; other
    // failures to open carry their reason.
    if (fd < 0) return errno == ENOENT ? RecordText{} : RecordText{{}, problem};
    struct stat st {};
    RecordText record;
    if (!OwnPlainFile(fd, problem, &st)) {
        record.problem = problem;
    } else if (static_cast<std::size_t>(st.st_size) > kRecordBytes) {
        record.problem = "it is longer than " + std::to_string(kRecordBytes) + " bytes";
    } else {
        // No further than a record can reach, whatever the file grows to meanwhile.
        std::string text(kRecordBytes + 1, '\0');
        // The buffer has one byte more than a record may have, so filling it proves the file too
        // long, while exactly kRecordBytes still passes.
        std::size_t got = 0;
        for (ssize_t n = 0; got < text.size() && (n = read(fd, text.data() + got, text.size() - got)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            got += static_cast<std::size_t>(n);
        }
        text.resize(got);
        if (got > kRecordBytes) {
            record.problem = "it is longer than " + std::to_string(kRecordBytes) + " bytes";
        } else {
            // Blank lines are dropped and a last line without a newline is kept: "a\n\nb" gives
            // "a" and "b".
            for (std::size_t from = 0; from < text.size();) {
                const std::size_t end = std::min(text.find('\n', from), text.size());
                if (end > from) record.lines.push_back(text.substr(from, end - from));
                from = end + 1;
            }
        }
    }
    close(fd);
    return record;
}

bool RuntimeFolder::Write(const std::string& name, const std::vector<std::string>& lines, std::string& problem) const {
    if (!usable()) {
        problem = "a record (" + problem_ + ")";
        return false;
    }
    // A new file of its own, which nothing planted can be, then put in the record's place: a
    // reader never sees half a record.
    const std::string next = Path(name) + ".new-" + NewHolderToken();
    std::string why;
    const int fd = OpenIn(next, O_WRONLY | O_CREAT | O_EXCL, why);
    if (fd < 0) {
        problem = next + " (" + why + ")";
        return false;
    }
    std::string text;
    for (const std::string& line : lines) text += line + '\n';
    bool written = true;
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += static_cast<std::size_t>(n);
    }
    // close stands left of && so that it runs even after a failed write; an error it reports also
    // keeps the new file from replacing the record.
    written = close(fd) == 0 && written;
    if (written && std::rename(next.c_str(), Path(name).c_str()) == 0) return true;
    problem = Path(name) + " (" + std::strerror(errno) + ")";
    unlink(next.c_str());
    return false;
}

void RuntimeFolder::Remove(const std::string& name) const {
    if (usable()) unlink(Path(name).c_str());
}

int RuntimeFolder::OpenLock(const std::string& name, bool create, std::string& problem) const {
    if (!usable()) {
        problem = problem_;
        return -1;
    }
    const int fd = OpenIn(Path(name), O_RDWR | (create ? O_CREAT : 0), problem);
    if (fd < 0) return -1;
    if (!OwnPlainFile(fd, problem)) {
        close(fd);
        return -1;
    }
    // No lock is taken yet: the caller calls flock on the descriptor and closes it.
    return fd;
}

StepLock::StepLock(const RuntimeFolder& folder, const std::string& name) {
    std::string problem;
    fd_ = folder.OpenLock(name, true, problem);
    if (fd_ >= 0) flock(fd_, LOCK_EX);
}

StepLock::~StepLock() {
    // Closing the descriptor gives the lock up. The file stays, because removing it would let a
    // waiter lock the old file while a newcomer creates and locks another of the same name.
    if (fd_ >= 0) close(fd_);
}

bool HolderLock::Claim(const RuntimeFolder& folder, const Holder& holder, std::string& problem) {
    Release();
    if (!folder.usable()) {
        problem = folder.problem();
        return false;
    }
    // Made anew (the token is new): a file there already was planted.
    std::string why;
    const int fd = open(folder.Path(HolderFile(holder)).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        problem = folder.Path(HolderFile(holder)) + ": " + std::strerror(errno);
        if (fd >= 0) close(fd);
        return false;
    }
    fd_ = fd;
    path_ = folder.Path(HolderFile(holder));
    return true;
}

void HolderLock::Release() {
    if (fd_ < 0) return;
    // Removed before the lock is let go, so no unlocked file is left under the name.
    unlink(path_.c_str());
    close(fd_);
    fd_ = -1;
}

namespace {

// The process holding a whole-file lock (flock) on the file `fd` is open on, as /proc/locks
// numbers it ("1: FLOCK  ADVISORY  WRITE 1234 00:1a:5678 0 EOF"); 0 when none is listed.
long FlockHolder(int fd) {
    struct stat file {};
    if (fstat(fd, &file) != 0) return 0;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, advisory, access, device;
        long pid = 0;
        unsigned long long inode = 0;
        unsigned devMajor = 0, devMinor = 0;
        // A process waiting for a lock is listed with "->" in the place of the kind, so it is
        // skipped and only a holder matches.
        if (!(fields >> number >> kind >> advisory >> access >> pid >> device) || kind != "FLOCK") continue;
        const std::size_t last = device.rfind(':');
        if (last == std::string::npos || std::sscanf(device.c_str(), "%x:%x", &devMajor, &devMinor) != 2) continue;
        // In "00:1a:5678" the device numbers are hexadecimal, major 0 and minor 26, while the
        // inode after the last colon is decimal, 5678.
        inode = std::strtoull(device.c_str() + last + 1, nullptr, 10);
        if (inode == file.st_ino && devMajor == major(file.st_dev) && devMinor == minor(file.st_dev)) return pid;
    }
    return 0;
}

}  // namespace

HolderState HolderStateOf(const RuntimeFolder& folder, const Holder& holder) {
    std::string problem;
    const int fd = folder.OpenLock(HolderFile(holder), false, problem);
    if (fd < 0) return HolderState::Gone;
    // The probe asks for a shared lock, which the holder's exclusive one refuses at once with
    // EWOULDBLOCK, while two probes at the same time do not take each other for a holder. Closing
    // fd drops it.
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    // Let go of by a copy that died without removing it.
    if (!held) unlink(folder.Path(HolderFile(holder)).c_str());
    const HolderState state = held ? HeldBy(FlockHolder(fd)) : HolderState::Gone;
    close(fd);
    return state;
}
