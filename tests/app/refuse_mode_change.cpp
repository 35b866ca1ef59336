// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the program (LD_PRELOAD), makes RandR CRTC changes fail as a server that
// refuses a switch would answer them, so that a test can see the program run on unchanged.
// With REFUSE_MODE_CHANGE_CALL=N only the N-th change fails and the others go through: with 2,
// the CRTC goes dark for the switch, then lighting it in the new mode is refused.
#include <X11/extensions/Xrandr.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>

extern "C" Status XRRSetCrtcConfig(Display* display, XRRScreenResources* resources, RRCrtc crtc, Time timestamp,
                                   int x, int y, RRMode mode, Rotation rotation, RROutput* outputs, int noutputs) {
    static std::atomic<int> calls{0};
    const int call = ++calls;
    const char* only = std::getenv("REFUSE_MODE_CHANGE_CALL");
    if (only == nullptr || std::atoi(only) == call) return RRSetConfigFailed;
    using Real = Status (*)(Display*, XRRScreenResources*, RRCrtc, Time, int, int, RRMode, Rotation, RROutput*, int);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "XRRSetCrtcConfig"));
    return real(display, resources, crtc, timestamp, x, y, mode, rotation, outputs, noutputs);
}
