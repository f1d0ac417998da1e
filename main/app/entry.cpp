#include "main/app/entry.h"

#include "main/app/app_delegate.h"
#include "main/app/film_shell.h"
#include "main/app/shell_instances.h"
#include "main/app/switcher_deps.h"
#include "main/bar/tray/weather.h"
#include "main/core/localization.h"
#include "main/core/panel_paint.h"
#include "main/core/search_scope.h"
#include "main/core/text_paste.h"
#include "main/filemanager/address_bar.h"
#include "main/filemanager/file_manager_setup.h"
#include "main/settings/film_commands.h"
#include "main/settings/film_mode.h"
#include "main/settings/settings_window.h"
#include "main/settings/updates.h"
#include "main/snap/snap_geometry.h"
#include "main/start/web_search.h"
#include "main/switch/switcher.h"
#include "platform/port/atomic_file.h"
#include "platform/port/distributed_notifications.h"
#include "platform/port/platform.h"
#include "platform/port/scheduler.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

const QString kFilming = QStringLiteral("--filming");
const QString kFilmingCheck = QStringLiteral("--filming-check");
const QString kStringsCheck = QStringLiteral("--strings-check");
const QString kUpdateCheckTest = QStringLiteral("--update-check-test");
const QString kSnapGeometryTest = QStringLiteral("--snap-geometry-test");
const QString kSearchScopeTest = QStringLiteral("--search-scope-test");
const QString kSettingsFitCheck = QStringLiteral("--settings-fit-check");
const QString kAddressBarReport = QStringLiteral("--addressbar-report");
const QString kSwitcherReport = QStringLiteral("--switcher-report");

void printLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

int exitStatus(bool passed)
{
    std::fflush(stdout);
    return passed ? 0 : 1;
}

// Qt ends the process with abort() when it cannot reach a display (none set, or one that does not
// answer): a clear line and an error status instead. Only while the application object is made.
void refuseWithoutDisplay(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtFatalMsg) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return;
    }
    const QByteArray line = (QStringLiteral("Malvory cannot reach a display (") + message.trimmed()
        + QStringLiteral("). Malvory was not started.\n"))
                                .toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(nullptr);
    // Nothing of the program exists yet; the half-made application object is never unwound.
    std::exit(1);
}

struct DisplayGuard {
    DisplayGuard() { qInstallMessageHandler(refuseWithoutDisplay); }
    void release() { qInstallMessageHandler(nullptr); }
};

// The settings window's reach into the subsystems above it: the search engines' names always, the
// weather and the file manager's set-up once the shell runs.
void handSettingsWindowItsShell(bool running)
{
    SettingsWindow::Shell& shell = SettingsWindow::shared().shell;
    shell.searchEngineNames = [] {
        QStringList names;
        for (const WebSearch::Engine& engine : WebSearch::engines()) {
            names.append(engine.name);
        }
        return names;
    };
    if (running) {
        shell.refreshWeather = [] { Weather::shared().refresh(); };
        shell.setUpFileManager = [] { FileManagerSetup::shared().ask(); };
    }
}

int normalStart(int& argc, char** argv)
{
    DisplayGuard guard;
    QApplication app(argc, argv);
    guard.release();
    ShellLook::applyToApplication();
    // A shell has no last window whose closing would end it.
    app.setQuitOnLastWindowClosed(false);
    // Every text field pastes without waiting for the clipboard's owner.
    const TextPasteFilter textPaste([] { return hasPlatform() ? platform().clipboard : nullptr; });
    AppDelegate delegate;
    delegate.makeInstances(assemblePlatform());
    handSettingsWindowItsShell(true);
    Entry::prepareApplication(filming());
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
        [&delegate] { delegate.applicationWillTerminate(); });
    platform().scheduler->post([&delegate] { delegate.applicationDidFinishLaunching(); });
    const int status = app.exec();
    // The components' windows go while the application object lives; it goes before the statics.
    delegate.tearDown();
    return status;
}

// A report describes the desktop the user has, with the settings the user chose: without a desktop
// there is nothing true to write, which the user is told, instead of a report of an imagined one.
int report(int& argc, char** argv, const Entry::Dispatch& what)
{
    // The report looks at other programs' windows; it opens none of its own.
    QCoreApplication app(argc, argv);
    QString why;
    Platform* p = assembleReportPlatform(&why);
    if (!p) {
        const QByteArray line
            = (Entry::noDesktopText(
                   what.action == Entry::Action::SwitcherReport ? kSwitcherReport : kAddressBarReport, why)
                + QLatin1Char('\n'))
                  .toLocal8Bit();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
        return 1;
    }
    ShellInstances instances(*p, PlatformUse::Tool);
    Entry::writeReport(what.reportPath,
        what.action == Entry::Action::SwitcherReport ? shellSwitcherReport() : AddressBar::report());
    return 0;
}

} // namespace

QString Entry::noDesktopText(const QString& flag, const QString& why)
{
    return QStringLiteral("Malvory found no desktop to report on (") + why + QStringLiteral("); ") + flag
        + QStringLiteral(" wrote nothing.");
}

