// SPDX-License-Identifier: GPL-3.0-or-later
// Prints where the design puts every control, in the window's client coordinates, so that a
// test driving the real window presses where the design says rather than at copied numbers.
//
//   design_places
//   prints one line per control: NAME LEFT TOP WIDTH HEIGHT
//   and a first line: window WIDTH HEIGHT (the client area)
#include <cstdio>

#include "main_form_design.h"

int main() {
    std::printf("window %d %d\n", kFormDesign.clientSize.width(), kFormDesign.clientSize.height());
    const ControlDesign* group = FindDesign(u"GB");
    for (const ControlDesign& control : kMainFormControls) {
        QRect place = control.geometry;
        if (control.parent == ControlParent::GB) place.translate(group->geometry.topLeft());
        std::printf("%s %d %d %d %d\n", control.name.toString().toUtf8().constData(), place.x(), place.y(),
                    place.width(), place.height());
    }
    return 0;
}
