/*
 * Keeps the user's update choices in the settings store and drives one updater from them.
 * startWatching() builds the updater, and apply() copies the stored choices into it after each
 * change. The updater answers through UpdateDriver, which stores the offered version and keeps a
 * waiting install action until the timer or the away observer finds that it may run. UpdateRow and
 * menuItem() read that state back through available(), so a change to it is followed by
 * UpdateRow::refresh(). The self-test checks version comparison and the framework's reported
 * configuration without starting an updater.
 */
#include "main/settings/updates.h"

#include "main/core/localization.h"
#include "main/core/settings.h"
#include "platform/port/app_info.h"
#include "platform/port/platform.h"
#include "platform/port/scheduler.h"
#include "platform/port/settings_store.h"
#include "platform/port/url_opener.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

namespace {

const QString kDownloadPage = QStringLiteral("https://malvory.org/download?ref=app");
constexpr double kIdleSeconds = 120.0;

// The running updater and what lives with it; none until startWatching() succeeds.
struct Watch {
    std::unique_ptr<Updater> controller;
    // Meaningful only while hasTimer is true; the flag, not the value 0, says whether there is
    // something to cancel. The away pair works the same way.
    TimerId timer = 0;
    bool hasTimer = false;
    ObserverId away = 0;
    bool hasAway = false;
    Platform* platform = nullptr; // the desktop the timer and the observer belong to
};

Watch& watch()
{
    static Watch w;
    return w;
}

UpdateFramework* framework()
{
    // Looked up on each call, so nothing here holds a framework pointer from an earlier platform.
    return hasPlatform() ? platform().updateFramework : nullptr;
}

std::optional<QString> storedLatest()
{
    // A stored value that is not a string counts as no version, so available() offers nothing for
    // it.
    const std::optional<plist::Value> value = Settings::d().object(Updates::latestKey);
    if (!value || !value->isString()) {
        return std::nullopt;
    }
    return value->asString();
}

bool storedAuto()
{
    const std::optional<plist::Value> value = Settings::d().object(Updates::autoKey);
    // An absent value means off. Unlike the check choice, a stored value of any type goes through
    // Settings::readBool.
    return value && Settings::readBool(*value);
}

bool decodesTo32Bytes(const QString& key)
{
    return UpdateKeys::decode(key).has_value();
}

// What the signing key looks like: a real key has 44 characters and is no placeholder.
bool looksReal(const QString& key)
{
    // Base64 turns each started group of 3 bytes into 4 characters: 32 bytes make 11 groups, hence
    // 44 characters with padding.
    return !key.contains(QStringLiteral("PLACEHOLDER")) && key.size() == 44;
}

// Passes the choices to the updater; each setting only when it differs.
void apply()
{
    Updater* updater = watch().controller.get();
    if (!updater) {
        return;
    }
    const bool checks = Updates::enabled();
    // Downloading depends on checking: with checks off and a stored "install without asking", the
    // updater gets false for both, while the stored choice stays for when checks return.
    const bool downloads = checks && storedAuto();
    if (updater->automaticChecks() != checks) {
        updater->setAutomaticChecks(checks);
    }
    if (updater->automaticDownloads() != downloads) {
        updater->setAutomaticDownloads(downloads);
    }
    if (updater->sendsSystemProfile()) {
        updater->setSendsSystemProfile(false);
    }
}

// A feed the release build names, or the test build's own on the loopback host with a port.
bool feedIsOurs(const UpdateInfo& info)
{
    // The emptiness test matters because an empty feed would otherwise equal an empty release feed
    // and pass.
    if (!info.releaseFeed.isEmpty() && info.feed == info.releaseFeed) {
        return true;
    }
    const QUrl url(info.feed, QUrl::StrictMode);
    // port() gives -1 when the address names no port, so only an explicit one passes. The host is
    // compared as text, so "localhost" fails.
    return url.isValid() && url.scheme() == QStringLiteral("http")
        && url.host() == QStringLiteral("127.0.0.1") && url.port() > 0;
}

} // namespace

QString Updates::current()
{
    // A missing platform, missing application info and an empty version all end in "0", so callers
    // always have text to compare and show.
    const QString version = hasPlatform() && platform().appInfo ? platform().appInfo->version() : QString();
    return version.isEmpty() ? QStringLiteral("0") : version;
}

bool Updates::hasRealKey()
{
    UpdateFramework* f = framework();
    return f && decodesTo32Bytes(f->info().signingKey);
}

bool Updates::active()
{
    return watch().controller != nullptr;
}

bool Updates::enabled()
{
    const std::optional<plist::Value> value = Settings::d().object(checkKey);
    // Only a stored Bool false turns checking off; a string or a number under the key leaves it
    // on.
    return !value || !value->isBool() || *value->asBool();
}

