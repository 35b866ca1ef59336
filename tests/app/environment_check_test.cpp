// SPDX-License-Identifier: GPL-3.0-or-later
#include "environment_check.h"
#include "qt_compat.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A null value removes the variable, while an empty string sets it to empty. The two must stay
// apart, because the code under test answers them differently: an empty QT_SCALE_FACTOR is
// reported, an absent one is not. The last argument of setenv makes it replace a value already
// there.
void SetOrUnset(const char* variable, const char* value) {
    if (value != nullptr) setenv(variable, value, 1);
    else unsetenv(variable);
}

// Saves the variables a test sets and puts them back after it.
class SavedEnvironment {
public:
    // Only reads the environment, so it has to be built before the test's first setenv or
    // unsetenv; built later, it would record the test's own values. Each value is copied into a
    // string, since the pointer getenv returns need not survive a later change of the variable.
    explicit SavedEnvironment(std::vector<const char*> names) {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            saved_[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
        }
    }
    // Runs as well when a failed ASSERT_ leaves the test early, so later tests in the same process
    // see the environment they would have seen anyway. A variable that was absent is removed again
    // rather than left empty.
    ~SavedEnvironment() {
        for (const auto& [name, value] : saved_) SetOrUnset(name.c_str(), value ? value->c_str() : nullptr);
    }
    // A copy would put the old values back a second time, at the end of its own life and perhaps
    // in the middle of a test.
    SavedEnvironment(const SavedEnvironment&) = delete;
    SavedEnvironment& operator=(const SavedEnvironment&) = delete;

private:
    // nullopt records that the variable was not set, which differs from an empty string.
    std::map<std::string, std::optional<std::string>> saved_;
};

// Puts a program name in front, as argv[0], so that the tests list only what follows it. The
// result holds the callers' pointers, not copies, so the strings must outlive it. No null pointer
// follows the last argument: the vector's size is what the tests pass as argc.
std::vector<const char*> CommandLine(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "natural-chains");
    return arguments;
}

// Both endings are compared word for word, and an empty string stands for a usable factor. The
// tests of whole messages below spell the same words out again, so a change of wording has to be
// made there too.
const std::string kNotPositive = "is not a positive number";
const std::string kOutside = "is outside the range 0.1 to 10";

// A factor as QT_SCALE_FACTOR or an entry of QT_SCREEN_SCALE_FACTORS holds it.
TEST(ScaleFactorFault, RefusesWhatIsNoUsableFactor) {
    // Both bounds belong to the range: 0.1 and 10 pass, 0.09 and 10.5 do not. 1e300 still fits in
    // a double and is called too large, while 1e400 is beyond the largest double (about 1.8e308)
    // and is treated as no number. Spaces around the number, a plus sign and an exponent are
    // accepted; a hexadecimal number, a decimal comma or trailing letters are not.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"2", ""}, {"1.5", ""}, {" 2 ", ""}, {"+2", ""}, {"1e0", ""}, {"0.1", ""}, {"10", ""},
        {"-1", kNotPositive}, {"0", kNotPositive}, {"-0", kNotPositive}, {"nan", kNotPositive},
        {"inf", kNotPositive}, {"-inf", kNotPositive}, {"abc", kNotPositive}, {"2x", kNotPositive},
        {"0x2", kNotPositive}, {"1,5", kNotPositive}, {"", kNotPositive}, {"1e400", kNotPositive},
        {"0.001", kOutside}, {"0.09", kOutside}, {"10.5", kOutside}, {"1000", kOutside}, {"1e300", kOutside},
    };
    // The quotes in the failure message make an empty or space-padded factor visible.
    for (const auto& [factor, fault] : cases) EXPECT_EQ(ScaleFactorFault(factor), fault) << "'" << factor << "'";
}

