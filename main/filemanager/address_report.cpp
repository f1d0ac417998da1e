/*
 * Builds a plain text report by putting real questions to the file manager and running the path
 * functions on fixed samples. It stops early when the file manager is not running, as the later
 * lines need it. Otherwise it writes sample documents to a scratch folder, reads them back and
 * removes the folder, and finally waits for the current setup.
 */
#include "main/filemanager/address_bar.h"
#include "main/filemanager/address_paths.h"
#include "main/filemanager/file_manager_setup.h"
#include "platform/plist/regular_file.h"
#include "platform/port/accessibility.h"
#include "platform/port/file_manager.h"
#include "platform/port/platform.h"
#include "platform/port/screens.h"
#include "platform/port/workspace.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace {

// The conversion cuts the fraction off instead of rounding: 23.9 is shown as 23.
QString whole(double v)
{
    return QString::number(qint64(v));
}

bool isRunning(Workspace* workspace, const QString& id)
{
    if (!workspace) {
        return false;
    }
    for (const AppRef& app : workspace->runningApplications()) {
        // Empty references and applications that have already ended are passed over, so a leftover
        // entry does not count as running.
        if (app && !app->isTerminated() && app->bundleIdentifier() == id) {
            return true;
        }
    }
    return false;
}

} // namespace

QString AddressBar::report()
{
    using namespace AddressPaths;
    Platform& p = platform();
    QString out;
    auto line = [&out](const QString& text) { out += text + QLatin1Char('\n'); };

    const bool trusted = p.accessibility && p.accessibility->isProcessTrusted();
    line(QStringLiteral("trusted: ") + (trusted ? QStringLiteral("true") : QStringLiteral("false")));
    FileManager* fm = p.fileManager;
    // fm is tested first because its id is needed for the second question.
    if (!fm || !isRunning(p.workspace, fm->applicationId())) {
        line(QStringLiteral("The file manager is not running"));
        return out;
    }

    // The port's question waits for its answer on any thread: asked here, as the report runs before
    // any main loop.
    QString error;
    const std::optional<QString> answer = fm->frontFolder(&error);
    const auto window = fm->frontWindow();
    QString folderText;
    // Tested before the answer is looked at, so a folder guessed from a bare title is not reported
    // as a fact. The same flag holds back the breadcrumb line below.
    const bool nameOnly = window && fm->titleNamesFolderOnly(window->title);
    if (nameOnly) {
        // Whatever was found from a name alone may be another folder of that name.
        folderText = QStringLiteral("unknown, the title names the folder only");
    } else if (!answer) {
        setLastError(error);
        folderText = QStringLiteral("The file manager did not answer: ") + lastError();
    } else {
        // An empty answer means the front window shows something other than a folder, unlike no
        // answer, which is an error.
        folderText = answer->isEmpty() ? QStringLiteral("not a folder") : *answer;
    }
    line(QStringLiteral("front window folder: ") + folderText + QStringLiteral("  title: ")
        + (window ? window->title : QStringLiteral("none")));

    const auto menuBar = trusted ? fm->globalMenuBar() : std::nullopt;
    line(QStringLiteral("menus end at: ") + (menuBar ? whole(menuBar->menusEnd) : QStringLiteral("unknown")));

    const QList<ScreenInfo> screens = p.screens ? p.screens->screens() : QList<ScreenInfo>();
    if (!screens.isEmpty()) {
        const ScreenInfo& s = screens.front();
        line(QStringLiteral("screen: ") + whole(s.frame.width()) + QStringLiteral(" wide, menu bar ")
            + whole(s.frame.maxY() - s.visibleFrame.maxY()) + QStringLiteral(" high, notch starts at: ")
            + (menuBar && menuBar->notchStart ? whole(*menuBar->notchStart) : QStringLiteral("no notch")));
    }
    if (answer && !answer->isEmpty() && !nameOnly) {
        QStringList names;
        for (const Crumb& c : parts(*answer, QDir::homePath(), fm->rootName())) {
            names << c.name;
        }
        line(QStringLiteral("parts: ") + names.join(QStringLiteral(" > ")));
    }

    const QString home = QDir::homePath();
    // The lower-case samples exercise the case-insensitive walk, and the last one is meant to show
    // a miss. Base and home are the same here, so a bare name is looked for in home and then under
    // "/".
    for (const QString& probe : { QStringLiteral("~"), QStringLiteral("downloads"),
             QStringLiteral("/applications"), QStringLiteral("nosuchfolder-xyz") }) {
        line(QStringLiteral("resolve ") + probe + QStringLiteral(": ")
            + resolve(probe, home, home).value_or(QStringLiteral("not found")));
    }
    for (const QString& probe : { QStringLiteral("Doc"), QStringLiteral("~/Down"), QStringLiteral("/App") }) {
        line(QStringLiteral("complete ") + probe + QStringLiteral(": ")
            + complete(probe, home, home).value_or(QStringLiteral("nothing")));
    }

    // A fresh random name for each run keeps earlier leftovers out, so freeName starts with the
    // plain name.
    const QString scratch = QDir::tempPath() + QStringLiteral("/malvory-new-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QDir().mkpath(scratch);
    for (const auto& [ext, kind] : { std::pair { QStringLiteral("docx"), NewKind::Word },
             std::pair { QStringLiteral("rtf"), NewKind::RichText } }) {
        const QString path = freeName(QStringLiteral("New"), ext, scratch);
        const QByteArray data = emptyDocument(kind);
        QFile file(path);
        // A failed open is not reported on its own: the file is then missing, and the line says
        // that it does not read back. The byte count is that of the built data, not of the file.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.write(data);
            file.close();
        }
        const RegularFileRead back = readRegularFile(path, 1 << 20);
        const bool readBack = back.outcome == RegularFileRead::Outcome::Read && readsBack(back.bytes, ext);
        line(QStringLiteral("new ") + ext + QStringLiteral(": ") + QString::number(data.size())
            + QStringLiteral(" bytes, reads back: ")
            + (readBack ? QStringLiteral("true") : QStringLiteral("false")));
    }
    // New.docx from the loop above is still there, so this normally shows "New 2.docx". It has to
    // run before the scratch folder is removed.
    line(QStringLiteral("free name: ")
        + QFileInfo(freeName(QStringLiteral("New"), QStringLiteral("docx"), scratch)).fileName());
    QDir(scratch).removeRecursively();

    // The report runs before any main loop, so waiting here for the file manager holds up nothing;
    // the port's answer comes within its own time limit.
    QString setupNow;
    if (p.defaults) {
        FileManagerSetup setup(fm, *p.defaults);
        bool answered = false;
        QEventLoop loop;
        // The callback writes to locals by reference, which works because this function does not
        // go on until it has been called.
        setup.current([&](const QString& text) {
            setupNow = text;
            answered = true;
            loop.quit();
        });
        // The answer may come before current() returns. quit() has no effect on a loop that has
        // not started, so running it then would wait for good.
        if (!answered) {
            loop.exec();
        }
    }
    // The value stays blank when there are no defaults to read the setup from.
    line(QStringLiteral("finder setup now: ") + setupNow);
    return out;
}