void Updates::setEnabled(bool on)
{
    // Stored first, because apply() reads the choice back from the settings rather than taking it
    // as an argument.
    Settings::d().set(checkKey, on);
    apply();
    Updater* updater = watch().controller.get();
    // A check already under way is left to finish instead of starting a second one.
    if (on && updater && !updater->checking()) {
        updater->checkInBackground();
    }
    UpdateRow::shared().refresh();
}

bool Updates::installsByItself()
{
    return storedAuto();
}

void Updates::setInstallsByItself(bool on)
{
    Settings::d().set(autoKey, on);
    apply();
    UpdateRow::shared().refresh();
}

std::optional<QString> Updates::available()
{
    if (!enabled()) {
        return std::nullopt;
    }
    const std::optional<QString> latest = storedLatest();
    // Compared on every call because the stored version outlives an update: after 1.0.7 is
    // installed, a stored 1.0.7 is no longer newer and the offer disappears by itself.
    if (!latest || !isNewer(*latest, current())) {
        return std::nullopt;
    }
    return latest;
}

bool Updates::isVersion(const QString& text)
{
    return UpdateVersions::isVersion(text);
}

bool Updates::isNewer(const QString& a, const QString& than)
{
    return UpdateVersions::isNewer(a, than);
}

void Updates::startWatching()
{
    Watch& w = watch();
    // Makes repeated calls harmless: a second timer or observer would overwrite the first one's
    // identifier, and stopWatching() could no longer cancel it.
    if (w.controller) {
        return;
    }
    // Without a real key nothing could be verified: no updater runs, the shell works on.
    if (!hasRealKey()) {
        return;
    }
    // framework() cannot be null here, since hasRealKey() is false without one. If no updater is
    // made, the state stays empty and a later call tries again.
    w.controller = framework()->makeUpdater(UpdateDriver::shared());
    if (!w.controller) {
        return;
    }
    w.controller->setUserAgent(QStringLiteral("Malvory"));
    // The stored choices are in place before the updater starts. The second call after start()
    // writes only values that differ by then.
    apply();
    w.controller->start();
    apply();
    w.platform = &platform();
    if (Scheduler* scheduler = platform().scheduler) {
        // The timer runs whether or not an update waits; install() tests all its conditions on
        // each tick and returns early when one is missing.
        w.timer = scheduler->every(
            60.0, 0.0, [] { UpdateDriver::shared().installIfIdle(); }, TimerMode::Common);
        w.hasTimer = true;
    }
    if (SessionActivity* activity = platform().sessionActivity) {
        w.away = activity->observeAway([] { UpdateDriver::shared().installWhileAway(); });
        w.hasAway = true;
    }
}

void Updates::stopWatching()
{
    Watch& w = watch();
    // The identifiers mean something only to the platform that issued them. After a switch to
    // another platform they are dropped, as cancelling there could hit an unrelated timer or
    // observer.
    if (w.platform && hasPlatform() && &platform() == w.platform) {
        if (w.hasTimer && platform().scheduler) {
            platform().scheduler->cancel(w.timer);
        }
        if (w.hasAway && platform().sessionActivity) {
            platform().sessionActivity->removeObserver(w.away);
        }
    }
    // Assigning an empty Watch destroys the updater and resets the flags, so startWatching() can
    // run again.
    w = Watch();
    UpdateDriver::shared().installNow = nullptr;
}

void Updates::showWindow()
{
    if (Updater* updater = watch().controller.get()) {
        updater->checkByUser();
        return;
    }
    if (hasPlatform() && platform().urlOpener) {
        platform().urlOpener->openUrl(kDownloadPage);
    }
}

QAction* Updates::menuItem(QObject* parent)
{
    const std::optional<QString> latest = available();
    if (!latest) {
        return nullptr;
    }
    auto* item = new QAction(QIcon::fromTheme(QStringLiteral("software-update-available")),
        LF(QStringLiteral("Malvory %@ is available…"), *latest), parent);
    // The receiver is the shared row, which works without its view having been built; the action
    // itself belongs to parent.
    QObject::connect(item, &QAction::triggered, &UpdateRow::shared(), &UpdateRow::download);
    return item;
}

