// SPDX-License-Identifier: GPL-3.0-or-later
#include "display_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>

namespace {

// Plans a mode switch and its undoing over plain descriptions of a display's outputs, and turns
// such a description into text lines and back. PlanSwitch makes a target from the layout in force,
// PlanRestore merges the layout found earlier with the one lit now, and Shows tells whether a
// layout matches a wanted one. FormatLayout and ParseLayout must agree on the line format, with
// Escape and Decimal on the writing side and Unescape and ReadDecimal on the reading side. Nothing
// here touches a display: results come from the arguments, plus the C locale's decimal point,
// which is looked up at each conversion.
struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    // right() and bottom() lie just outside the rectangle, so outputs that merely touch do not
    // overlap: one from 0 to 1920 and its neighbour starting at 1920 show separate pictures.
    bool Overlaps(const Rect& o) const { return x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom(); }
};

// `logical` must be the flag of the layout that `o` lies in, or its size comes out in other units
// than its place.
Rect RectOf(const Output& o, bool logical) { return {o.x, o.y, o.Width(logical), o.Height(logical)}; }

// Of the listed modes of width x height, the one whose refresh is nearest `refresh`.
std::optional<OutputMode> NearestMode(const Output& output, int width, int height) {
    std::optional<OutputMode> best;
    for (const OutputMode& mode : output.modes) {
        if (mode.width != width || mode.height != height) continue;
        // Strictly nearer, so of two equally near modes the one listed first stays. With 60000 in
        // force and 75000 and 59940 listed, the distances are 15000 and 60, and 59940 wins.
        if (!best || std::abs(mode.refreshMilliHz - output.mode.refreshMilliHz) <
                         std::abs(best->refreshMilliHz - output.mode.refreshMilliHz))
            best = mode;
    }
    return best;
}

std::string Size(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// The C library writes and reads decimals with the locale's decimal point, a comma in Russian
// once the toolkit has taken the user's locale; the record always has a point. (Not
// std::to_chars and from_chars for doubles: they would load the maths library into the guard,
// which lives as long as the program, for this alone.)
std::string WithPoint(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains `from` is not
    // replaced again. An empty `from` would match everywhere, hence the test.
    for (auto at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::optional<double> ReadDecimal(const std::string& text) {
    // strtod alone would also take leading spaces, "inf", "nan" and hexadecimal; the record allows
    // none of them.
    if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos) return std::nullopt;
    const std::string local = WithPoint(text, ".", std::localeconv()->decimal_point);
    char* end = nullptr;
    const double number = std::strtod(local.c_str(), &end);
    // strtod stops at the first character it cannot use, so "1.5.2" ends early and is refused as a
    // whole.
    if (end != local.c_str() + local.size()) return std::nullopt;
    return number;
}

// The shortest decimal of up to 17 digits that reads back as the same number.
std::string Decimal(double number) {
    std::string text;
    // Seventeen significant digits are enough for a double to survive the trip. Starting at 15
    // keeps plain values short: 1.1 is written "1.1", not "1.1000000000000001".
    for (int digits = 15; digits <= 17; ++digits) {
        char written[40];
        std::snprintf(written, sizeof written, "%.*g", digits, number);
        text = WithPoint(written, std::localeconv()->decimal_point, ".");
        if (ReadDecimal(text) == number) break;
    }
    return text;
}

std::string Describe(const Output& o) {
    // Adding 500 rounds millihertz to the nearest hertz: 59940 gives 60440 / 1000 = 60, where
    // plain division would say 59.
    return o.name + " " + Size(o.mode.width, o.mode.height) + "@" + std::to_string((o.mode.refreshMilliHz + 500) / 1000) +
           "Hz at " + std::to_string(o.x) + "," + std::to_string(o.y);
}

// The same picture in the same place: what a person looking at the screens tells apart.
bool SameShown(const Output& a, const Output& b) {
    // An id or source missing on either side counts as a match, since not each platform names
    // them; two that are both present must be equal.
    const bool ids = a.mode.id.empty() || b.mode.id.empty() || a.mode.id == b.mode.id;
    const bool sources = a.source.empty() || b.source.empty() || a.source == b.source;
    return a.name == b.name && ids && sources && a.mode.width == b.mode.width && a.mode.height == b.mode.height &&
           a.mode.refreshMilliHz == b.mode.refreshMilliHz && a.x == b.x && a.y == b.y && a.scale == b.scale &&
           a.quarterTurns == b.quarterTurns && a.reflectX == b.reflectX && a.reflectY == b.reflectY;
}

// --- The record's lines ----------------------------------------------------------------------

// Names and ids may hold spaces (KDE names an output by make and model): those, and the escape
// itself, go as %20 and %25.
std::string Escape(const std::string& text) {
    // An empty text still has to be a word of its own, or the line would have a gap that the
    // reader skips.
    if (text.empty()) return "-";
    std::string out;
    for (char c : text) {
        if (c == '%') out += "%25";
        else if (c == ' ') out += "%20";
        else if (c == '\n') out += "%0A";
        else out += c;
    }
    return out;
}

std::optional<std::string> Unescape(std::string_view text) {
    if (text == "-") return std::string();
    std::string out;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] != '%') {
            out += text[k];
            continue;
        }
        // At the end of the text substr gives fewer than two characters, which match no code, so a
        // cut-off escape such as "50%" is refused rather than read past the end.
        const std::string_view code = text.substr(k + 1, 2);
        if (code == "25") out += '%';
        else if (code == "20") out += ' ';
        else if (code == "0A") out += '\n';
        else return std::nullopt;
        // Steps over the two digits; the loop's own increment steps over the percent sign.
        k += 2;
    }
    return out;
}

