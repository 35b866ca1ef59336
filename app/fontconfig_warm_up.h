#pragma once

#include <thread>

// Loads fontconfig's configuration and font caches on a thread of its own from the start of
// main, while the X connection and the window are set up. Qt's font database needs it when
// the window is first laid out, which is the first thing after the window is mapped; loading
// it there held the first paint back by the whole load (several milliseconds). fontconfig's
// set-up is thread-safe: should Qt ask before the thread is done, both load and one is kept.
class FontconfigWarmUp {
public:
    FontconfigWarmUp();
    ~FontconfigWarmUp();
    FontconfigWarmUp(const FontconfigWarmUp&) = delete;
    FontconfigWarmUp& operator=(const FontconfigWarmUp&) = delete;

private:
    std::thread loading_;
};