TEST(ScaleFactorIgnored, SaysWhichValueAndWhy) {
    // nullopt means the value is usable and nothing is to be said. An empty value has a sentence
    // of its own, and a line break inside the value is shown as '?'.
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
        {"2", std::nullopt},
        {"1.5", std::nullopt},
        {"-1", "QT_SCALE_FACTOR=-1 is not a positive number; it is ignored"},
        {"0", "QT_SCALE_FACTOR=0 is not a positive number; it is ignored"},
        {"", "QT_SCALE_FACTOR is set but empty; it is ignored"},
        {"1000", "QT_SCALE_FACTOR=1000 is outside the range 0.1 to 10; it is ignored"},
        // Still one line.
        {"2\n3", "QT_SCALE_FACTOR=2?3 is not a positive number; it is ignored"},
    };
    for (const auto& [value, line] : cases) EXPECT_EQ(ScaleFactorIgnored(value), line) << "'" << value << "'";
}

// One bad factor condemns the whole variable: in "2;inf" the 2 is fine, yet the list is refused.
// The message gives the full value first and then, in quotes, the factor that caused it.
TEST(ScreenScaleFactorsIgnored, RefusesTheListForAnyFactorAsQtSplitsIt) {
    // An empty entry is skipped, but an entry with a screen name and nothing after its '=' has an
    // empty factor and is refused. In "=2" the '=' is the first character, so the whole entry is
    // taken for the factor; the double '=' in its message is the separator followed by the value.
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
        {"2", std::nullopt},
        {"2;1.5", std::nullopt},
        {"HDMI-1=2;DP-1=1", std::nullopt},
        // Empty entries and an empty list are nothing to Qt.
        {"HDMI-1=2;", std::nullopt},
        {";;", std::nullopt},
        {"", std::nullopt},
        {"2;inf", "QT_SCREEN_SCALE_FACTORS=2;inf: 'inf' is not a positive number; it is ignored"},
        {"HDMI-1=0.001", "QT_SCREEN_SCALE_FACTORS=HDMI-1=0.001: '0.001' is outside the range 0.1 to 10; it is ignored"},
        {"HDMI-1=", "QT_SCREEN_SCALE_FACTORS=HDMI-1=: '' is not a positive number; it is ignored"},
        // The factor follows the last '='; one at the start names no screen.
        {"a=b=2", std::nullopt},
        {"=2", "QT_SCREEN_SCALE_FACTORS==2: '=2' is not a positive number; it is ignored"},
    };
    for (const auto& [value, line] : cases) EXPECT_EQ(ScreenScaleFactorsIgnored(value), line) << "'" << value << "'";
}

// Runs the function three times on the same environment: first with only the global factor bad,
// then with only the list bad, and then with nothing bad left. Each round checks both the returned
// lines and what remains set.
TEST(IgnoreUnusableScaleFactors, TakesOutOnlyTheRefusedVariables) {
    SavedEnvironment saved({"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS"});
    setenv("QT_SCALE_FACTOR", "-1", 1);
    setenv("QT_SCREEN_SCALE_FACTORS", "2;1", 1);
    EXPECT_EQ(IgnoreUnusableScaleFactors(),
              std::vector<std::string>{"QT_SCALE_FACTOR=-1 is not a positive number; it is ignored"});
    // The refused variable is gone altogether, not merely emptied, and the usable one beside it
    // keeps its text unchanged.
    EXPECT_EQ(std::getenv("QT_SCALE_FACTOR"), nullptr);
    EXPECT_STREQ(std::getenv("QT_SCREEN_SCALE_FACTORS"), "2;1");

    setenv("QT_SCALE_FACTOR", "1.5", 1);
    setenv("QT_SCREEN_SCALE_FACTORS", "nan", 1);
    EXPECT_EQ(IgnoreUnusableScaleFactors(),
              std::vector<std::string>{"QT_SCREEN_SCALE_FACTORS=nan: 'nan' is not a positive number; it is ignored"});
    EXPECT_STREQ(std::getenv("QT_SCALE_FACTOR"), "1.5");
    EXPECT_EQ(std::getenv("QT_SCREEN_SCALE_FACTORS"), nullptr);

    // The second call has already removed the bad list, so another call finds only the usable 1.5
    // and reports nothing.
    EXPECT_TRUE(IgnoreUnusableScaleFactors().empty());
}

