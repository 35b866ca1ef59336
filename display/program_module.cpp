// SPDX-License-Identifier: GPL-3.0-or-later
#include "program_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

// Loads optional shared modules that lie in fixed places around the running executable and hands
// back the address of one C symbol. ProgramFolder asks /proc for the executable's path;
// ProgramModuleSymbol builds its candidate paths on that folder and gives up if it is empty. The
// first candidate that exists decides the outcome: if it does not load or lacks the symbol, the
// later ones are not tried.
std::string ProgramFolder() {
    std::string self(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0) return {};
    // readlink writes no terminator, so its return value gives the length.
    self.resize(static_cast<std::size_t>(length));
    return self.substr(0, self.rfind('/') + 1);
}

void* ProgramModuleSymbol(const char* file, const char* symbol, std::string& problem) {
    const std::string folder = ProgramFolder();
    if (folder.empty()) {
        problem = std::string("cannot find ") + file + ": the program's own folder is unknown";
        return nullptr;
    }
    // Only these folders: a module is code run as the pupil, so never one from the current
    // directory or the environment.
    const std::vector<std::string> candidates = {folder + NATURAL_CHAINS_MODULE_FOLDER "/" + file,
                                                 folder + NATURAL_CHAINS_MODULE_FOLDER_FROM_GUARD "/" + file,
                                                 folder + file};
    std::string tried;
    for (const std::string& path : candidates) {
        if (access(path.c_str(), F_OK) != 0) {
            tried += (tried.empty() ? "" : ", ") + path;
            continue;
        }
        // RTLD_NOW makes an unresolved function fail here, with a message, and not at some later
        // call.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* why = dlerror();
            problem = "cannot load " + path + ": " + (why != nullptr ? why : "?");
            return nullptr;
        }
        dlerror();
        void* address = dlsym(module, symbol);
        if (address == nullptr) problem = path + " lacks " + symbol;
        return address;
    }
    problem = std::string("cannot find ") + file + " (looked for " + tried + ")";
    return nullptr;
}
