// Preloaded into the program (LD_PRELOAD), makes every RandR CRTC change fail as a server that
// refuses the switch would answer it, so that a test can see the program run on unchanged.
#include <X11/extensions/Xrandr.h>

extern "C" Status XRRSetCrtcConfig(Display*, XRRScreenResources*, RRCrtc, Time, int, int, RRMode, Rotation,
                                   RROutput*, int) {
    return RRSetConfigFailed;
}
