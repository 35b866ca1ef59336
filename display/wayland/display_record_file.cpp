// SPDX-License-Identifier: GPL-3.0-or-later
#include "display_record_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

// Keeps a backend's switch record as lines of text in the session's runtime folder. When
// XDG_RUNTIME_DIR is unset or not an absolute path, path_ stays empty; Lock and Remove then do
// nothing, Read gives no lines and Write returns false. Read and Write take no lock themselves, so
// a caller that reads, decides and writes must call Lock first.
SwitchRecordFile::SwitchRecordFile(const std::string& backend) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') path_ = std::string(runtime) + "/natural-chains-" + backend + ".record";
}

SwitchRecordFile::~SwitchRecordFile() {
    // Closing the descriptor also gives up the flock held through it.
    if (lock_ >= 0) close(lock_);
}

void SwitchRecordFile::Lock() {
    if (path_.empty() || lock_ >= 0) return;
    lock_ = open((path_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_ >= 0) flock(lock_, LOCK_EX);
}

std::vector<std::string> SwitchRecordFile::Read() const {
    std::vector<std::string> lines;
    if (path_.empty()) return lines;
    std::ifstream file(path_);
    for (std::string line; std::getline(file, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

bool SwitchRecordFile::Write(const std::vector<std::string>& lines) const {
    if (path_.empty()) return false;
    // Written whole beside it, then put in its place: a reader never sees half a record.
    const std::string next = path_ + ".new";
    {
        std::ofstream file(next, std::ios::trunc);
        for (const std::string& line : lines) file << line << '\n';
        // Checked before the rename, so a failed write leaves the old record in place.
        if (!file.flush()) return false;
    }
    return std::rename(next.c_str(), path_.c_str()) == 0;
}

void SwitchRecordFile::Remove() const {
    if (!path_.empty()) std::remove(path_.c_str());
}
