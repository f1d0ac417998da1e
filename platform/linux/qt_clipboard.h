#pragma once

#include "platform/port/clipboard.h"

#include <QHash>
#include <QObject>

#include <memory>

class X11ClipboardReader;

// The clipboard through Qt's (on X11 the CLIPBOARD selection; Qt watches its owner changes with
// XFixes). Needs the GUI application object. It is read only through readContents: Qt's own reads
// wait for the owner on the event loop, up to seconds.
class QtClipboard final : public QObject, public Clipboard {
    Q_OBJECT
public:
    QtClipboard();
    ~QtClipboard() override;

    int changeCount() const override { return m_changeCount; }
    std::optional<ObserverId> observeChanges(std::function<void()> changed) override;
    void removeObserver(ObserverId id) override { m_observers.remove(id); }
    // On X11 on a reader thread of its own: never waits for the owner on the event loop. Elsewhere
    // (the offscreen platform) Qt holds the clipboard itself and answers at once.
    void readContents(
        const QList<QPair<QString, qint64>>& wanted, std::function<void(ClipboardRead)> done) override;

    void writeText(const QString& text) override;
    void writeFiles(const QStringList& paths) override;
    void writeData(const QList<QPair<QString, QByteArray>>& representations) override;

private:
    int m_changeCount = 0;
    QHash<ObserverId, std::function<void()>> m_observers;
    ObserverId m_nextObserver = 1;
#ifdef MALVORY_HAVE_X11
    std::unique_ptr<X11ClipboardReader> m_reader;
#endif
};