// A whole decimal number within [low, high], with nothing before or after it.
bool ToNumber(std::string_view text, long low, long high, int& value) {
    // Read as a long and checked against the range before narrowing, so a number too big for the
    // range is refused, not cut. On failure `value` keeps what it had.
    long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars reports an error for empty text and skips no spaces; the comparison of `end`
    // refuses anything left over, as in "12px".
    if (error != std::errc() || end != text.data() + text.size() || number < low || number > high) return false;
    value = static_cast<int>(number);
    return true;
}

// Splits at the first 'x', so "1920x1080" gives 1920 and 1080, both held to the same range. When
// the second half fails, `first` may already be written; callers must drop both.
bool ToPair(std::string_view text, long low, long high, int& first, int& second) {
    const auto x = text.find('x');
    return x != std::string_view::npos && ToNumber(text.substr(0, x), low, high, first) &&
           ToNumber(text.substr(x + 1), low, high, second);
}

// The words of a line, one after another, as whitespace parts them. (No stream: a stream's
// locale costs the guard, which reads this record, twice its memory.)
class Words {
public:
    // Only a view is kept, so the line must outlive this object, and a temporary string must not
    // be passed.
    explicit Words(std::string_view text) : rest_(text) {}
    // At the end of the line `word` stays as it was. ParseLayout relies on this: a missing word
    // leaves its fresh string empty, and the check that follows refuses it.
    bool operator>>(std::string& word) {
        constexpr std::string_view kSpace = " \t\n\v\f\r";
        const auto begin = rest_.find_first_not_of(kSpace);
        if (begin == std::string_view::npos) {
            rest_ = {};
            return false;
        }
        // The last word has no space after it, so find_first_of gives npos, and min turns that
        // into the end of the text.
        const auto end = std::min(rest_.find_first_of(kSpace, begin), rest_.size());
        word = std::string(rest_.substr(begin, end - begin));
        rest_.remove_prefix(end);
        return true;
    }

private:
    std::string_view rest_;
};

// The words of a line after its kind, "key=value" each, every key once.
std::optional<std::map<std::string, std::string, std::less<>>> Fields(Words& words) {
    std::map<std::string, std::string, std::less<>> fields;
    for (std::string word; words >> word;) {
        // Split at the first '=', so a value may itself hold further ones.
        const auto eq = word.find('=');
        if (eq == std::string::npos || eq == 0) return std::nullopt;
        // emplace does not overwrite: a key given twice fails the whole line instead of letting
        // one of the values win unnoticed.
        if (!fields.emplace(word.substr(0, eq), word.substr(eq + 1)).second) return std::nullopt;
    }
    return fields;
}

// As far as an X screen reaches (its coordinates are 16-bit), and sizes within it.
constexpr long kPlace = 32'767;
constexpr long kPixels = 32'767;
constexpr long kRefresh = 1'000'000;  // mHz