// One start: its command line, QT_QPA_PLATFORM, and the platforms Qt is going to try.
struct Start {
    // Becomes the last part of the test's name, so it must be unique within the suite and made of
    // characters that GoogleTest allows there.
    const char* name;
    // Without the program name, which CommandLine adds.
    std::vector<const char*> arguments;
    const char* qpaPlatform;  // nullptr: unset
    // nullopt means that nobody named a platform; an empty list means that something was given but
    // holds no name. An empty variable gives the first, and a variable of ";" the second.
    std::optional<std::vector<std::string>> named;
};
// GoogleTest finds this by the type of its argument and prints the name in failures, instead of
// the bytes of the struct.
void PrintTo(const Start& start, std::ostream* os) { *os << start.name; }

class NamedPlatformsTest : public testing::TestWithParam<Start> {};

TEST_P(NamedPlatformsTest, AsQtReadsThem) {
    const Start& start = GetParam();
    SavedEnvironment saved({"QT_QPA_PLATFORM"});
    // Sets the variable in both directions, so a QT_QPA_PLATFORM from the developer's own session
    // cannot slip into a case that expects none.
    SetOrUnset("QT_QPA_PLATFORM", start.qpaPlatform);
    const std::vector<const char*> argv = CommandLine(start.arguments);
    EXPECT_EQ(NamedPlatforms(static_cast<int>(argv.size()), argv.data()), start.named);
}

using Names = std::vector<std::string>;
// The option outranks the variable even when its value is empty, but an option with no argument
// after it leaves the variable in force. In the case with "-platformtheme", that option consumes
// "-platform" as its value, so "xyz" is a stray argument and nothing is named.
INSTANTIATE_TEST_SUITE_P(
    Starts, NamedPlatformsTest,
    testing::Values(
        Start{"NothingNamed", {}, nullptr, std::nullopt},
        Start{"AnEmptyVariableNamesNothing", {}, "", std::nullopt},
        Start{"Variable", {}, "xyz", Names{"xyz"}},
        Start{"AList", {}, "wayland;xcb", Names{"wayland", "xcb"}},
        Start{"OptionsAreNoPartOfTheName", {}, "xcb:foo=bar;offscreen:configfile=a:b", Names{"xcb", "offscreen"}},
        Start{"EmptyEntriesSkipped", {}, ";xcb;", Names{"xcb"}},
        Start{"AListOfNothingNamesNone", {}, ";", Names{}},
        Start{"Option", {"-platform", "xyz"}, nullptr, Names{"xyz"}},
        Start{"OptionWithTwoDashes", {"--platform", "xyz"}, nullptr, Names{"xyz"}},
        Start{"OptionOverVariable", {"-platform", "xyz"}, "xcb", Names{"xyz"}},
        Start{"TheLastOptionCounts", {"-platform", "xyz", "-platform", "xcb"}, nullptr, Names{"xcb"}},
        Start{"AnEmptyOptionNamesNone", {"-platform", ""}, "xcb", Names{}},
        Start{"OptionWithoutValueIgnored", {"-platform"}, "xcb", Names{"xcb"}},
        Start{"NotWithAnEqualsSign", {"-platform=xyz"}, nullptr, std::nullopt},
        // Qt's options that take a value take the next argument, whatever it is.
        Start{"ValueOfAnotherOption", {"-platformtheme", "-platform", "xyz"}, nullptr, std::nullopt},
        Start{"ValueOfTheTitleOption", {"-title", "-platform"}, "xcb", Names{"xcb"}}),
    [](const testing::TestParamInfo<Start>& info) { return std::string(info.param.name); });

struct Request {
    const char* name;
    std::vector<const char*> arguments;
    // The single answer for the whole command line; Window means that no text was asked for and
    // the program starts normally.
    CommandLineRequest request;
};
void PrintTo(const Request& request, std::ostream* os) { *os << request.name; }

