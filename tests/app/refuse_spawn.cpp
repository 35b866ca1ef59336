// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the program (LD_PRELOAD), makes every posix_spawn fail as a system out of
// processes answers (EAGAIN), so that a test can see the program go on without its guard.
#include <spawn.h>

#include <cerrno>

extern "C" int posix_spawn(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                           char* const[], char* const[]) {
    return EAGAIN;
}