std::optional<Output> ParseOutput(Words& words, std::string& why) {
    Output o;
    std::string name;
    if (!(words >> name)) {
        why = "an output without a name";
        return std::nullopt;
    }
    const auto unescaped = Unescape(name);
    // The word "-" reads back as an empty name and is refused too, since outputs are found by
    // name.
    if (!unescaped || unescaped->empty()) {
        why = "an output's name does not read";
        return std::nullopt;
    }
    o.name = *unescaped;
    const auto fields = Fields(words);
    const char* keys[] = {"x", "y", "mode", "id", "scale", "turns", "reflect", "primary", "source"};
    // Fields has already refused duplicates, so the right count together with each key being
    // present leaves no room for an unknown key. A key added here must be added to FormatLayout as
    // well.
    if (!fields || fields->size() != std::size(keys) ||
        !std::all_of(std::begin(keys), std::end(keys), [&](const char* k) { return fields->count(k) == 1; })) {
        why = "output " + o.name + " does not have each of x, y, mode, id, scale, turns, reflect, primary, source once";
        return std::nullopt;
    }
    const auto& f = *fields;
    const std::string& mode = f.find("mode")->second;
    const auto at = mode.find('@');
    int primary = 0;
    // A mode reads "1920x1080@60000": the size before the '@', the refresh in millihertz after it.
    // The test for a missing '@' has to come before the parts are cut at `at`.
    if (!ToNumber(f.find("x")->second, -kPlace, kPlace, o.x) || !ToNumber(f.find("y")->second, -kPlace, kPlace, o.y) ||
        at == std::string::npos || !ToPair(std::string_view(mode).substr(0, at), 1, kPixels, o.mode.width, o.mode.height) ||
        !ToNumber(std::string_view(mode).substr(at + 1), 0, kRefresh, o.mode.refreshMilliHz) ||
        !ToNumber(f.find("turns")->second, 0, 3, o.quarterTurns) || !ToNumber(f.find("primary")->second, 0, 1, primary)) {
        why = "output " + o.name + " has a place, mode, turn or primary out of range";
        return std::nullopt;
    }
    o.primary = primary == 1;
    const std::string& reflect = f.find("reflect")->second;
    if (reflect != "none" && reflect != "x" && reflect != "y" && reflect != "xy") {
        why = "output " + o.name + " has no reflection of none, x, y or xy";
        return std::nullopt;
    }
    // The letters can be searched for because the value is one of the four words by now, and
    // "none" holds neither x nor y.
    o.reflectX = reflect.find('x') != std::string::npos;
    o.reflectY = reflect.find('y') != std::string::npos;
    const std::string& scale = f.find("scale")->second;
    const auto read = ReadDecimal(scale);
    o.scale = read.value_or(0);
    // The limits also protect Width and Height, which divide by the scale: at 0.1 the largest
    // size, 32767, becomes 327670, still well within an int.
    if (!read || !std::isfinite(o.scale) || o.scale < 0.1 || o.scale > 16) {
        why = "output " + o.name + " has a scale out of range";
        return std::nullopt;
    }
    const auto id = Unescape(f.find("id")->second);
    const auto source = Unescape(f.find("source")->second);
    if (!id || !source) {
        why = "output " + o.name + "'s mode id or source does not read";
        return std::nullopt;
    }
    o.mode.id = *id;
    o.source = *source;
    // The list of modes stays empty, as the record holds just the mode in force; PlanRestore takes
    // the list from the output as it is now.
    return o;
}

}  // namespace

// A quarter turn swaps the sides before the scale is applied. A 3840x2160 mode turned once at
// scale 1.5 is 2160 / 1.5 = 1440 wide and 2560 high in a logical space. A scale of zero or less is
// ignored rather than divided by.
int Output::Width(bool logical) const {
    const int pixels = Sideways() ? mode.height : mode.width;
    return logical && scale > 0 ? RoundedToInt(pixels / scale) : pixels;
}

int Output::Height(bool logical) const {
    const int pixels = Sideways() ? mode.width : mode.height;
    return logical && scale > 0 ? RoundedToInt(pixels / scale) : pixels;
}

// The pointer leads into `layout` and is good only while its outputs are neither moved nor
// destroyed; null when there are none.
const Output* SwitchedOutput(const OutputLayout& layout) {
    for (const Output& o : layout.outputs)
        if (o.primary) return &o;
    return layout.outputs.empty() ? nullptr : &layout.outputs.front();
}

const Output* FindOutput(const OutputLayout& layout, const std::string& name) {
    for (const Output& o : layout.outputs)
        if (o.name == name) return &o;
    return nullptr;
}

