#pragma once

#include "platform/port/updater.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QObject;

// Checking for, downloading and installing new versions, through the platform's update framework.
// The user's two choices live in the defaults: "updateCheck" (look for new versions; on unless a
// Bool false is stored) and "updateAuto" (install them without asking; off when absent), with the
// newest version a check offered under "updateLatest". Main thread only.
namespace Updates {
inline const QString checkKey = QStringLiteral("updateCheck");
inline const QString autoKey = QStringLiteral("updateAuto");
inline const QString latestKey = QStringLiteral("updateLatest");

// The running version; "0" when the program does not know it.
QString current();
// The information list's signing key is the base64 text of exactly 32 bytes (UpdateKeys::decode).
bool hasRealKey();
// An updater runs in this process.
bool active();
bool enabled();
// Stores the choice, passes it on and, when turned on, asks a running updater for a check.
void setEnabled(bool on);
bool installsByItself();
void setInstallsByItself(bool on);
// The stored newest version when checking is on and it is newer than the running one.
std::optional<QString> available();

bool isVersion(const QString& text);
bool isNewer(const QString& a, const QString& than);

// Starts the updater, its idle timer and its away observer once, and only with a real signing key.
void startWatching();
// Ends what startWatching started (the updater, the timer, the observer) and forgets a waiting
// install; the program does it on the way out, tests between desktops.
void stopWatching();
// The user asks for updates: the updater's own window, or the download page without an updater.
void showWindow();
// The power menu's offer of a newer version, parented to parent; null when there is none to offer.
QAction* menuItem(QObject* parent);

// The check behind "--update-check-test": a header and one line per case on standard output.
bool selfTest();
// The same lines, for tests; passed tells whether every case passed.
QStringList selfTestLines(bool* passed);
} // namespace Updates

// Answers the updater: keeps what it found and decides when a waiting update installs.
class UpdateDriver final : public UpdaterDelegate {
public:
    static UpdateDriver& shared();

    void foundUpdate(const QString& displayVersion) override;
    void foundNoUpdate() override;
    bool willInstallOnQuit(std::function<void()> installNow) override;
    bool shouldShowScheduledUpdate(bool immediateFocus) override { return immediateFocus; }

    // Installs a kept update when both choices are on and the user has given no input for more than
    // 120 seconds; otherwise the update stays kept.
    void installIfIdle();
    // The same, without the idle condition: the screen saver started or the session locked.
    void installWhileAway();

    std::function<void()> installNow;

private:
    void install(bool needsIdle);
};

// The update row of the settings window: what runs and what is offered, a button to get it, and the
// two choices. The settings window hosts view() where it likes.
class UpdateRow final : public QObject {
    Q_OBJECT
public:
    UpdateRow();
    ~UpdateRow() override;
    static UpdateRow& shared();

    // The row, made on first use; later calls give the same one while it lives.
    QWidget* view();
    void refresh();

    void download();
    void toggle();
    void toggleAuto();

    QLabel* label() const { return m_label; }
    QPushButton* get() const { return m_get; }
    QCheckBox* box() const { return m_box; }
    QCheckBox* autoBox() const { return m_auto; }

private:
    QPointer<QWidget> m_built;
    QPointer<QLabel> m_label;
    QPointer<QPushButton> m_get;
    QPointer<QCheckBox> m_box;
    QPointer<QCheckBox> m_auto;
};
