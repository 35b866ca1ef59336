// SPDX-License-Identifier: GPL-3.0-or-later
// The SVG reader from natural-chains-svg.so, loaded the first time a picture is read.

#include "svg_drawing.h"

#include <cstdio>
#include <string>

#include "program_module.h"

SvgReader* FindSvgReader() {
    static SvgReader* const reader = [] {
        std::string problem;
        void* address = ProgramModuleSymbol(kSvgModule, kSvgReaderSymbol, problem);
        if (address == nullptr)
            std::fprintf(stderr, "natural-chains: the pictures are left out: %s\n", problem.c_str());
        return reinterpret_cast<SvgReader*>(address);
    }();
    return reader;
}
