#pragma once

#include "platform/port/pasteboard.h"

#include <QHash>
#include <QObject>

// The clipboard through Qt's (on X11 the CLIPBOARD selection; Qt watches its owner changes with
// XFixes). Needs the GUI application object.
class QtPasteboard final : public QObject, public Pasteboard {
    Q_OBJECT
public:
    QtPasteboard();

    int changeCount() const override { return m_changeCount; }
    std::optional<ObserverId> observeChanges(std::function<void()> changed) override;
    void removeObserver(ObserverId id) override { m_observers.remove(id); }
    QStringList types() const override;
    QByteArray data(const QString& type) const override;
    QStringList filePaths() const override;
    std::optional<QImage> image() const override;
    std::optional<QString> text() const override;

    void writeText(const QString& text) override;
    void writeFiles(const QStringList& paths) override;
    void writeData(const QList<QPair<QString, QByteArray>>& representations) override;

private:
    int m_changeCount = 0;
    QHash<ObserverId, std::function<void()>> m_observers;
    ObserverId m_nextObserver = 1;
};
