// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the window that owns the selection named NAME (as 0x...), for xkill -id to end the
// client that holds it; fails when nobody owns it. With --own, takes the selection itself, says
// "owned" and keeps it until its standard input closes: a program that is not natural-chains
// holding a claim.
//
//   selection_owner [--own] NAME
#include <X11/Xlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    const bool own = argc == 3 && std::strcmp(argv[1], "--own") == 0;
    if (argc != 2 && !own) {
        std::fprintf(stderr, "usage: selection_owner [--own] NAME\n");
        return 2;
    }
    const char* name = argv[argc - 1];
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "selection_owner: cannot open the display\n");
        return 1;
    }
    if (own) {
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display, XInternAtom(display, name, False), window, CurrentTime);
        XSync(display, False);
        std::printf("owned\n");
        std::fflush(stdout);
        char byte = 0;
        while (read(STDIN_FILENO, &byte, 1) > 0) {}
        XCloseDisplay(display);
        return 0;
    }
    const Atom atom = XInternAtom(display, name, True);
    const Window owner = atom != None ? XGetSelectionOwner(display, atom) : None;
    XCloseDisplay(display);
    if (owner == None) {
        std::fprintf(stderr, "selection_owner: nobody owns %s\n", name);
        return 1;
    }
    std::printf("0x%lx\n", owner);
    return 0;
}
