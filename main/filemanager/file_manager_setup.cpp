/*
 * Drives a change of the file manager's preferences, and its undoing, as a chain of callbacks, so
 * no call waits for an answer. apply() reads and stores the old values unless a backup exists,
 * while putBack() turns the stored backup into a list of changes; both then go through
 * restartAround() and end in finish(). m_busy spans the whole chain, so begin() must succeed
 * before the first request and finish() must run at its end. Callbacks that need the object lock a
 * weak copy of m_self and stop when it has gone.
 */
#include "main/filemanager/file_manager_setup.h"
#include "main/core/shared_instance.h"

#include "main/core/localization.h"
#include "platform/port/file_manager.h"
#include "platform/port/platform.h"
#include "platform/port/settings_store.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

// A value that is none of the four simple kinds, such as a dictionary, comes out as "?".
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

FileManagerSetup::FileManagerSetup(FileManager* fileManager, SettingsStore& defaults)
    : m_fileManager(fileManager)
    , m_defaults(defaults)
{
    // This default may be replaced by a caller. The box lives on the heap and deletes itself on
    // closing, because open() returns at once and a local one would be destroyed while still
    // showing.
    tellUser = [](const QString& message) {
        // A strings-table key, in the design's words; Linux.strings gives this desktop's.
        auto* box = new QMessageBox(QMessageBox::Warning, L(QStringLiteral("Finder")), message);
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
}

FileManagerSetup& FileManagerSetup::shared()
{
    return SharedInstance<FileManagerSetup>::get("FileManagerSetup");
}

bool FileManagerSetup::hasBackup() const
{
    // A stored value of another type counts as no backup, which matches the dictionary putBack()
    // needs.
    const auto stored = m_defaults.object(backupKey);
    return stored && stored->isDict();
}

void FileManagerSetup::current(std::function<void(QString)> done) const
{
    if (!m_fileManager) {
        done(QString());
        return;
    }
    QList<PreferenceKey> keys;
    for (const FileManagerPreference& p : m_fileManager->wantedPreferences()) {
        keys << PreferenceKey { p.domain, p.key };
    }
    // Answers are matched to keys by position, so keys is copied into the callback. The callback
    // uses no member and therefore needs no weak check.
    m_fileManager->readPreferences(keys, [keys, done = std::move(done)](const QList<PreferenceRead>& reads) {
        QStringList items;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            // value(i) gives a default entry when the answer is shorter than keys, where at(i)
            // would be out of range.
            const PreferenceRead read = reads.value(i);
            QString value = QStringLiteral("unknown");
            if (read.state == PreferenceRead::State::unset) {
                value = QStringLiteral("unset");
            } else if (read.state == PreferenceRead::State::value && read.value) {
                value = plainText(*read.value);
            }
            items << keys.at(i).key + QLatin1Char('=') + value;
        }
        done(items.join(QLatin1Char(' ')));
    });
}

void FileManagerSetup::finish(const Finished& finished, Outcome outcome)
{
    // Cleared before the callback, so that finished may itself start another apply() or putBack().
    m_busy = false;
    if (finished) {
        finished(outcome);
    }
}

void FileManagerSetup::restartAround(QList<PreferenceChange> changes, std::function<void(bool)> written)
{
    // Written before and again after the restart: a file manager that saves its own preferences as
    // it quits would otherwise put its old values back. A first write that is refused stops here,
    // so that the file manager's windows are not closed for nothing.
    std::weak_ptr<FileManagerSetup*> weak = m_self;
    // The changes are copied into each step because the answer may come after this function has
    // returned. Both writes send the same list, and the second one's result is what written
    // receives.
    m_fileManager->writePreferences(changes, [weak, changes, written](bool ok) {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        FileManager* fm = (*self)->m_fileManager;
        fm->syncPreferences();
        if (!ok) {
            written(false);
            return;
        }
        fm->quitForRestart([weak, changes, written] {
            const auto self = weak.lock();
            if (!self) {
                return;
            }
            (*self)->m_fileManager->writePreferences(changes, [weak, written](bool ok) {
                const auto self = weak.lock();
                if (!self) {
                    return;
                }
                (*self)->m_fileManager->syncPreferences();
                written(ok);
            });
        });
    });
}

bool FileManagerSetup::begin(const Finished& finished)
{
    // The refused caller hears busy at once and must not go on to finish(), which would clear the
    // flag of the run still under way.
    if (m_busy) {
        if (finished) {
            finished(Outcome::busy);
        }
        return false;
    }
    m_busy = true;
    return true;
}