namespace {

// `scale` where `mode` takes it (or takes any), else the nearest that it takes.
double AcceptedScale(const OutputMode& mode, double scale) {
    double nearest = scale;
    for (const double s : mode.scales) {
        // Within the tolerance the caller's own value is returned, not the listed one, so a scale
        // that merely differs by rounding is left untouched.
        if (std::abs(s - scale) < 1e-4) return scale;
        // `nearest == scale` means that nothing is chosen yet, since a listed scale equal to
        // `scale` has returned above. For 1.75 among 1, 1.5 and 2 the choice goes from 1 to 1.5
        // and stays there, as 2 is no nearer.
        if (nearest == scale || std::abs(s - scale) < std::abs(nearest - scale)) nearest = s;
    }
    return nearest;
}

}  // namespace

SwitchPlan PlanSwitch(const OutputLayout& now, int width, int height, CustomModes custom) {
    SwitchPlan plan;
    const Output* own = SwitchedOutput(now);
    if (own == nullptr) {
        plan.problem = "no output is lit; mode left as it is";
        return plan;
    }
    const Rect ownRect = RectOf(*own, now.logical);
    // Starts as the switched output's own rectangle and is cut down below to what each overlapping
    // output shows too.
    Rect shared = ownRect;
    std::vector<std::size_t> showing;
    for (std::size_t k = 0; k < now.outputs.size(); ++k) {
        const Rect r = RectOf(now.outputs[k], now.logical);
        if (&now.outputs[k] != own && !r.Overlaps(ownRect)) continue;
        showing.push_back(k);
        const int left = std::max(shared.x, r.x), top = std::max(shared.y, r.y);
        shared = {left, top, std::min(shared.right(), r.right()) - left, std::min(shared.bottom(), r.bottom()) - top};
    }
    // Set before a mode is looked for, so that a plan that ends in a problem still says where the
    // window may lie. A 1920x1080 output mirrored on a 1280x720 one at the same place leaves
    // 1280x720.
    plan.x = shared.x;
    plan.y = shared.y;
    plan.width = shared.width;
    plan.height = shared.height;
    OutputLayout target = now;
    bool changes = false;
    for (std::size_t k : showing) {
        const Output& o = now.outputs[k];
        // An output that has the size already keeps its mode, refresh included.
        if (o.mode.width == width && o.mode.height == height) continue;
        std::optional<OutputMode> mode = NearestMode(o, width, height);
        // The made-up mode has no id, keeps the refresh in force and lists no scales, so
        // AcceptedScale leaves the output's scale alone.
        if (!mode && custom == CustomModes::Allowed) mode = OutputMode{"", width, height, o.mode.refreshMilliHz, {}};
        // All or nothing: `target` may hold changes for earlier outputs by now, but it is dropped
        // here and plan.target stays empty.
        if (!mode) {
            plan.problem = &o == own && showing.size() == 1
                               ? "the display " + o.name + " lists no " + Size(width, height) + " mode; staying at " +
                                     Describe(o).substr(o.name.size() + 1)
                               : o.name + (&o == own ? "" : ", which shows the same picture,") + " lists no " +
                                     Size(width, height) +
                                     " mode, so nothing is switched; the window is drawn to fit every screen showing it";
            return plan;
        }
        target.outputs[k].mode = *mode;
        target.outputs[k].scale = AcceptedScale(*mode, o.scale);
        changes = true;
    }
    // `own` points into now.outputs, and `target` began as a copy in the same order, so the
    // distance from the start is its index in both.
    const Output& ownAfter = target.outputs[static_cast<std::size_t>(own - now.outputs.data())];
    plan.x = ownAfter.x;
    plan.y = ownAfter.y;
    plan.width = ownAfter.Width(now.logical);
    plan.height = ownAfter.Height(now.logical);
    // No target and no problem: the display has the size already, which a caller can tell from a
    // switch that cannot be made.
    if (!changes) return plan;
    // Negative when the output shrinks. Going from 1920 to 1280 wide gives -640, and a neighbour
    // at x 1920 moves to 1280, so no gap opens between them.
    const int dx = plan.width - ownRect.width;
    const int dy = plan.height - ownRect.height;
    for (std::size_t k = 0; k < now.outputs.size(); ++k) {
        // Outputs sharing the picture keep their place, or the mirror would come apart.
        if (std::find(showing.begin(), showing.end(), k) != showing.end()) continue;
        const Rect r = RectOf(now.outputs[k], now.logical);
        // Measured against the edges before the switch, each direction by itself: an output both
        // right of and below the switched one moves both ways.
        if (r.x >= ownRect.right()) target.outputs[k].x += dx;
        if (r.y >= ownRect.bottom()) target.outputs[k].y += dy;
    }
    // Just big enough for the outputs as they will lie.
    target.screen.reset();
    plan.target = std::move(target);
    return plan;
}

