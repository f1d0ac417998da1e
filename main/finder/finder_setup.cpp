/*
 * Changes the file manager's preferences and puts them back in straight-line calls, each finished
 * before the next. apply() saves the old values once, as a dictionary keyed "domain|key" in the
 * defaults, and putBack() reads that dictionary. Both hand restartAround() a function that writes
 * their values, and ask() chooses between them from the button clicked.
 */
#include "main/finder/finder_setup.h"
#include "main/core/shared_instance.h"

#include "main/core/localization.h"
#include "platform/port/defaults.h"
#include "platform/port/file_manager.h"
#include "platform/port/platform.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

// Booleans become "1" or "0", and a value that is not a boolean, number or string becomes "?".
QString plainText(const plist::Value& v)
{
    if (const auto b = v.asBool()) {
        return *b ? QStringLiteral("1") : QStringLiteral("0");
    }
    if (const auto i = v.asInteger()) {
        return QString::number(*i);
    }
    if (const auto r = v.asReal()) {
        return QString::number(*r);
    }
    if (const auto s = v.asString()) {
        return *s;
    }
    return QStringLiteral("?");
}

} // namespace

FinderSetup::FinderSetup(FileManager* fileManager, Defaults& defaults)
    : m_fileManager(fileManager)
    , m_defaults(defaults)
{
}

FinderSetup& FinderSetup::shared()
{
    return SharedInstance<FinderSetup>::get("FinderSetup");
}

bool FinderSetup::hasBackup() const
{
    const auto stored = m_defaults.object(backupKey);
    return stored && stored->isDict();
}

// With a key K that is true and a key M that has no value, the result is "K=1 M=unset". Without a
// file manager it is empty.
QString FinderSetup::current() const
{
    if (!m_fileManager) {
        return QString();
    }
    QStringList items;
    for (const FileManagerPreference& p : m_fileManager->wantedPreferences()) {
        const auto value = m_fileManager->preference(p.domain, p.key);
        items << p.key + QLatin1Char('=') + (value ? plainText(*value) : QStringLiteral("unset"));
    }
    return items.join(QLatin1Char(' '));
}

// Write is called twice, so it must give the same result when repeated. It may capture locals by
// reference because both calls happen before this returns.
template <typename Write> void FinderSetup::restartAround(Write write)
{
    // Written before and again after the restart: a file manager that saves its own preferences as
    // it quits would otherwise put its old values back.
    write();
    m_fileManager->syncPreferences();
    m_fileManager->quitForRestart();
    write();
    m_fileManager->syncPreferences();
}

void FinderSetup::apply()
{
    if (!m_fileManager) {
        return;
    }
    const QList<FileManagerPreference> wanted = m_fileManager->wantedPreferences();
    // Skipped on a repeated set-up: the present values may then be the set-up's own and would
    // overwrite the user's.
    if (!hasBackup()) {
        plist::Dict backup;
        for (const FileManagerPreference& p : wanted) {
            // A preference without a value is stored as the mark, so that putBack() can tell it
            // must be removed.
            backup.insert(p.domain + QLatin1Char('|') + p.key,
                m_fileManager->preference(p.domain, p.key).value_or(plist::Value(unsetMark)));
        }
        m_defaults.set(backupKey, backup);
        m_defaults.flush();
    }
    restartAround([&] {
        for (const FileManagerPreference& p : wanted) {
            m_fileManager->setPreference(p.domain, p.key, p.value);
        }
    });
}

void FinderSetup::putBack()
{
    const auto stored = m_defaults.object(backupKey);
    const auto backup = stored ? stored->asDict() : std::nullopt;
    if (!backup || !m_fileManager) {
        return;
    }
    restartAround([&] {
        for (auto it = backup->cbegin(); it != backup->cend(); ++it) {
            // "a.b|K" gives domain "a.b" and key "K". Only the first bar splits, so a key may
            // contain one but a domain may not.
            const qsizetype bar = it.key().indexOf(QLatin1Char('|'));
            const QString domain = it.key().left(bar);
            const QString key = bar < 0 ? QString() : it.key().mid(bar + 1);
            // An entry lacking the bar, the domain or the key is skipped, and the rest are still
            // written.
            if (bar < 0 || domain.isEmpty() || key.isEmpty()) {
                continue;
            }
            const bool unset = it.value().asString() == unsetMark;
            m_fileManager->setPreference(domain, key, unset ? std::nullopt : std::optional(it.value()));
        }
    });
    // Removed after the second write, which still iterates over the values read from it. From here
    // hasBackup() is false, so the next apply() records afresh.
    m_defaults.remove(backupKey);
    m_defaults.flush();
}

QStringList FinderSetup::dialogButtons() const
{
    QStringList buttons = { L(QStringLiteral("Set Up")), L(QStringLiteral("Cancel")) };
    if (hasBackup()) {
        buttons << L(QStringLiteral("Put Back My Settings"));
    }
    return buttons;
}

void FinderSetup::ask()
{
    QMessageBox box;
    box.setTextFormat(Qt::PlainText);
    box.setText(L(QStringLiteral("Set up Finder like File Explorer?")));
    box.setInformativeText(L(QStringLiteral(
        "Malvory will change these Finder settings: folders listed first, file extensions always shown, the "
        "path bar and status bar switched on, list view, search in the folder you are in, and new windows "
        "opening your home folder. Finder restarts to apply them, so its windows close.")));
    const QStringList titles = dialogButtons();
    QPushButton* setUp = box.addButton(titles.at(0), QMessageBox::AcceptRole);
    box.addButton(titles.at(1), QMessageBox::RejectRole);
    // Null when there is no third title, which is why it is tested before being compared with the
    // clicked button.
    QPushButton* putBackButton
        = titles.size() > 2 ? box.addButton(titles.at(2), QMessageBox::ActionRole) : nullptr;
    box.activateWindow();
    box.exec();
    if (box.clickedButton() == setUp) {
        apply();
    } else if (putBackButton && box.clickedButton() == putBackButton) {
        putBack();
    }
}
