// SPDX-License-Identifier: GPL-3.0-or-later
#include "same_program.h"

#include "layout_switch.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

// Compares the files behind two /proc exe links by device and inode, and HeldBy maps the verdict
// to a holder's state.
ProcessProgram ProgramOf(long pid) {
    struct stat self {};
    struct stat other {};
    if (pid <= 0 || stat("/proc/self/exe", &self) != 0) return ProcessProgram::Unseen;
    // A missing entry or a refused permission means the process cannot be seen; any other stat
    // error counts as another program.
    if (stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &other) != 0)
        return errno == ENOENT || errno == EACCES || errno == EPERM ? ProcessProgram::Unseen : ProcessProgram::Other;
    return self.st_dev == other.st_dev && self.st_ino == other.st_ino ? ProcessProgram::This : ProcessProgram::Other;
}

HolderState HeldBy(long pid) {
    switch (ProgramOf(pid)) {
    case ProcessProgram::This: return HolderState::Running;
    case ProcessProgram::Other: return HolderState::Stranger;
    case ProcessProgram::Unseen: break;
    }
    return HolderState::Unseen;
}