bool Listed(const Output& output, const OutputMode& mode) {
    return std::any_of(output.modes.begin(), output.modes.end(), [&](const OutputMode& m) {
        return m.width == mode.width && m.height == mode.height && m.refreshMilliHz == mode.refreshMilliHz &&
               (m.id.empty() || mode.id.empty() || m.id == mode.id);
    });
}

OutputLayout PlanRestore(const OutputLayout& original, const OutputLayout& now, const std::string& switched) {
    OutputLayout target;
    target.logical = original.logical;
    for (const Output& o : original.outputs) {
        const Output* present = FindOutput(now, o.name);
        const bool relit = o.name == switched && std::find(now.dark.begin(), now.dark.end(), o.name) != now.dark.end();
        // Outputs of the original that are no longer lit are left out, except the switched one,
        // which is lit again if it is listed as dark.
        if (present == nullptr && !relit) continue;
        Output back = o;
        // A switched output gone dark has no entry among the lit ones, so there is no list to
        // check against and its recorded mode is used as it stands.
        if (present != nullptr) {
            back.modes = present->modes;
            // A first mode no longer listed (deleted meanwhile) gives way to the listed mode of
            // its size nearest its refresh; an output that lists none takes any.
            if (!Listed(back, back.mode) && !back.modes.empty())
                if (const auto nearest = NearestMode(back, back.mode.width, back.mode.height)) back.mode = *nearest;
        }
        target.outputs.push_back(back);
    }
    const Output* before = FindOutput(original, switched);
    const Output* after = FindOutput(now, switched);
    bool asFound = target.outputs.size() == original.outputs.size();
    for (const Output& o : now.outputs) {
        if (FindOutput(original, o.name) != nullptr) continue;
        asFound = false;
        Output kept = o;
        // The switched output must be known both before and now to tell how far its edges moved;
        // otherwise the newcomer keeps its place, subject to the overlap check below.
        if (before != nullptr && after != nullptr) {
            const Rect b = RectOf(*before, original.logical), a = RectOf(*after, now.logical);
            const Rect r = RectOf(o, now.logical);
            // Undoes the shift of the switch. If the switched output went from 1920 to 1280 wide
            // and a new one was put at 1280, the difference is -640 and the new one goes to 1920.
            if (r.x >= a.right()) kept.x -= a.width - b.width;
            if (r.y >= a.bottom()) kept.y -= a.height - b.height;
        }
        // The primary is the original's affair; a newcomer that became primary meanwhile must not
        // compete with it.
        kept.primary = false;
        const Rect placed = RectOf(kept, target.logical);
        int right = 0;
        bool overlaps = false;
        // Newcomers placed earlier in this loop are in target.outputs already, so a later one is
        // kept clear of them too.
        for (const Output& t : target.outputs) {
            right = std::max(right, RectOf(t, target.logical).right());
            overlaps = overlaps || RectOf(t, target.logical).Overlaps(placed);
        }
        // A place that is taken, or left of or above the origin, is given up for one right of
        // everything placed so far, at the top.
        if (overlaps || kept.x < 0 || kept.y < 0) {
            kept.x = right;
            kept.y = 0;
        }
        target.outputs.push_back(kept);
    }
    // With an output missing or added the old size might not fit, so the screen is left unset,
    // which stands for just big enough.
    if (asFound) target.screen = original.screen;
    return target;
}

bool Shows(const OutputLayout& now, const OutputLayout& wanted) {
    // Equal counts, with each wanted output found by name below, leave no room for an extra lit
    // output, provided names are not repeated.
    if (now.outputs.size() != wanted.outputs.size()) return false;
    for (const Output& o : wanted.outputs) {
        const Output* shown = FindOutput(now, o.name);
        if (shown == nullptr || !SameShown(*shown, o)) return false;
        // Checked one way only: a wanted layout without a primary accepts whichever output is
        // primary now.
        if (o.primary && !shown->primary) return false;
    }
    return !wanted.screen || (now.screen && *now.screen == *wanted.screen);
}