void FileManagerSetup::apply(Finished finished)
{
    // Tested before begin(): returning after it would leave m_busy set with nothing to clear it.
    if (!m_fileManager) {
        return;
    }
    if (!begin(finished)) {
        return;
    }
    QList<PreferenceChange> changes;
    QList<PreferenceKey> keys;
    for (const FileManagerPreference& p : m_fileManager->wantedPreferences()) {
        changes << PreferenceChange { p.domain, p.key, p.value };
        keys << PreferenceKey { p.domain, p.key };
    }
    std::weak_ptr<FileManagerSetup*> weak = m_self;
    // Captures copies, since it may run from the read's answer, after apply() has returned.
    const auto write = [weak, changes, finished] {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        (*self)->restartAround(changes, [weak, finished](bool ok) {
            if (const auto self = weak.lock()) {
                (*self)->finish(finished, ok ? Outcome::done : Outcome::notChanged);
            }
        });
    };
    // With a backup present the current values are not read: they may already be the set-up's own,
    // and storing them would lose the user's.
    if (hasBackup()) {
        write();
        return;
    }
    m_fileManager->readPreferences(keys, [weak, keys, finished, write](const QList<PreferenceRead>& reads) {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        FileManagerSetup& setup = **self;
        // Only what the file manager said is backed up: a value it did not give may be a real one,
        // and "unset" in the backup would remove it on putting back.
        plist::Dict backup;
        // Every answer is checked before anything is stored, so one unreadable value ends the run
        // with no backup and no write.
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const PreferenceRead read = reads.value(i);
            if (read.state == PreferenceRead::State::unknown
                || (read.state == PreferenceRead::State::value && !read.value)) {
                setup.finish(finished, Outcome::notRead);
                return;
            }
            // Domain "a.b" and key "K" are stored under "a.b|K". An unset preference has no value,
            // so the mark is stored in its place.
            backup.insert(keys.at(i).domain + QLatin1Char('|') + keys.at(i).key,
                read.value.value_or(plist::Value(unsetMark)));
        }
        // A backup another set-up stored meanwhile is the first one's and stays.
        if (!setup.hasBackup()) {
            // Stored and flushed ahead of write(), so the old values are recorded before the first
            // preference changes.
            setup.m_defaults.set(backupKey, backup);
            setup.m_defaults.flush();
        }
        write();
    });
}

void FileManagerSetup::putBack(Finished finished)
{
    const auto stored = m_defaults.object(backupKey);
    const auto backup = stored ? stored->asDict() : std::nullopt;
    if (!backup || !m_fileManager) {
        return;
    }
    if (!begin(finished)) {
        return;
    }
    QList<PreferenceChange> changes;
    for (auto it = backup->cbegin(); it != backup->cend(); ++it) {
        // Splits at the first bar: "a.b|K|x" gives domain "a.b" and key "K|x", so a domain must
        // not contain a bar. Without one, indexOf gives -1 and mid(0) would return the whole text
        // as the key, hence the separate case.
        const qsizetype bar = it.key().indexOf(QLatin1Char('|'));
        const QString domain = it.key().left(bar);
        const QString key = bar < 0 ? QString() : it.key().mid(bar + 1);
        // A malformed entry is passed over and the others are still put back.
        if (bar < 0 || domain.isEmpty() || key.isEmpty()) {
            continue;
        }
        // The mark becomes an empty optional, which asks for the preference to be removed. A value
        // that is not a string never equals the mark.
        const bool unset = it.value().asString() == unsetMark;
        changes << PreferenceChange { domain, key, unset ? std::nullopt : std::optional(it.value()) };
    }
    std::weak_ptr<FileManagerSetup*> weak = m_self;
    restartAround(changes, [weak, finished](bool ok) {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        // The backup goes only once every value is back: otherwise the user can try again.
        if (ok) {
            (*self)->m_defaults.remove(backupKey);
            (*self)->m_defaults.flush();
        }
        (*self)->finish(finished, ok ? Outcome::done : Outcome::notChanged);
    });
}

// Done and busy give an empty text, which ask() takes as nothing to show.
QString FileManagerSetup::messageFor(Outcome outcome)
{
    switch (outcome) {
    case Outcome::notRead:
        return L(QStringLiteral("The file manager's settings could not be read, so nothing was changed."));
    case Outcome::notChanged:
        return L(
            QStringLiteral("The file manager's settings could not all be changed. Please try again later."));
    case Outcome::done:
    case Outcome::busy:
        break;
    }
    return QString();
}

// ask() picks the titles by position, so a new button belongs at the end.
QStringList FileManagerSetup::dialogButtons() const
{
    QStringList buttons = { L(QStringLiteral("Set Up")), L(QStringLiteral("Cancel")) };
    if (hasBackup()) {
        buttons << L(QStringLiteral("Put Back My Settings"));
    }
    return buttons;
}

void FileManagerSetup::ask()
{
    QMessageBox box;
    box.setTextFormat(Qt::PlainText);
    // Strings-table keys, in the design's words; Linux.strings gives this desktop's.
    box.setText(L(QStringLiteral("Set up Finder like File Explorer?")));
    box.setInformativeText(L(QStringLiteral(
        "Malvory will change these Finder settings: folders listed first, file extensions always shown, the "
        "path bar and status bar switched on, list view, search in the folder you are in, and new windows "
        "opening your home folder. Finder restarts to apply them, so its windows close.")));
    const QStringList titles = dialogButtons();
    QPushButton* setUp = box.addButton(titles.at(0), QMessageBox::AcceptRole);
    box.addButton(titles.at(1), QMessageBox::RejectRole);
    // Stays null without a backup, and is tested before the comparison below so that a null
    // clickedButton() cannot match it.
    QPushButton* putBackButton
        = titles.size() > 2 ? box.addButton(titles.at(2), QMessageBox::ActionRole) : nullptr;
    box.activateWindow();
    box.exec();
    std::weak_ptr<FileManagerSetup*> weak = m_self;
    // The outcome can arrive long after ask() has returned, so this holds the object weakly and
    // looks tellUser up only then.
    const Finished tell = [weak](Outcome outcome) {
        const auto self = weak.lock();
        const QString message = messageFor(outcome);
        if (self && !message.isEmpty() && (*self)->tellUser) {
            (*self)->tellUser(message);
        }
    };
    if (box.clickedButton() == setUp) {
        apply(tell);
    } else if (putBackButton && box.clickedButton() == putBackButton) {
        putBack(tell);
    }
}