QStringList Updates::selfTestLines(bool* passed)
{
    // Without a framework the checks run on a default UpdateInfo, so the version cases still give
    // their results.
    const UpdateInfo info = framework() ? framework()->info() : UpdateInfo();
    const auto newer
        = [](const char* a, const char* b) { return isNewer(QString::fromUtf8(a), QString::fromUtf8(b)); };
    const auto version = [](const QString& text) { return isVersion(text); };
    const bool realKey = decodesTo32Bytes(info.signingKey);
    // The version cases pin comparison by number, part by part: as text, 1.0.10 would sort before
    // 1.0.9. They also pin that a missing part equals zero, so 1.1 and 1.1.0 are the same version.
    const QList<QPair<QString, bool>> cases {
        { QStringLiteral("1.0.7 is newer than 1.0.6"), newer("1.0.7", "1.0.6") },
        { QStringLiteral("1.0.10 is newer than 1.0.9"), newer("1.0.10", "1.0.9") },
        { QStringLiteral("1.1 is newer than 1.0.6"), newer("1.1", "1.0.6") },
        { QStringLiteral("2.0 is newer than 1.9.9"), newer("2.0", "1.9.9") },
        { QStringLiteral("1.0.6 is not newer than itself"), !newer("1.0.6", "1.0.6") },
        { QStringLiteral("1.0.5 is not newer than 1.0.6"), !newer("1.0.5", "1.0.6") },
        { QStringLiteral("1.1 is not newer than 1.1.0"), !newer("1.1", "1.1.0") },
        { QStringLiteral("words are not a version"),
            !version(QStringLiteral("latest")) && !newer("latest", "1.0.6") },
        { QStringLiteral("a web address is not a version"),
            !version(QStringLiteral("1.0.7 https://example.com/malvory.deb")) },
        { QStringLiteral("an empty part is not a version"),
            !version(QStringLiteral("1..7")) && !version(QString()) && !version(QStringLiteral("1.0.")) },
        { QStringLiteral("a very long number is not a version"), !version(QStringLiteral("1.0.1234567")) },
        { QStringLiteral("non-ASCII digits are not a version"),
            !version(QStringLiteral("1.0.") + QChar(0x0667)) },
        { QStringLiteral("updates come from ")
                + (info.feed.isEmpty() ? QStringLiteral("no feed") : info.feed),
            feedIsOurs(info) },
        { QStringLiteral("system profiling is off"), info.sendsSystemProfile == false },
        { QStringLiteral("installing without asking is off until the customer chooses it"),
            info.installsWithoutAsking == false },
        { QStringLiteral("updates are checked against our key before they are unpacked"),
            info.verifiesBeforeUnpacking == true },
        { QStringLiteral("the update framework is built into the program"),
            !info.frameworkFile.isEmpty() && info.frameworkFile == info.programFile },
        { QStringLiteral("a placeholder key keeps the updater off, a real key allows it"),
            realKey == looksReal(info.signingKey) },
    };
    QStringList lines;
    lines << QStringLiteral("    updater: ")
            + (realKey ? QStringLiteral("on (real key)")
                       : QStringLiteral("off (placeholder key, as in every local build)"))
            + QStringLiteral(" · ")
            + (info.frameworkName.isEmpty() ? QStringLiteral("?") : info.frameworkName) + u' '
            + info.frameworkVersion.value_or(QStringLiteral("?"));
    bool all = true;
    for (const auto& [label, ok] : cases) {
        lines << (ok ? QStringLiteral("ok  ") : QStringLiteral("FAIL")) + u' ' + label;
        // One failure keeps the result false, yet the loop goes on so that every case gets its
        // line.
        all = all && ok;
    }
    if (passed) {
        *passed = all;
    }
    return lines;
}

bool Updates::selfTest()
{
    bool passed = false;
    // The range expression is evaluated once, before the first pass, so passed already holds the
    // final result while the lines are printed.
    for (const QString& line : selfTestLines(&passed)) {
        const QByteArray bytes = line.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    }
    std::fflush(stdout);
    return passed;
}

// ---- UpdateDriver ----

UpdateDriver& UpdateDriver::shared()
{
    static UpdateDriver driver;
    return driver;
}

void UpdateDriver::foundUpdate(const QString& displayVersion)
{
    if (Updates::isVersion(displayVersion)) {
        Settings::d().set(Updates::latestKey, displayVersion);
    } else {
        // Text that is no version also clears the earlier offer, so the row and the menu never
        // show it.
        Settings::d().remove(Updates::latestKey);
    }
    UpdateRow::shared().refresh();
}

void UpdateDriver::foundNoUpdate()
{
    Settings::d().remove(Updates::latestKey);
    UpdateRow::shared().refresh();
}

bool UpdateDriver::willInstallOnQuit(std::function<void()> action)
{
    // The same two choices are tested again in install(), because the user may change them while
    // the action waits. The result tells the updater whether the action was kept.
    if (Updates::enabled() && storedAuto()) {
        installNow = std::move(action);
        return true;
    }
    installNow = nullptr;
    return false;
}