const QStringList& Entry::knownFlags()
{
    static const QStringList flags = [] {
        QStringList f { kFilming, kFilmingCheck, kStringsCheck, kUpdateCheckTest, kSnapGeometryTest,
            kSearchScopeTest, kSettingsFitCheck, kAddressBarReport, kSwitcherReport };
        std::sort(f.begin(), f.end()); // QString compares UTF-16 units: code-point order for these
        return f;
    }();
    return flags;
}

QString Entry::helpText()
{
#ifdef Q_OS_LINUX
    return QStringLiteral("Malvory is a desktop shell: start it with `malvory` in your X session. Flags: ")
#else
    return QStringLiteral("Malvory is an app: open it with `open Malvory.app`. Flags: ")
#endif
        + knownFlags().join(u' ');
}

QString Entry::rejectionText(const QString& argument)
{
    return QStringLiteral("Unknown option ") + argument + QStringLiteral(". Malvory was not started.");
}

Entry::ArgumentCheck Entry::checkArguments(const QStringList& arguments)
{
    for (const QString& a : arguments) {
        if (a == QStringLiteral("-h")) {
            return { ArgumentCheck::Outcome::Help, {} };
        }
        if (!a.startsWith(QStringLiteral("--")) || knownFlags().contains(a)) {
            continue;
        }
        if (a == QStringLiteral("--help")) {
            return { ArgumentCheck::Outcome::Help, {} };
        }
        return { ArgumentCheck::Outcome::Reject, a };
    }
    return {};
}

Entry::Dispatch Entry::dispatch(const QStringList& arguments)
{
    const QList<QPair<QString, Action>> tests {
        { kFilmingCheck, Action::FilmingCheck },
        { kStringsCheck, Action::StringsCheck },
        { kUpdateCheckTest, Action::UpdateCheckTest },
        { kSnapGeometryTest, Action::SnapGeometryTest },
        { kSearchScopeTest, Action::SearchScopeTest },
        { kSettingsFitCheck, Action::SettingsFitCheck },
    };
    for (const auto& [flag, action] : tests) {
        if (arguments.contains(flag)) {
            return { action, {} };
        }
    }
    for (const auto& [flag, action] : { qMakePair(kAddressBarReport, Action::AddressBarReport),
             qMakePair(kSwitcherReport, Action::SwitcherReport) }) {
        const qsizetype at = arguments.indexOf(flag);
        if (at >= 0 && at + 1 < arguments.size()) {
            return { action, arguments[at + 1] };
        }
    }
    return {};
}

void Entry::prepareApplication(bool filming)
{
    setActivationPolicy(filming ? ActivationPolicy::Regular : ActivationPolicy::Accessory);
    if (!filming) {
        return;
    }
    // Commands are taken only from the user's own programs: any program on the bus could post one.
    if (DistributedNotifications* center = platform().distributedNotifications) {
        center->observeSameUser(QStringLiteral("malvory.film.switcher"), filmSwitcherHandler);
    }
    wireFilmShell();
    FilmCommands::install();
}

void Entry::writeReport(const QString& path, const QString& text)
{
    QString ignored;
    writeFileAtomically(path, text.toUtf8(), 0644, &ignored);
}

int malvoryMain(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const Entry::ArgumentCheck check = Entry::checkArguments(arguments);
    if (check.outcome == Entry::ArgumentCheck::Outcome::Help) {
        printLine(Entry::helpText());
        return 0;
    }
    if (check.outcome == Entry::ArgumentCheck::Outcome::Reject) {
        printLine(Entry::rejectionText(check.argument));
        return 2;
    }

    const Entry::Dispatch what = Entry::dispatch(arguments);
    switch (what.action) {
    case Entry::Action::NormalStart:
        return normalStart(argc, argv);
    case Entry::Action::SettingsFitCheck: {
        DisplayGuard guard;
        QApplication app(argc, argv);
        guard.release();
        assemblePlatform(PlatformUse::Tool);
        handSettingsWindowItsShell(false);
        return exitStatus(SettingsWindow::shared().fitCheck());
    }
    default:
        break;
    }

    if (what.action == Entry::Action::AddressBarReport || what.action == Entry::Action::SwitcherReport) {
        return report(argc, argv, what);
    }

    // The checks need no windows: no display either.
    QCoreApplication app(argc, argv);
    ShellInstances instances(assemblePlatform(PlatformUse::Tool), PlatformUse::Tool);
    switch (what.action) {
    case Entry::Action::FilmingCheck:
        printLine(filming() ? QStringLiteral("filming on") : QStringLiteral("filming off"));
        return 0;
    case Entry::Action::StringsCheck:
        return exitStatus(Loc::selfTest());
    case Entry::Action::UpdateCheckTest:
        return exitStatus(Updates::selfTest());
    case Entry::Action::SnapGeometryTest:
        return exitStatus(SnapGeometry::selfTest());
    case Entry::Action::SearchScopeTest:
        return exitStatus(SearchScope::selfTest());
    case Entry::Action::AddressBarReport:
    case Entry::Action::SwitcherReport:
    case Entry::Action::SettingsFitCheck:
    case Entry::Action::NormalStart:
        break;
    }
    return 0;
}
