// SPDX-License-Identifier: GPL-3.0-or-later
#include "environment_check.h"
#include "toolkit_options.h"
#include "qt_compat.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#if defined(_WIN32)
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// What Qt's platform plugins declare they implement; the version after it may change.
const QLatin1String kPlatformPluginIid("org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface");

// A value as given, but on one line: control characters would break it.
std::string OneLine(std::string_view text) {
    std::string line(text);
    // The cast keeps bytes of 0x80 and above, which make up UTF-8's Cyrillic letters, out of the
    // test: where char is signed they are negative and would all turn into '?'.
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; };
    std::replace_if(line.begin(), line.end(), control, '?');
    return line;
}

// The entries of a list separated by ';', without the empty ones, as Qt reads its lists.
std::vector<std::string_view> Entries(std::string_view list) {
    // The views point into the caller's text, so that text must outlive them.
    std::vector<std::string_view> entries;
    while (!list.empty()) {
        const std::string_view entry = list.substr(0, list.find(';'));
        // Steps over the entry and its ';', while min() covers the last entry, which has none.
        // From "wayland;xcb" the first turn removes 7 + 1 characters, the second min(3, 4) = 3,
        // and the empty list ends the loop.
        list.remove_prefix(std::min(list.size(), entry.size() + 1));
        if (!entry.empty()) entries.push_back(entry);
    }
    return entries;
}

// Puts each name between `open` and `close`: xcb and wayland with "'" on both sides give 'xcb',
// 'wayland'. Names pass through OneLine, so the message stays on one line whatever they hold.
std::string Joined(const std::vector<std::string>& names, std::string_view open, std::string_view close) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) text += ", ";
        text.append(open).append(OneLine(name)).append(close);
    }
    return text;
}

#if defined(_WIN32)
QString ExecutableFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A result equal to MAX_PATH means the path was cut short, so it counts as a failure.
    // PlatformPluginFolders skips the empty folder this returns.
    if (length == 0 || length == MAX_PATH) return {};
    return QFileInfo(QString::fromWCharArray(path, static_cast<qsizetype>(length))).absolutePath();
}
#else
// The link is resolved to the real executable, so starting the program through a symbolic link
// still gives the folder where the binary lies.
QString ExecutableFolder() { return QFileInfo(u"/proc/self/exe"_s).canonicalPath(); }
#endif

// Where Qt looks for platform plugins: the plugin folder of the command line or of
// QT_QPA_PLATFORM_PLUGIN_PATH (which Qt adds to the library paths too), then "platforms" in
// each library path: those of QT_PLUGIN_PATH, Qt's own and the executable's folder.
QStringList PlatformPluginFolders(int argc, const char* const* argv) {
    QStringList folders;
    QStringList libraryPaths;
    // The environment is used only when the option is absent: an option given with an empty value
    // still wins and then adds no folder.
    const std::string pluginPath =
        QtOptionValue(argc, argv, "platformpluginpath").value_or(EnvironmentValue("QT_QPA_PLATFORM_PLUGIN_PATH"));
    if (!pluginPath.empty()) {
        folders.append(QString::fromLocal8Bit(pluginPath.c_str()));
        // The folder is searched twice, as it stands and, by the loop below, with "/platforms"
        // after it.
        libraryPaths.append(folders.back());
    }
    // Splitting an unset or empty variable yields one empty entry. The loop below must skip it, or
    // "/platforms" at the root of the file system would be searched.
    libraryPaths += QString::fromLocal8Bit(EnvironmentValue("QT_PLUGIN_PATH").c_str()).split(QDir::listSeparator());
    libraryPaths.append(QtPluginsFolder());
    libraryPaths.append(ExecutableFolder());
    for (const QString& path : libraryPaths)
        if (!path.isEmpty()) folders.append(path + u"/platforms"_s);
    return folders;
}

// Adds the names one plugin declares under "Keys", of which it may have several. Plugins of
// another kind are passed over by their IID, and a missing or mistyped field reads as empty, so
// odd metadata adds nothing.
void AddPlatformNames(const QJsonObject& metaData, std::set<std::string>& names) {
    if (!metaData.value(QLatin1String("IID")).toString().startsWith(kPlatformPluginIid)) return;
    for (const QJsonValue key : metaData.value(QLatin1String("MetaData")).toObject().value(QLatin1String("Keys")).toArray())
        if (const QString name = key.toString(); !name.isEmpty()) names.insert(name.toStdString());
}

}  // namespace

std::string ScaleFactorFault(std::string_view factor) {
    // As Qt reads it: a number in the C locale, spaces around it allowed, "nan" and "inf" too.
    bool ok = false;
    // The size is passed because a string_view need not end in a zero byte: it may be one entry in
    // the middle of a longer list.
    const double value = QString::fromLocal8Bit(factor.data(), static_cast<qsizetype>(factor.size())).toDouble(&ok);
    // The isfinite test has to be here: nan compares false with everything, so it would pass both
    // this sign test and the range test below.
    if (!ok || !std::isfinite(value) || value <= 0) return "is not a positive number";
    // Both bounds are themselves allowed: 0.1 and 10 pass, 0.05 and 10.5 do not.
    if (value < kLeastScaleFactor || value > kGreatestScaleFactor)
        return "is outside the range " + QString::number(kLeastScaleFactor).toStdString() + " to " +
               QString::number(kGreatestScaleFactor).toStdString();
    return {};
}