class RequestOnCommandLineTest : public testing::TestWithParam<Request> {};

// Reads no environment variable in the test itself, so nothing has to be saved here.
TEST_P(RequestOnCommandLineTest, OnlyTheProgramsOwnOptionsAskForText) {
    const std::vector<const char*> argv = CommandLine(GetParam().arguments);
    EXPECT_EQ(RequestOnCommandLine(static_cast<int>(argv.size()), argv.data()), GetParam().request);
}

// Usage wins over the version even when "-v" comes first. Values of Qt's options are stepped over:
// after "-platform offscreen" a "--version" counts, while the "--help" right after "-title" is
// only the title. Nothing after "--" counts.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, RequestOnCommandLineTest,
    testing::Values(
        Request{"Nothing", {}, CommandLineRequest::Window},
        Request{"Help", {"--help"}, CommandLineRequest::Usage},
        Request{"H", {"-h"}, CommandLineRequest::Usage},
        Request{"HelpWithOneDash", {"-help"}, CommandLineRequest::Usage},
        Request{"Version", {"--version"}, CommandLineRequest::Version},
        Request{"V", {"-v"}, CommandLineRequest::Version},
        Request{"HelpOverVersion", {"-v", "-h"}, CommandLineRequest::Usage},
        Request{"AmongIgnoredArguments", {"lesson", "-x", "--help"}, CommandLineRequest::Usage},
        Request{"AfterQtsOption", {"-platform", "offscreen", "--version"}, CommandLineRequest::Version},
        // Everything else is ignored, and the program starts.
        Request{"UnknownOption", {"--colour", "red"}, CommandLineRequest::Window},
        Request{"NoAbbreviation", {"--hel"}, CommandLineRequest::Window},
        Request{"NotAnOption", {"help", "version"}, CommandLineRequest::Window},
        Request{"AfterTheEndOfOptions", {"--", "--help"}, CommandLineRequest::Window},
        Request{"ValueOfQtsTitleOption", {"-title", "--help"}, CommandLineRequest::Window},
        Request{"ValueOfQtsPlatformOption", {"--platform", "-v"}, CommandLineRequest::Window}),
    [](const testing::TestParamInfo<Request>& info) { return std::string(info.param.name); });

