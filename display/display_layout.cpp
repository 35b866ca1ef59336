// SPDX-License-Identifier: GPL-3.0-or-later
#include "display_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool Overlaps(const Rect& o) const { return x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom(); }
};

Rect RectOf(const Output& o, bool logical) { return {o.x, o.y, o.Width(logical), o.Height(logical)}; }

const Output* FindOutput(const OutputLayout& layout, const std::string& name) {
    for (const Output& o : layout.outputs)
        if (o.name == name) return &o;
    return nullptr;
}

// Of the listed modes of width x height, the one whose refresh is nearest `refresh`.
std::optional<OutputMode> NearestMode(const Output& output, int width, int height) {
    std::optional<OutputMode> best;
    for (const OutputMode& mode : output.modes) {
        if (mode.width != width || mode.height != height) continue;
        if (!best || std::abs(mode.refreshMilliHz - output.mode.refreshMilliHz) <
                         std::abs(best->refreshMilliHz - output.mode.refreshMilliHz))
            best = mode;
    }
    return best;
}

}  // namespace

int Output::Width(bool logical) const {
    const int pixels = sideways ? mode.height : mode.width;
    return logical && scale > 0 ? static_cast<int>(std::lround(pixels / scale)) : pixels;
}

int Output::Height(bool logical) const {
    const int pixels = sideways ? mode.width : mode.height;
    return logical && scale > 0 ? static_cast<int>(std::lround(pixels / scale)) : pixels;
}

const Output* SwitchedOutput(const OutputLayout& layout) {
    for (const Output& o : layout.outputs)
        if (o.primary) return &o;
    return layout.outputs.empty() ? nullptr : &layout.outputs.front();
}

SwitchPlan PlanSwitch(const OutputLayout& now, int width, int height, CustomModes custom) {
    SwitchPlan plan;
    const Output* own = SwitchedOutput(now);
    if (own == nullptr) {
        plan.problem = "no output is enabled; mode left as it is";
        return plan;
    }
    const Rect ownRect = RectOf(*own, now.logical);
    Rect shared = ownRect;
    std::vector<std::size_t> showing;
    for (std::size_t k = 0; k < now.outputs.size(); ++k) {
        const Rect r = RectOf(now.outputs[k], now.logical);
        if (&now.outputs[k] != own && !r.Overlaps(ownRect)) continue;
        showing.push_back(k);
        const int left = std::max(shared.x, r.x), top = std::max(shared.y, r.y);
        shared = {left, top, std::min(shared.right(), r.right()) - left, std::min(shared.bottom(), r.bottom()) - top};
    }
    plan.x = shared.x;
    plan.y = shared.y;
    plan.width = shared.width;
    plan.height = shared.height;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    OutputLayout target = now;
    bool changes = false;
    for (std::size_t k : showing) {
        const Output& o = now.outputs[k];
        if (o.mode.width == width && o.mode.height == height) continue;
        std::optional<OutputMode> mode = NearestMode(o, width, height);
        if (!mode && custom == CustomModes::Allowed) mode = OutputMode{"", width, height, o.mode.refreshMilliHz};
        if (!mode) {
            plan.problem = &o == own && showing.size() == 1
                               ? "the display " + o.name + " lists no " + size + " mode; staying at " +
                                     std::to_string(o.mode.width) + "x" + std::to_string(o.mode.height)
                               : o.name + (&o == own ? "" : ", which shows the same picture,") + " lists no " + size +
                                     " mode, so nothing is switched; the window is drawn to fit every screen showing it";
            return plan;
        }
        target.outputs[k].mode = *mode;
        changes = true;
    }
    const Output& ownAfter = target.outputs[static_cast<std::size_t>(own - now.outputs.data())];
    plan.x = ownAfter.x;
    plan.y = ownAfter.y;
    plan.width = ownAfter.Width(now.logical);
    plan.height = ownAfter.Height(now.logical);
    if (!changes) return plan;
    const int dx = plan.width - ownRect.width;
    const int dy = plan.height - ownRect.height;
    for (std::size_t k = 0; k < now.outputs.size(); ++k) {
        if (std::find(showing.begin(), showing.end(), k) != showing.end()) continue;
        const Rect r = RectOf(now.outputs[k], now.logical);
        if (r.x >= ownRect.right()) target.outputs[k].x += dx;
        if (r.y >= ownRect.bottom()) target.outputs[k].y += dy;
    }
    plan.target = std::move(target);
    return plan;
}

