// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A started program and every process it started (the display guard), as the probes read them
// from /proc.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct Memory {
    long rssKb = -1;
    long pssKb = -1;
    long anonKb = -1;  // the part of the RSS no file backs
};

inline void AddMemory(pid_t pid, Memory& memory) {
    // The first line names the address range; then "Rss:   12345 kB" and the like.
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
        std::istringstream fields(line);
        std::string key;
        long value = 0;
        if (!(fields >> key >> value)) continue;
        if (key == "Rss:") memory.rssKb = std::max(memory.rssKb, 0L) + value;
        if (key == "Pss:") memory.pssKb = std::max(memory.pssKb, 0L) + value;
        if (key == "Anonymous:") memory.anonKb = std::max(memory.anonKb, 0L) + value;
    }
}

// The fields of /proc/PID/stat after the process's name, from its state on ("pid (name) state
// ppid ..."; the name may hold spaces and brackets); none when it cannot be read.
inline std::vector<std::string> StatFields(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto name_end = text.rfind(')');
    if (name_end == std::string::npos) return {};
    std::istringstream rest(text.substr(name_end + 1));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

// The parent of process pid; 0 when it cannot be read.
inline pid_t ParentOf(pid_t pid) {
    const std::vector<std::string> fields = StatFields(pid);
    return fields.size() > 1 ? static_cast<pid_t>(std::stol(fields[1])) : 0;
}

// The program and every process it started, which live while it does.
inline std::vector<pid_t> Family(pid_t pid) {
    std::vector<std::pair<pid_t, pid_t>> parents;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto process = static_cast<pid_t>(std::stol(name));
        parents.emplace_back(process, ParentOf(process));
    }
    std::vector<pid_t> family{pid};
    for (std::size_t k = 0; k < family.size(); ++k)
        for (const auto& [process, parent] : parents)
            if (parent == family[k]) family.push_back(process);
    return family;
}

// The memory of the program and of every process it started.
inline Memory ReadMemory(pid_t pid) {
    Memory memory;
    for (pid_t process : Family(pid)) AddMemory(process, memory);
    return memory;
}

inline void Stop(pid_t pid) {
    kill(pid, SIGTERM);
    for (int k = 0; k < 500; ++k) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}
