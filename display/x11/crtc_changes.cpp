// SPDX-License-Identifier: GPL-3.0-or-later
#include "crtc_changes.h"

#include <algorithm>
#include <cmath>

#include <xcb/randr.h>

namespace {

// The result points into the caller's vector, so it is good only while that vector is left alone.
// Null means the CRTC is not lit in that layout.
const CrtcConfig* Find(const std::vector<CrtcConfig>& crtcs, std::uint32_t id) {
    for (const CrtcConfig& c : crtcs)
        if (c.crtc == id) return &c;
    return nullptr;
}

// Works in double, so the product cannot overflow an int. 508 mm over 1920 pixels, taken to 3840,
// gives 1016 mm; a size or pixel count of 0 or less gives 0.
int Scaled(int mm, int pixels, int to) {
    return mm > 0 && pixels > 0 ? RoundedToInt(static_cast<double>(mm) * to / pixels) : 0;
}

ScreenSize AtDensity(int width, int height, const ScreenSize& density) {
    return {width, height, Scaled(density.widthMm, density.width, width), Scaled(density.heightMm, density.height, height)};
}

// Whether the CRTC drives an output now that it will not: its change frees that output for another.
bool GivesUpOutputs(const CrtcConfig* from, const CrtcConfig& to) {
    // A CRTC that was dark drives nothing, so it has nothing to free.
    if (from == nullptr) return false;
    return std::any_of(from->outputs.begin(), from->outputs.end(), [&](std::uint32_t o) {
        return std::find(to.outputs.begin(), to.outputs.end(), o) == to.outputs.end();
    });
}

}  // namespace

ScreenSize ScreenAround(const std::vector<CrtcConfig>& crtcs, int minWidth, int minHeight, const ScreenSize& density) {
    // Starting from the minimum keeps the result valid for an empty list. Edges count from the
    // screen's origin: a CRTC at x 1920, 1280 wide, needs a width of 3200.
    int right = minWidth, bottom = minHeight;
    for (const CrtcConfig& c : crtcs) {
        right = std::max(right, c.x + c.width);
        bottom = std::max(bottom, c.y + c.height);
    }
    return AtDensity(right, bottom, density);
}

std::vector<CrtcStep> PlanCrtcChanges(const std::vector<CrtcConfig>& from, const ScreenSize& fromScreen,
                                      const std::vector<CrtcConfig>& to, const ScreenSize& toScreen) {
    std::vector<CrtcStep> steps;
    for (const CrtcConfig& c : from) {
        if (Find(to, c.crtc) != nullptr) continue;
        // The defaults are what turns a CRTC off: mode 0 and no outputs.
        CrtcConfig dark;
        dark.crtc = c.crtc;
        steps.push_back({CrtcStep::Kind::Crtc, {}, dark});
    }
    // Big enough for every place old and new, so that each CRTC may take its new place at once.
    ScreenSize between = fromScreen;
    if (toScreen.width > fromScreen.width || toScreen.height > fromScreen.height) {
        // When the final screen covers the old one both ways it is taken at once, and the last
        // step falls away. Otherwise each side takes its larger value: 1920x1080 to 1080x1920 goes
        // through 1920x1920.
        between = toScreen.width >= fromScreen.width && toScreen.height >= fromScreen.height
                      ? toScreen
                      : AtDensity(std::max(fromScreen.width, toScreen.width),
                                  std::max(fromScreen.height, toScreen.height), fromScreen);
        steps.push_back({CrtcStep::Kind::Screen, between, {}});
    }
    // Pointers into `to`, which stays untouched, so sorting them copies no configuration.
    std::vector<const CrtcConfig*> changing;
    for (const CrtcConfig& c : to) {
        const CrtcConfig* was = Find(from, c.crtc);
        if (was == nullptr || !(*was == c)) changing.push_back(&c);
    }
    // Stable, so within each of the two groups the CRTCs keep their order in `to` and the plan is
    // the same for the same input.
    std::stable_partition(changing.begin(), changing.end(),
                          [&](const CrtcConfig* c) { return GivesUpOutputs(Find(from, c->crtc), *c); });
    for (const CrtcConfig* c : changing) steps.push_back({CrtcStep::Kind::Crtc, {}, *c});
    // Shrinking waits until here, when no CRTC sits at an old place outside the smaller screen.
    if (!(toScreen == between)) steps.push_back({CrtcStep::Kind::Screen, toScreen, {}});
    return steps;
}

void FromRotation(std::uint16_t rotation, Output& o) {
    // The first bit found wins, in the order 90, 180, 270; with none of them set the picture is
    // upright.
    o.quarterTurns = (rotation & XCB_RANDR_ROTATION_ROTATE_90) != 0    ? 1
                     : (rotation & XCB_RANDR_ROTATION_ROTATE_180) != 0 ? 2
                     : (rotation & XCB_RANDR_ROTATION_ROTATE_270) != 0 ? 3
                                                                       : 0;
    o.reflectX = (rotation & XCB_RANDR_ROTATION_REFLECT_X) != 0;
    o.reflectY = (rotation & XCB_RANDR_ROTATION_REFLECT_Y) != 0;
}

std::uint16_t ToRotation(const Output& o) {
    // The four rotation bits are neighbours, so shifting ROTATE_0 by the turns lands on the right
    // one: 3 turns give 1 << 3, ROTATE_270. The mask wraps 4 turns to 0.
    return static_cast<std::uint16_t>((XCB_RANDR_ROTATION_ROTATE_0 << (o.quarterTurns & 3)) |
                                      (o.reflectX ? XCB_RANDR_ROTATION_REFLECT_X : 0) |
                                      (o.reflectY ? XCB_RANDR_ROTATION_REFLECT_Y : 0));
}

int RefreshMilliHz(std::uint32_t dotClock, std::uint32_t hTotal, std::uint32_t vTotal, std::uint32_t modeFlags) {
    // A double, as halving an odd total leaves half a line: 1125 interlaced is 562.5, and 74250000
    // / (2200 * 562.5) is 60 Hz, returned as 60000.
    double lines = vTotal;
    if ((modeFlags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN) != 0) lines *= 2;
    if ((modeFlags & XCB_RANDR_MODE_FLAG_INTERLACE) != 0) lines /= 2;
    const double hz = hTotal != 0 && lines != 0 ? static_cast<double>(dotClock) / (hTotal * lines) : 0.0;
    return RoundedToInt(hz * 1000);
}