std::optional<std::string> ScaleFactorIgnored(std::string_view value) {
    // Caught before ScaleFactorFault, which would call an empty value "not a positive number" and
    // leave a message with nothing after the '='.
    if (value.empty()) return "QT_SCALE_FACTOR is set but empty; it is ignored";
    if (const std::string fault = ScaleFactorFault(value); !fault.empty())
        return "QT_SCALE_FACTOR=" + OneLine(value) + " " + fault + "; it is ignored";
    return std::nullopt;
}

std::optional<std::string> ScreenScaleFactorsIgnored(std::string_view value) {
    // An entry's factor follows its last '=', unless that is its first character.
    for (const std::string_view entry : Entries(value)) {
        // "HDMI-1=2" has its '=' at 6 and gives "2"; "1.5" has none and is the factor itself. "=2"
        // stays whole and "HDMI-1=" gives an empty factor, so both are refused as no number.
        const auto equals = entry.rfind('=');
        const std::string_view factor = equals != std::string_view::npos && equals > 0 ? entry.substr(equals + 1) : entry;
        if (const std::string fault = ScaleFactorFault(factor); !fault.empty())
            return "QT_SCREEN_SCALE_FACTORS=" + OneLine(value) + ": '" + OneLine(factor) + "' " + fault + "; it is ignored";
    }
    return std::nullopt;
}

std::vector<std::string> IgnoreUnusableScaleFactors() {
    std::vector<std::string> lines;
    // `refusal` is one of the two checks above. It returns a line of its own, built before
    // qunsetenv, after which `value` may no longer be read.
    const auto ignore = [&lines](const char* name, auto refusal) {
        const char* value = std::getenv(name);
        // An unset variable says nothing, unlike one set to an empty value, which goes to the
        // check.
        if (value == nullptr) return;
        if (auto line = refusal(value)) {
            lines.push_back(std::move(*line));
            qunsetenv(name);
        }
    };
    ignore("QT_SCALE_FACTOR", ScaleFactorIgnored);
    ignore("QT_SCREEN_SCALE_FACTORS", ScreenScaleFactorsIgnored);
    return lines;
}

std::optional<std::vector<std::string>> NamedPlatforms(int argc, const char* const* argv) {
    std::optional<std::string> list = QtOptionValue(argc, argv, "platform");
    // An empty value on the command line is still a choice: the environment is not consulted, and
    // the result is an empty list, not nullopt. PlatformMissing then reports that no platform is
    // named.
    if (!list) {
        list = EnvironmentValue("QT_QPA_PLATFORM");
        if (list->empty()) return std::nullopt;
    }
    std::vector<std::string> names;
    // "xcb:option" becomes "xcb"; without a ':' the whole entry is the name. The names are copied,
    // since the entries point into the local `list`.
    for (const std::string_view entry : Entries(*list)) names.emplace_back(entry.substr(0, entry.find(':')));
    return names;
}

std::vector<std::string> AvailablePlatforms(int argc, const char* const* argv) {
    // The set gives the sorted order and drops names found twice, as happens when two library
    // paths lead to the same folder.
    std::set<std::string> names;
    // A static Qt, as on Windows, links its platforms into the executable.
    for (const QStaticPlugin& plugin : QPluginLoader::staticPlugins()) AddPlatformNames(plugin.metaData(), names);
    // A folder that does not exist lists no files, so the guessed paths need no check of their
    // own.
    for (const QString& folder : PlatformPluginFolders(argc, argv)) {
        for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files)) {
            if (!QLibrary::isLibrary(file.fileName())) continue;
            // Read from the file, not loaded.
            AddPlatformNames(QPluginLoader(file.absoluteFilePath()).metaData(), names);
        }
    }
    return {names.begin(), names.end()};
}

std::string PlatformMissing(const std::vector<std::string>& named, const std::vector<std::string>& available) {
    for (const std::string& name : named) {
        // `named` holds bytes in the local encoding, as the command line or environment gave them,
        // while `available` holds UTF-8 from toStdString. Each is therefore converted its own way
        // before they are compared.
        const QString wanted = QString::fromLocal8Bit(name.data(), static_cast<qsizetype>(name.size()));
        for (const std::string& there : available)
            if (wanted.compare(QString::fromStdString(there), Qt::CaseInsensitive) == 0) return {};
    }
    const std::string there = available.empty() ? "there are none" : "there are: " + Joined(available, "", "");
    // Reached when the list was given but had no entries in it, such as ";".
    if (named.empty()) return "не названа ни одна платформа / no platform is named (" + there + ")";
    if (named.size() == 1)
        return "нет платформы " + Joined(named, "«", "»") + " / no such platform: " + Joined(named, "'", "'") + " (" +
               there + ")";
    return "нет ни одной из платформ " + Joined(named, "«", "»") + " / none of the platforms " + Joined(named, "'", "'") +
           " exists (" + there + ")";
}