std::vector<std::string> FormatLayout(const OutputLayout& layout) {
    std::vector<std::string> lines;
    lines.push_back(std::string("layout ") + (layout.logical ? "logical" : "physical"));
    if (const auto& s = layout.screen)
        lines.push_back("screen " + Size(s->width, s->height) + " mm=" + Size(s->widthMm, s->heightMm));
    // A line looks like "output DP-1 x=0 y=0 mode=1920x1080@60000 id=- scale=1 turns=0
    // reflect=none primary=1 source=-". ParseOutput demands each of these keys, so even empty
    // values are written.
    for (const Output& o : layout.outputs) {
        lines.push_back("output " + Escape(o.name) + " x=" + std::to_string(o.x) + " y=" + std::to_string(o.y) +
                        " mode=" + Size(o.mode.width, o.mode.height) + '@' + std::to_string(o.mode.refreshMilliHz) +
                        " id=" + Escape(o.mode.id) + " scale=" + Decimal(o.scale) +
                        " turns=" + std::to_string(o.quarterTurns) +
                        " reflect=" + (o.reflectX ? (o.reflectY ? "xy" : "x") : (o.reflectY ? "y" : "none")) +
                        " primary=" + (o.primary ? "1" : "0") + " source=" + Escape(o.source));
    }
    for (const std::string& name : layout.dark) lines.push_back("dark " + Escape(name));
    return lines;
}

std::optional<OutputLayout> ParseLayout(const std::vector<std::string>& lines, std::string* why) {
    std::string problem;
    OutputLayout layout;
    bool haveLayout = false;
    for (const std::string& text : lines) {
        Words line(text);
        std::string kind;
        line >> kind;
        // A second layout line, like a second screen line, fails its condition and falls through
        // to the last branch, which refuses it.
        if (kind == "layout" && !haveLayout) {
            std::string how, extra;
            line >> how;
            if ((how != "logical" && how != "physical") || (line >> extra)) {
                problem = "the layout is neither logical nor physical";
                break;
            }
            layout.logical = how == "logical";
            haveLayout = true;
        } else if (kind == "screen" && !layout.screen) {
            std::string size;
            ScreenSize s;
            line >> size;
            const auto fields = Fields(line);
            // Millimetres may be 0, unlike pixels, which start at 1.
            if (!ToPair(size, 1, kPixels, s.width, s.height) || !fields || fields->size() != 1 ||
                fields->count("mm") != 1 || !ToPair(fields->find("mm")->second, 0, 100'000, s.widthMm, s.heightMm)) {
                problem = "the screen's size does not read";
                break;
            }
            layout.screen = s;
        } else if (kind == "output") {
            std::optional<Output> o = ParseOutput(line, problem);
            if (!o) break;
            // Later lookups go by name and stop at the first match, so a second output of the same
            // name would be out of reach.
            if (FindOutput(layout, o->name) != nullptr) {
                problem = "output " + o->name + " is there twice";
                break;
            }
            layout.outputs.push_back(std::move(*o));
        } else if (kind == "dark") {
            std::string name, extra;
            line >> name;
            const auto unescaped = Unescape(name);
            // A missing name leaves the word empty, which unescapes to empty and is refused along
            // with "-".
            if (!unescaped || unescaped->empty() || (line >> extra)) {
                problem = "a dark output's name does not read";
                break;
            }
            layout.dark.push_back(*unescaped);
        } else {
            problem = "a line of the layout is of no kind it knows: " + text.substr(0, 80);
            break;
        }
    }
    // These checks run only when no line has failed, so the first problem found is the one
    // reported.
    if (problem.empty() && !haveLayout) problem = "no layout line";
    if (problem.empty() && layout.outputs.empty()) problem = "no output";
    if (problem.empty() && SwitchedOutput(layout) == nullptr) problem = "no output to switch";
    if (!problem.empty()) {
        if (why != nullptr) *why = problem;
        return std::nullopt;
    }
    return layout;
}

std::string Describe(const OutputLayout& layout) {
    std::string text;
    for (const Output& o : layout.outputs) text += (text.empty() ? "" : ", ") + Describe(o);
    return text.empty() ? "no output lit" : text;
}
