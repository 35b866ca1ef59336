// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the window that owns the selection named NAME (as 0x...), for xkill -id to end the
// client that holds it; fails when nobody owns it.
//
//   selection_owner NAME
#include <X11/Xlib.h>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: selection_owner NAME\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "selection_owner: cannot open the display\n");
        return 1;
    }
    const Atom atom = XInternAtom(display, argv[1], True);
    const Window owner = atom != None ? XGetSelectionOwner(display, atom) : None;
    XCloseDisplay(display);
    if (owner == None) {
        std::fprintf(stderr, "selection_owner: nobody owns %s\n", argv[1]);
        return 1;
    }
    std::printf("0x%lx\n", owner);
    return 0;
}
