// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's options as Qt reads them: the start-up checks see the platform and display Qt will use.
#include "toolkit_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The arguments leave out the program's name, which the test puts in front. In the two expected
// values nullopt means that no value was found for the option, which is not the same as an empty
// value.
struct Line {
    const char* name;
    std::vector<const char*> arguments;
    std::optional<std::string> platform;
    std::optional<std::string> display;
};

// Both options are looked up in the same command line, so a row shows what a swallowed argument
// does to each. With "-style -platform -display :3", -style takes "-platform" as its value, so the
// platform is nullopt while the display is still ":3".
TEST(QtOptionValue, ReadsTheCommandLineAsQtDoes) {
    using std::nullopt;
    for (const Line& l : std::vector<Line>{
             {"nothing", {}, nullopt, nullopt},
             {"one dash", {"-platform", "xcb"}, "xcb", nullopt},
             {"two dashes", {"--platform", "offscreen", "--display", ":3"}, "offscreen", ":3"},
             {"the last one counts", {"-platform", "xcb", "-platform", "offscreen"}, "offscreen", nullopt},
             {"no value at the end", {"-platform"}, nullopt, nullopt},
             // Every value-taking option takes the next argument, whatever it looks like.
             {"a platform as a title", {"-title", "-platform", "offscreen"}, nullopt, nullopt},
             {"a display as a window title", {"-qwindowtitle", "-display", ":3"}, nullopt, nullopt},
             {"a platform as a style", {"-style", "-platform", "-display", ":3"}, nullopt, ":3"},
             {"a value that looks like an option", {"-platform", "-display", ":3"}, "-display", nullopt},
             {"the program's own arguments between", {"lesson.txt", "-x", "-platform", "xcb", "--"}, "xcb", nullopt},
             {"a single dash is no option", {"-", "-platform", "xcb"}, "xcb", nullopt},
         }) {
        // All rows share one test, so the trace is what tells which row a failure belongs to.
        SCOPED_TRACE(l.name);
        // The program's name takes index 0, as in main: "-platform xcb" makes argc 3.
        std::vector<const char*> argv{"natural-chains"};
        argv.insert(argv.end(), l.arguments.begin(), l.arguments.end());
        const int argc = static_cast<int>(argv.size());
        EXPECT_EQ(QtOptionValue(argc, argv.data(), "platform"), l.platform);
        EXPECT_EQ(QtOptionValue(argc, argv.data(), "display"), l.display);
    }
}

}  // namespace