void UpdateDriver::installIfIdle()
{
    install(true);
}

void UpdateDriver::installWhileAway()
{
    install(false);
}

void UpdateDriver::install(bool needsIdle)
{
    if (!installNow || !Updates::enabled() || !storedAuto()) {
        return;
    }
    if (needsIdle) {
        SessionActivity* activity = hasPlatform() ? platform().sessionActivity : nullptr;
        const std::optional<double> idle = activity ? activity->secondsSinceInput() : std::nullopt;
        // An unknown idle time counts as activity. The limit is exclusive: 120.0 seconds still
        // waits, 120.5 installs.
        if (!idle || *idle <= kIdleSeconds) {
            return;
        }
    }
    // The action is taken out before it runs, so a timer tick or away notice arriving during the
    // call finds nothing to run twice. A moved-from std::function has an unspecified value, hence
    // the explicit null.
    const std::function<void()> action = std::move(installNow);
    installNow = nullptr;
    action();
}

// ---- UpdateRow ----

UpdateRow::UpdateRow() = default;

UpdateRow::~UpdateRow()
{
    // Null when a hosting window has already deleted the row; deleting null does nothing.
    delete m_built.data();
}

UpdateRow& UpdateRow::shared()
{
    // Made on first use and kept: its view may be hosted by a window that outlives any caller.
    static UpdateRow* row = new UpdateRow;
    return *row;
}

QWidget* UpdateRow::view()
{
    // The QPointer turns null when a host deletes the row, and the next call then builds a new
    // one.
    if (m_built) {
        return m_built;
    }
    // In the page's own font: the row lives as long as the process, and a font set on it now would
    // stay when the desktop's font changes.
    auto* row = new QWidget;
    m_label = new QLabel(row);
    m_get = new QPushButton(L(QStringLiteral("Install…")), row);
    // The boxes below use clicked too, which setChecked() does not emit, so refresh() can set them
    // without writing the settings again.
    connect(m_get, &QPushButton::clicked, this, &UpdateRow::download);
    m_box = new QCheckBox(L(QStringLiteral("Check for new versions")), row);
    connect(m_box, &QCheckBox::clicked, this, &UpdateRow::toggle);
    m_auto = new QCheckBox(L(QStringLiteral("Install them without asking")), row);
    connect(m_auto, &QCheckBox::clicked, this, &UpdateRow::toggleAuto);

    auto* one = new QHBoxLayout;
    one->setSpacing(10);
    one->addWidget(m_label);
    one->addWidget(m_get);
    one->addStretch();
    auto* two = new QHBoxLayout;
    two->setSpacing(18);
    two->addWidget(m_box);
    two->addWidget(m_auto);
    two->addStretch();
    auto* lines = new QVBoxLayout(row);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    lines->addLayout(one);
    lines->addLayout(two);
    // Must come before refresh(), which returns at once while m_built is null.
    m_built = row;
    refresh();
    return row;
}

void UpdateRow::refresh()
{
    if (!m_built) {
        return;
    }
    const bool on = Updates::enabled();
    m_box->setChecked(on);
    // Shown unticked while checking is off, though the stored choice is untouched and reappears
    // when checking is turned on.
    m_auto->setChecked(on && storedAuto());
    m_auto->setEnabled(on);
    QPalette palette = m_label->palette();
    if (const std::optional<QString> latest = Updates::available()) {
        m_label->setText(
            LF(QStringLiteral("Malvory %1$@ is available. You have %2$@."), *latest, Updates::current()));
        palette.setColor(QPalette::WindowText, QColor(255, 149, 0));
        m_get->setText(L(QStringLiteral("Install…")));
        m_get->setVisible(true);
    } else {
        m_label->setText(LF(QStringLiteral("This is Malvory %@."), Updates::current()));
        // Read from the row, not the label: setColor() without a group changes all groups, so
        // after an offer the label's own disabled colour would be the orange one.
        palette.setColor(
            QPalette::WindowText, m_built->palette().color(QPalette::Disabled, QPalette::WindowText));
        m_get->setText(L(QStringLiteral("Check now")));
        // A check needs a running updater, so the button hides without one. An offer keeps it
        // visible, since showWindow() can then open the download page.
        m_get->setVisible(Updates::active());
    }
    m_label->setPalette(palette);
}

void UpdateRow::download()
{
    Updates::showWindow();
}

void UpdateRow::toggle()
{
    Updates::setEnabled(m_box && m_box->isChecked());
}

void UpdateRow::toggleAuto()
{
    Settings::d().set(Updates::autoKey, m_auto && m_auto->isChecked());
    apply();
    refresh();
}
