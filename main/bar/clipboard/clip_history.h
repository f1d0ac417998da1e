#pragma once

#include "platform/port/geometry.h"
#include "platform/port/observers.h"
#include "platform/port/scheduler.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Clipboard;
struct ClipboardRead;
class Screens;
class QMenu;

// What the user copied while the program runs (texts, pictures, lists of files), newest first, in
// memory only, offered back in a menu: choosing an entry puts it on the clipboard again.
class ClipHistory {
public:
    struct Entry {
        enum class Kind { Text, Image, Files };
        Kind kind = Kind::Text;
        QString text;
        // A picture is kept as it was offered (imageData, of imageType), with its size and a small
        // preview for the menu: never decoded at full size.
        QByteArray imageData;
        QString imageType;
        QSize imageSize;
        QImage image; // the preview
        QStringList files;

        // Memory the entry holds.
        qint64 bytes() const;
    };

    // One line of the menu, as the user reads it.
    struct MenuLine {
        enum class Kind { Header, Entry, Separator, Clear };
        Kind kind = Kind::Entry;
        QString title; // plain text: shown as is, never as markup or mnemonic
        QString key; // "1" to "9" for the first nine entries, else empty
        int index = -1; // the entry's index for Entry lines
        bool enabled = true;
    };

    static constexpr int maxEntries = 30;
    static constexpr double pollInterval = 0.5;
    static constexpr qsizetype maxTextBytes = 1000000;
    // A picture offered larger than this is not taken from its owner at all.
    static constexpr qint64 maxImageBytes = 32 * 1024 * 1024;
    // What all entries together may hold; the oldest go first.
    static constexpr qint64 maxHeldBytes = 64 * 1024 * 1024;

    static ClipHistory& shared();

    // screens may be null (showMenu then opens at Qt's point as given).
    ClipHistory(Clipboard& clipboard, Scheduler& scheduler, Screens* screens = nullptr);
    ~ClipHistory();
    ClipHistory(const ClipHistory&) = delete;
    ClipHistory& operator=(const ClipHistory&) = delete;

    // Looks at the clipboard on each change the system tells of; where it tells of none, every
    // pollInterval.
    void start();
    // Looks at the clipboard once; records what changed since the last look, once its owner has
    // answered (never waiting for it: a read underway is followed by one more when it ends).
    void poll();
    // Whether a read of the clipboard is underway.
    bool reading() const { return m_reading; }

    const QList<Entry>& entries() const { return m_entries; }
    qint64 heldBytes() const;
    QList<MenuLine> menuLines() const;
    // A new menu of the history, for the caller to pop up; it deletes itself (later) once hidden.
    QMenu* menu();
    // Opens menu() at a point in interface coordinates, or at the pointer, for the keyboard
    // shortcut: one menu at a time, a press while one shows leaves it as it is.
    void showMenu(Point at);
    void showMenuAtPointer();
    // Puts entry index on the clipboard again and moves it to the front; an index that no longer
    // exists is ignored.
    void pick(int index);
    void clear() { m_entries.clear(); }

    // How an entry's title reads in the menu.
    static QString title(const Entry& entry);

private:
    void beginRead();
    void typesRead(const ClipboardRead& read);
    void dataRead(const ClipboardRead& read);
    void endRead();
    void record(Entry entry);
    void recordText(const ClipboardRead& read);
    // Runs on the preview queue.
    static std::optional<Entry> imageEntry(const ClipboardRead& read);

    Clipboard& m_clipboard;
    Scheduler& m_scheduler;
    Screens* m_screens;
    QList<Entry> m_entries;
    int m_lastCount;
    bool m_reading = false;
    bool m_readAgain = false;
    // Counts picks: a read begun before one is not recorded after it.
    int m_generation = 0;
    std::shared_ptr<WorkQueue> m_previews;
    std::optional<TimerId> m_timer;
    std::optional<ObserverId> m_observer;
    std::shared_ptr<ClipHistory*> m_self;
    // The menu made last, while it lives.
    QPointer<QMenu> m_menu;
    void popUpOnce(const QPoint& global);
};
