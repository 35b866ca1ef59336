// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "display_layout.h"

// The order of RandR requests that takes the CRTCs and the screen from one layout to another
// without a dark moment: no CRTC that shows a picture before and after is ever set to mode None
// (a projector that loses its signal resyncs for seconds, and many go looking for another
// input), and none is set more than once. Plain data, so that it can be checked on tables.

// One CRTC as RandR sets it; dark when its mode is 0.
struct CrtcConfig {
    std::uint32_t crtc = 0;
    std::uint32_t mode = 0;
    int x = 0;
    int y = 0;
    int width = 0;   // its picture on the screen: the mode, turned
    int height = 0;
    std::uint16_t rotation = 1;  // RandR's bits: RR_Rotate_0 ...
    std::vector<std::uint32_t> outputs;
    bool operator==(const CrtcConfig&) const = default;
};

// One request: the screen's size, or one CRTC's configuration.
struct CrtcStep {
    enum class Kind { Screen, Crtc };
    Kind kind = Kind::Crtc;
    ScreenSize screen;
    CrtcConfig crtc;
    bool operator==(const CrtcStep&) const = default;
};

// From the lit CRTCs `from` on a screen `fromScreen` to the lit CRTCs `to` on `toScreen`. A CRTC
// lit in `from` and not in `to` goes dark first: it leaves, and only a CRTC that leaves is ever
// set dark. Then the screen grows to hold both the old places and the new (a CRTC may only take
// a place inside the screen), every CRTC whose configuration changes takes its new one, each
// once (those that give up outputs before those that take them, as an output is driven by one
// CRTC at a time), and the screen takes its final size. Screens between the two keep the
// density of `fromScreen`. A CRTC that does not change gets no request.
std::vector<CrtcStep> PlanCrtcChanges(const std::vector<CrtcConfig>& from, const ScreenSize& fromScreen,
                                      const std::vector<CrtcConfig>& to, const ScreenSize& toScreen);

// The screen just big enough for the CRTCs (and no smaller than minWidth x minHeight), its
// millimetres at the density of `density`.
ScreenSize ScreenAround(const std::vector<CrtcConfig>& crtcs, int minWidth, int minHeight, const ScreenSize& density);

// RandR's rotation bits (RR_Rotate_0, _90, _180, _270 counter-clockwise, RR_Reflect_X, _Y) and
// the layout's turns and reflections, both ways, exactly.
void FromRotation(std::uint16_t rotation, Output& output);
std::uint16_t ToRotation(const Output& output);

// A RandR mode's refresh in mHz from its timings: an interlaced mode draws half its lines a
// field, a double-scanned one each line twice; 0 for timings that give none.
int RefreshMilliHz(std::uint32_t dotClock, std::uint32_t hTotal, std::uint32_t vTotal, std::uint32_t modeFlags);