OutputLayout PlanRestore(const OutputLayout& original, const OutputLayout& now, const std::string& switched) {
    OutputLayout target;
    target.logical = original.logical;
    for (const Output& o : original.outputs) {
        const Output* present = FindOutput(now, o.name);
        if (present == nullptr) continue;
        Output back = o;
        back.modes = present->modes;
        target.outputs.push_back(back);
    }
    const Output* before = FindOutput(original, switched);
    const Output* after = FindOutput(now, switched);
    for (const Output& o : now.outputs) {
        if (FindOutput(original, o.name) != nullptr) continue;
        Output kept = o;
        if (before != nullptr && after != nullptr) {
            const Rect b = RectOf(*before, original.logical), a = RectOf(*after, now.logical);
            const Rect r = RectOf(o, now.logical);
            if (r.x >= a.right()) kept.x -= a.width - b.width;
            if (r.y >= a.bottom()) kept.y -= a.height - b.height;
        }
        kept.primary = false;
        const Rect placed = RectOf(kept, target.logical);
        int right = 0;
        bool overlaps = false;
        for (const Output& t : target.outputs) {
            right = std::max(right, RectOf(t, target.logical).right());
            overlaps = overlaps || RectOf(t, target.logical).Overlaps(placed);
        }
        if (overlaps || kept.x < 0 || kept.y < 0) {
            kept.x = right;
            kept.y = 0;
        }
        target.outputs.push_back(kept);
    }
    return target;
}

std::vector<std::string> FormatLayout(const OutputLayout& layout) {
    std::vector<std::string> lines;
    lines.push_back(std::string("layout ") + (layout.logical ? "logical" : "physical"));
    for (const Output& o : layout.outputs) {
        std::ostringstream line;
        line << "output " << o.name << ' ' << o.x << ' ' << o.y << ' ' << o.mode.width << 'x' << o.mode.height << '@'
             << o.mode.refreshMilliHz << " id=" << o.mode.id << ' ' << o.scale << ' ' << (o.sideways ? 1 : 0) << ' '
             << (o.primary ? 1 : 0);
        lines.push_back(line.str());
    }
    return lines;
}

std::optional<OutputLayout> ParseLayout(const std::vector<std::string>& lines) {
    OutputLayout layout;
    bool haveLayout = false;
    for (const std::string& text : lines) {
        std::istringstream line(text);
        std::string kind;
        line >> kind;
        if (kind == "layout") {
            std::string how;
            line >> how;
            if (how != "logical" && how != "physical") return std::nullopt;
            layout.logical = how == "logical";
            haveLayout = true;
        } else if (kind == "output") {
            Output o;
            std::string size, id;
            int sideways = 0, primary = 0;
            if (!(line >> o.name >> o.x >> o.y >> size >> id >> o.scale >> sideways >> primary)) return std::nullopt;
            char x = 0, at = 0;
            std::istringstream wh(size);
            if (!(wh >> o.mode.width >> x >> o.mode.height >> at >> o.mode.refreshMilliHz) || x != 'x' || at != '@')
                return std::nullopt;
            if (!id.starts_with("id=")) return std::nullopt;
            o.mode.id = id.substr(3);
            o.sideways = sideways != 0;
            o.primary = primary != 0;
            layout.outputs.push_back(o);
        } else {
            return std::nullopt;
        }
    }
    if (!haveLayout || layout.outputs.empty()) return std::nullopt;
    return layout;
}

std::string Describe(const OutputLayout& layout) {
    std::string text;
    for (const Output& o : layout.outputs) {
        if (!text.empty()) text += ", ";
        text += o.name + " " + std::to_string(o.mode.width) + "x" + std::to_string(o.mode.height) + "@" +
                std::to_string((o.mode.refreshMilliHz + 500) / 1000) + "Hz at " + std::to_string(o.x) + "," +
                std::to_string(o.y);
    }
    return text.empty() ? "no output enabled" : text;
}

bool SameModesAndPlaces(const OutputLayout& a, const OutputLayout& b) {
    if (a.outputs.size() != b.outputs.size()) return false;
    for (const Output& o : a.outputs) {
        const Output* other = FindOutput(b, o.name);
        if (other == nullptr || o.mode.width != other->mode.width || o.mode.height != other->mode.height ||
            o.mode.refreshMilliHz != other->mode.refreshMilliHz || o.x != other->x || o.y != other->y ||
            o.sideways != other->sideways || o.scale != other->scale)
            return false;
    }
    return true;
}