std::string NamedPlatformMissing(int argc, const char* const* argv) {
    const auto named = NamedPlatforms(argc, argv);
    // No platform named is different from an empty list: here Qt chooses by itself, and the plugin
    // folders are not read at all.
    if (!named) return {};
    return PlatformMissing(*named, AvailablePlatforms(argc, argv));
}

namespace {

bool IsWayland(const std::string& name) {
    const QString platform = QString::fromStdString(name);
    return platform.compare(u"wayland"_s, Qt::CaseInsensitive) == 0 ||
           platform.compare(u"wayland-egl"_s, Qt::CaseInsensitive) == 0;
}

}  // namespace

WaylandSession WaylandSessionOf(int argc, const char* const* argv) {
    WaylandSession session;
    session.named = NamedPlatforms(argc, argv);
    // For these two being set is enough, even to an empty value, while DISPLAY below must hold
    // something.
    session.waylandDisplay = std::getenv("WAYLAND_DISPLAY") != nullptr || std::getenv("WAYLAND_SOCKET") != nullptr;
    session.xDisplay = !EnvironmentValue("DISPLAY").empty() || QtOptionValue(argc, argv, "display").has_value();
    return session;
}

bool OnlyThroughWayland(const WaylandSession& session) {
    // all_of is true for an empty list, hence the first test. Named platforms decide regardless of
    // the displays: "wayland;xcb" gives false, because xcb may still serve.
    if (session.named) return !session.named->empty() && std::all_of(session.named->begin(), session.named->end(), IsWayland);
    return session.waylandDisplay && !session.xDisplay;
}

std::string WaylandUnusable(const WaylandSession& session, const std::vector<std::string>& available) {
    if (!OnlyThroughWayland(session)) return {};
    // The plugin is checked before the compositor: without it, whether the compositor answers
    // makes no difference.
    if (std::none_of(available.begin(), available.end(), IsWayland)) {
        // Named, it is said as a platform that is not there (PlatformMissing).
        if (session.named) return {};
        return "сеанс Wayland без X-сервера, а платформа Qt для Wayland не установлена (пакет qt6-wayland) / a Wayland "
               "session without an X server (DISPLAY is not set), and Qt's Wayland platform is not installed "
               "(package qt6-wayland)";
    }
    // This is false by default, and WaylandSessionOf does not set it. The caller must fill in
    // `compositor` and `compositorReachable` first, or a working session is reported as
    // unreachable.
    if (session.compositorReachable) return {};
    const std::string compositor = OneLine(session.compositor);
    return "нет дисплея — не удалось подключиться к композитору Wayland «" + compositor +
           "» / no display: cannot connect to the Wayland compositor '" + compositor + "'";
}

CommandLineRequest RequestOnCommandLine(int argc, const char* const* argv) {
    QCommandLineParser parser;
    // Qt's way: "-platform" is one option, not six letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption usage(QStringList{u"h"_s, u"help"_s});
    const QCommandLineOption version(QStringList{u"v"_s, u"version"_s});
    parser.addOption(usage);
    parser.addOption(version);
    // Registered with a value name, each of these options takes the argument after it as its
    // value. Otherwise a "-h" standing there would be read as a request for help.
    for (const std::string_view option : kQtValueOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(option.data(), static_cast<qsizetype>(option.size())),
                                            QString(), u"value"_s));
    // The program's own name goes in as the first element, because parse() expects it there and
    // skips it.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    // Whatever else is there is ignored: unknown options only make parse() return false.
    parser.parse(arguments);
    // With both requests on the command line, usage wins over version, whatever their order.
    if (parser.isSet(usage)) return CommandLineRequest::Usage;
    if (parser.isSet(version)) return CommandLineRequest::Version;
    return CommandLineRequest::Window;
}

std::string UsageText() {
    return "Использование / usage: natural-chains [-h | --help] [-v | --version]\n"
           "\n"
           "«Действия с натуральными числами»: цепочки вычислений для младших школьников.\n"
           "Пока окно открыто, экран работает в режиме 1600 × 900; при выходе программа\n"
           "возвращает прежний режим. Других параметров нет (параметры Qt, например -platform,\n"
           "действуют как обычно). Подробнее: man natural-chains.\n"
           "\n"
           "Chains of calculations with natural numbers, for primary-school pupils. While the\n"
           "window is open the screen runs at 1600 x 900; the program puts the previous mode\n"
           "back when it ends. It takes no other options (Qt's own, such as -platform, work as\n"
           "usual). More in man natural-chains.\n"
           "\n"
           "  -h, --help     этот текст и выход / print this text and exit\n"
           "  -v, --version  версия и выход / print the version and exit\n";
}

// The pieces are joined at compile time, so the build must define NATURAL_CHAINS_VERSION as a
// quoted string literal.
std::string VersionText() { return "natural-chains " NATURAL_CHAINS_VERSION "\n"; }