TEST(UsageAndVersion, SayTheOptionsAndTheBuildsVersion) {
    const std::string usage = UsageText();
    // Only these pieces are looked for, so the rest of the usage text can be reworded freely.
    for (const char* option : {"-h, --help", "-v, --version", "man natural-chains"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    // regex_match has to cover the whole text, so exactly one line ending in a line break passes.
    // The numbers themselves are left open, and a new version does not break the test.
    EXPECT_TRUE(std::regex_match(VersionText(), std::regex("natural-chains [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << VersionText();
}

TEST(PlatformMissing, SaysSoOnlyWhenNoneOfThoseNamedIsThere) {
    const Names there = {"offscreen", "xcb"};
    // An empty line means that nothing is wrong: one name that is present is enough, and case does
    // not matter, so "XCB" finds "xcb". One missing name, several and none at all each have their
    // own wording, and a tab in a name is shown as '?'.
    const std::vector<std::pair<Names, std::string>> cases = {
        {{"xcb"}, ""},
        {{"XCB"}, ""},
        {{"xyz", "xcb"}, ""},
        {{"xyz"}, "нет платформы «xyz» / no such platform: 'xyz' (there are: offscreen, xcb)"},
        {{"xyz", "abc"},
         "нет ни одной из платформ «xyz», «abc» / none of the platforms 'xyz', 'abc' exists (there are: offscreen, xcb)"},
        {{}, "не названа ни одна платформа / no platform is named (there are: offscreen, xcb)"},
        {{"x\ty"}, "нет платформы «x?y» / no such platform: 'x?y' (there are: offscreen, xcb)"},
    };
    for (const auto& [named, line] : cases) EXPECT_EQ(PlatformMissing(named, there), line);
    // With no platform present at all, the list in brackets gives way to a sentence of its own.
    EXPECT_EQ(PlatformMissing({"xyz"}, {}), "нет платформы «xyz» / no such platform: 'xyz' (there are none)");
}

TEST(WaylandUnusable, SaysWhyOnlyWhereQtCanStartThroughWaylandAlone) {
    using Named = std::optional<Names>;
    const Names withWayland = {"offscreen", "wayland", "xcb"};
    const Names withoutWayland = {"offscreen", "xcb"};
    // Expected when only a Wayland display is set, no platform is named and "wayland" is not among
    // the available platforms. It is expected even though the compositor can be reached.
    const std::string noPlatform =
        "сеанс Wayland без X-сервера, а платформа Qt для Wayland не установлена (пакет qt6-wayland) / a Wayland session "
        "without an X server (DISPLAY is not set), and Qt's Wayland platform is not installed (package qt6-wayland)";
    // The path in this text is the one the loop below puts into session.compositor; the two must
    // be changed together.
    const std::string noCompositor =
        "нет дисплея — не удалось подключиться к композитору Wayland «/run/user/1000/wayland-0» / no display: cannot "
        "connect to the Wayland compositor '/run/user/1000/wayland-0'";
    struct Case {
        // Describes the case in the failure message only; it plays no part in the check.
        const char* what;
        Named named;
        bool waylandDisplay;
        bool xDisplay;
        bool reachable;
        Names available;
        std::string line;
    };
    // With no platform named, a message needs a Wayland display and no X display. A name changes
    // that: naming "wayland" alone gives the message even with an X display set, while "wayland"
    // and "xcb" together give none, since the second may still work. A named "wayland" that is not
    // available gives no line here, because PlatformMissing reports names that are not there.
    const std::vector<Case> cases = {
        {"a Wayland session with XWayland: Qt goes to X11", std::nullopt, true, true, false, withoutWayland, ""},
        {"an X11 session", std::nullopt, false, true, false, withoutWayland, ""},
        {"no session at all: the X display says it", std::nullopt, false, false, false, withoutWayland, ""},
        {"Wayland only, without the platform", std::nullopt, true, false, true, withoutWayland, noPlatform},
        {"Wayland only, the compositor gone", std::nullopt, true, false, false, withWayland, noCompositor},
        {"Wayland only, as it should be", std::nullopt, true, false, true, withWayland, ""},
        {"wayland named, the compositor gone", Named{{"wayland"}}, false, true, false, withWayland, noCompositor},
        {"wayland-egl named, any case", Named{{"Wayland-EGL"}}, true, false, false, withWayland, noCompositor},
        {"wayland named without the platform: a platform not there", Named{{"wayland"}}, true, false, false,
         withoutWayland, ""},
        {"X11 may serve after Wayland", Named{{"wayland", "xcb"}}, true, false, false, withWayland, ""},
        {"another platform named", Named{{"offscreen"}}, true, false, false, withWayland, ""},
    };
    // The session is filled in by hand, so the cases need neither a real display nor a compositor,
    // and give the same result on a machine that has them.
    for (const Case& c : cases) {
        WaylandSession session;
        session.named = c.named;
        session.waylandDisplay = c.waylandDisplay;
        session.xDisplay = c.xDisplay;
        session.compositor = "/run/user/1000/wayland-0";
        session.compositorReachable = c.reachable;
        EXPECT_EQ(WaylandUnusable(session, c.available), c.line) << c.what;
    }
}

// Where the fake platform plugin lies, relative to a scratch folder, and where Qt is told to
// look, relative to it as well.
struct Place {
    const char* name;
    const char* folder;
    const char* qpaPluginPathVariable;  // QT_QPA_PLATFORM_PLUGIN_PATH, or unset
    const char* qpaPluginPathOption;    // -platformpluginpath, or none
    const char* pluginPath;             // QT_PLUGIN_PATH, entries split by ':', or unset
    // Whether the fake platform is expected among the results; Qt's own are expected in every
    // case.
    bool found;
};
void PrintTo(const Place& place, std::ostream* os) { *os << place.name; }

// A scratch folder with copies of the fake platform plugin and of one of Qt's image-format
// plugins, which is no platform, in the folder of a Place.
class AvailablePlatformsTest : public testing::TestWithParam<Place> {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no plugin is copied without
    // a scratch folder.
    void SetUp() override { ASSERT_TRUE(scratch_.isValid()); }

    QString Path(const char* relative) const { return scratch_.filePath(QString::fromUtf8(relative)); }

    // Returns void because the ASSERT_ macros need that. mkpath creates missing parents as well,
    // as "a/platforms" requires. QFile::copy refuses to overwrite, which is no obstacle here
    // because each case has a new scratch folder.
    void PutPluginsIn(const QString& folder) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(QStringLiteral(NATURAL_CHAINS_FAKE_PLATFORM_PLUGIN), folder + u"/libfake.so"_s));
        // Taken from the Qt installation that the test runs with, so that installation must
        // include the GIF plugin.
        const QString image = QLibraryInfo::path(QLibraryInfo::PluginsPath) + u"/imageformats/libqgif.so"_s;
        ASSERT_TRUE(QFile::copy(image, folder + u"/libimage.so"_s)) << image.toStdString();
    }

    // Relative entries made absolute in the scratch folder.
    std::string Absolute(const char* entries) const {
        // "a:b" becomes the scratch folder's path with "/a", a colon, and the same path with "/b".
        QStringList absolute;
        for (const QString& entry : QString::fromUtf8(entries).split(u':')) absolute << Path(entry.toUtf8().constData());
        return absolute.join(u':').toStdString();
    }

    // A member, so the values are saved before the test body changes them and restored when the
    // fixture is destroyed.
    SavedEnvironment saved_{{"QT_QPA_PLATFORM_PLUGIN_PATH", "QT_PLUGIN_PATH"}};
    // Deletes the folder and the copied plugins when the fixture goes.
    QTemporaryDir scratch_;
};

TEST_P(AvailablePlatformsTest, FindsThePlatformsWhereQtLooks) {
    const Place& place = GetParam();
    PutPluginsIn(Path(place.folder));
    // These three strings are kept in named variables because setenv and the argument list are
    // given pointers into them; the option's text in particular must live until AvailablePlatforms
    // has read argv.
    const std::string variable = place.qpaPluginPathVariable ? Absolute(place.qpaPluginPathVariable) : "";
    const std::string pluginPath = place.pluginPath ? Absolute(place.pluginPath) : "";
    const std::string option = place.qpaPluginPathOption ? Absolute(place.qpaPluginPathOption) : "";
    // The choice depends on the pointer in the Place, not on the string, so a place without a path
    // leaves the variable unset instead of empty.
    SetOrUnset("QT_QPA_PLATFORM_PLUGIN_PATH", place.qpaPluginPathVariable ? variable.c_str() : nullptr);
    SetOrUnset("QT_PLUGIN_PATH", place.pluginPath ? pluginPath.c_str() : nullptr);
    std::vector<const char*> arguments;
    if (place.qpaPluginPathOption) arguments = {"-platformpluginpath", option.c_str()};
    const std::vector<const char*> argv = CommandLine(arguments);

    const Names available = AvailablePlatforms(static_cast<int>(argv.size()), argv.data());
    const auto has = [&available](const char* name) {
        return std::find(available.begin(), available.end(), name) != available.end();
    };
    // The platform is known by the name in the plugin's metadata, not by the file name libfake.so.
    EXPECT_EQ(has("natural-chains-test"), place.found);
    // Qt's own folder always, and never a plugin of another kind.
    EXPECT_TRUE(has("xcb"));
    EXPECT_TRUE(has("offscreen"));
    EXPECT_FALSE(has("gif"));
    EXPECT_TRUE(std::is_sorted(available.begin(), available.end()));
    // Equal names stand side by side in a sorted list, so comparing neighbours is enough to find a
    // duplicate; this relies on the order checked just before.
    EXPECT_EQ(std::adjacent_find(available.begin(), available.end()), available.end());
}

// The platform plugin path is searched both directly and in its "platforms" subfolder, an entry of
// QT_PLUGIN_PATH only in the subfolder. In the case of option over variable the plugin lies in
// "b", where the variable points, but the option says "a": the option replaces the variable
// instead of adding to it, so the plugin is not found.
INSTANTIATE_TEST_SUITE_P(
    Places, AvailablePlatformsTest,
    testing::Values(
        Place{"InThePlatformPluginPath", "a", "a", nullptr, nullptr, true},
        Place{"InPlatformsUnderThePlatformPluginPath", "a/platforms", "a", nullptr, nullptr, true},
        Place{"InThePlatformPluginPathOption", "a", nullptr, "a", nullptr, true},
        Place{"TheOptionOverTheVariable", "b", "b", "a", nullptr, false},
        Place{"InPlatformsUnderAnEntryOfThePluginPath", "b/platforms", nullptr, nullptr, "a:b", true},
        Place{"NotInAnEntryOfThePluginPathItself", "b", nullptr, nullptr, "a:b", false},
        Place{"NotWhereNothingPoints", "a", nullptr, nullptr, nullptr, false}),
    [](const testing::TestParamInfo<Place>& info) { return std::string(info.param.name); });

// Beside the program, in "platforms", where a Windows program's own platforms usually lie.
TEST(AvailablePlatforms, FindsThoseBesideTheExecutable) {
    SavedEnvironment saved({"QT_QPA_PLATFORM_PLUGIN_PATH", "QT_PLUGIN_PATH"});
    // With both variables unset and no option given, only the folder beside the executable can
    // lead to the fake platform.
    unsetenv("QT_QPA_PLATFORM_PLUGIN_PATH");
    unsetenv("QT_PLUGIN_PATH");
    const QString folder = QStringLiteral(NATURAL_CHAINS_TEST_FOLDER) + u"/platforms"_s;
    // Gone again however the test ends; the other tests that look are never run meanwhile.
    struct Removed {
        QDir dir;
        ~Removed() { dir.removeRecursively(); }
    } removed{QDir(folder)};
    // Clears what an interrupted run may have left; otherwise the copy below would fail on the
    // file that already exists.
    removed.dir.removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(QStringLiteral(NATURAL_CHAINS_FAKE_PLATFORM_PLUGIN), folder + u"/libfake.so"_s));
    const std::vector<const char*> argv = CommandLine({});
    const Names available = AvailablePlatforms(static_cast<int>(argv.size()), argv.data());
    EXPECT_NE(std::find(available.begin(), available.end(), "natural-chains-test"), available.end());
}

// The whole check: only a named platform is looked for.
TEST(NamedPlatformMissing, LooksOnlyWhenAPlatformIsNamed) {
    SavedEnvironment saved({"QT_QPA_PLATFORM"});
    unsetenv("QT_QPA_PLATFORM");
    const std::vector<const char*> nothing = CommandLine({});
    // Nothing is named, so there is nothing to miss and the line is empty.
    EXPECT_EQ(NamedPlatformMissing(static_cast<int>(nothing.size()), nothing.data()), "");
    const std::vector<const char*> xcb = CommandLine({"-platform", "xcb"});
    EXPECT_EQ(NamedPlatformMissing(static_cast<int>(xcb.size()), xcb.data()), "");
    // The same bare command line now names a platform through the variable, so the check has to
    // look.
    setenv("QT_QPA_PLATFORM", "xyz", 1);
    const std::string line = NamedPlatformMissing(static_cast<int>(nothing.size()), nothing.data());
    // Only the beginning is compared, since the platforms listed after it depend on the Qt
    // installation; the next check asks just for "xcb" among them.
    EXPECT_TRUE(line.starts_with("нет платформы «xyz» / no such platform: 'xyz' (there are: ")) << line;
    EXPECT_NE(line.find(" xcb"), std::string::npos) << line;
}

}  // namespace
